#pragma once

#include <JuceHeader.h>

#include <functional>

class InternalPlugin;

// The processor's CPU load as a bar with a percentage in the top bar. The shown load rises at once
// and falls by 5 % of the gap per 100 ms tick; the bar turns from green to red above half load.
// Message thread.
class CPU_Monitor : public juce::Component,
                    private juce::Timer
{
public:
    explicit CPU_Monitor (InternalPlugin* processor);
    ~CPU_Monitor() override;

    // Where the load is read from instead of the processor (tests, pictures).
    void setLoadSource (std::function<float()> source) { loadSource = std::move (source); }

    // Moves the shown load one tick towards the processor's load.
    void step();
    float getShownLoad() const noexcept { return shownLoad; }

    // The bar's colour for the shown and the raw load.
    static juce::Colour barColour (float shown, float load);

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    std::function<float()> loadSource;
    float shownLoad = 0.0f;
    float lastLoad = 0.0f; // NaN: the processor gave no number

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPU_Monitor)
};
