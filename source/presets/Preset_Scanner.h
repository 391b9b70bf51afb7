#pragma once

#include "frame/InternalPlugin.h"

// The content-maintenance thread "QM Content RESCANNER" of staff accounts: one run in one mode
// for one processor. Nobody keeps it: once its run has ended it deletes itself on the message
// thread (or at shutdown, whichever comes first). The modes' work comes with the maintenance
// tool; until then a run ends at once.
class Preset_Scanner : public juce::Thread,
                       private juce::DeletedAtShutdown
{
public:
    // A new scanner for the processor, started at background priority in that mode.
    static void start (InternalPlugin& processor, int mode)
    {
        auto* scanner = new Preset_Scanner (processor);
        scanner->mode = mode;
        scanner->startThread (juce::Thread::Priority::background);
    }

    ~Preset_Scanner() override { stopThread (3000); }

    void run() override
    {
        juce::MessageManager::callAsync ([weak = juce::WeakReference<Preset_Scanner> (this)]
                                         { delete weak.get(); });
    }

    juce::WeakReference<InternalPlugin> plugin;
    int mode = 0;

private:
    explicit Preset_Scanner (InternalPlugin& processor)
        : juce::Thread ("QM Content RESCANNER"), plugin (&processor)
    {
    }

    JUCE_DECLARE_WEAK_REFERENCEABLE (Preset_Scanner)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Preset_Scanner)
};
