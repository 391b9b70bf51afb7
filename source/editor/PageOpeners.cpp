#include "editor/PageOpeners.h"

// Pages not built yet open nothing; each moves into its page's own file when it is built.

void PageOpeners::openPresetBrowser (InternalPlugin&, juce::Component&)
{
}


void PageOpeners::openSavePanel (InternalPlugin&, juce::Component&)
{
}


void PageOpeners::openAccount (InternalPlugin&, juce::Component&)
{
}
