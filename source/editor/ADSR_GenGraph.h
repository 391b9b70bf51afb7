#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColorShiftingComponent.h"

#include <array>

class ADSR_Generator;
class MidiParam;

// The follower's envelope as a curve whose segment widths follow the stage times, the running
// stage lit with a glow that follows its progress. A vertical drag over a stage bends that segment
// (its slope) or, over the sustain, moves the sustain level, inside one host gesture. Message
// thread; the generator's stage, level and stage time are read once per paint without a lock.
class ADSR_GenGraph : public ColorShiftingComponent,
                      public juce::ChangeListener,
                      private juce::Timer
{
public:
    explicit ADSR_GenGraph (ADSR_Generator* generator);
    ~ADSR_GenGraph() override;

    // Shares of the width per stage, as the last paint laid them out.
    float attackWidth = 0.0f, decayWidth = 0.0f, sustainWidth = 0.0f, releaseWidth = 0.0f;
    // 0 until the mouse first moves over the graph, then 1 attack … 4 release.
    int hoverStage = 0;

    // Recomputes the stage widths from the generator; false when the stages have no length.
    bool updateStageWidths();
    // The parameter a drag over a stage edits (null for 0 or without a generator).
    MidiParam* paramForStage (int stage) const;
    // Set by an owner whose host sees other parameters of the same stores: a drag over stage n
    // then edits hostParams[n], so the host hears its gesture. Null entries keep the generator's.
    std::array<MidiParam*, 5> hostParams {};

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }

private:
    void timerCallback() override { repaint(); }

    ADSR_Generator* generator;
    MidiParam* dragParam = nullptr; // the parameter whose gesture is open
    float dragStart = 0.0f;
    float sustainInverse = 0.0f;    // m: 1 - sustain in trigger mode, 0 in track mode

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR_GenGraph)
};
