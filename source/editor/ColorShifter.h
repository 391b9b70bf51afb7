#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColorShiftingComponent.h"

// The small theme pop-up: "Color", "Saturation" and "Brightness" sliders re-derive the whole
// palette from a new seed on every move and the window around it repaints at once. It changes the
// palette in memory only (the editor stores the seed when it closes). It removes and deletes itself
// as soon as the keyboard focus is neither on it nor inside it. Message thread.
class ColorShifter : public ColorShiftingComponent,
                     public juce::Slider::Listener,
                     private juce::Timer,
                     public juce::DeletedAtShutdown
{
public:
    explicit ColorShifter (juce::Colour seed);
    ~ColorShifter() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override { applyTheme(); }

    void sliderValueChanged (juce::Slider*) override { applyTheme(); }
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

    // The seed the sliders describe: their hue and brightness at full saturation.
    juce::Colour currentSeed() const;

    // Checks the focus now, as the timer does every 100 ms; deletes the pop-up when it has gone.
    void checkFocus() { timerCallback(); }

    static constexpr int focusCheckMs = 100;

    juce::Slider hueSlider, contrastSlider, saturationSlider, brightnessSlider;

private:
    void timerCallback() override;
    void applyTheme();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorShifter)
};
