#pragma once

#include <JuceHeader.h>

#include "editor/BrickWallChart.h"
#include "editor/WaveGeneratorGraph.h"
#include "ui_kit/ColourShiftingComponent.h"
#include "ui_kit/QM_Slider.h"

#include <memory>

class PlovixProcessor;

// The auto-filter's own panel, on the product's parameters: the response chart with "Res" on its
// left and "Freq" under it, the LFO graph with its amount on the left and rate, warp and phase under
// it, and "Mix" along the bottom. A hidden type selector keeps following the processor. Message
// thread.
class AutoFilterUI : public ColourShiftingComponent,
                     public juce::ChangeListener,
                     private juce::Timer
{
public:
    // The sliders, in this order.
    enum Slider
    {
        mixSlider = 0,
        freqSlider,
        resSlider,
        lfoFreqSlider,
        lfoAmountSlider,
        warpSlider,
        phaseSlider,
        numSliders
    };

    explicit AutoFilterUI (PlovixProcessor& processor);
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
    void timerCallback() override;

    PlovixProcessor& processor;
    juce::uint32 shownTypeChanges = 0;
    juce::OwnedArray<QM_Slider> sliders;
    std::unique_ptr<BrickWallChart> chart;
    std::unique_ptr<WaveGeneratorGraph> graph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoFilterUI)
};
