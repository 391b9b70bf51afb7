#include "frame/PlovixProcessor.h"
#include "plugin/ProcessServices.h"
#include "plugin/EditorRegistration.h"

// Called by the plug-in client layer for every plug-in instance (and while it describes the
// plug-in to the host). The client layer owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    plovix::registerEditorFactory();
    auto* processor = new PlovixProcessor (ProcessServices::getInstance());
    processor->setMainProcessor (true);
    processor->getSettings().beginLoad();
    processor->registerParameters();
    return processor;
}
