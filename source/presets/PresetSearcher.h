#pragma once

#include "frame/InternalPlugin.h"

// The processor's "Preset Searching" thread: created with the processor, started by the preset
// search, stopped by the processor's destructor.
class InternalPlugin::PresetSearcher : public juce::Thread
{
public:
    explicit PresetSearcher (InternalPlugin& owner)
        : juce::Thread ("Preset Searching"), processor (&owner)
    {
    }

    ~PresetSearcher() override { stopThread (3000); }

    void run() override {}

    juce::WeakReference<InternalPlugin> processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSearcher)
};
