#include "editor/PageOpeners.h"

// Pages not built yet open nothing; each moves into its page's own file when it is built
// (the preset browser's lives in PresetBrowserLayout.cpp).

void PageOpeners::openSavePanel (InternalPlugin&, juce::Component&)
{
}


void PageOpeners::openAccount (InternalPlugin&, juce::Component&)
{
}
