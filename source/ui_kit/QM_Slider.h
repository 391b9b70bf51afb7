#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColourShiftingComponent.h"
#include "ui_kit/NameAndValueLabel.h"
#include "ui_kit/ParamLinkableComponent.h"
#include "ui_kit/ParameterLooks.h"

#include <array>
#include <memory>
#include <optional>

class MidiLearner;
class MidiParam;
class ParameterLearners;
class ParameterModulations;

// The control of every continuous parameter. It keeps no value of its own: presses and drags go
// through the parameter (inside a host gesture) and every paint reads it back, so linked twins,
// learnt MIDI, host automation and the automators all show. Wide sliders are horizontal bars, tall
// ones vertical bars (both absolute: a press jumps to the pointer), the rest knobs (relative: 300
// pixels of rightward or upward drag span the range). Shift, ctrl or alt drags ten times finer; a
// double click returns to the default; ctrl-click types a value; a right click opens the menu.
// Message thread.
class QM_Slider : public ColourShiftingComponent,
                  public juce::ChangeListener,
                  public ParamLinkableComponent,
                  public juce::SettableTooltipClient,
                  private juce::Timer,
                  public juce::Label::Listener
{
public:
    // Without a parameter the slider makes and owns a 0..1 parameter named "none". The envelope's
    // modulation it draws and the learnt MIDI it offers are its instance's sets', if given (they
    // outlive the slider).
    explicit QM_Slider (MidiParam* param = nullptr, const ParameterModulations* modulations = nullptr,
                        ParameterLearners* learners = nullptr);
    ~QM_Slider() override;

    // Names the slider and its label.
    void setName (const juce::String& newName) override;
    // Creates the name label on first use and shows the component name on it.
    void updateNameLabel();
    // Rebinds the slider to another parameter (not null).
    void setParam (MidiParam* newParam);
    // Opens the parameter's page (range and MIDI mappings) on a cover of its own.
    void openParameterPage();

    MidiParam& getParam() const noexcept { return *param; }
    // The parameter's learner in the slider's learn set, or nullptr without one.
    MidiLearner* getLearner() const noexcept;
    // The colour its face takes: the parameter's (parameterLookFor) unless one is set here, which
    // stays through setParam.
    void setLook (const ParameterLook& look);
    const ParameterLook& getLook() const;
    NameAndValueLabel* getNameLabel() const noexcept { return nameLabel.get(); }
    // The colour the name takes over a bar's fill, chosen with the fill by the last paint
    // (transparent before it, and for a knob, whose name lies beside it).
    juce::Colour getNameInk() const noexcept { return nameInk; }

    enum class Face { horizontalBar, verticalBar, knob };
    // Decided by the aspect ratio, unless knobMode forces the knob.
    Face getFace() const noexcept;

    // Where the knob face draws, in the slider's pixels.
    struct KnobGeometry
    {
        float cx, cy, radius;
        juce::Point<float> lightOffset; // the cap's shift towards the screen edge it is near
        bool large;
    };
    KnobGeometry getKnobGeometry() const;

    // Forces the knob face and the relative drag whatever the shape.
    bool knobMode = false;

    static constexpr int minimumHeight = 14;
    static constexpr float dragPixelsForFullRange = 300.0f;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void setVisible (bool shouldBeVisible) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void focusLost (FocusChangeType) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void labelTextChanged (juce::Label*) override;

protected:
    void setValueFromMouse (const juce::MouseEvent&);

    void drawBar (juce::Graphics&, bool vertical);
    void drawKnob (juce::Graphics&);

    // The face colours, derived by every paint.
    juce::Colour shadowColour, bodyColour, valueColour, nameInk;

private:
    void timerCallback() override;
    // What the face is drawn from (values, automation, modulation, learning, colour, range): a
    // change of any of them is drawn at the next tick; values from elsewhere (modulation moves
    // them every block) reach the screen at the graphs' frame rate, not at every message.
    using DrawnState = std::array<float, 12>;
    DrawnState drawnState() const;
    void bindAttachment();
    void updateGlow();
    bool isHeldDown() const;
    // The stored value as a position of the full range, seen the way the host sees the value.
    float storedPosition() const;
    bool isModulated() const noexcept;
    bool isLearning() const noexcept;
    bool hasMappings() const noexcept;
    static bool isFine (const juce::ModifierKeys&) noexcept;
    // A bar's value under the pointer (0 ... 1 along it); 0 for a knob.
    float pointerValue (juce::Point<float> position) const;
    void showContextMenu();

    std::unique_ptr<MidiParam> ownParam; // the "none" parameter of a slider made without one
    std::optional<ParameterLook> ownLook;
    juce::GlowEffect glow;
    DrawnState shownState {};
    std::unique_ptr<juce::ParameterAttachment> attachment;
    MidiParam* param = nullptr;
    const ParameterModulations* modulations = nullptr;
    ParameterLearners* learners = nullptr;
    float dragStartValue = 0.0f;
    // Where the drag's current mode (coarse or fine) began: the pointer, the value then and, for
    // a fine bar, the value the pointer pointed at (the start value when fine from the press).
    struct Anchor
    {
        juce::Point<float> position;
        float value = 0.0f, pointer = 0.0f;
        bool fine = false;
    } anchor;
    juce::Point<float> lastDragPosition;
    bool pressed = false;
    std::unique_ptr<NameAndValueLabel> nameLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QM_Slider)
};
