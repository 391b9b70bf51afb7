#pragma once

#include <JuceHeader.h>

#include <atomic>

class MidiParam;

// The LFO automator a parameter owns once it is first needed. While it runs (enabled, with a
// target) the host, the controls and learnt MIDI set its base value instead of the parameter's.
// This holds the parts the parameter relies on: target, base value, enabled flag and their
// "Automator" state node.
class ParameterAutomator : public juce::ChangeBroadcaster
{
public:
    explicit ParameterAutomator (MidiParam* target);
    ~ParameterAutomator() override;

    MidiParam* getTarget() const noexcept { return target; }

    bool isEnabled() const noexcept { return enabled.load(); }
    void setEnabled (bool shouldBeEnabled);

    float getBaseValue() const noexcept { return baseValue.load(); }
    void setBaseValue (float base) noexcept;

    void saveState (juce::ValueTree node);
    void loadState (juce::ValueTree node);

private:
    MidiParam* target;
    std::atomic<float> baseValue;
    std::atomic<bool> enabled { false };

    JUCE_DECLARE_NON_COPYABLE (ParameterAutomator)
};
