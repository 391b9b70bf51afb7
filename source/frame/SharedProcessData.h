#pragma once

#include <JuceHeader.h>

#include "online/OnlineSettings.h"
#include "online/UserAccount.h"
#include "platform/SharedGlobals.h"
#include "presets/ContentLibrary.h"

#include <atomic>
#include <functional>
#include <memory>

class AutoUpdater;

// The one object all processors, parameters and views of a process share. getInstance hands out
// shared pointers; the first request builds it and the last holder's release destroys it.
class SharedProcessData
{
    // Declared first, so it is destroyed last: a crash while the members below shut down is
    // still logged.
    struct CrashLogInstallation
    {
        bool installed = false;
        ~CrashLogInstallation();
    } crashLog;

public:
    ~SharedProcessData();

    // The live instance, or a new one. Any thread. A call made while the instance is being built
    // (from something its construction builds) gets that same instance.
    static std::shared_ptr<SharedProcessData> getInstance();

    juce::ValueTree getProductSettings();

    // The per-plug-in settings file midiMapsFolder / name; an invalid tree on any failure.
    static juce::ValueTree readSettingsFile (const juce::String& name);

    // The customer account; its user tree holds the product settings too.
    UserAccount account;
    std::atomic<bool> debugEnabled { false };

    // False while the last queued web request of any client reached no server; the browser
    // shows its offline sign then. Any thread; true again whenever the shared data is built.
    static inline std::atomic<bool>& online = serviceReachable;

    std::unique_ptr<AutoUpdater> autoUpdater;
    // The content library and the packs waiting to be installed (on a thread of its own).
    ContentLibrary library;

private:
    SharedProcessData();
    void initialise();


    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedProcessData)
};
