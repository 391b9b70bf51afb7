#include "plugin/PlovixPlugin.h"

#include "editor/AP_Editor.h"
#include "editor/EditorContext.h"
#include "editor/PlovixUI.h"
#include "online/API_Adaptor.h"
#include "ui_kit/PageWindows.h"

PlovixPlugin::PlovixPlugin (std::shared_ptr<SharedProcessData> services)
    : PlovixProcessor (std::move (services), KeepLockWhileBuilt {})
{
    release();
}

PlovixPlugin::~PlovixPlugin()
{
    // As the processor's own teardown: no job may wait for the message thread once it is locked.
    stopWorkerThreads();
    acquire();
    // Pages are keyed by the processor they show, as the editor opens them.
    closePagesOf (static_cast<InternalPlugin*> (this), isMainProcessor());
}

juce::AudioProcessorEditor* PlovixPlugin::createEditor()
{
    // The panel's parts take colours from the look as they are made.
    PlovixUI::installLook();

    const juce::ScopedValueSetter<bool> building (constructingEditor, true);
    auto* panel = new PlovixUI (this);
    panel->setBounds (panel->getX(), panel->getY(), 500, 320);
    // The one context the editor hands its pages.
    auto* editor = new AP_Editor (panel, this, EditorContext::of (*this));

    // Once per process, on the instance's client: a later editor builds no client for it.
    if (! API_Adaptor::usageSessionWasSent())
        getOnlineSession().getClient().startUsageSession();

    return editor;
}
