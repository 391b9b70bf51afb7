#pragma once

#include <JuceHeader.h>

#include "ui_kit/IconId.h"
#include "ui_kit/ThemeColourId.h"

#include <memory>

// The program's one look-and-feel: a palette derived from a seed colour, the embedded typefaces,
// the icon set and the drawing of the plain JUCE widgets. One is made JUCE's default; nothing owns
// it, JUCE deletes it at shutdown.
class StyleSheet : public juce::LookAndFeel_V4,
                   public juce::DeletedAtShutdown
{
public:
    // The regular and italic embedded faces. One pair serves every StyleSheet of the process and
    // lives as long as any of them.
    struct Typefaces
    {
        juce::Typeface::Ptr regular, italic;
    };

    StyleSheet();
    ~StyleSheet() override;

    using juce::LookAndFeel_V4::setColourScheme;

    // Derives the whole palette from a seed colour, a saturation (clamped to 0.05 … 0.25 where it
    // tints the tones) and a contrast (the accent's extra saturation), rebuilds the icons and
    // copies the palette onto JUCE's own colour ids. Sends no change notice. Message thread.
    void setColourScheme (juce::Colour seed, float saturation, float contrast);
    void applyStandardColours();
    // Rebuilds every icon in the current palette's colours.
    void createIcons();

    // The process-wide typeface pair, created when no StyleSheet holds it. Any thread.
    static std::shared_ptr<const Typefaces> obtainTypefaces();
    const std::shared_ptr<const Typefaces>& getTypefaces() const noexcept { return typefaces; }

    // The shapes of the icons, the same in every theme (the random wave differs at every call).
    // Any thread: the frame copies some into parameters while a processor is being built.
    static juce::Path createIconPath (int iconNumber);

    static juce::Colour defaultSeedColour();

    // The last setColourScheme's contrast, and its saturation before clamping.
    float contrast = 0.0f;
    float saturation = 0.0f;

private:
    std::shared_ptr<const Typefaces> typefaces;

public:
    // Numbered by IconId; buttons and menu rows take copies.
    juce::OwnedArray<juce::DrawablePath> icons;
    // Used by name: the search hint and the stand-in for a user without a picture.
    juce::DrawablePath magnifierIcon, personIcon;
    // The image of the automation list's add button.
    std::unique_ptr<juce::Drawable> addIcon;

    // Copies of the derived tones (0 until the first setColourScheme), read while drawing.
    juce::Colour seedColour, baseTone, deepTone, raisedTone, faceTone, outlineTone, accentTone, foregroundTone;

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void playAlertSound() override {}

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override { return 10; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool isHighlighted, bool isDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                   bool isOpen, bool isMouseOver) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& name) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                     juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleSheet)
};

// Makes a new StyleSheet the default look-and-feel. Setting the default needs the message manager:
// off the message thread it is posted, never waited for, so a caller on another thread cannot
// deadlock against the message thread.
void makeStyleSheetTheDefault();
// The same, unless the default already is a StyleSheet.
void ensureStyleSheet();

// True when the label's text is a secret: it is drawn masked and edited with a password character.
bool isPasswordLabel (const juce::Label&);
// Marks a secret label as holding its placeholder word (its owner knows, the text does not tell):
// the word is drawn in clear; anything typed afterwards is drawn masked once the mark is cleared.
void setShowsPlaceholder (juce::Label&, bool);
bool showsPlaceholder (const juce::Label&);
