#include "frame/MySharedData.h"

#include "frame/FileReplacement.h"
#include "frame/StateReader.h"
#include "online/AutoUpdater.h"
#include "parameters/MidiLearner.h"
#include "platform/CrashLogWriter.h"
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
    unzipPendingPacks();
}

MySharedData::~MySharedData()
{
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
    for (int i = 0; i < reply.getNumProperties(); ++i)
    {
        const auto name = reply.getPropertyName (i);
        userData.setProperty (name, reply[name], nullptr);
    }
    // The types go into the tree, so a logout in a later session still knows them.
    auto types = juce::StringArray::fromTokens (userData[accountChildTypesKey].toString(), " ", "");
    for (const auto& child : reply)
    {
        types.addIfNotAlreadyThere (child.getType().toString());
        userData.appendChild (child.createCopy(), nullptr);
    }
    if (! types.isEmpty())
        userData.setProperty (accountChildTypesKey, types.joinIntoString (" "), nullptr);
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
        userData = juce::ValueTree ("userData");

    const auto path = userData["directory"].toString();
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).exists())
        directory = juce::File (path);

    getProductSettings().setProperty ("version", (double) ProductIdentity::storedVersionNumber(), nullptr);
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

void MySharedData::unzipPendingPacks()
{
    if (! userSupportFolder.isDirectory())
        return;

    juce::Array<juce::File> packs;
    for (const auto& entry : juce::RangedDirectoryIterator (userSupportFolder, false, "*.zip", juce::File::findFiles))
        packs.add (entry.getFile());

    for (const auto& pack : packs)
        if (pack.getFileExtension() == ".zip" && pack.existsAsFile() && PackArchive::install (pack, userSupportFolder))
            pack.deleteFile();
}
