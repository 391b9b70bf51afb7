// The preset save panel: the name test, where the file goes, the one upload, and what a signed-out
// user, a busy processor and a staff member see.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorContext.h"
#include "editor/PageOpeners.h"
#include "editor/PresetSavePanel.h"
#include "online/OnlineTestSupport.h"
#include "presets/LibraryTestSupport.h"
#include "presets/PresetTestSupport.h"
#include "support/DisplayCheck.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/UiTestHelpers.h"

#include <memory>

using namespace plovix::test;

namespace
{
struct BusyProcessor : FrameTestProcessor
{
    ~BusyProcessor() override { stopWorkerThreads(); }
    bool isLoading() const override { return loading || FrameTestProcessor::isLoading(); }
    bool loading = false;
};

class SavePanel : public SharedDataOnlineTest
{
protected:
    void SetUp() override
    {
        SharedDataOnlineTest::SetUp();
        clearLibraryFolders();
        userPresetsFolder.deleteRecursively();
        installStyleSheet();
        staff = UserAccount::getStaffEmails();
        UserAccount::setStaffEmails ({ "staff@example.com" });
        server.setJson ("presets/upload_preset/", R"({"preset":{"name":"Pad1","product_name":"Plovix"}})");
        // Signed out: the processor's account is the shared one.
        plugin = std::make_unique<BusyProcessor>();
        userData().removeAllProperties (nullptr);
    }

    void TearDown() override
    {
        while (! Screen::getOpenScreens().isEmpty())
            delete Screen::getOpenScreens().getLast();
        EXPECT_TRUE (waitUntilSent (*plugin));
        plugin.reset();
        closeMessages();
        UserAccount::setStaffEmails (staff);
        OnlineTest::TearDown();
    }

    // The panel as the editor's save button shows it, in its page.
    PresetSavePanel* openSavePage()
    {
        juce::Component saveButton;
        PageOpeners::openSavePanel (EditorContext::of (*plugin), saveButton);
        EXPECT_EQ (Screen::getOpenScreens().size(), 1);
        auto* window = Screen::getOpenScreens().isEmpty() ? nullptr
                                                          : dynamic_cast<SettingsWindow*> (Screen::getOpenScreens().getLast()->getContent());
        if (window == nullptr)
            return nullptr;
        EXPECT_EQ (window->getTitle(), "Save Preset");
        return dynamic_cast<PresetSavePanel*> (window->getContent());
    }

    std::unique_ptr<PresetSavePanel> makePanel()
    {
        auto panel = std::make_unique<PresetSavePanel> (EditorContext::of (*plugin));
        panel->resized();
        return panel;
    }

    // Clicks "save" and waits for the answer of a save it started (the file is written on a
    // thread of its own). The panel may be gone by then, with its page.
    static bool clickSave (PresetSavePanel& panel)
    {
        juce::Component::SafePointer<PresetSavePanel> safe (&panel);
        panel.buttonClicked (&panel.saveButton);
        return pumpMessagesUntil ([&safe] { return safe == nullptr || ! safe->isSaving(); });
    }

    int uploads()
    {
        EXPECT_TRUE (waitUntilSent (*plugin));
        return server.getNumRequests ("presets/upload_preset/");
    }

    std::unique_ptr<BusyProcessor> plugin;
    juce::StringArray staff;
};
} // namespace

TEST_F (SavePanel, AnUnnamedPresetIsRefusedWithoutWritingOrUploading)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    signIn();
    plugin->gain->setRealValue (3.0f);

    // The untouched field, which shows "name" only as a hint; names with nothing in them; and
    // the hint's word typed as the name.
    for (const auto* typed : { (const char*) nullptr, "", "   ", "name" })
    {
        SCOPED_TRACE (typed == nullptr ? "untouched" : typed);
        auto panel = makePanel();
        EXPECT_EQ (panel->nameField.getText(), "");
        EXPECT_EQ (panel->nameField.getTextToShowWhenEmpty(), "name");
        if (typed != nullptr)
            panel->nameField.setText (typed);

        ASSERT_TRUE (clickSave (*panel));
        EXPECT_EQ (openMessages(), juce::StringArray ("You must name the preset"));
        closeMessages();
        EXPECT_TRUE (panel->isVisible());
    }
    EXPECT_FALSE (presetFolder().exists());
    EXPECT_EQ (uploads(), 0);
}

TEST_F (SavePanel, SavingFilesTheCleanedNameInTheUserPackUploadsThatFileOnceAndCloses)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    signIn();
    plugin->gain->setRealValue (6.0f);

    auto* panel = openSavePage();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getWidth(), 300);
    EXPECT_EQ (panel->getHeight(), 420);
    EXPECT_FALSE (panel->packSelector.isEnabled());
    EXPECT_EQ (panel->packSelector.getText(), "User");

    // Untouched fields show their hints, which are no text of the preset.
    EXPECT_EQ (panel->tagsField.getTextToShowWhenEmpty(), "tags");
    EXPECT_EQ (panel->commentsField.getTextToShowWhenEmpty(), "comments");
    panel->nameField.setText ("Pad/1");
    ASSERT_TRUE (clickSave (*panel));

    const auto saved = presetFolder().getChildFile ("User/Pad1.fx");
    ASSERT_TRUE (saved.existsAsFile());
    const auto tree = plugin->getPresetSession().readPresetFile (saved);
    EXPECT_EQ (tree["name"].toString(), "Pad1");
    EXPECT_EQ (tree["preset_name"].toString(), "Pad1");
    EXPECT_EQ (tree["tags"].toString(), "");
    EXPECT_EQ (tree["comments"].toString(), "");
    EXPECT_EQ (tree["pack"].toString(), "User");
    EXPECT_EQ (tree["product_version"].toString(), "8.28");

    // The instance's client may be busy with the panel's own requests: the upload follows once the
    // message loop has restarted the worker.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests ("presets/upload_preset/") >= 1; }, 10000));
    EXPECT_EQ (uploads(), 1);
    const auto upload = server.getRequests ("presets/upload_preset/").front();
    EXPECT_EQ (upload.field ("name"), "Pad1");
    EXPECT_EQ (upload.field ("pack"), "User");
    EXPECT_EQ (upload.field ("user_email"), "ann@example.com");
    const auto parts = upload.partNames();
    EXPECT_EQ (parts.indexOf ("name"), 0);
    EXPECT_EQ (parts[parts.size() - 1], "preset_file");
    EXPECT_EQ (upload.parts.back().data.toString(), saved.loadFileAsString());

    // Filed in the list, and the page is gone.
    EXPECT_TRUE (pumpMessagesUntil ([] { return Screen::getOpenScreens().isEmpty(); }));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! plugin->getPresetSession().isPresetListPending() && plugin->getPresetSession().getPresetNames().contains ("Pad1"); }));

    // What was saved comes back after another preset was loaded.
    writePreset ("User/Other.fx", 1.0f);
    loadAndWait (*plugin, "Other");
    ASSERT_FLOAT_EQ (plugin->gain->getRealValue(), 1.0f);
    loadAndWait (*plugin, "Pad1");
    EXPECT_FLOAT_EQ (plugin->gain->getRealValue(), 6.0f);
}

// A preset the service knows, kept in an older format: saving it under its own name asks the
// service for nothing, so no older copy arrives over the save.
TEST_F (SavePanel, SavingAnOlderPresetUnderItsNameKeepsWhatWasSaved)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    signIn();
    writePreset ("User/Bass.fx", makePreset ("Bass", 2.0f, [] (auto& t) {
        t.setProperty ("id", 12, nullptr);
        t.setProperty ("pack", "User", nullptr);
        t.setProperty ("product_version", "8.27", nullptr);
    }));
    loadAndWait (*plugin, "Bass");
    ASSERT_TRUE (waitUntilSent (*plugin));
    plugin->gain->setRealValue (6.0f);

    auto panel = makePanel();
    panel->nameField.setText ("Bass");
    ASSERT_TRUE (clickSave (*panel));
    ASSERT_TRUE (waitUntilSent (*plugin));
    ASSERT_TRUE (deliverPostedMessages());

    EXPECT_EQ (server.getNumRequests ("presets/download_preset/"), 0);
    plugin->gain->setRealValue (1.0f);
    plugin->getPresetSession().getLoadedPreset().resetPresetTrees();
    loadAndWait (*plugin, "Bass");
    EXPECT_FLOAT_EQ (plugin->gain->getRealValue(), 6.0f);
}

TEST_F (SavePanel, ANameNoFileCanHaveIsRefusedAndLeavesTheLoadedPresetAsItWas)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    signIn();
    writePreset ("User/Pad.fx", 2.0f);
    loadAndWait (*plugin, "Pad");
    ASSERT_EQ (plugin->getPresetSession().getLoadedPreset().getPresetName(), "Pad");
    const auto before = plugin->getPresetSession().getLoadedPreset().getMetaTree().createCopy();

    // Nothing left once cleaned, or a name a file cannot end with.
    for (const auto* typed : { "???", "//", "Pad ", "Mr." })
    {
        SCOPED_TRACE (typed);
        auto panel = makePanel();
        panel->nameField.setText (typed);
        panel->tagsField.setText ("changed");
        ASSERT_TRUE (clickSave (*panel));

        EXPECT_EQ (openMessages(), juce::StringArray ("Invalid Preset Name"));
        closeMessages();
        EXPECT_TRUE (panel->isVisible());
        EXPECT_TRUE (plugin->getPresetSession().getLoadedPreset().getMetaTree().isEquivalentTo (before));
    }
    EXPECT_EQ (plugin->getPresetSession().getLoadedPreset().getPresetName(), "Pad");
    EXPECT_EQ (presetFolder().getChildFile ("User").getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_EQ (uploads(), 0);
}

TEST_F (SavePanel, NothingIsSavedSignedOutWhileLoadingOrOnReturn)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    {
        auto panel = makePanel();
        EXPECT_FALSE (panel->saveButton.isEnabled());
    }

    signIn();
    auto panel = makePanel();
    EXPECT_TRUE (panel->saveButton.isEnabled());
    panel->nameField.setText ("Lead");

    panel->textEditorReturnKeyPressed (panel->nameField);
    plugin->loading = true;
    ASSERT_TRUE (clickSave (*panel));
    EXPECT_TRUE (panel->isVisible());
    EXPECT_TRUE (openMessages().isEmpty());
    EXPECT_FALSE (presetFolder().getChildFile ("User/Lead.fx").exists());
    EXPECT_EQ (uploads(), 0);

    // The user can press save again once the load is over.
    plugin->loading = false;
    ASSERT_TRUE (clickSave (*panel));
    EXPECT_TRUE (presetFolder().getChildFile ("User/Lead.fx").existsAsFile());
    EXPECT_FALSE (panel->isVisible());
}

TEST_F (SavePanel, StaffFileInTheTypedPackOnlyWhenItIsALegalFolderName)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE (presetFolder().getChildFile ("User").createDirectory());
    ASSERT_TRUE (presetFolder().getChildFile ("Keys").createDirectory());
    signIn ("staff@example.com", 5);
    plugin->getPresetSession().getLoadedPreset().getMetaTree().setProperty ("pack", "Keys", nullptr);

    auto panel = makePanel();
    // "User" is listed among the packs and once more last.
    juce::StringArray items;
    for (int i = 0; i < panel->packSelector.getNumItems(); ++i)
        items.add (panel->packSelector.getItemText (i));
    EXPECT_EQ (items, juce::StringArray ({ "Keys", "User", "User" }));
    EXPECT_TRUE (panel->packSelector.isEnabled());
    EXPECT_EQ (panel->packSelector.getText(), "Keys");

    const struct { const char* pack; const char* file; } cases[] = {
        { "Bass", "Bass/Low.fx" },
        { "..", nullptr },
        { ".", nullptr },
        { "a/b", nullptr },
    };
    int expectedUploads = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pack);
        panel = makePanel();
        panel->nameField.setText ("Low");
        panel->packSelector.setText (c.pack, juce::dontSendNotification);
        ASSERT_TRUE (clickSave (*panel));
        if (c.file != nullptr)
        {
            EXPECT_TRUE (presetFolder().getChildFile (c.file).existsAsFile());
            EXPECT_FALSE (panel->isVisible());
            ++expectedUploads;
        }
        else
        {
            // Nothing written: the earlier "Low" of another pack is not uploaded in its place.
            EXPECT_TRUE (panel->isVisible());
            closeMessages();
        }
        EXPECT_EQ (uploads(), expectedUploads);
    }
    EXPECT_FALSE (userPresetsFolder.getChildFile ("Low.fx").exists());
    EXPECT_FALSE (presetFolder().getChildFile ("Low.fx").exists());
}

// With no service nobody can sign in: the save is kept on this computer, as a signed-in user's
// is, and nothing is uploaded.
TEST_F (SavePanel, WithoutAServiceAnyoneSavesIntoTheUserPackAndNothingIsUploaded)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    pointAt ({});
    plugin->gain->setRealValue (6.0f);

    auto* panel = openSavePage();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->saveButton.isEnabled());
    EXPECT_FALSE (panel->authorBox.isVisible());
    EXPECT_FALSE (panel->packSelector.isEnabled());

    panel->nameField.setText ("Mine");
    panel->tagsField.setText ("dark");
    ASSERT_TRUE (clickSave (*panel));

    const auto saved = presetFolder().getChildFile ("User/Mine.fx");
    ASSERT_TRUE (saved.existsAsFile());
    const auto tree = plugin->getPresetSession().readPresetFile (saved);
    EXPECT_EQ (tree["name"].toString(), "Mine");
    EXPECT_EQ (tree["tags"].toString(), "dark");
    EXPECT_EQ (tree["pack"].toString(), "User");
    EXPECT_TRUE (pumpMessagesUntil ([] { return Screen::getOpenScreens().isEmpty(); }));
    EXPECT_TRUE (plugin->getPresetSession().getPresetNames().contains ("Mine"));

    // The same name again replaces the file; the name rules hold as ever.
    plugin->gain->setRealValue (2.0f);
    panel = openSavePage();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->nameField.getText(), "Mine");
    ASSERT_TRUE (clickSave (*panel));
    EXPECT_EQ (presetFolder().getChildFile ("User").getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_TRUE (pumpMessagesUntil ([] { return Screen::getOpenScreens().isEmpty(); }));
    panel = openSavePage();
    ASSERT_NE (panel, nullptr);
    panel->nameField.setText ("???");
    ASSERT_TRUE (clickSave (*panel));
    EXPECT_EQ (openMessages(), juce::StringArray ("Invalid Preset Name"));
    closeMessages();

    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (openMessages().isEmpty());
    EXPECT_EQ (server.getNumRequests(), 0);

    plugin->gain->setRealValue (1.0f);
    plugin->getPresetSession().getLoadedPreset().resetPresetTrees();
    loadAndWait (*plugin, "Mine");
    EXPECT_FLOAT_EQ (plugin->gain->getRealValue(), 2.0f);
}
