/*
 * Keeps the signed-in account as properties of one tree, with product settings as children beside
 * them. Loading fills the tree from the user file, web replies are merged in through a fixed list
 * of keys, and the getters read it with a fallback for each missing field. A missing "id" means
 * signed out. Saving strips passwords from a copy and depends on the age of the process, so a
 * short-lived one leaves the file alone.
 */
#include "online/UserAccount.h"

#include "online/OnlineSettings.h"
#include "platform/FileReplacement.h"
#include "platform/SharedGlobals.h"
#include "platform/StateReader.h"

#if JUCE_LINUX
 #include <ctime>
 #include <unistd.h>
#endif

#include <chrono>

namespace
{
// Set when the library's statics are initialised. The steady clock keeps a change of the system
// time from altering the age measured from it.
const auto libraryLoadTime = std::chrono::steady_clock::now();

// A ValueTree is a handle to shared data, so passing it by value still edits the caller's tree, at
// every depth.
void removePasswords (juce::ValueTree tree)
{
    // Backwards, because a removal shifts the properties after it down by one.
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

UserAccount::UserAccount()
{
    // The starting value, which stays until loadUserData finds a remembered folder that still
    // exists.
    directory = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

int UserAccount::getUserId() const
{
    return userData.hasProperty ("id") ? (int) userData["id"] : -1;
}

juce::String UserAccount::getUserEmail() const
{
    return userData.hasProperty ("email") ? userData["email"].toString() : placeholderEmail;
}

juce::String UserAccount::getUserName() const
{
    if (userData.hasProperty ("name"))
        return userData["name"].toString();
    if (userData.hasProperty ("user_name"))
        return userData["user_name"].toString();
    return {};
}

float UserAccount::getBalance() const
{
    // A balance left without an "id" reads as 0, since it belongs to no signed-in user.
    if (getUserId() != -1 && userData.hasProperty ("balance"))
        return (float) userData["balance"];
    return 0.0f;
}

void UserAccount::mergeUserData (const juce::ValueTree& reply)
{
    // Fields the reply leaves out keep their old values: a reply with only "balance" updates that
    // and leaves "id" and "email" alone.
    const auto record = accountRecordOf (reply);
    for (int i = 0; i < record.getNumProperties(); ++i)
    {
        const auto key = record.getPropertyName (i);
        userData.setProperty (key, record[key], nullptr);
    }
}

juce::ValueTree UserAccount::accountRecordOf (const juce::ValueTree& reply)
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

const juce::StringArray& UserAccount::accountKeys()
{
    static const juce::StringArray keys { "id", "userId", "email", "name", "user_name", "headline", "userHeadline",
                                          "url", "userURL", "label_name", "profile_image", "balance" };
    return keys;
}

void UserAccount::clearUserData()
{
    // Unlike clearAccountData, this also drops the product settings and the remembered folder's
    // property. The directory member stays, and the next save writes it back.
    userData.removeAllProperties (nullptr);
    userData.removeAllChildren (nullptr);
}

void UserAccount::clearAccountData()
{
    // Read before the properties go, because the second loop removes this list too. Without the
    // property there are no tokens, and only the fixed type below is removed.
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
bool UserAccount::isAdminUser() const
{
    const auto email = getUserEmail().trim();
    for (const auto& staff : getStaffEmails())
        if (email.equalsIgnoreCase (staff.trim()))
            return true;
    return false;
}

juce::StringArray UserAccount::getStaffEmails()
{
    return OnlineSettings::get().staffEmails;
}

void UserAccount::setStaffEmails (const juce::StringArray& emails)
{
    // The whole settings are read, changed in one field and set again, so the other fields keep
    // their values.
    auto settings = OnlineSettings::get();
    settings.staffEmails = emails;
    OnlineSettings::set (settings);
}

//==============================================================================
juce::uint32 UserAccount::getProcessAgeMs()
{
   #if JUCE_LINUX
    // Field 22 of /proc/self/stat is the start time in clock ticks since boot.
    const auto stat = juce::File ("/proc/self/stat").loadFileAsString();
    // Cut after the last bracket, because the process name before it may hold spaces and brackets.
    // The rest starts with a space, so token 0 is empty, token 1 is field 3 and field 22 is token
    // 20.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
    timespec now {};
    if (fields.size() > 20 && ::clock_gettime (CLOCK_BOOTTIME, &now) == 0)
    {
        // With 100 ticks a second, 250000 ticks is 2500 s; at 2512.5 s since boot the age is 12.5
        // s, returned as 12500.
        const auto startSeconds = (double) fields[20].getLargeIntValue() / (double) ::sysconf (_SC_CLK_TCK);
        const auto ageSeconds = (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9 - startSeconds;
        // A negative age falls through to the load time below. The cap of 4.0e9 ms, about 46 days,
        // keeps the cast within 32 bits.
        if (ageSeconds >= 0.0)
            return (juce::uint32) juce::jmin (ageSeconds * 1000.0, 4.0e9);
    }
   #endif
    const auto sinceLoad = std::chrono::steady_clock::now() - libraryLoadTime;
    return (juce::uint32) std::chrono::duration_cast<std::chrono::milliseconds> (sinceLoad).count();
}

void UserAccount::saveUserData()
{
    // A save that comes too early is dropped, not postponed: at the default of 10000, an age of
    // 9999 ms writes nothing. A negative minimum counts as 0 rather than wrapping to a huge
    // unsigned number.
    if (getProcessAgeMs() < (juce::uint32) juce::jmax (0, minimumProcessAgeForSaveMs.load()))
        return;

    userData.setProperty ("directory", directory.getFullPathName(), nullptr);

    // A deep copy, so passwords are left out of the file but stay in the tree in memory.
    auto toWrite = userData.createCopy();
    removePasswords (toWrite);

    juce::MemoryOutputStream stream;
    toWrite.writeToStream (stream);
    replaceFileAtomically (getUserDataFile(), stream.getMemoryBlock(), true);
}

void UserAccount::loadUserData()
{
    const auto file = getUserDataFile();
    // A file created here is empty, so it yields no user data and ends in the fresh tree below;
    // the size check keeps it from being moved aside.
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
    // A folder that is gone, on a drive no longer attached for instance, leaves directory as it
    // was.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).exists())
        directory = juce::File (path);
}

juce::File UserAccount::getUserDataFile()
{
    return settingsFolder.getChildFile ("user");
}

juce::File UserAccount::getUnreadableUserDataFile()
{
    // Earlier kept files are not overwritten: once "user.bad" exists, the next one gets a free
    // name beside it.
    const auto aside = settingsFolder.getChildFile ("user.bad");
    return aside.exists() ? aside.getNonexistentSibling (false) : aside;
}
