// Writes the save panel into the build's "gallery" folder in its window, signed in (the author box
// with the user's record and picture), signed out (save disabled) and with no service configured
// (a new preset's fields showing their hints, no author box); dark and light themes.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorContext.h"
#include "editor/PresetSavePanel.h"
#include "online/OnlineTestSupport.h"
#include "presets/LibraryTestSupport.h"
#include "presets/PresetTestSupport.h"
#include "support/DisplayCheck.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/UiTestHelpers.h"

using namespace plovix::test;

namespace
{
// Six pictures are made, three account states in two themes, each from a new window and panel. The
// preset's data, the pack folders and the server's replies are prepared before any panel exists.
// The account lives in the shared userData tree, which the outer loop empties and refills for each
// state. The state without a service has to stay last, because it takes the address and the
// preset's texts away and the loop does not put them back.
class SavePanelGallery : public SharedDataOnlineTest
{
};
} // namespace

TEST_F (SavePanelGallery, SignedInSignedOutAndWithoutAService)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    installStyleSheet();
    clearLibraryFolders();
    // Presets left over from other tests must not turn up in the pictures.
    userPresetsFolder.deleteRecursively();
    for (const auto* pack : { "Keys", "Night Drive", "User" })
        ASSERT_TRUE (presetFolder().getChildFile (pack).createDirectory());

    FrameTestProcessor plugin;
    // The processor's shared data may bring its own sheet.
    auto& sheet = dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel());
    // A ValueTree is a handle to shared data, so setting properties through this copy changes the
    // loaded preset itself.
    auto meta = plugin.getPresetSession().getLoadedPreset().getMetaTree();
    meta.setProperty ("name", "Acid Sweep", nullptr);
    meta.setProperty ("tags", "bass acid resonant", nullptr);
    meta.setProperty ("comments", "Slow attack, wide sweep; try it on a 303 line.", nullptr);
    meta.setProperty ("userId", 17, nullptr);

    // The author's picture, served by the test server and downloaded by the author box.
    juce::Image face (juce::Image::RGB, 120, 120, true);
    {
        // The inner block ends the Graphics object before the image is encoded, so the drawing is
        // finished by then.
        juce::Graphics g (face);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3d8bff), 0, 0, juce::Colour (0xffff6a3d), 120, 120, false));
        g.fillAll();
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.fillEllipse (40.0f, 22.0f, 40.0f, 40.0f);
        // This ellipse would reach down to y = 140 and is cut off at the edge of 120, which leaves
        // shoulders under the head.
        g.fillEllipse (22.0f, 70.0f, 76.0f, 70.0f);
    }
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (face, png);
    const auto link = server.getBaseAddress() + "pics/ann.png";
    server.setFile ("pics/ann.png", png.getMemoryBlock());
    // The link holds the server's address, known only at run time, so it is joined in between two
    // raw strings that bring the quotes around it.
    server.setJson ("registration/get_user_info/", R"({"name":"Ann Example","profile_image":")" + link + R"("})");

    const std::pair<const char*, juce::Colour> themes[] = { { "dark", productSeed() }, { "light", lightSeed() } };
    enum class Account { signedIn, signedOut, noService };
    const std::pair<Account, const char*> accounts[] = { { Account::signedIn, "signed-in-" },
                                                         { Account::signedOut, "signed-out-" },
                                                         { Account::noService, "offline-" } };
    for (const auto& [account, fileName] : accounts)
    {
        // Signed out is just this emptied tree. Without the clearing, the user of the state before
        // would carry over.
        userData().removeAllProperties (nullptr);
        if (account == Account::signedIn)
        {
            signIn();
            userData().setProperty ("name", "Ann Example", nullptr);
            userData().setProperty ("headline", "Filters all day", nullptr);
        }
        if (account == Account::noService)
        {
            pointAt ({});
            // A new preset: its fields show their hints.
            for (auto* key : { "name", "tags", "comments" })
                meta.removeProperty (key, nullptr);
        }
        for (const auto& [theme, seed] : themes)
        {
            sheet.setColourScheme (seed, 1.0f, 0.0f);
            sheet.applyStandardColours();
            SettingsWindow window ("Save Preset", new PresetSavePanel (EditorContext::of (plugin)));
            window.sendLookAndFeelChange();
            auto* panel = dynamic_cast<PresetSavePanel*> (window.getContent());
            ASSERT_NE (panel, nullptr);
            // Being signed out blocks saving only where there is a service: with none configured
            // the button stays enabled although nobody is signed in.
            EXPECT_EQ (panel->saveButton.isEnabled(), account != Account::signedOut);
            EXPECT_EQ (panel->authorBox.isVisible(), account != Account::noService);
            if (account == Account::signedIn)
            {
                // 120 is the width of the face drawn above, so the wait ends only when the served
                // picture is in place and the window is not pictured too early.
                ASSERT_TRUE (pumpMessagesUntil ([&] { return panel->authorBox.imageBox.picture.getWidth() == 120; }, 10000));
            }
            ASSERT_TRUE (deliverPostedMessages());
            // The parts join to names such as "save-panel-signed-in-dark.png", one for each pair
            // of state and theme.
            EXPECT_TRUE (writeGalleryPng (snapshot (window), juce::String ("save-panel-") + fileName + theme + ".png"));
        }
    }
    userData().removeAllProperties (nullptr);
    // The last round was light and the default look is shared by the whole process, so later tests
    // would otherwise start with that theme.
    sheet.setColourScheme (productSeed(), 1.0f, 0.0f);
    sheet.applyStandardColours();
}
