#pragma once

#include <JuceHeader.h>

#include "frame/SharedGlobals.h"
#include "online/OnlineSettings.h"

#include <atomic>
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
    void mergeUserData (const juce::ValueTree& reply);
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

    // A process younger than this does not write the "user" file.
    static inline std::atomic<int> minimumProcessAgeForSaveMs { 10000 };
    static juce::uint32 getProcessAgeMs();

    // The per-plug-in settings file midiMapsFolder / name; an invalid tree on any failure.
    static juce::ValueTree readSettingsFile (const juce::String& name);

    // Content library, built on first use. Any thread; off the message thread the first call
    // waits for the message-manager lock.
    LibraryManager* getLibraryManager();

    // Unpacks every "*.zip" directly in the user support folder into it, then deletes the zip. A pack
    // with an absolute, "..", or link entry, or whose extraction fails, writes nothing and is kept.
    static void unzipPendingPacks();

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
    // Names the types of the children that mergeUserData brought in (account data, not
    // settings), space-separated.
    static inline const juce::Identifier accountChildTypesKey { "accountChildTypes" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MySharedData)
};
