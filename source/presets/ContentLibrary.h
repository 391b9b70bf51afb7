#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

class LibraryManager;

// The process's content library: the library manager, built on first use, and the content packs
// left in the user support folder, installed on a thread of their own. The shared process data
// holds the one instance; preset sessions and views reach it through that.
class ContentLibrary
{
public:
    ContentLibrary();
    // Stops the pack installer, then writes the catalog files (the library's destructor).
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
    void startInstallingPendingPacks();
    bool waitForPendingPacks (int timeoutMs);

private:
    std::unique_ptr<LibraryManager> libraryManager;
    juce::CriticalSection libraryLock;

    struct PendingPackInstaller : public juce::Thread
    {
        PendingPackInstaller();
        ~PendingPackInstaller() override;
        void run() override;
    };
    std::unique_ptr<PendingPackInstaller> pendingPacks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentLibrary)
};
