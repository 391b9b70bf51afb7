#pragma once

#include <JuceHeader.h>

#include "editor/BrickWallChart.h"
#include "editor/WaveGeneratorGraph.h"
#include "ui_kit/ColorShiftingComponent.h"
#include "ui_kit/QM_Slider.h"

#include <memory>

class AutoFilterProcessor;

// The auto-filter's own panel: the response chart with "Res" on its left and "Freq" under it, the
// LFO graph with its amount on the left and rate, warp and phase under it, and "Mix" along the
// bottom. A hidden type selector keeps following the processor. Message thread.
class AutoFilterUI : public ColorShiftingComponent,
                     public juce::ChangeListener
{
public:
    explicit AutoFilterUI (AutoFilterProcessor& processor);
    ~AutoFilterUI() override;

    // Slider names from the host names; the graph's wave selector and the hidden type selector
    // follow the processor without writing back.
    void refresh();

    void paint (juce::Graphics&) override {}
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    BrickWallChart& getChart() noexcept { return *chart; }
    WaveGeneratorGraph& getGraph() noexcept { return *graph; }
    const juce::OwnedArray<QM_Slider>& getSliders() const noexcept { return sliders; }
    QM_IconComboBox typeSelector { {} };

private:
    AutoFilterProcessor& processor;
    juce::OwnedArray<QM_Slider> sliders;
    std::unique_ptr<BrickWallChart> chart;
    std::unique_ptr<WaveGeneratorGraph> graph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoFilterUI)
};
