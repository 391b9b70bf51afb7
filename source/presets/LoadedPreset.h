#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>

class LibraryManager;

// The loaded preset of a preset session: a copy of its catalogue entry ("meta"), the state tree
// the processor installed ("state"), its unsaved-changes flag (absent counts as changed) and its
// name for other threads.
//
// Message thread unless said otherwise: the trees change there only, under the catalogue
// library's lock once the presets tree is the library's catalog.
class LoadedPreset : private juce::ValueTree::Listener
{
public:
    struct Hooks
    {
        // Every change of the trees (any thread the change is made on).
        std::function<void()> changed;
        // A load or save is running: a state marked changed then is theirs, not the user's.
        std::function<bool()> loadOrSaveBusy;
        // The library whose lock edits of the trees hold; nullptr before there is one.
        std::function<LibraryManager*()> catalogueLibrary;
    };

    explicit LoadedPreset (Hooks hooks);
    ~LoadedPreset() override;

    juce::ValueTree getMetaTree() const { return meta; }
    juce::ValueTree getStateTree() const { return state; }
    // The trees become these; holders of the old trees keep their content.
    void setMetaTree (juce::ValueTree tree) { meta = std::move (tree); }
    void setStateTree (juce::ValueTree tree) { state = std::move (tree); }
    // Starts both trees afresh.
    void resetPresetTrees();
    // The meta tree afresh from a saved state's properties and its "asset" child.
    void restoreMetaFrom (const juce::ValueTree& tree);

    bool isPresetDirty() const;
    void setPresetDirty (bool dirty);
    // The "asset" child of the meta tree, created empty when missing.
    juce::ValueTree getAssetTree();
    // Sets properties of the preset's information in the order given, as one edit of the library's
    // catalog (whose readers on other threads copy the entry).
    void setPresetMetaProperties (const juce::NamedValueSet& values);

    // The first non-empty of "name", "preset_name", "presetName" of the meta tree.
    juce::String getPresetName() const;
    // The name for hosts' threads, "Default" before a preset is loaded. Any thread.
    juce::String getProgramName() const;
    // Whether a preset (or a state naming one) is loaded. Any thread.
    bool isPresetNameKnown() const noexcept { return presetNameKnown.load(); }

private:
    Hooks hooks;
    juce::ValueTree meta { "meta" }, state { "state" };
    std::atomic<bool> presetNameKnown { false };
    mutable juce::SpinLock hostPresetNameLock;
    juce::String hostPresetName;

    LibraryManager* catalogueLibrary() const { return hooks.catalogueLibrary != nullptr ? hooks.catalogueLibrary() : nullptr; }
    // Mirrors the meta tree's name into what other threads read.
    void updatePresetFlags();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { hooks.changed(); }
    void valueTreeParentChanged (juce::ValueTree&) override { hooks.changed(); }
    void valueTreeRedirected (juce::ValueTree& tree) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadedPreset)
};
