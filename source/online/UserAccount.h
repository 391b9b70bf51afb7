#pragma once

#include <JuceHeader.h>

#include <atomic>

// The customer account of the process: the user tree with the account's fields (and the
// product settings and remembered folder kept beside them), the staff check, and the "user" file
// it is read from and written to. The shared process data owns the one instance.
class UserAccount
{
public:
    UserAccount();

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
    static juce::File getUserDataFile();
    // Where a "user" file that cannot be read is moved before a fresh one is started: "user.bad",
    // or a name beside it when that is taken.
    static juce::File getUnreadableUserDataFile();

    // A process younger than this does not write the "user" file.
    static inline std::atomic<int> minimumProcessAgeForSaveMs { 10000 };
    static juce::uint32 getProcessAgeMs();

    juce::ValueTree userData { "userData" };

    // A remembered folder, kept in the user data as "directory".
    juce::File directory;

private:
    // Names the types of the account's children that earlier versions merged in from replies
    // (account data, not settings), space-separated; a logout still removes them.
    static inline const juce::Identifier accountChildTypesKey { "accountChildTypes" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserAccount)
};
