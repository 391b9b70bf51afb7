#pragma once

#include <JuceHeader.h>

#include "frame/PlovixProcessor.h"

#include <memory>

// The product as the host loads it: the processor with its editor. The processor below builds no
// user interface; this adds the editor around the product's panel and, when the processor goes,
// closes the pages it owns (as the main processor also those of no processor or editor), so no
// page outlives the processor it may show. The plug-in entry makes it, and so do programs that
// open the product's editor.
class PlovixPlugin final : public PlovixProcessor
{
public:
    explicit PlovixPlugin (std::shared_ptr<SharedProcessData> services);
    ~PlovixPlugin() override;

    bool hasEditor() const override { return true; }
    // Installs the product's look, then builds its panel inside the editor, which it hands the
    // instance's context for its pages. Message thread.
    juce::AudioProcessorEditor* createEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlovixPlugin)
};
