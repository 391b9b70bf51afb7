#pragma once

#include <JuceHeader.h>

#include "online/OnlineSettings.h"
#include "online/UserAccount.h"
#include "parameters/ProcessTransport.h"
#include "platform/SharedGlobals.h"
#include "presets/ContentLibrary.h"

#include <atomic>
#include <functional>
#include <memory>

class AutoUpdater;

// The services all processors and views of a process share: the account, the content library, the
// update checker, the crash log and the transport. The plug-in layer builds one per process and hands it to each
// processor, which passes it on to its views; nothing reaches it any other way.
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
    // Reads the "user" file, installs the crash log and starts installing waiting packs. Any thread.
    SharedProcessData();
    ~SharedProcessData();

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

    // The transport every processor follows, the recent MIDI and the last prepared rate and size.
    ProcessTransport transport;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedProcessData)
};
