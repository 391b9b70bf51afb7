#pragma once

#include <JuceHeader.h>

#include <unordered_map>

// Finds a product's preset entries in the library's "Presets" catalog by name without a search
// through the list: a name look-up per preset of a large library (a menu, a rescan, a load)
// would otherwise grow with the square of the library. It listens to the catalog, keeps new
// entries as they are appended and lists a product's entries again only after entries were
// removed, reordered or renamed. Any thread, as the catalog: the trees change under the
// library's lock, and so does the index.
class PresetEntryIndex : private juce::ValueTree::Listener
{
public:
    explicit PresetEntryIndex (juce::ValueTree presetsCatalog);
    ~PresetEntryIndex() override;

    // The first entry of the product's child (a child of the catalog) whose "name" is exactly the
    // name; invalid when there is none.
    juce::ValueTree find (const juce::ValueTree& productChild, const juce::String& name);

private:
    struct Product
    {
        bool stale = true;
        std::unordered_map<juce::String, juce::ValueTree> byName;
    };

    Product* productOf (const juce::ValueTree& tree);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    juce::ValueTree catalog;
    juce::CriticalSection lock;
    std::unordered_map<juce::String, Product> products;

    JUCE_DECLARE_NON_COPYABLE (PresetEntryIndex)
};
