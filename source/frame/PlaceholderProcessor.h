/*
 * Gives a host a minimal stereo or mono plug-in with one program, no editor and no settings to
 * restore.
 */
#pragma once

#include <JuceHeader.h>

// Stands in for the product processor until it exists: passes audio through unchanged.
class PlaceholderProcessor : public juce::AudioProcessor
{
public:
    PlaceholderProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return JucePlugin_Name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // JUCE hands over one buffer for input and output, so leaving it untouched is the
    // pass-through; this relies on the equal channel sets isBusesLayoutSupported demands.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        // Mono to mono and stereo to stereo pass; mono to stereo fails the equality test, and a
        // disabled output is neither set, so it is refused.
        const auto& out = layouts.getMainOutputChannelSet();
        return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo())
               && out == layouts.getMainInputChannelSet();
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // Some hosts cope badly with a count of zero.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& data) override
    {
        // Passing false replaces what the block held; the temporary stream's destruction at the
        // end of the statement trims the block to the bytes written.
        juce::ValueTree ("Plovix").writeToStream (*std::make_unique<juce::MemoryOutputStream> (data, false));
    }

    void setStateInformation (const void*, int) override {}
};
