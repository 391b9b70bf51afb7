#pragma once

#include <JuceHeader.h>

#include <vector>

// One pending correction of a discontinuity. At output sample e of the current block the time
// since the discontinuity is e + position; position grows by the block length after every block.
struct BlepEvent
{
    float position = 0.0f;
    float tableRate = 0.0f;  // step-table points per output sample, fixed when the event is added
    float stepAmount = 0.0f; // the negated jump; 0 for corners
    float rampAmount = 0.0f; // multiplier of the ramp table; 0 for jumps
};

// Pending band-limiting corrections of one oscillator, mixed into each rendered block.
// Jumps get a minimum-phase band-limited step, corners its integral (a band-limited ramp); both
// curves come from process-wide tables built once.
//
// The event list has a fixed capacity reserved up front, so the audio thread never allocates;
// an event that finds the list full is dropped (that one edge stays uncorrected).
class BlepMixer
{
public:
    static constexpr int eventCapacity = 512;

    BlepMixer();

    // Builds the process-wide step and ramp tables if they are not built yet.
    static void buildTables();
    static const juce::Array<float>& getBlepTable();
    static const juce::Array<float>& getBlampTable();

    // 0.001 ... 1: scales how fast both tables are read, i.e. the corrections' bandwidth.
    void setCutoffRatio (float ratio) noexcept;
    float getCutoffRatio() const noexcept    { return cutoffRatio; }

    // Audio thread. Stamps the event with the current table rate and appends it.
    void addStep (BlepEvent event) noexcept;

    // Drops every pending event (on a wave-type change); any thread, waits at most for one pass.
    void reset() noexcept;

    // Audio thread. Adds every pending correction to the block, then moves the events on by the
    // block length and retires those whose step table has been read to its end.
    void mixSteps (float* block, int numSamples) noexcept;

    // A copy of the pending events, oldest first.
    std::vector<BlepEvent> getPendingEvents() const;
    int getNumPending() const noexcept;

    const float oversampling = 8.0f;
    const int zeroCrossings = 10;

private:
    float cutoffRatio = 0.5f;
    juce::CriticalSection lock;
    std::vector<BlepEvent> pending; // oldest first; never grows past eventCapacity

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlepMixer)
};
