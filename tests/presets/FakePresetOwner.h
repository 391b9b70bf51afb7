#pragma once

#include <JuceHeader.h>

#include "online/OnlineSession.h"
#include "online/UserAccount.h"
#include "platform/SharedGlobals.h"
#include "platform/StateReader.h"
#include "presets/ContentLibrary.h"
#include "presets/PresetFiles.h"
#include "presets/PresetFavourites.h"
#include "presets/PresetSession.h"
#include "presets/PresetStepper.h"
#include "support/TestHelpers.h"

#include <atomic>

namespace plovix::test
{
// A preset session's owner without a processor: its state is a tree, captured and applied as a
// processor's state is (JUCE's XML block).
class FakePresetOwner : public PresetSession::Owner
{
public:
    void captureState (juce::MemoryBlock& destination) override
    {
        if (const auto xml = state.createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, destination);
    }

    void applyState (const void* data, int size) override
    {
        const auto tree = StateReader::readState (data, (size_t) size);
        if (! tree.hasType (state.getType()))
            return;
        state.copyPropertiesAndChildrenFrom (tree, nullptr);
        ++statesApplied;
    }

    // The state's "gain", as the presets below carry it.
    float gain() const { return (float) state.getProperty ("gain", 0.0f); }

    juce::ValueTree state { "FakeState" };
    int statesApplied = 0;
};

// A load/save thread that runs nothing: it is loading when a test says so, and keeps the saves
// handed to it.
class FakeLoadSaveJobs : public PresetSession::LoadSaveJobs
{
public:
    bool isLoading() const override { return loading; }
    bool isSaving() const override { return false; }
    bool waitForLoads (int) override { return ! loading; }
    juce::CriticalSection& getJobLock() override { return jobLock; }
    void startPresetSave (juce::ValueTree toSave) override { savesStarted.add (toSave); }

    bool loading = false;
    juce::CriticalSection jobLock;
    juce::Array<juce::ValueTree> savesStarted;
};

// Counts what a preset session tells.
class PresetSessionReports : public PresetSession::Listener
{
public:
    void presetSessionChanged() override { ++changes; }
    void presetProgramChanged() override { ++programChanges; }

    std::atomic<int> changes { 0 };
    int programChanges = 0;
};

// A preset session on a fake owner, with its own web session, account and library; the reports
// outlive the session.
struct FakeOwnedSession
{
    FakeOwnedSession() { session.addListener (&reports); }

    FakePresetOwner owner;
    FakeLoadSaveJobs jobs;
    PresetSessionReports reports;
    UserAccount account;
    OnlineSession online { account };
    ContentLibrary library { account };
    PresetSession session { { "Plovix", owner.state.getType() }, owner, jobs, online, account, library };
    // The front ends that live beside the core.
    PresetStepper stepper { session };
    PresetFavourites favourites;
};

// A preset file's tree of the test product, as a save writes it, around a captured state.
inline juce::ValueTree presetTreeOf (const juce::String& name, const juce::MemoryBlock& state)
{
    juce::ValueTree preset ("Preset");
    preset.setProperty ("name", name, nullptr);
    preset.setProperty ("product_name", "Plovix", nullptr);
    preset.setProperty ("product_version", PresetFiles::currentVersionText, nullptr);
    preset.setProperty ("state", juce::String::toHexString (state.getData(), (int) state.getSize()), nullptr);
    preset.appendChild (juce::ValueTree ("asset"), nullptr);
    return preset;
}

// A preset of the test product whose state is the fake owner's with that gain.
inline juce::ValueTree makeFakePreset (const juce::String& name, float gain)
{
    FakePresetOwner source;
    source.state.setProperty ("gain", gain, nullptr);
    juce::MemoryBlock state;
    source.captureState (state);
    return presetTreeOf (name, state);
}

// Writes such a preset to userPresetsFolder / "Plovix" / relativePath.
inline juce::File writeFakePreset (const juce::String& relativePath, float gain)
{
    const auto name = relativePath.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
    const auto file = userPresetsFolder.getChildFile ("Plovix").getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (PresetFiles::toText (makeFakePreset (name, gain)));
    return file;
}

// The session's preset list once it has been built (the first request starts the build).
inline juce::StringArray listedNamesOf (PresetSession& session)
{
    session.getPresetNames();
    pumpMessagesUntil ([&session] { return ! session.isPresetListPending(); });
    return session.getPresetNames();
}
} // namespace plovix::test
