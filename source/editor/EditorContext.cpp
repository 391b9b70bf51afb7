/*
 * Answers the editor pages' questions by asking the instance anew on each call, so nothing here
 * goes stale, and bundles an instance's services, sessions and model into the one context its
 * pages receive.
 */
#include "editor/EditorContext.h"

#include "frame/InternalPlugin.h"

juce::String EditorModel::getProductName() const
{
    return plugin->getName();
}

bool EditorModel::showsBrowserModeButton() const
{
    return plugin->showBrowserModeButton;
}

bool EditorModel::isLoadingOrSaving() const
{
    return plugin->getLoadSave().isLoading() || plugin->getLoadSave().isSaving();
}

void EditorModel::loadClipFile (const juce::String& path) const
{
    plugin->loadClipFile (path);
}

EditorContext EditorContext::of (InternalPlugin& instance)
{
    return { instance.getServices(), instance.getOnlineSession(), instance.getPresetSession(), EditorModel (instance) };
}
