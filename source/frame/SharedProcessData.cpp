#include "frame/SharedProcessData.h"

#include "frame/EditorFactory.h"
#include "online/AutoUpdater.h"
#include "parameters/MakeIdentifier.h"
#include "platform/CrashLogWriter.h"
#include "platform/FolderWalk.h"
#include "platform/ProductIdentity.h"
#include "platform/StateReader.h"
#include "presets/LibraryManager.h"
#include "presets/PackArchive.h"

#include <optional>

namespace
{
struct InstanceHolder
{
    // Re-entrant: something built during construction may ask for the instance again.
    juce::CriticalSection lock;
    std::weak_ptr<SharedProcessData> instance;
};
} // namespace

//==============================================================================
std::shared_ptr<SharedProcessData> SharedProcessData::getInstance()
{
    static InstanceHolder holder;

    const juce::ScopedLock sl (holder.lock);
    if (auto live = holder.instance.lock())
        return live;

    // Published before the heavy part of construction runs, so a nested request on this thread
    // gets this instance instead of building another; other threads wait on the lock.
    std::shared_ptr<SharedProcessData> created (new SharedProcessData());
    holder.instance = created;
    created->initialise();
    return created;
}

SharedProcessData::SharedProcessData()
{
    online = true;
}

void SharedProcessData::initialise()
{
    EditorFactory::call (EditorFactory::get().startProcess);

    autoUpdater = std::make_unique<AutoUpdater>();

    crashLogWriterInstalled = plovix::platform::installCrashLogWriter (userSupportFolder.getChildFile ("crashLog"));

    account.loadUserData();
    getProductSettings().setProperty ("version", (double) ProductIdentity::storedVersionNumber(), nullptr);
    // Off this thread: a host builds its first instance here, and a pack may be large.
    pendingPacks = std::make_unique<PendingPackInstaller>();
}

SharedProcessData::~SharedProcessData()
{
    pendingPacks.reset();
    autoUpdater.reset();
    account.saveUserData();
    libraryManager.reset();

    if (crashLogWriterInstalled)
        plovix::platform::removeCrashLogWriter();
}

//==============================================================================
juce::ValueTree SharedProcessData::getProductSettings()
{
    return account.userData.getOrCreateChildWithName (makeIdentifier (getProductName()), nullptr);
}

juce::ValueTree SharedProcessData::readSettingsFile (const juce::String& name)
{
    if (name.isEmpty())
        return {};
    // A damaged or foreign file gives an invalid tree instead of a half-read one.
    return StateReader::readTreeFile (midiMapsFolder.getChildFile (name));
}

LibraryManager* SharedProcessData::getLibraryManager()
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
        libraryManager = std::make_unique<LibraryManager>();
    return libraryManager.get();
}

void SharedProcessData::unzipPendingPacks (const std::function<bool()>& shouldStop)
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

//==============================================================================
SharedProcessData::PendingPackInstaller::PendingPackInstaller() : juce::Thread ("Pending Packs")
{
    startThread (juce::Thread::Priority::background);
}

SharedProcessData::PendingPackInstaller::~PendingPackInstaller()
{
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void SharedProcessData::PendingPackInstaller::run()
{
    unzipPendingPacks ([this] { return threadShouldExit(); });
}

bool SharedProcessData::waitForPendingPacks (int timeoutMs)
{
    return pendingPacks == nullptr || pendingPacks->waitForThreadToExit (timeoutMs);
}
