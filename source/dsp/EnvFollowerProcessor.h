#pragma once

#include <JuceHeader.h>

#include "dsp/ADSR_Generator.h"
#include "dsp/DisplayFifo.h"
#include "frame/InternalPlugin.h"

// "Envelope Follower": once per block it measures the input's level in dB against "Threshold" and
// starts, keeps or releases its envelope, publishing the envelope's value. The audio passes through
// unchanged.
//
// Parameters, by host index: 0 "Mode", 1 "Threshold", 2..7 linked copies of the generator's
// "Attack", "Decay", "Sustain" (as a percentage), "Release", "Attack Slope", "Release Slope".
class EnvFollowerProcessor : public InternalPlugin
{
public:
    enum ParamIndex
    {
        modeIndex = 0,
        thresholdIndex,
        attackIndex,
        decayIndex,
        sustainIndex,
        releaseIndex,
        attackSlopeIndex,
        releaseSlopeIndex
    };

    EnvFollowerProcessor();
    ~EnvFollowerProcessor() override;

    const juce::String getName() const override { return "Envelope Follower"; }
    void releaseResources() override {}
    void prepareHook (double sampleRate, int blockSize) override;
    // Audio thread: measures the block and moves the envelope on; neither buffer changes.
    void processHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    juce::Component* createUI() override;
    void afterLoadHook (juce::ValueTree) override {}
    void beforeSaveHook (juce::ValueTree) override {}
    void parameterValueChanged (int parameterIndex, float newValue) override;
    // Also hands the context to the generator.
    void setPlaybackContext (PlaybackContext::Ptr context) override;

    // The block's level in dB (-100 for silence) from its channels' RMS levels: the mean of the two
    // channels of a stereo block, the one channel of a mono block.
    static float levelInDecibels (float left, float right, int numChannels) noexcept;

    // The envelope value of the last block (both hold the same value). Audio thread.
    float envelopeLeft = 0.0f, envelopeRight = 0.0f;
    // RMS levels of channels 0 and 1 of the last block that had them. Audio thread.
    float levelLeft = 0.0f, levelRight = 0.0f;

    // One value per block each, for the envelope graph: the level in dB and the envelope value.
    DisplayFifo levelDisplay, envelopeDisplay;

    ADSR_Generator generator;

private:
    MidiParam* threshold = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvFollowerProcessor)
};
