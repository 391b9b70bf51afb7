#pragma once

#include <JuceHeader.h>

#include "editor/EnvGraph.h"
#include "ui_kit/ColourShiftingComponent.h"
#include "ui_kit/QM_Slider.h"

class PlovixProcessor;

// The envelope follower's own panel: its level graph (presses ignored) over one slider per
// follower parameter of the product ("Mode" to "Release Slope") in equal columns. Message thread.
class EnvFollowerUI : public ColourShiftingComponent
{
public:
    explicit EnvFollowerUI (PlovixProcessor& processor);
    ~EnvFollowerUI() override;

    void resized() override;

    EnvGraph& getGraph() noexcept { return envelopeGraph; }
    const juce::OwnedArray<QM_Slider>& getSliders() const noexcept { return sliders; }

private:
    juce::OwnedArray<QM_Slider> sliders;
    EnvGraph envelopeGraph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvFollowerUI)
};
