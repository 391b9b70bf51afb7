#pragma once

#include <JuceHeader.h>

class InternalPlugin;

// One opener per page that the editor's buttons and main menu reach; each lives in its page's
// own file. Message thread.
namespace PageOpeners
{
    // "Plovix Presets": the preset browser, from the browse button.
    void openPresetBrowser (InternalPlugin& processor, juce::Component& from);
    // "Save Preset": the save panel, from the save button.
    void openSavePanel (InternalPlugin& processor, juce::Component& from);
    // "My Account": the account hub, from the main menu.
    void openAccount (InternalPlugin& processor, juce::Component& from);
}
