#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

class LibraryManager;
class PackInstallThread;
class UserAccount;

// The process's content library: the library manager, built on first use, and the content packs
// left in the user support folder, installed on a thread of their own. The shared process data
// holds the one instance; preset sessions and views reach it through that.
class ContentLibrary
{
public:
    // The library's requests carry the account's user; the account outlives this.
    explicit ContentLibrary (UserAccount& account);
    // Stops the pack installer (waiting a bounded time), then writes the catalog files (the
    // library's destructor).
    ~ContentLibrary();

    // Built on first use. Any thread; off the message thread the first call waits for the
    // message-manager lock.
    LibraryManager* getLibraryManager();
    // Whether the first getLibraryManager has built it yet.
    bool isLibraryBuilt() const;

    // Installs every "*.zip" directly in the user support folder into it with the limits of
    // content packs, then deletes it. Each pack is renamed "*.zip.failed" before it is tried and
    // stays so when it is refused or fails (the folder as it was): it is never tried again. One
    // that is no whole zip yet, or whose install shouldStop interrupts, goes back to "*.zip".
    static void unzipPendingPacks (const std::function<bool()>& shouldStop = {});
    // Runs unzipPendingPacks on a thread of its own; waitForPendingPacks is true once it has finished.
    // Every step of it asks whether the thread is to stop, so closing the last plug-in never waits
    // for a pack's install.
    void startInstallingPendingPacks();
    bool waitForPendingPacks (int timeoutMs);

private:
    UserAccount& account;
    std::unique_ptr<LibraryManager> libraryManager;
    juce::CriticalSection libraryLock;

    std::unique_ptr<PackInstallThread> pendingPacks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentLibrary)
};
