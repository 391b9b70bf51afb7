#pragma once

#include <JuceHeader.h>

#include <functional>
#include <optional>

namespace plovix::test
{

// Runs the message loop of the test process for a while, or until the condition holds.
// Call only from a test body, never from inside a message callback.
inline bool pumpMessagesUntil (std::function<bool()> condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// A host transport the test sets by hand.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    juce::int64 timeInSamples = 0;
    double ppqPosition = 0.0;
    bool playing = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
        info.setTimeInSamples (timeInSamples);
        info.setPpqPosition (ppqPosition);
        info.setIsPlaying (playing);
        return info;
    }

    // Moves the transport on by one block.
    void advance (int numSamples, double sampleRate)
    {
        timeInSamples += numSamples;
        ppqPosition += numSamples / sampleRate * bpm / 60.0;
    }
};

inline juce::File testHome()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("PLOVIX_TEST_HOME", {}));
}

} // namespace plovix::test
