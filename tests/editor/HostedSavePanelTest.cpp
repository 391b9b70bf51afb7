// The save panel of the product's editor while a host runs the built VST3 bundle, signed in
// against the test server: the save button opens it, a typed name saves and uploads the preset,
// and after the parameters changed the preset selector loads every one of them back. Real clicks
// and keys on the screen.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/HostedScreenSupport.h"
#include "frame/MySharedData.h"
#include "frame/SharedGlobals.h"
#include "online/OnlineSettings.h"
#include "support/HostedBundle.h"
#include "support/TestWebServer.h"
#include "support/XWindowTree.h"

#include <cmath>
#include <optional>
#include <vector>

using namespace plovix::test;

namespace
{
// The plug-in reads its service address and its signed-in user from these files when it starts.
void pointThePlugInAt (const TestWebServer& server)
{
    auto overrides = std::make_unique<juce::DynamicObject>();
    overrides->setProperty ("apiBaseAddress", server.getBaseAddress());
    overrides->setProperty ("webSiteAddress", server.getBaseAddress());
    ASSERT_TRUE (settingsFolder.createDirectory());
    ASSERT_TRUE (OnlineSettings::getOverridesFile().replaceWithText (juce::JSON::toString (juce::var (overrides.release()))));

    juce::ValueTree user ("userData");
    user.setProperty ("email", "ann@example.com", nullptr);
    user.setProperty ("id", 17, nullptr);
    user.setProperty ("user_name", "Ann", nullptr);
    juce::MemoryOutputStream stream;
    user.writeToStream (stream);
    ASSERT_TRUE (MySharedData::getUserDataFile().replaceWithData (stream.getData(), stream.getDataSize()));
}

// The files the child process writes in the home it shares with this process, put back as they
// were when it ends, so later tests here are neither signed in nor pointed at a gone server.
struct ChildFilesRestored
{
    ChildFilesRestored()
    {
        for (const auto& file : files)
        {
            juce::MemoryBlock data;
            kept.push_back (file.existsAsFile() && file.loadFileAsData (data) ? std::optional (data) : std::nullopt);
        }
    }

    ~ChildFilesRestored()
    {
        for (size_t i = 0; i < files.size(); ++i)
            if (kept[i].has_value())
                files[i].replaceWithData (kept[i]->getData(), kept[i]->getSize());
            else
                files[i].deleteFile();
    }

    const std::vector<juce::File> files { OnlineSettings::getOverridesFile(), MySharedData::getUserDataFile(),
                                          userPresetsFolder.getChildFile ("Plovix/User/Roundtrip.fx"),
                                          userPresetsFolder.getChildFile ("Plovix/User/Other.fx") };
    std::vector<std::optional<juce::MemoryBlock>> kept;
};

} // namespace

// Run by the next test on an X display of its own, where no other test's windows or pointer are.
TEST (HostedSavePanel, OnTheScreenInAChildProcess)
{
    if (! isChildTest())
        GTEST_SKIP() << "run by ASavedPresetLoadsBackEveryParameterFromTheSelector";
    GlobalScaleGuard scale;
    // Another preset to step to: loading the preset that is already loaded does nothing.
    savePresetWithFreq ("Other", 0.6f);
    TestWebServer server;
    server.setJson ("registration/get_user_info/", R"({"email":"ann@example.com","id":17,"name":"Ann"})");
    server.setJson ("presets/upload_preset/", R"({"preset":{"name":"Roundtrip","product_name":"Plovix"}})");
    pointThePlugInAt (server);
    ASSERT_FALSE (testing::Test::HasFatalFailure());

    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    FakePlayHead playHead;
    prepareBundle (*plugin, playHead);
    const auto params = productParameters (*plugin);
    ASSERT_FALSE (params.isEmpty());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto play = [&] {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        playHead.advance (512, 48000.0);
    };
    const auto stateName = [&] {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return ownState (state).getProperty ("name").toString();
    };
    // Every parameter set on one side of the middle, as the host sends them.
    const auto setAll = [&] (bool low) {
        for (int i = 0; i < params.size(); ++i)
        {
            const auto spread = 0.25f * (float) std::fmod ((double) i * (low ? 0.37 : 0.61), 1.0);
            params[i]->setValueNotifyingHost (low ? 0.1f + spread : 0.9f - spread);
        }
        play();
    };
    const auto differences = [&] (const juce::Array<float>& wanted) {
        juce::StringArray names;
        for (int i = 0; i < params.size(); ++i)
            if (std::abs (params[i]->getValue() - wanted[i]) > 1.0e-4f)
                names.add (params[i]->getName (64) + " " + juce::String (params[i]->getValue()) + " for " + juce::String (wanted[i]));
        return names;
    };

    auto editor = showEditorOnScreen (*plugin);
    ASSERT_NE (editor, nullptr);
    const Surface surface { *editor };
    setAll (true);
    const auto atStart = shownTopLevelWindows();

    // The save button opens the page over its cover.
    ASSERT_TRUE (clickUntil ([&] { return surface.click (193.0f, 13.0f); }, [&] { return newWindows (atStart).size() == 1; }, 5000));
    const auto cover = newWindows (atStart).front();
    // The 300 x 420 panel sits in its frame (10 px sides, 30 px title), centred on the cover.
    const juce::Point<int> panel (cover.x + (cover.width - 320) / 2 + 10, cover.y + (cover.height - 460) / 2 + 30);
    const auto nameField = panel + juce::Point<int> (150, 40), saveButton = panel + juce::Point<int> (150, 244);

    // The name replaces whatever the field held; the save writes it into the user's pack.
    const auto file = userPresetsFolder.getChildFile ("Plovix/User/Roundtrip.fx");
    ASSERT_FALSE (file.exists());
    // Keys go to the window with the focus, which the click moves there: typing waits until the
    // field shows it has the focus, and the save until it shows the typed text.
    const XWindowBox fieldArea { 0, panel.x, panel.y + 30, 300, 20 };
    for (int attempt = 0; attempt < 10 && ! file.existsAsFile(); ++attempt)
    {
        auto shown = screenPixels (fieldArea);
        ASSERT_TRUE (clickOnScreen (nameField.x, nameField.y));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return screenPixels (fieldArea) != shown; }, 10000));
        shown = screenPixels (fieldArea);
        ASSERT_TRUE (pressWithControlOnScreen ('a'));
        ASSERT_TRUE (typeOnScreen ("Roundtrip"));
        pumpMessagesUntil ([&] { return screenPixels (fieldArea) != shown; }, 10000);
        ASSERT_TRUE (clickOnScreen (saveButton.x, saveButton.y));
        pumpMessagesUntil ([&] { return file.existsAsFile(); }, 10000);
    }
    ASSERT_TRUE (file.existsAsFile());
    // What the host saw when it saved: the plug-in has settled the values on its steps by then.
    juce::Array<float> saved;
    for (auto* p : params)
    {
        saved.add (p->getValue());
        EXPECT_LE (saved.getLast(), 0.5f) << p->getName (64) << " is not what the host set";
    }
    EXPECT_TRUE (server.waitForRequests ("presets/upload_preset/", 1, 20000));
    const auto upload = server.getRequests ("presets/upload_preset/");
    ASSERT_EQ (upload.size(), 1u);
    EXPECT_EQ (upload.front().field ("name"), "Roundtrip");
    EXPECT_EQ (upload.front().field ("user_email"), "ann@example.com");
    // The page goes; the service's reply shows "Preset Saved" for a moment, which then goes by
    // itself. The pointer leaves, so that no tooltip opens.
    movePointerTo (1270, 1010);
    bool messageSeen = false;
    EXPECT_TRUE (pumpMessagesUntil ([&] {
        const auto shown = newWindows (atStart);
        for (const auto& w : shown)
            messageSeen = messageSeen || w.id != cover.id;
        return messageSeen && shown.empty();
    }, 30000)) << (messageSeen ? "the message stays" : "no message");

    // Every parameter changed, then another preset, then the saved one from the selector's menu,
    // whose one pack, "User", lists "Other" and "Roundtrip".
    setAll (false);
    ASSERT_EQ (differences (saved).size(), params.size()) << "every parameter changed";
    ASSERT_TRUE (surface.click (171.0f, 13.0f));
    ASSERT_TRUE (pumpMessagesUntil ([&] { play(); return stateName() == "Other"; }, 20000)) << stateName();

    const auto before = shownTopLevelWindows();
    const auto sub = openFirstPackMenu (surface, before);
    ASSERT_GT (sub.width, 0) << "the preset menu or its pack's sub-menu did not open";
    ASSERT_TRUE (clickUntil ([&] { return clickOnScreen (sub.x + sub.width / 2, sub.y + 3 * sub.height / 4); },
                             [&] { return newWindows (before).empty(); }));

    juce::StringArray left;
    EXPECT_TRUE (pumpMessagesUntil ([&] {
        play();
        left = differences (saved);
        return left.isEmpty() && stateName() == "Roundtrip";
    }, 20000)) << "the host sees \"" << stateName() << "\"; not back: " << left.joinIntoString (", ");

    editor.reset();
    plugin->releaseResources();
    plugin.reset();
}

TEST (HostedSavePanel, ASavedPresetLoadsBackEveryParameterFromTheSelector)
{
    const ChildFilesRestored restored;
    const auto output = runChildTest ("HostedSavePanel.OnTheScreenInAChildProcess", true);
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
}
