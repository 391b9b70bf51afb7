#pragma once

#include <JuceHeader.h>

// Checks for a newer version of the product on its thread "AutoUpdater Thread", which nothing
// starts yet: the check itself comes with the update page.
class AutoUpdater : public juce::Thread
{
public:
    AutoUpdater() : juce::Thread ("AutoUpdater Thread"), productName (JucePlugin_Name) {}
    ~AutoUpdater() override { stopThread (3000); }

    const juce::String& getProductName() const { return productName; }

    void run() override {}

private:
    const juce::String productName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdater)
};
