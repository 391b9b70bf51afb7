#pragma once

#include "frame/InternalPlugin.h"

#include <memory>
#include <vector>

// The processor's "Preset Searching" thread: one library rescan per start. It brings the
// library's catalog of the product's presets into line with the ".fx" files below the product
// folder: entries whose file is gone and duplicates are dropped, every file gets an entry filled
// from it, and no entry keeps a "state".
//
// The rescan works on a private copy of the catalog; the catalog itself, which the message
// thread reads and edits, only changes when the result is applied there under the library's
// lock. A rescan told to stop, or whose processor has gone, applies nothing.
class InternalPlugin::PresetSearcher : public juce::Thread
{
public:
    explicit PresetSearcher (InternalPlugin& owner);
    ~PresetSearcher() override;

    void run() override { rescanLibrary(); }
    void rescanLibrary();

    // One catalog entry during a rescan: the shared entry it was copied from (invalid for an
    // entry the rescan adds), that entry as it was then, and the rescan's version of it.
    struct Entry
    {
        juce::ValueTree live, before, after;
    };

    struct Result
    {
        std::vector<Entry> kept;
        juce::Array<juce::ValueTree> removed;
    };

    // The rescan's changes made to the shared catalog; message thread, under the library's lock.
    // Edits the message thread made meanwhile stay, unless the rescan changed the same property:
    // entries removed meanwhile are not brought back, and an added entry whose name appeared
    // meanwhile is merged into that one.
    static void applyResult (juce::ValueTree catalog, const Result& result);

    juce::WeakReference<InternalPlugin> processor;
    // Set before each start: the thread asks the processor nothing, as a derived processor's
    // destructor may be running while the thread is stopped.
    juce::String productName;
    std::shared_ptr<MySharedData> sharedData;

private:
    // False when told to stop before the work was done.
    bool cleanCatalog (Result& result);
    bool addFiles (Result& result, const juce::File& productFolder);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSearcher)
};
