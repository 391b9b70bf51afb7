#pragma once

#include <JuceHeader.h>

#include "editor/WaveGeneratorGraph.h"
#include "ui_kit/QM_Slider.h"

class PlovixProcessor;

// The LFO section's own panel: its graph (rate on x, amount on y) over one slider per LFO
// parameter of the product (rate, amount, warp, phase). Message thread.
class LFOUI : public juce::Component
{
public:
    explicit LFOUI (PlovixProcessor& processor);
    ~LFOUI() override;

    void resized() override;

    WaveGeneratorGraph& getGraph() noexcept { return graph; }
    const juce::OwnedArray<QM_Slider>& getSliders() const noexcept { return sliders; }

private:
    juce::OwnedArray<QM_Slider> sliders;
    WaveGeneratorGraph graph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFOUI)
};
