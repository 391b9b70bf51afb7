#include "presets/ContentLibrary.h"

#include "platform/FolderWalk.h"
#include "platform/SharedGlobals.h"
#include "presets/LibraryManager.h"
#include "presets/PackArchive.h"
#include "presets/PackInstallThread.h"

#include <optional>

ContentLibrary::ContentLibrary (UserAccount& accountToUse) : account (accountToUse) {}

ContentLibrary::~ContentLibrary()
{
    pendingPacks.reset();
    libraryManager.reset();
}

bool ContentLibrary::isLibraryBuilt() const
{
    const juce::ScopedLock sl (libraryLock);
    return libraryManager != nullptr;
}

LibraryManager* ContentLibrary::getLibraryManager()
{
    {
        const juce::ScopedLock sl (libraryLock);
        if (libraryManager != nullptr)
            return libraryManager.get();
    }

    // The library is built holding the message thread. Off the message thread its lock is taken
    // before libraryLock, never while holding it, so a message thread that waits for libraryLock
    // cannot deadlock with the builder.
    std::optional<juce::MessageManagerLock> messageLock;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && ! juce::MessageManager::existsAndIsLockedByCurrentThread())
        messageLock.emplace (juce::Thread::getCurrentThread());

    const juce::ScopedLock sl (libraryLock);
    if (libraryManager == nullptr)
        libraryManager = std::make_unique<LibraryManager> (account);
    return libraryManager.get();
}

void ContentLibrary::unzipPendingPacks (const std::function<bool()>& shouldStop)
{
    if (! userSupportFolder.isDirectory())
        return;

    juce::Array<juce::File> packs;
    FolderWalk::forEachFile (userSupportFolder, false, [&packs] (const juce::File& file)
    {
        if (file.getFileExtension() == ".zip")
            packs.add (file);
        return true;
    });

    for (const auto& pack : packs)
    {
        if (shouldStop && shouldStop())
            return;

        // Moved aside before it is tried: a pack that brings the process down is not tried again
        // at the next start. Renaming is also what claims it against another process starting now.
        const auto aside = pack.getSiblingFile (pack.getFileName() + ".failed").getNonexistentSibling (false);
        if (! pack.existsAsFile() || ! pack.moveFileTo (aside))
            continue;

        auto limits = PackArchive::contentPackLimits (getProductName());
        limits.shouldStop = shouldStop;
        const auto outcome = PackArchive::install (aside, userSupportFolder, limits);

        if (outcome == PackArchive::Outcome::installed)
            aside.deleteFile();
        // Not a whole zip yet (still being written), or interrupted by the end of the process:
        // tried again next time. A pack that was refused or failed stays aside.
        else if ((outcome == PackArchive::Outcome::unreadable || outcome == PackArchive::Outcome::stopped) && ! pack.exists())
            aside.moveFileTo (pack);
    }
}

bool ContentLibrary::waitForPendingPacks (int timeoutMs)
{
    return pendingPacks == nullptr || pendingPacks->waitUntilIdle (timeoutMs);
}

void ContentLibrary::startInstallingPendingPacks()
{
    pendingPacks = std::make_unique<PackInstallThread> ("Pending Packs");
    pendingPacks->add ([] (const std::function<bool()>& shouldStop) { unzipPendingPacks (shouldStop); });
}
