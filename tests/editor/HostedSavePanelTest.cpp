// The save panel of the product's editor while a host runs the built VST3 bundle, signed in
// against the test server: the save button opens it, a typed name saves and uploads the preset,
// and after the parameters changed the preset selector loads every one of them back. And as the
// product ships, with no service: a preset saved from the panel comes back from the preset menu
// and the browser. Real clicks, drags and keys on the screen.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/HostedScreenSupport.h"
#include "frame/SharedProcessData.h"
#include "platform/SharedGlobals.h"
#include "online/OnlineSettings.h"
#include "support/HostedBundle.h"
#include "support/TestWebServer.h"
#include "support/XWindowTree.h"
#include "ui_kit/UiTestHelpers.h"

#include <cmath>
#include <optional>
#include <set>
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
    ASSERT_TRUE (UserAccount::getUserDataFile().replaceWithData (stream.getData(), stream.getDataSize()));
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

    const std::vector<juce::File> files { OnlineSettings::getOverridesFile(), UserAccount::getUserDataFile(),
                                          userPresetsFolder.getChildFile ("Plovix/User/Roundtrip.fx"),
                                          userPresetsFolder.getChildFile ("Plovix/User/Other.fx"),
                                          userPresetsFolder.getChildFile ("Plovix/User/Mine.fx") };
    std::vector<std::optional<juce::MemoryBlock>> kept;
};

// A drag with the real pointer between two points of the editor's design surface.
void dragOnSurface (const Surface& surface, juce::Point<float> from, juce::Point<float> to)
{
    const auto a = surface.toScreen (from.x, from.y), b = surface.toScreen (to.x, to.y);
    movePointerTo (a.x - 1, a.y);
    movePointerTo (a.x, a.y);
    pumpMessagesUntil ([] { return true; });
    pressLeftButton (true);
    for (int step = 1; step <= 6; ++step)
    {
        const auto p = a + (b - a) * step / 6;
        movePointerTo (p.x, p.y);
    }
    pressLeftButton (false);
}

// The page a click opened: the largest window shown since `before` (a tooltip may come too).
std::optional<XWindowBox> newPage (const std::vector<XWindowBox>& before)
{
    std::optional<XWindowBox> page;
    for (const auto& w : newWindows (before))
        if (w.width > 400 && (! page.has_value() || w.width * w.height > page->width * page->height))
            page = w;
    return page;
}

bool anyShown (const std::vector<XWindowBox>& windows)
{
    for (const auto& shown : shownTopLevelWindows())
        for (const auto& w : windows)
            if (w.id == shown.id)
                return true;
    return false;
}

// The save panel in its page over the cover the save button opened.
struct SavePage
{
    explicit SavePage (const XWindowBox& cover)
        : panel (cover.x + (cover.width - 320) / 2 + 10, cover.y + (cover.height - 460) / 2 + 30)
    {
    }

    // Types the name into the name field and saves until the file is there.
    bool saveAs (const char* name, const juce::File& file) const
    {
        const auto nameField = panel + juce::Point<int> (150, 40), saveButton = panel + juce::Point<int> (150, 244);
        // Keys go to the window with the focus, which the click moves there: typing waits until the
        // field shows it has the focus, and the save until it shows the typed text.
        const XWindowBox fieldArea { 0, panel.x, panel.y + 30, 300, 20 };
        for (int attempt = 0; attempt < 10 && ! file.existsAsFile(); ++attempt)
        {
            auto shown = screenPixels (fieldArea);
            if (! clickOnScreen (nameField.x, nameField.y))
                return false;
            pumpMessagesUntil ([&] { return screenPixels (fieldArea) != shown; }, 10000);
            shown = screenPixels (fieldArea);
            if (! pressWithControlOnScreen ('a') || ! typeOnScreen (name))
                return false;
            pumpMessagesUntil ([&] { return screenPixels (fieldArea) != shown; }, 10000);
            if (! clickOnScreen (saveButton.x, saveButton.y))
                return false;
            pumpMessagesUntil ([&] { return file.existsAsFile(); }, 10000);
        }
        return file.existsAsFile();
    }

    const juce::Point<int> panel;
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
    // Every parameter set on one side of the middle, as the host sends them: a switch to one of
    // its two states.
    const auto setAll = [&] (bool low) {
        for (int i = 0; i < params.size(); ++i)
        {
            const auto spread = 0.25f * (float) std::fmod ((double) i * (low ? 0.37 : 0.61), 1.0);
            const bool isSwitch = params[i]->getNumSteps() == 2;
            params[i]->setValueNotifyingHost (isSwitch ? (low ? 0.0f : 1.0f) : (low ? 0.1f + spread : 0.9f - spread));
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
    // The name replaces whatever the field held; the save writes it into the user's pack.
    const auto file = userPresetsFolder.getChildFile ("Plovix/User/Roundtrip.fx");
    ASSERT_FALSE (file.exists());
    ASSERT_TRUE (SavePage (cover).saveAs ("Roundtrip", file));
    // What the host saw when it saved: the plug-in has settled the values on its steps by then.
    juce::Array<float> saved;
    for (auto* p : params)
    {
        saved.add (p->getValue());
        EXPECT_LE (saved.getLast(), 0.5f) << p->getName (64) << " is not what the host set";
    }
    // The upload follows the save's answer, which the message thread hears of.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests ("presets/upload_preset/") >= 1; }, 20000));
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

// Run by the next test on an X display of its own.
TEST (HostedSavePanel, WithoutAServiceInAChildProcess)
{
    if (! isChildTest())
        GTEST_SKIP() << "run by WithoutAServiceASavedPresetComesBackFromTheMenuAndTheBrowser";
    GlobalScaleGuard scale;
    // As the product ships: no service address, nobody signed in.
    OnlineSettings::getOverridesFile().deleteFile();
    UserAccount::getUserDataFile().deleteFile();
    const auto other = savePresetWithFreq ("Other", 0.95f);

    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    FakePlayHead playHead;
    prepareBundle (*plugin, playHead);
    auto* freq = parameterNamed (productParameters (*plugin), "Freq");
    ASSERT_NE (freq, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::String lastName;
    // The host plays on until the plug-in holds that preset with that "Freq".
    const auto holds = [&] (const char* name, float value, int timeoutMs = 20000) {
        return pumpMessagesUntil ([&] {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            playHead.advance (512, 48000.0);
            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            lastName = ownState (state).getProperty ("name").toString();
            return lastName == name && std::abs (freq->getValue() - value) < 1.0e-4f;
        }, timeoutMs);
    };

    auto editor = showEditorOnScreen (*plugin);
    ASSERT_NE (editor, nullptr);
    const Surface surface { *editor };
    const auto atStart = shownTopLevelWindows();

    // "Freq" dragged along its bar under the response chart, until the host hears it move (the
    // plug-in's view takes presses only once it is mapped).
    const auto before = freq->getValue();
    for (int attempt = 0; attempt < 10 && std::abs (freq->getValue() - before) < 0.2f; ++attempt)
    {
        dragOnSurface (surface, { 420.0f, 231.0f }, { 350.0f, 231.0f });
        pumpMessagesUntil ([&] { return std::abs (freq->getValue() - before) >= 0.2f; }, 3000);
    }
    const auto mine = freq->getValue();
    ASSERT_GE (std::abs (mine - before), 0.2f) << "Freq did not follow the drag";
    ASSERT_GT (std::abs (mine - other), 0.2f);

    // The save button's page saves into the user's pack; nothing to sign in to.
    ASSERT_TRUE (clickUntil ([&] { return surface.click (193.0f, 13.0f); }, [&] { return newPage (atStart).has_value(); }, 5000));
    const auto cover = *newPage (atStart);
    const auto file = userPresetsFolder.getChildFile ("Plovix/User/Mine.fx");
    ASSERT_TRUE (SavePage (cover).saveAs ("Mine", file));
    const auto saved = juce::ValueTree::fromXml (file.loadFileAsString());
    EXPECT_EQ (saved["name"].toString(), "Mine");
    EXPECT_EQ (saved["tags"].toString(), "");
    EXPECT_EQ (saved["comments"].toString(), "");
    movePointerTo (1270, 1010);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! anyShown ({ cover }); }, 10000)) << "the page stays";

    // Another preset: the next one after "Mine". The pointer leaves, so that no tooltip opens.
    ASSERT_TRUE (surface.click (171.0f, 13.0f));
    movePointerTo (1270, 1010);
    ASSERT_TRUE (holds ("Other", other)) << lastName;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return newWindows (atStart).empty(); }, 10000));

    // "Mine" from the preset menu: the user's pack lists "Mine" and "Other".
    const auto menuBefore = shownTopLevelWindows();
    const auto sub = openFirstPackMenu (surface, menuBefore);
    ASSERT_GT (sub.width, 0) << "the preset menu or its pack's sub-menu did not open";
    const auto menus = newWindows (menuBefore);
    ASSERT_TRUE (clickUntil ([&] { return clickOnScreen (sub.x + sub.width / 2, sub.y + sub.height / 4); },
                             [&] { return ! anyShown (menus); }));
    movePointerTo (1270, 1010);
    EXPECT_TRUE (holds ("Mine", mine)) << "the host sees \"" << lastName << "\" with Freq " << freq->getValue();

    // The browser lists it: found by its name, a double click loads it.
    ASSERT_TRUE (surface.click (171.0f, 13.0f));
    movePointerTo (1270, 1010);
    ASSERT_TRUE (holds ("Other", other)) << lastName;
    const auto browserBefore = shownTopLevelWindows();
    ASSERT_TRUE (clickUntil ([&] { return surface.click (211.0f, 13.0f); }, [&] { return newPage (browserBefore).has_value(); }));
    const auto browser = *newPage (browserBefore);
    const juce::Point<int> page (browser.x + (browser.width - 470) / 2 + 10, browser.y + (browser.height - 740) / 2 + 30);
    const auto searchBox = page + juce::Point<int> (4 + 221, 30 + 10);
    const auto firstRow = page + juce::Point<int> (4 + 221 + 4 + 60, 30 + 24 + 10);
    const auto rowShowsText = [&] (int row) {
        const auto picture = screenPicture ({ 0, firstRow.x - 50, firstRow.y + 24 * row - 4, 150, 8 });
        std::set<juce::uint32> colours;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                colours.insert (picture.getPixelAt (x, y).getARGB());
        return colours.size() > 4;
    };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rowShowsText (0) && rowShowsText (1); }, 20000));
    const XWindowBox boxArea { 0, searchBox.x - 100, searchBox.y - 8, 200, 16 };
    const auto hint = screenPicture (boxArea);
    ASSERT_TRUE (clickOnScreen (searchBox.x, searchBox.y));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! samePixels (screenPicture (boxArea), hint); }, 10000));
    ASSERT_TRUE (typeOnScreen ("Mine"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rowShowsText (0) && ! rowShowsText (1); }, 20000));
    bool loaded = false;
    for (int attempt = 0; attempt < 10 && ! loaded; ++attempt)
    {
        ASSERT_TRUE (clickOnScreen (firstRow.x, firstRow.y));
        ASSERT_TRUE (clickOnScreen (firstRow.x, firstRow.y));
        loaded = holds ("Mine", mine, 3000);
    }
    EXPECT_TRUE (loaded) << "the host sees \"" << lastName << "\" with Freq " << freq->getValue();

    editor.reset();
    plugin->releaseResources();
    plugin.reset();
}

TEST (HostedSavePanel, WithoutAServiceASavedPresetComesBackFromTheMenuAndTheBrowser)
{
    const ChildFilesRestored restored;
    const auto output = runChildTest ("HostedSavePanel.WithoutAServiceInAChildProcess", true);
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
}
