#pragma once

#include <JuceHeader.h>

#include "editor/AutomationList.h"
#include "editor/WaveGeneratorGraph.h"
#include "parameters/MidiParam.h"
#include "ui_kit/ColourShiftingComponent.h"
#include "ui_kit/QM_Slider.h"

class InternalPlugin;

// The automation page: the selected automator's oscillator in a graph (dragging sets rate and
// depth) with its wave selector, sliders for the automated parameter's base value and for the
// automator's depth, rate, skew and phase, and the list of automated parameters. The four
// automator sliders edit the selected automator's own value stores; with none selected they have
// no store and the Base slider edits a parameter of the page's own. Message thread.
class AutomationControl : public ColourShiftingComponent,
                          public juce::ChangeListener,
                          public juce::TooltipClient,
                          public juce::DeletedAtShutdown
{
public:
    AutomationControl();
    ~AutomationControl() override;

    void setProcessor (InternalPlugin* p);
    // Points the sliders and the graph at the list's selected automator, or unbinds them.
    void bindToSelectedAutomator();

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    juce::String getTooltip() override;

    WaveGeneratorGraph& getGraph() noexcept { return graph; }
    AutomationList& getList() noexcept { return list; }
    MidiParam* getCurrentBaseParam() const noexcept { return currentBaseParam; }
    QM_Slider& getBaseSlider() noexcept { return baseSlider; }
    QM_Slider& getRangeSlider() noexcept { return rangeSlider; }
    QM_Slider& getFreqSlider() noexcept { return freqSlider; }
    QM_Slider& getSkewSlider() noexcept { return skewSlider; }
    QM_Slider& getPhaseSlider() noexcept { return phaseSlider; }

    // False when the page's window draws the box around it.
    bool drawBackground = true;

private:
    WaveGeneratorGraph graph { nullptr };
    MidiParam baseParam { "Base", { 0.0f, 1.0f } };
    MidiParam freqParam { "Freq", { 0.0f, 1.0f } };
    MidiParam skewParam { "Skew", { 0.0f, 1.0f } };
    MidiParam phaseParam { "Phase", { 0.0f, 1.0f } };
    MidiParam rangeParam { "Range", { 0.0f, 1.0f } };
    MidiParam* currentBaseParam = &baseParam;
    QM_Slider baseSlider { &baseParam };
    QM_Slider rangeSlider { &rangeParam };
    QM_Slider freqSlider { &freqParam };
    QM_Slider skewSlider { &skewParam };
    QM_Slider phaseSlider { &phaseParam };
    AutomationList list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationControl)
};
