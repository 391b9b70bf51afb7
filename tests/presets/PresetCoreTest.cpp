// The preset session's core on a fake owner: the loaded preset's trees, the catalogue's entries,
// and loading and saving through the owner's capture and apply.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "presets/FakePresetOwner.h"

using namespace plovix::test;

TEST (PresetCore, FreshSessionHasNoPresetAndOneAssetChild)
{
    FakeOwnedSession s;
    auto& core = s.session;
    EXPECT_TRUE (core.getLoadedPreset().isPresetDirty());
    EXPECT_EQ (core.getLoadedPreset().getPresetName(), "");
    EXPECT_EQ (core.getLoadedPreset().getProgramName(), "Default");

    auto asset = core.getLoadedPreset().getAssetTree();
    EXPECT_TRUE (asset.hasType ("asset"));
    EXPECT_EQ (asset.getNumProperties(), 0);
    EXPECT_EQ (core.getLoadedPreset().getAssetTree(), asset);
    EXPECT_EQ (core.getLoadedPreset().getMetaTree().getNumChildren(), 1);

    // The preset name: "name", else "preset_name", else "presetName"; hosts see it as the program.
    auto meta = core.getLoadedPreset().getMetaTree();
    meta.setProperty ("presetName", "C", nullptr);
    meta.setProperty ("preset_name", "B", nullptr);
    EXPECT_EQ (core.getLoadedPreset().getPresetName(), "B");
    meta.setProperty ("name", "A", nullptr);
    EXPECT_EQ (core.getLoadedPreset().getPresetName(), "A");
    EXPECT_EQ (core.getLoadedPreset().getProgramName(), "A");

    // A reset gives new trees; whoever holds the old ones keeps their content.
    core.getLoadedPreset().resetPresetTrees();
    EXPECT_EQ (core.getLoadedPreset().getPresetName(), "");
    EXPECT_EQ (meta.getProperty ("name").toString(), "A");
    EXPECT_TRUE (core.getLoadedPreset().getMetaTree().hasType ("meta"));
}

TEST (PresetCore, EntriesAreFoundByExactNameOrTheLoadedPresetsOwn)
{
    FakeOwnedSession s;
    auto& core = s.session;
    auto presets = core.getCatalogue().getPresetsTree();
    auto loaded = core.getCatalogue().getOrAddPresetEntry ("Default");
    core.getLoadedPreset().getMetaTree().setProperty ("name", "Default", nullptr);
    ASSERT_EQ (presets.getNumChildren(), 1);

    // A name that differs from the loaded preset's only in case means the loaded preset.
    EXPECT_EQ (core.getCatalogue().getOrAddPresetEntry ("default"), loaded);
    EXPECT_EQ (presets.getNumChildren(), 1);

    // Any other name is compared exactly and added once.
    auto pad = core.getCatalogue().getOrAddPresetEntry ("Pad");
    EXPECT_TRUE (pad.hasType ("Preset"));
    EXPECT_EQ (pad.getProperty ("name").toString(), "Pad");
    EXPECT_EQ (core.getCatalogue().getOrAddPresetEntry ("Pad"), pad);
    EXPECT_NE (core.getCatalogue().getOrAddPresetEntry ("pad"), pad);
    EXPECT_EQ (presets.getNumChildren(), 3);

    auto asset = core.getCatalogue().getPresetEntryAsset ("Pad");
    EXPECT_EQ (asset, pad.getChildWithName ("asset"));
    EXPECT_EQ (core.getCatalogue().getPresetEntryAsset ("Pad"), asset);
}

TEST (PresetCore, DirtyFlagFollowsMetaAndStateAndTellsTheListeners)
{
    FakeOwnedSession s;
    auto& core = s.session;

    core.getLoadedPreset().setPresetDirty (false);
    EXPECT_FALSE (core.getLoadedPreset().isPresetDirty());
    EXPECT_FALSE ((bool) core.getLoadedPreset().getMetaTree().getProperty ("dirty"));
    // Written as a bool, it reads back as "0" or "1" after a trip through a file.
    EXPECT_EQ (core.getLoadedPreset().getMetaTree().getProperty ("dirty").toString(), "0");

    // The same value again still tells the listeners.
    s.reports.changes = 0;
    core.getLoadedPreset().setPresetDirty (false);
    EXPECT_GT (s.reports.changes.load(), 0);
}

TEST (PresetCore, ASavedPresetLoadsBackThroughTheOwnersStateCalls)
{
    FakeOwnedSession s;
    auto& core = s.session;
    s.owner.state.setProperty ("gain", 3.0f, nullptr);
    core.getLoadedPreset().getMetaTree().setProperty ("name", "Pad", nullptr);

    // Saved into the user's pack from the owner's captured state.
    const auto result = core.savePreset();
    ASSERT_TRUE (result.wasSaved());
    EXPECT_EQ (result.file, userPresetsFolder.getChildFile ("Plovix/User/Pad.fx"));
    EXPECT_EQ (core.getPresetFile ("Pad"), result.file);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! core.getLoadedPreset().isPresetDirty(); }));

    // Loaded back: the owner is handed the saved state and tells the host of a new program.
    s.owner.state.setProperty ("gain", 1.0f, nullptr);
    core.getLoadedPreset().resetPresetTrees();
    EXPECT_TRUE (core.loadPreset ("Pad"));
    EXPECT_EQ (s.owner.statesApplied, 1);
    EXPECT_FLOAT_EQ (s.owner.gain(), 3.0f);
    EXPECT_EQ (s.reports.programChanges, 1);
    EXPECT_EQ (core.getLoadedPreset().getPresetName(), "Pad");

    // The loaded preset again applies nothing.
    EXPECT_TRUE (core.loadPreset ("Pad"));
    EXPECT_EQ (s.owner.statesApplied, 1);
}

TEST (PresetCore, AFileOfAnotherStateOrALoadInProgressChangesNothing)
{
    FakeOwnedSession s;
    auto& core = s.session;

    // A preset whose state is no state of this owner is refused and left where it is.
    auto preset = makeFakePreset ("Other", 2.0f);
    juce::MemoryBlock otherState;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherState"), otherState);
    preset.setProperty ("state", juce::String::toHexString (otherState.getData(), (int) otherState.getSize()), nullptr);
    const auto file = userPresetsFolder.getChildFile ("Plovix/User/Other.fx");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (PresetFiles::toText (preset)));

    EXPECT_FALSE (core.loadPreset ("Other"));
    EXPECT_EQ (s.owner.statesApplied, 0);
    EXPECT_EQ (core.getLoadedPreset().getPresetName(), "");
    EXPECT_TRUE (file.existsAsFile());

    // A save never writes a state the owner is still loading.
    core.getLoadedPreset().getMetaTree().setProperty ("name", "Busy", nullptr);
    s.jobs.loading = true;
    EXPECT_FALSE (core.savePreset().wasSaved());
    EXPECT_FALSE (userPresetsFolder.getChildFile ("Plovix/User/Busy.fx").existsAsFile());

    // A requested save is handed to the owner's load/save thread once nothing loads.
    s.jobs.loading = false;
    core.requestPresetSave();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return s.jobs.savesStarted.size() == 1; }));
    EXPECT_EQ (s.jobs.savesStarted[0].getProperty ("name").toString(), "Busy");
    EXPECT_EQ (s.jobs.savesStarted[0].getProperty ("pack").toString(), "User");
}
