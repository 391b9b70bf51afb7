#include "editor/PageOpeners.h"

// Pages not built yet open nothing; each moves into its page's own file when it is built
// (the preset browser's lives in PresetBrowserLayout.cpp, the save panel's in PresetSavePanel.cpp).

void PageOpeners::openAccount (InternalPlugin&, juce::Component&)
{
}
