#include "plugin/PlovixPlugin.h"
#include "plugin/ProcessServices.h"

// Called by the plug-in client layer for every plug-in instance (and while it describes the
// plug-in to the host). The client layer owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new PlovixPlugin (ProcessServices::getInstance());
    processor->setMainProcessor (true);
    processor->getSettings().beginLoad();
    processor->registerParameters();
    return processor;
}
