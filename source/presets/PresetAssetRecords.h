#pragma once

#include <JuceHeader.h>

#include <functional>

class PresetSession;
struct ApiReply;

// The loaded preset's marketplace asset (its "asset" child) and the service's records of it and of
// the preset. requestAssetMedia gives the asset's media link (asking the service anew for
// sample-bank links), requestSampleBank refreshes its record, applyAssetInfo merges a record of
// the same asset and fetches missing media, requestPresetInfo asks the service for the loaded
// preset's record. On the message thread requests are queued even when blocking is asked for;
// elsewhere blocking ones wait.
class PresetAssetRecords
{
public:
    // asksForRecords says whether this processor asks the service for preset records at all;
    // changed tells the processor's listeners of a record applied.
    PresetAssetRecords (PresetSession& core, std::function<bool()> asksForRecords, std::function<void()> changed);

    int getAssetId();
    juce::URL requestAssetMedia();
    void requestSampleBank (bool blocking);
    void applyAssetInfo (juce::ValueTree assetTree);
    void requestPresetInfo (bool blocking);
    // An audio-information reply: applied when it describes the loaded preset's asset, or answers
    // the request of a queued refresh of this preset (by its "id" or "filename" field). Message
    // thread.
    void applyAudioInfoReply (const ApiReply& reply);
    // "owned" of the loaded preset and of its "asset" child, in its copy and its library entry.
    void setPresetOwned (bool owned);
    void setAssetOwned (bool owned);

private:
    // The asset's media link; with mayRefresh, a sample-bank link also starts a queued refresh.
    juce::URL assetMediaLink (bool mayRefresh);
    // applyAssetInfo; a record that is itself a refresh's answer starts no further refresh.
    void applyAssetRecord (juce::ValueTree info, bool isRefreshAnswer);
    // requestSampleBank waiting for the service, off the message thread.
    void refreshAssetWaiting();

    PresetSession& core;
    std::function<bool()> asksForPresetRecords;
    std::function<void()> changed;

    // What a queued asset refresh waits for: the loaded preset it was made for, and the asset id
    // asked for (-1 when asked for by the sample bank's file name). Message thread.
    juce::SpinLock awaitedAssetLock;
    juce::ValueTree awaitedAssetOf;
    int awaitedAssetId = -1;
    juce::String awaitedAssetFile;

    JUCE_DECLARE_NON_COPYABLE (PresetAssetRecords)
};
