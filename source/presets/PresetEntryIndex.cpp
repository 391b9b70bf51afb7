/*
 * Keeps a map from name to entry for each product, filled by the first look-up and used until a
 * change to the catalog marks it stale. Removals, renames and reorders only set that flag, so a
 * burst of them costs one rebuild at the next find. The maps are read and written under one lock.
 */
#include "presets/PresetEntryIndex.h"

namespace
{
const juce::Identifier nameKey { "name" };
} // namespace

PresetEntryIndex::PresetEntryIndex (juce::ValueTree presetsCatalog) : catalog (std::move (presetsCatalog))
{
    catalog.addListener (this); // message thread, where the preset trees change
}

PresetEntryIndex::~PresetEntryIndex()
{
    catalog.removeListener (this);
}

// Call with the lock held, since a product not seen before is inserted here, stale and empty.
PresetEntryIndex::Product* PresetEntryIndex::productOf (const juce::ValueTree& tree)
{
    if (tree.getParent() != catalog)
        return nullptr;
    return &products[tree.getType().toString()];
}

juce::ValueTree PresetEntryIndex::find (const juce::ValueTree& productChild, const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    auto* product = productOf (productChild);
    if (product == nullptr)
    {
        // Trees outside the catalog have no map, so they are searched entry by entry.
        for (const auto& entry : productChild)
            if (entry.getProperty (nameKey).toString() == name)
                return entry;
        return {};
    }

    if (product->stale)
    {
        product->byName.clear();
        // emplace leaves a name already present alone: of two entries called "Lead", the first
        // listed is found.
        for (const auto& entry : productChild)
            product->byName.emplace (entry.getProperty (nameKey).toString(), entry);
        product->stale = false;
    }

    const auto found = product->byName.find (name);
    return found != product->byName.end() ? found->second : juce::ValueTree();
}

void PresetEntryIndex::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    const juce::ScopedLock sl (lock);
    if (parent == catalog)
    {
        // The child may arrive with entries already inside, so its map has to be built from the
        // list.
        products[child.getType().toString()].stale = true;
        return;
    }
    // A stale map is left as it is, because the next rebuild reads the new entry anyway.
    if (auto* product = productOf (parent); product != nullptr && ! product->stale)
    {
        // Appended entries come after every one listed, so the first of a name stays the first.
        // Looked at as the last child, not searched for: a rescan appends thousands at once.
        if (parent.getChild (parent.getNumChildren() - 1) == child)
            product->byName.emplace (child.getProperty (nameKey).toString(), child);
        else
            product->stale = true;
    }
}

void PresetEntryIndex::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    const juce::ScopedLock sl (lock);
    if (parent == catalog)
        products.erase (child.getType().toString());
    else if (auto* product = productOf (parent))
        product->stale = true;
}

void PresetEntryIndex::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property != nameKey)
        return;
    const juce::ScopedLock sl (lock);
    // Only direct entries of a product count; for a name changed deeper, such as in an entry's
    // asset, productOf gives nullptr.
    if (auto* product = productOf (tree.getParent()))
        product->stale = true;
}

void PresetEntryIndex::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    const juce::ScopedLock sl (lock);
    if (auto* product = productOf (parent))
        product->stale = true;
}

void PresetEntryIndex::valueTreeRedirected (juce::ValueTree&)
{
    const juce::ScopedLock sl (lock);
    // The catalog now refers to another tree, so entries held from the former one must not be
    // found.
    products.clear();
}
