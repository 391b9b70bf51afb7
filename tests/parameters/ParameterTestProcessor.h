/*
 * Collects what parameters report to the host so that a test can check it afterwards. The
 * processor is its own listener: each parameter callback appends one report, in order of arrival,
 * to a vector the test reads, while the remaining overrides do nothing or return fixed values.
 * gesturesAround then walks such a vector, turns a wrong order of begin, value and end into test
 * failures, and returns the number of gestures begun.
 */
#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <vector>

namespace plovix::test
{
// A bare processor that registers parameters and records, with the thread they arrive on, the
// value changes and gestures its parameters report to the host.
class ParameterTestProcessor : public juce::AudioProcessor,
                               private juce::AudioProcessorListener
{
public:
    struct Report
    {
        enum Kind { valueChange, gestureBegin, gestureEnd } kind;
        int index;
        // Carries a value for valueChange only; both gesture kinds store 0.
        float value;
        bool onMessageThread;
    };

    ParameterTestProcessor() { addListener (this); }
    ~ParameterTestProcessor() override { removeListener (this); }

    // Appended to without a lock, so two threads must not report at the same time, and a test may
    // read it only while nothing can report.
    std::vector<Report> reports;

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    // Called inside each callback, so it describes the thread that reported, not the one that
    // later reads the vector.
    static bool messageThread() { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
    {
        reports.push_back ({ Report::valueChange, index, v, messageThread() });
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        reports.push_back ({ Report::gestureBegin, index, 0.0f, messageThread() });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        reports.push_back ({ Report::gestureEnd, index, 0.0f, messageThread() });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
};
// Gestures opened in the reports, of one parameter or of all (index -1). Every value change lies
// inside one; none is nested or left open.
inline int gesturesAround (const std::vector<ParameterTestProcessor::Report>& reports, int index = -1)
{
    using Report = ParameterTestProcessor::Report;
    int gestures = 0;
    // One flag serves the whole walk. With index -1, overlapping gestures of two parameters (begin
    // 0, begin 1, end 0, end 1) therefore fail as nested; pass an index to check each parameter
    // apart.
    bool open = false;
    for (const auto& r : reports)
    {
        if (index >= 0 && r.index != index)
            continue;
        if (r.kind == Report::gestureBegin)
        {
            EXPECT_FALSE (open) << "nested gesture";
            open = true;
            ++gestures;
        }
        else if (r.kind == Report::gestureEnd)
        {
            EXPECT_TRUE (open) << "gesture ended twice";
            open = false;
        }
        else
        {
            EXPECT_TRUE (open) << "value " << r.value << " outside a gesture";
        }
    }
    EXPECT_FALSE (open) << "gesture left open";
    return gestures;
}
} // namespace plovix::test
