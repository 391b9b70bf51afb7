#pragma once

#include <JuceHeader.h>

#include <functional>

class PresetSession;
class UserAccount;
struct ApiReply;

// Presets the processor lacks, asked of the service and filed and loaded when they arrive, and the
// replies of its web client applied to the preset session. Message thread.
class PresetDownloads
{
public:
    // What the session lets its downloads do beyond its public calls.
    struct Hooks
    {
        // Tells the processor of a reply applied (a download's with isDownload).
        std::function<void (const ApiReply& reply, bool isDownload)> replyApplied;
        // The type of the processor's state trees: a downloaded preset holds one or is dropped.
        std::function<juce::Identifier()> stateType;
        // Tells the processor's listeners of a change.
        std::function<void()> changed;
        // Stops waiting for that preset; true when it was the one waited for.
        std::function<bool (const juce::String& name)> forgetPendingPreset;
    };

    // The account is the process's; it outlives this.
    PresetDownloads (PresetSession& core, UserAccount& account, Hooks hooks);

    // True when a download of the preset by this processor is on its way (its reply follows);
    // false when none could start.
    bool requestPresetDownload (const juce::String& name);
    // Files a preset that arrived into its pack and the presets tree.
    void registerDownloadedPreset (const juce::String& name);
    // Asks the service for the signed-in user's record when the user data has no id yet.
    void fetchUserInfoIfMissing();
    // Applies every reply cached by the web client, newest first, and removes each from the cache.
    void handleApiReplies();

private:
    // The file reply of a download this processor asked for: files and loads a preset that
    // arrived, and lets a preset that did not be asked for again.
    void handlePresetDownload (const ApiReply& reply);
    void handleApiReply (const ApiReply& reply);
    void handlePurchaseReply (const ApiReply& reply, bool isPresetPurchase);
    void mergeUserInfoReply (const juce::ValueTree& reply);

    PresetSession& core;
    UserAccount& account;
    Hooks hooks;

    JUCE_DECLARE_NON_COPYABLE (PresetDownloads)
};
