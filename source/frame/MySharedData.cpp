#include "frame/MySharedData.h"

#include "frame/FileReplacement.h"
#include "frame/StateReader.h"
#include "online/AutoUpdater.h"
#include "parameters/MidiLearner.h"
#include "platform/CrashLogWriter.h"
#include "platform/FolderWalk.h"
#include "platform/ProductIdentity.h"
#include "presets/LibraryManager.h"
#include "presets/PackArchive.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/StyleSheet.h"

#if JUCE_LINUX
 #include <ctime>
 #include <unistd.h>
#endif

#include <chrono>
#include <optional>

namespace
{
const auto libraryLoadTime = std::chrono::steady_clock::now();

struct InstanceHolder
{
    // Re-entrant: something built during construction may ask for the instance again.
    juce::CriticalSection lock;
    std::weak_ptr<MySharedData> instance;
};

void removePasswords (juce::ValueTree tree)
{
    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        const auto name = tree.getPropertyName (i);
        if (name.toString().containsIgnoreCase ("password"))
            tree.removeProperty (name, nullptr);
    }
    for (auto child : tree)
        removePasswords (child);
}
} // namespace

//==============================================================================
std::shared_ptr<MySharedData> MySharedData::getInstance()
{
    static InstanceHolder holder;

    const juce::ScopedLock sl (holder.lock);
    if (auto live = holder.instance.lock())
        return live;

    // Published before the heavy part of construction runs, so a nested request on this thread
    // gets this instance instead of building another; other threads wait on the lock.
    std::shared_ptr<MySharedData> created (new MySharedData());
    holder.instance = created;
    created->initialise();
    return created;
}

MySharedData::MySharedData()
{
    online = true;
    directory = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

void MySharedData::initialise()
{
    makeStyleSheetTheDefault();
    DisplayWindow::startMessagePump();
    MidiLearner::setMessageHandler (&showMessage);

    autoUpdater = std::make_unique<AutoUpdater>();

    crashLogWriterInstalled = plovix::platform::installCrashLogWriter (userSupportFolder.getChildFile ("crashLog"));

    loadUserData();
    // Off this thread: a host builds its first instance here, and a pack may be large.
    pendingPacks = std::make_unique<PendingPackInstaller>();
}

MySharedData::~MySharedData()
{
    pendingPacks.reset();
    autoUpdater.reset();
    saveUserData();
    libraryManager.reset();

    if (crashLogWriterInstalled)
        plovix::platform::removeCrashLogWriter();
}

//==============================================================================
juce::ValueTree MySharedData::getProductSettings()
{
    return userData.getOrCreateChildWithName (makeIdentifier (getProductName()), nullptr);
}

int MySharedData::getUserId() const
{
    return userData.hasProperty ("id") ? (int) userData["id"] : -1;
}

juce::String MySharedData::getUserEmail() const
{
    return userData.hasProperty ("email") ? userData["email"].toString() : placeholderEmail;
}

juce::String MySharedData::getUserName() const
{
    if (userData.hasProperty ("name"))
        return userData["name"].toString();
    if (userData.hasProperty ("user_name"))
        return userData["user_name"].toString();
    return {};
}

float MySharedData::getBalance() const
{
    if (getUserId() != -1 && userData.hasProperty ("balance"))
        return (float) userData["balance"];
    return 0.0f;
}

void MySharedData::mergeUserData (const juce::ValueTree& reply)
{
    const auto record = accountRecordOf (reply);
    for (int i = 0; i < record.getNumProperties(); ++i)
    {
        const auto key = record.getPropertyName (i);
        userData.setProperty (key, record[key], nullptr);
    }
}

juce::ValueTree MySharedData::accountRecordOf (const juce::ValueTree& reply)
{
    // Only what an account record describes, as plain values: a reply can hold anything, and
    // what is merged is saved in the user file, which must stay readable.
    juce::ValueTree record ("account");
    for (const auto& key : accountKeys())
    {
        if (! reply.hasProperty (key))
            continue;
        const auto& value = reply[key];
        if (value.isArray() || value.isObject() || value.isBinaryData() || value.isMethod() || value.isUndefined())
            continue;
        record.setProperty (key, value, nullptr);
    }
    return record;
}

const juce::StringArray& MySharedData::accountKeys()
{
    static const juce::StringArray keys { "id", "userId", "email", "name", "user_name", "headline", "userHeadline",
                                          "url", "userURL", "label_name", "profile_image", "balance" };
    return keys;
}

void MySharedData::clearUserData()
{
    userData.removeAllProperties (nullptr);
    userData.removeAllChildren (nullptr);
}

void MySharedData::clearAccountData()
{
    const auto merged = juce::StringArray::fromTokens (userData[accountChildTypesKey].toString(), " ", "");
    for (int i = userData.getNumChildren(); --i >= 0;)
    {
        const auto type = userData.getChild (i).getType();
        if (type == juce::Identifier ("Grainvault") || merged.contains (type.toString()))
            userData.removeChild (i, nullptr);
    }
    // "id" goes last, so listeners see the user signed out once the rest is gone.
    for (int i = userData.getNumProperties(); --i >= 0;)
    {
        const auto name = userData.getPropertyName (i);
        if (name != juce::Identifier ("directory") && name != juce::Identifier ("id"))
            userData.removeProperty (name, nullptr);
    }
    userData.removeProperty ("id", nullptr);
}

//==============================================================================
bool MySharedData::isAdminUser() const
{
    const auto email = getUserEmail().trim();
    for (const auto& staff : getStaffEmails())
        if (email.equalsIgnoreCase (staff.trim()))
            return true;
    return false;
}

juce::StringArray MySharedData::getStaffEmails()
{
    return OnlineSettings::get().staffEmails;
}

void MySharedData::setStaffEmails (const juce::StringArray& emails)
{
    auto settings = OnlineSettings::get();
    settings.staffEmails = emails;
    OnlineSettings::set (settings);
}

//==============================================================================
juce::uint32 MySharedData::getProcessAgeMs()
{
   #if JUCE_LINUX
    // Field 22 of /proc/self/stat is the start time in clock ticks since boot.
    const auto stat = juce::File ("/proc/self/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
    timespec now {};
    if (fields.size() > 20 && ::clock_gettime (CLOCK_BOOTTIME, &now) == 0)
    {
        const auto startSeconds = (double) fields[20].getLargeIntValue() / (double) ::sysconf (_SC_CLK_TCK);
        const auto ageSeconds = (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9 - startSeconds;
        if (ageSeconds >= 0.0)
            return (juce::uint32) juce::jmin (ageSeconds * 1000.0, 4.0e9);
    }
   #endif
    const auto sinceLoad = std::chrono::steady_clock::now() - libraryLoadTime;
    return (juce::uint32) std::chrono::duration_cast<std::chrono::milliseconds> (sinceLoad).count();
}

void MySharedData::saveUserData()
{
    if (getProcessAgeMs() < (juce::uint32) juce::jmax (0, minimumProcessAgeForSaveMs.load()))
        return;

    userData.setProperty ("directory", directory.getFullPathName(), nullptr);

    auto toWrite = userData.createCopy();
    removePasswords (toWrite);

    juce::MemoryOutputStream stream;
    toWrite.writeToStream (stream);
    replaceFileAtomically (getUserDataFile(), stream.getMemoryBlock(), true);
}

void MySharedData::loadUserData()
{
    const auto file = getUserDataFile();
    if (! file.existsAsFile())
        createOwnerOnlyFile (file);

    // Through the checked reader: a damaged count in the file must not keep the load busy.
    userData = StateReader::readTreeFile (file);
    // A stream of something else can parse as a tree of another type: that is not user data.
    if (! userData.hasType ("userData"))
    {
        // A file with content that cannot be read is kept aside for whoever can mend it; the
        // next save would otherwise write the fresh tree over it.
        if (file.existsAsFile() && file.getSize() > 0)
            file.moveFileTo (getUnreadableUserDataFile());
        userData = juce::ValueTree ("userData");
    }

    const auto path = userData["directory"].toString();
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).exists())
        directory = juce::File (path);

    getProductSettings().setProperty ("version", (double) ProductIdentity::storedVersionNumber(), nullptr);
}

juce::File MySharedData::getUnreadableUserDataFile()
{
    const auto aside = settingsFolder.getChildFile ("user.bad");
    return aside.exists() ? aside.getNonexistentSibling (false) : aside;
}

juce::ValueTree MySharedData::readSettingsFile (const juce::String& name)
{
    if (name.isEmpty())
        return {};
    // A damaged or foreign file gives an invalid tree instead of a half-read one.
    return StateReader::readTreeFile (midiMapsFolder.getChildFile (name));
}

LibraryManager* MySharedData::getLibraryManager()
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

void MySharedData::unzipPendingPacks (const std::function<bool()>& shouldStop)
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
MySharedData::PendingPackInstaller::PendingPackInstaller() : juce::Thread ("Pending Packs")
{
    startThread (juce::Thread::Priority::background);
}

MySharedData::PendingPackInstaller::~PendingPackInstaller()
{
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void MySharedData::PendingPackInstaller::run()
{
    unzipPendingPacks ([this] { return threadShouldExit(); });
}

bool MySharedData::waitForPendingPacks (int timeoutMs)
{
    return pendingPacks == nullptr || pendingPacks->waitForThreadToExit (timeoutMs);
}
