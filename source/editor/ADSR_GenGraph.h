#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColourShiftingComponent.h"

#include <array>

class ADSR_Generator;
class MidiParam;
class PlovixProcessor;

// The follower's envelope as a curve whose segment widths follow the stage times, the running
// stage lit with a glow that follows its progress. A vertical drag over a stage bends that segment
// (its slope) or, over the sustain, moves the sustain level, inside one host gesture (the decay's
// bend is no host parameter: it is set on the processor). Message thread; the generator's stage,
// level and stage time are read once per paint without a lock.
class ADSR_GenGraph : public ColourShiftingComponent,
                      private juce::Timer
{
public:
    // The product's envelope and parameters; null draws nothing.
    explicit ADSR_GenGraph (PlovixProcessor* processor);
    // The product's parameters with another envelope's running stage.
    ADSR_GenGraph (PlovixProcessor* processor, const ADSR_Generator* shown);
    ~ADSR_GenGraph() override;

    // Shares of the width per stage, as the last paint laid them out.
    float attackWidth = 0.0f, decayWidth = 0.0f, sustainWidth = 0.0f, releaseWidth = 0.0f;
    // 0 until the mouse first moves over the graph, then 1 attack … 4 release.
    int hoverStage = 0;

    // Recomputes the stage widths from the generator; false when the stages have no length.
    bool updateStageWidths();
    // The parameter a drag over a stage edits: the attack's and release's slopes and the sustain;
    // null for the decay (whose bend is no parameter), for 0 and without a processor.
    MidiParam* paramForStage (int stage) const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    // Repaints only when something the curve or its glow is drawn from changed.
    void timerCallback() override;
    bool isTriggerMode() const;
    // The values the picture is drawn from: the parameters, the decay's bend, the running stage,
    // its level and (for stages that show progress) its time.
    std::array<float, 12> drawnInputs() const;

    PlovixProcessor* processor;
    const ADSR_Generator* generator;
    MidiParam* dragParam = nullptr; // the parameter whose gesture is open
    bool draggingDecay = false;
    float dragStart = 0.0f;
    float sustainInverse = 0.0f;    // m: 1 - sustain in trigger mode, 0 in track mode
    std::array<float, 12> shownInputs {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR_GenGraph)
};
