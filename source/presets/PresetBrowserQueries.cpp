/*
 * Passes each request of the browser straight to the session and keeps no state of its own.
 */
#include "presets/PresetBrowserQueries.h"

#include "presets/PresetSession.h"

PresetBrowserQueries::PresetBrowserQueries (PresetSession& presetCore) : core (presetCore) {}

juce::ValueTree PresetBrowserQueries::getSearchSource() const
{
    return core.getCatalogue().getPresetsTree();
}

void PresetBrowserQueries::loadPreset (const juce::String& name)
{
    core.loadPreset (name);
}

void PresetBrowserQueries::rowOwnershipChanged (const juce::ValueTree& row)
{
    // A missing id converts to 0, so without the hasProperty check a row lacking one could match a
    // preset lacking one.
    if (row.isValid() && row.hasProperty ("id") && (int) row.getProperty ("id") == (int) core.getLoadedPreset().getMetaTree().getProperty ("id"))
        core.mergePresetInfo (row);
}
