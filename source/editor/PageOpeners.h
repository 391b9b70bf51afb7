#pragma once

#include <JuceHeader.h>

struct EditorContext;

// One opener per page that the editor's buttons and main menu reach; each lives in its page's
// own file. Message thread.
namespace PageOpeners
{
    // "Plovix Presets": the preset browser, from the browse button.
    void openPresetBrowser (const EditorContext& context, juce::Component& from);
    // "Save Preset": the save panel, from the save button.
    void openSavePanel (const EditorContext& context, juce::Component& from);
    // "My Account": the account hub, from the main menu.
    void openAccount (const EditorContext& context, juce::Component& from);
}
