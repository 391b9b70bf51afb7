#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <time.h>

namespace plovix::test
{

// How long a test waits for something that should happen at once: generous, since a wait ends as
// soon as its condition holds and CI may run on two busy cores.
inline constexpr int patienceMs = 60000;

// Runs the message loop of the test process until the condition holds (true), or gives up after
// timeoutMs (false). Call only from a test body, never from inside a message callback.
inline bool pumpMessagesUntil (std::function<bool()> condition, int timeoutMs = patienceMs)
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

// Runs the message loop until every message posted to it before the call has been delivered.
inline bool deliverPostedMessages()
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
    return pumpMessagesUntil ([delivered] { return delivered->load(); });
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

// Threads of this process whose system name (cut to 15 characters) starts with the prefix.
inline int threadsNamed (const juce::String& prefix)
{
    int count = 0;
    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        if (task.getFile().getChildFile ("comm").loadFileAsString().startsWith (prefix))
            ++count;
    return count;
}

// The calling thread's own CPU time in milliseconds: what its work cost, whatever the load on the
// machine did to the wall clock meanwhile.
inline double threadCpuMs()
{
    timespec t {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
}

inline juce::File testHome()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("PLOVIX_TEST_HOME", {}));
}

} // namespace plovix::test
