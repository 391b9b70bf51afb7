// Writes the pictures of the main menu and the automation page into the build's "gallery" folder:
// the top bar with the menu open for a customer and for a staff account (its "Admin" sub-menu
// beside it), and the automation page with two automated parameters of the product, running, in
// the product's dark theme and a light one.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/AutomationControl.h"
#include "editor/EditorTestSupport.h"
#include "plugin/PlovixPlugin.h"
#include "parameters/ParameterAutomator.h"
#include "support/DisplayCheck.h"
#include "ui_kit/NameAndValueLabel.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/ThemeColourId.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
// The editor's top with the main menu below its button and, when given, a sub-menu beside it.
juce::Image menuPicture (juce::Component& editor, AP_Layout& layout, const juce::PopupMenu* subMenu)
{
    // Opens the menu, takes its position and picture, then closes it before the sub-menu is shown.
    // If no window opens, the result is a null image, which the callers catch with isValid().
    layout.showMainMenu();
    auto* menuWindow = openMenuWindow (1);
    if (menuWindow == nullptr)
        return {};
    // Both positions are on the screen, so their difference is the menu's place relative to the
    // editor's top left corner. It has to be read before closeMenus(), as the window is not used
    // after that.
    const auto menuAt = menuWindow->getScreenPosition() - editor.getScreenPosition();
    const auto menu = menuWindow->createComponentSnapshot (menuWindow->getLocalBounds());
    closeMenus();

    juce::Image sub;
    if (subMenu != nullptr)
    {
        // The sub-menu is shown on its own from a copy, since the caller's menu is const. Where it
        // opens does not matter, because just its picture is used.
        juce::PopupMenu (*subMenu).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 200, 200, 1, 1 }));
        if (auto* subWindow = openMenuWindow (1))
            sub = subWindow->createComponentSnapshot (subWindow->getLocalBounds());
        closeMenus();
    }

    // The menu opens below the button at the right edge; the picture widens to hold it all.
    const auto subWidth = sub.isValid() ? sub.getWidth() - 4 : 0;
    // The left edge goes below zero when the sub-menu reaches past the editor's left side. With
    // the menu at x 100 and a subWidth of 150, left is -50: the editor is drawn at x 50, the menu
    // at 150 and the sub-menu at 0. With the menu at x 300, left stays 0.
    const auto left = juce::jmin (0, menuAt.x - subWidth);
    const auto right = juce::jmax (editor.getWidth(), menuAt.x + menu.getWidth());
    // Reaches 8 pixels below the taller of the two menus, measured from the menu's top.
    const auto height = menuAt.y + juce::jmax (menu.getHeight(), sub.isValid() ? sub.getHeight() : 0) + 8;
    // The editor's picture is cut to the height needed, but never beyond its own height. If the
    // menus hang lower than the editor, the background fill shows there.
    const auto top = snapshot (editor).getClippedImage ({ 0, 0, editor.getWidth(), juce::jmin (editor.getHeight(), height) });

    juce::Image canvas (juce::Image::ARGB, right - left, height, true);
    juce::Graphics g (canvas);
    g.fillAll (layout.findColour (baseBackgroundColourId));
    g.drawImageAt (top, -left, 0);
    g.drawImageAt (menu, menuAt.x - left, menuAt.y);
    // The sub-menu's bottom edge is level with the menu's, and its right edge lies 4 pixels over
    // the menu's left edge, because subWidth is 4 less than its real width.
    if (sub.isValid())
        g.drawImageAt (sub, menuAt.x - left - subWidth, menuAt.y + menu.getHeight() - sub.getHeight());
    return canvas;
}

// The pointer returned belongs to the item inside the given menu, so that menu must outlive its
// use. A menu without an "Admin" item gives nullptr, which menuPicture takes as no sub-menu.
const juce::PopupMenu* adminMenuOf (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Admin")
            return it.getItem().subMenu.get();
    return nullptr;
}
} // namespace

TEST (Gallery, TheMainMenuForACustomerAndForStaff)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    GlobalScaleGuard scale;
    PlovixPlugin p { plovix::test::sharedServices() };
    p.setMainProcessor (true);
    p.getPresetStepper().markDefaultPresetRequested();
    p.getBuiltIns().getEnabled().setRealValue (1.0f);

    // Declared after the plugin, so the editor is destroyed first, as JUCE requires of an editor
    // and its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    auto& layout = dynamic_cast<AP_Editor&> (*editor).getLayout();
    // Centres the editor on the display. With a display centre of (960, 540) and an editor of 800
    // by 600, the top left corner becomes (560, 240).
    editor->setTopLeftPosition (mainDisplayArea().getCentre() - editor->getLocalBounds().getCentre());
    editor->addToDesktop (0);
    editor->setVisible (true);

    auto shared = plovix::test::sharedServices();
    // The staff list is static and outlives this test, so the old one is kept here and put back at
    // the end.
    const auto previousStaff = UserAccount::getStaffEmails();
    UserAccount::setStaffEmails ({ "staff@example.com" });

    // This address is not on the staff list just set, so the account counts as a customer.
    shared->account.userData.setProperty ("email", "ann@example.com", nullptr);
    const auto customer = menuPicture (*editor, layout, nullptr);
    ASSERT_TRUE (customer.isValid());
    EXPECT_TRUE (writeGalleryPng (enlarged (customer, 2), "main-menu.png"));

    shared->account.userData.setProperty ("email", "staff@example.com", nullptr);
    // Kept in a local variable because adminMenuOf returns a pointer into it, which menuPicture
    // still uses.
    const auto menu = layout.createMainMenu();
    const auto staff = menuPicture (*editor, layout, adminMenuOf (menu));
    ASSERT_TRUE (staff.isValid());
    EXPECT_TRUE (writeGalleryPng (enlarged (staff, 2), "main-menu-staff.png"));

    // The shared account outlives this test too, so the email is taken out again.
    shared->account.userData.removeProperty ("email", nullptr);
    UserAccount::setStaffEmails (previousStaff);
}

TEST (Gallery, TheAutomationPageWithTwoAutomatedParameters)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    GlobalScaleGuard scale;
    PlovixPlugin p { plovix::test::sharedServices() };
    p.setMainProcessor (true);
    p.getPresetStepper().markDefaultPresetRequested();
    FakePlayHead playHead;
    constexpr int blockSize = 512;
    prepare (p, playHead, 48000.0, blockSize);
    auto& sheet = dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel());

    auto* control = new AutomationControl();
    control->setProcessor (&p);
    control->drawBackground = false;
    auto* window = new SettingsWindow ("Automation", control);
    // Declared after the plugin, so it is destroyed before the processor that the control points
    // to.
    std::unique_ptr<Screen> cover (new Screen (window));

    // Freq and Res of the filter, the second with a faster square wave.
    juce::StringArray names;
    // Names are added in parameter order, so a position in this list is also the parameter's index
    // in the plugin.
    for (int i = 0; i < p.getNumParams(); ++i)
        names.add (AutomationList::rowName (*p.getParam (i)));
    for (auto name : { "Freq", "Res" })
    {
        const auto index = names.indexOf (name);
        ASSERT_GE (index, 0) << name << " in " << names.joinIntoString (", ");
        // Menu results start at 1, since JUCE returns 0 for a dismissed menu. Parameter 0 is
        // therefore passed as 1.
        AutomationList::addMenuFinished (index + 1, &control->getList());
    }
    auto* res = p.getParam (names.indexOf ("Res"));
    // The graph and sliders act on the parameter currently selected. Waiting until that is "Res",
    // the last one added, keeps the settings below from landing on "Freq".
    ASSERT_TRUE (pumpMessagesUntil ([&] { return control->getCurrentBaseParam() == res; }));
    control->getGraph().waveSelector.setSelectedIndex (WaveGenerator::square);
    ASSERT_TRUE (deliverPostedMessages());
    control->getFreqSlider().getParam().setRealValue (0.25f);
    control->getRangeSlider().getParam().setRealValue (70.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto play = [&] (int blocks) {
        for (int i = 0; i < blocks; ++i)
        {
            // The buffer is used again for each block, so the output of the last block is cleared
            // before it serves as input.
            buffer.clear();
            p.processBlock (buffer, midi);
            playHead.advance (blockSize, 48000.0);
            // Draws on every eighth block, beginning with the first: play (200) runs about 2.1
            // seconds of audio at 48000 Hz and takes 25 snapshots, play (20) takes three. The
            // short message loop lets timers and posted updates run in between.
            if (i % 8 == 0)
            {
                snapshot (*window); // moves the trace on
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            }
        }
    };
    // The labels of the still sliders back on their names (a value shows for a second after a change).
    const auto namesShown = [&] {
        // A slider without a name label counts as ready, so it cannot hold up the wait.
        for (auto* slider : { &control->getRangeSlider(), &control->getFreqSlider(), &control->getSkewSlider(), &control->getPhaseSlider() })
            if (slider->getNameLabel() != nullptr && slider->getNameLabel()->isShowingValue())
                return false;
        return true;
    };

    struct Theme { juce::Colour seed; const char* file; };
    for (const auto& theme : { Theme { productSeed(), "automation-page.png" }, Theme { lightSeed(), "automation-page-light.png" } })
    {
        // Changes the default look and feel in place, which components do not notice by
        // themselves; the window is told by sendLookAndFeelChange().
        sheet.setColourScheme (theme.seed, 1.0f, 0.0f);
        sheet.applyStandardColours();
        window->sendLookAndFeelChange();
        play (200);
        EXPECT_TRUE (pumpMessagesUntil (namesShown));
        // No audio is processed while the labels are waited for, so a few more blocks run just
        // before the picture is taken.
        play (20);
        EXPECT_TRUE (writeGalleryPng (snapshot (*window), theme.file));
    }
    // The default look and feel is shared by the whole test program, so the product's colours are
    // put back for the tests that follow.
    sheet.setColourScheme (productSeed(), 1.0f, 0.0f);
    sheet.applyStandardColours();
}
