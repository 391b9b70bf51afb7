#pragma once

#include <JuceHeader.h>

#include "frame/SharedGlobals.h"
#include "online/OnlineSettings.h"

#include <atomic>
#include <functional>
#include <memory>

class AutoUpdater;
class LibraryManager;

// The signed-in user's data of the process. Every processor makes it refer to the shared data's
// userData, so the web-service code reaches the same tree through it.
inline juce::ValueTree userDataTree { "userData" };

// The one object all processors, parameters and views of a process share. getInstance hands out
// shared pointers; the first request builds it and the last holder's release destroys it.
class MySharedData
{
public:
    ~MySharedData();

    // The live instance, or a new one. Any thread. A call made while the instance is being built
    // (from something its construction builds) gets that same instance.
    static std::shared_ptr<MySharedData> getInstance();

    juce::ValueTree getProductSettings();

    int getUserId() const;
    juce::String getUserEmail() const;
    juce::String getUserName() const;
    float getBalance() const;
    // Sets the account properties a reply names (accountKeys), each a plain value; nothing else
    // of the reply is taken.
    void mergeUserData (const juce::ValueTree& reply);
    static const juce::StringArray& accountKeys();
    // What mergeUserData takes of a reply.
    static juce::ValueTree accountRecordOf (const juce::ValueTree& reply);
    void clearUserData();
    // Signs the user out without touching the product settings: removes the account's properties
    // (all but the remembered "directory"), its marketplace balance and the children that replies
    // merged in, and keeps each product's settings child and the window sizes.
    void clearAccountData();

    // True when the signed-in e-mail equals (ignoring case) one of the staff e-mails.
    bool isAdminUser() const;
    static juce::StringArray getStaffEmails();
    static void setStaffEmails (const juce::StringArray& emails);

    // The "user" file in the settings folder. Saving writes a temporary file readable by its owner
    // only and renames it over the old one; no password is ever written.
    void saveUserData();
    void loadUserData();
    static juce::File getUserDataFile() { return settingsFolder.getChildFile ("user"); }
    // Where a "user" file that cannot be read is moved before a fresh one is started: "user.bad",
    // or a name beside it when that is taken.
    static juce::File getUnreadableUserDataFile();

    // A process younger than this does not write the "user" file.
    static inline std::atomic<int> minimumProcessAgeForSaveMs { 10000 };
    static juce::uint32 getProcessAgeMs();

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

    juce::ValueTree userData { "userData" };
    std::atomic<bool> debugEnabled { false };

    // False while the last queued web request of any client reached no server; the browser
    // shows its offline sign then. Any thread; true again whenever the shared data is built.
    static inline std::atomic<bool> online { true };

    // A remembered folder, kept in the user data as "directory".
    juce::File directory;

    std::unique_ptr<AutoUpdater> autoUpdater;
    std::unique_ptr<LibraryManager> libraryManager;
    juce::CriticalSection libraryLock;

private:
    MySharedData();
    void initialise();

    bool crashLogWriterInstalled = false;

    struct PendingPackInstaller : public juce::Thread
    {
        PendingPackInstaller();
        ~PendingPackInstaller() override;
        void run() override;
    };
    std::unique_ptr<PendingPackInstaller> pendingPacks;
    // Names the types of the account's children that earlier versions merged in from replies
    // (account data, not settings), space-separated; a logout still removes them.
    static inline const juce::Identifier accountChildTypesKey { "accountChildTypes" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MySharedData)
};
