#pragma once

#include <JuceHeader.h>

#include "dsp/EnvFollowerProcessor.h"
#include "ui_kit/ColourShiftingComponent.h"

#include <optional>

class MidiParam;

// The envelope follower at work: the input level in dB (lower two thirds) and the envelope (upper
// third) over the last 300 blocks, fed from the follower's display FIFOs, which paint empties as
// their single reader. A press or drag sets the threshold from the vertical position, inside one
// host gesture. Message thread.
class EnvGraph : public ColourShiftingComponent,
                 private juce::Timer
{
public:
    static constexpr int historyLength = 300;

    // The threshold may be null: presses then change nothing and the level floor is -100 dB.
    EnvGraph (EnvFollowerProcessor::Displays* displays, MidiParam* thresholdParam);
    ~EnvGraph() override;

    // Moves what waits in the FIFOs into the rings.
    void takeNewData();

    // The two traces in pixels for the current size; `drawable` is false when either is flat.
    struct Traces
    {
        juce::Path level, envelope;
        bool drawable = false;
        float thresholdY = -1.0f; // the threshold line's y, -1 without a threshold
    };
    Traces makeTraces() const;

    // The level floor in dB: 15 dB under the threshold, within -100 … 0.
    float getFloorDb() const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    // Repaints only when the follower sent levels or the threshold moved.
    void timerCallback() override;
    void setThresholdFrom (const juce::MouseEvent&);

    EnvFollowerProcessor::Displays* displays;
    // The displays are fed while this graph shows them.
    std::optional<DisplayFifo::Viewer> levelShown, envelopeShown;
    MidiParam* thresholdParam;
    juce::Array<float> levelHistory, envelopeHistory;
    int levelWrite = 0, envelopeWrite = 0;
    float shownThreshold = 0.0f;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvGraph)
};
