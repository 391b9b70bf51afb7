#pragma once

#include <JuceHeader.h>

class PresetSession;

// What the preset browser asks of a preset session: the presets it searches on this computer,
// loading the preset a row names, and a row's purchase reaching the loaded preset. A view of the
// session, made where the browser asks. Message thread.
class PresetBrowserQueries
{
public:
    explicit PresetBrowserQueries (PresetSession& core);

    // The presets tree, the library's catalog of the product once the preset list was built.
    juce::ValueTree getSearchSource() const;
    void loadPreset (const juce::String& name);
    // A row whose ownership changed: when it is the record of the loaded preset (by its id), the
    // preset takes it.
    void rowOwnershipChanged (const juce::ValueTree& row);

private:
    PresetSession& core;

    JUCE_DECLARE_NON_COPYABLE (PresetBrowserQueries)
};
