#pragma once

#include <JuceHeader.h>

#include "editor/EnvGraph.h"
#include "ui_kit/ColourShiftingComponent.h"
#include "ui_kit/QM_Button.h"
#include "ui_kit/QM_Slider.h"

#include <memory>

class ADSR_GenGraph;
class BrickWallChart;
class PlovixProcessor;
class WaveGeneratorGraph;

// The product's one panel: the follower's level graph with "Threshold" beside it, the mode button,
// the ADSR graph over "A", "D", "S", "R", the five envelope depths as knobs, the filter's response
// chart (its handle drags "Base" and "Res") and its LFO graph, and "Mix" along the right edge. Every
// control reads and writes the processor's twenty parameters; the panel keeps no state. A processor
// without them gets no controls, only a drawn notice. Message thread.
class PlovixUI : public ColourShiftingComponent
{
public:
    explicit PlovixUI (PlovixProcessor* processor);
    ~PlovixUI() override;

    // Makes a StyleSheet the default look-and-feel (unless it is) in the product's colours. Called
    // before the panel is built: its parts take colours from the look as they are made.
    static void installLook();

    void paint (juce::Graphics&) override;
    void resized() override;
    // Once on screen, the host hears of a mode name it has not been told of yet.
    void parentHierarchyChanged() override;

    PlovixProcessor* getProcessor() const noexcept { return processor; }
    bool hasItsParameters() const noexcept { return complete; }

    // The controls, for tests; the graphs are null on a panel without its parameters.
    QM_Slider* getSlider (int index) const noexcept { return sliders[index]; }
    int getNumSliders() const noexcept { return sliders.size(); }
    EnvGraph& getEnvelopeGraph() noexcept { return envelopeGraph; }
    ADSR_GenGraph* getAdsrGraph() const noexcept { return adsrGraph.get(); }
    BrickWallChart* getFilterChart() const noexcept { return filterChart.get(); }
    WaveGeneratorGraph* getLfoGraph() const noexcept { return lfoGraph.get(); }
    QM_Button* getModeButton() const noexcept { return modeButton.get(); }

    static constexpr const char* modeTooltip =
        "Mode\nCause the envelope to track constantly, or trigger full ADSR on crossing threshold";
    static constexpr const char* missingParametersNotice = "This panel needs the product's twenty parameters.";

private:
    PlovixProcessor* processor;
    bool complete;
    juce::OwnedArray<QM_Slider> sliders;
    EnvGraph envelopeGraph;
    std::unique_ptr<ADSR_GenGraph> adsrGraph;
    std::unique_ptr<BrickWallChart> filterChart;
    std::unique_ptr<WaveGeneratorGraph> lfoGraph;
    std::unique_ptr<QM_Button> modeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlovixUI)
};
