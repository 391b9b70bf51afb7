#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColourShiftingComponent.h"

// The small theme pop-up: "Color", "Saturation" and "Brightness" sliders re-derive the whole
// palette from a new seed on every move and the window around it repaints at once. It changes the
// palette in memory only (the editor stores the seed when it closes). It removes and deletes itself
// at a press outside it, or once the keyboard focus, having been on it or inside it, has left its
// window: a host need not give the plug-in's window the focus at all, and focus handed back to
// another control of its window without a press (as a closing menu does) is taken back. Message
// thread.
class ColourShifter : public ColourShiftingComponent,
                     public juce::Slider::Listener,
                     private juce::Timer,
                     public juce::DeletedAtShutdown
{
public:
    explicit ColourShifter (juce::Colour seed);
    ~ColourShifter() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override { applyTheme(); }
    void focusGained (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;

    void sliderValueChanged (juce::Slider*) override { applyTheme(); }
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

    // The seed the sliders describe: their hue and brightness at full saturation.
    juce::Colour currentSeed() const;

    // Checks the focus now, as the timer does every 100 ms; deletes the pop-up once the focus has
    // been in another window for focusLeftMs (from the first check that found it there).
    void checkFocus() { timerCallback(); }
    // Whether the keyboard focus has been on it or inside it since it opened.
    bool hasHadFocus() const noexcept { return hadFocus; }

    static constexpr int focusCheckMs = 100;
    static constexpr double focusLeftMs = 1000.0;

    juce::Slider hueSlider, contrastSlider, saturationSlider, brightnessSlider;

private:
    // Presses anywhere in the plug-in's windows: one outside the pop-up closes it.
    struct OutsidePress : juce::MouseListener
    {
        explicit OutsidePress (ColourShifter& s) : shifter (s) {}
        void mouseDown (const juce::MouseEvent&) override;
        ColourShifter& shifter;
    };

    void timerCallback() override;
    void applyTheme();
    void close();

    OutsidePress outsidePress { *this };
    bool hadFocus = false, closing = false;
    double unfocusedSince = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourShifter)
};
