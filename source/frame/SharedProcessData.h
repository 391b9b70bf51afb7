#pragma once

#include <JuceHeader.h>

#include "online/OnlineSettings.h"
#include "online/UserAccount.h"
#include "platform/SharedGlobals.h"

#include <atomic>
#include <functional>
#include <memory>

class AutoUpdater;
class LibraryManager;

// The one object all processors, parameters and views of a process share. getInstance hands out
// shared pointers; the first request builds it and the last holder's release destroys it.
class SharedProcessData
{
public:
    ~SharedProcessData();

    // The live instance, or a new one. Any thread. A call made while the instance is being built
    // (from something its construction builds) gets that same instance.
    static std::shared_ptr<SharedProcessData> getInstance();

    juce::ValueTree getProductSettings();

    // The per-plug-in settings file midiMapsFolder / name; an invalid tree on any failure.
    static juce::ValueTree readSettingsFile (const juce::String& name);

    // Content library, built on first use. Any thread; off the message thread the first call
    // waits for the message-manager lock.
    LibraryManager* getLibraryManager();

    // Installs every "*.zip" directly in the user support folder into it with the limits of
    // content packs, then deletes it. Each pack is renamed "*.zip.failed" before it is tried and
    // stays so when it is refused or fails (the folder as it was): it is never tried again. One
    // that is no whole zip yet, or whose install shouldStop interrupts, goes back to "*.zip".
    static void unzipPendingPacks (const std::function<bool()>& shouldStop = {});
    // The shared data installs pending packs on a thread of its own; true once it has finished.
    bool waitForPendingPacks (int timeoutMs);

    // The customer account; its user tree holds the product settings too.
    UserAccount account;
    std::atomic<bool> debugEnabled { false };

    // False while the last queued web request of any client reached no server; the browser
    // shows its offline sign then. Any thread; true again whenever the shared data is built.
    static inline std::atomic<bool>& online = serviceReachable;

    std::unique_ptr<AutoUpdater> autoUpdater;
    std::unique_ptr<LibraryManager> libraryManager;
    juce::CriticalSection libraryLock;

private:
    SharedProcessData();
    void initialise();

    bool crashLogWriterInstalled = false;

    struct PendingPackInstaller : public juce::Thread
    {
        PendingPackInstaller();
        ~PendingPackInstaller() override;
        void run() override;
    };
    std::unique_ptr<PendingPackInstaller> pendingPacks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedProcessData)
};
