#pragma once

#include <JuceHeader.h>

#include "editor/WaveGeneratorGraph.h"
#include "ui_kit/QM_Slider.h"

class WaveGenProcessor;

// The LFO section's own editor: its graph (rate on x, amount on y) over one slider per parameter.
// Used without the editor shell. Message thread.
class LFOUI : public juce::AudioProcessorEditor
{
public:
    explicit LFOUI (WaveGenProcessor& processor);
    ~LFOUI() override;

    void resized() override;

    WaveGeneratorGraph& getGraph() noexcept { return graph; }
    const juce::OwnedArray<QM_Slider>& getSliders() const noexcept { return sliders; }

private:
    WaveGenProcessor& processor;
    juce::OwnedArray<QM_Slider> sliders;
    WaveGeneratorGraph graph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFOUI)
};
