// The editor's main menu: its items for staff and other users in each wrapper, and what its
// choices open.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/AutomationControl.h"
#include "editor/AutoUpdaterUI.h"
#include "editor/ColourShifter.h"
#include "editor/EditorTestSupport.h"
#include "online/AutoUpdater.h"
#include "support/DisplayCheck.h"
#include "ui_kit/CustomMenuItem.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/ThemeColourId.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
// Signs a staff account in (or a customer's) for the test's duration.
struct SignedIn
{
    // The members are initialised before this body runs, so `previous` already holds the old staff
    // list when the list is replaced here.
    explicit SignedIn (bool staff)
    {
        UserAccount::setStaffEmails ({ "staff@example.com" });
        shared->account.userData.setProperty ("email", staff ? "Staff@Example.com" : "ann@example.com", nullptr);
    }
    ~SignedIn()
    {
        // Both settings live outside this object, so they are undone here; otherwise a later test
        // could see an Admin item it does not expect.
        shared->account.userData.removeProperty ("email", nullptr);
        UserAccount::setStaffEmails (previous);
    }

    // Holds a share of the services, so the account is still there when the destructor clears its
    // email.
    std::shared_ptr<SharedProcessData> shared = plovix::test::sharedServices();
    juce::StringArray previous = UserAccount::getStaffEmails();
};

// Processors made while it lives report the wrapper type given.
struct ScopedWrapperType
{
    // JUCE reads this setting in the AudioProcessor constructor, so it must be in place before the
    // processor is made; changing it later does not alter an existing processor.
    explicit ScopedWrapperType (juce::AudioProcessor::WrapperType type) { juce::AudioProcessor::setTypeOfNextNewPlugin (type); }
    ~ScopedWrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
};

// An editor shown on the desktop, so its controls can take the focus.
struct ShownEditor
{
    explicit ShownEditor (InternalPlugin& p) : editor (new CountingPanel(), &p, EditorContext::of (p))
    {
        // Puts the editor's middle on the display's middle. An editor of 500 by 300 on a display
        // centred at (960, 540) gets its top left at (710, 390).
        editor.setTopLeftPosition (mainDisplayArea().getCentre() - editor.getLocalBounds().getCentre());
        editor.addToDesktop (0);
        editor.setVisible (true);
    }

    AP_Layout& layout() { return editor.getLayout(); }

    // Declared before the editor, so it is built first and destroyed last, and covers the editor's
    // whole life.
    GlobalScaleGuard scale;
    AP_Editor editor;
};

// Turns a menu into one line of text that a test can compare whole: the id, the text, and " >"
// after an item with a submenu. A custom item shows its component's text with the plain item text
// in brackets, as in "1 My Account (Account)", while the Admin submenu reads "0 Admin >".
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        auto text = item.text;
        // An item without a custom component gives a null pointer here, which the cast passes on,
        // so it keeps its plain text.
        if (auto* custom = dynamic_cast<CustomMenuItem*> (item.customComponent.get()))
            text = custom->getText() + " (" + item.text + ")";
        items.add (juce::String (item.itemID) + " " + text + (item.subMenu != nullptr ? " >" : ""));
    }
    return items.joinIntoString (", ");
}

// Looks only at the top level. The result belongs to the menu passed in and must not be used after
// that menu has gone; null means either that no item has the name or that the item has no submenu.
const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == name)
            return it.getItem().subMenu.get();
    return nullptr;
}

void closeScreens()
{
    // The list is asked for again on each pass, because the loop ends only when deleting a screen
    // also takes it out of that list.
    while (! Screen::getOpenScreens().isEmpty())
        delete Screen::getOpenScreens().getLast();
}

// Counts every modal component, not just menus, so a test expecting exactly 1 needs no other modal
// window to be open.
int numOpenMenus()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

// A click of the pointer, handled before it returns. A click posted through the message loop lets
// the menu open and close again between two looks at it: a menu closes on its own while another
// process holds the focus, as other tests' windows on the shared display may.
void clickNow (juce::Component& button)
{
    // Press and release share this one point, so the button sees a click and not a drag.
    const juce::Point<float> centre (button.getWidth() * 0.5f, button.getHeight() * 0.5f);
    button.mouseDown (mouseEvent (button, centre, centre));
    button.mouseUp (mouseEvent (button, centre, centre, {}));
}
} // namespace

TEST (MainMenu, ItemsDependOnTheWrapperAndOnTheLocalStaffList)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    auto& sheet = installStyleSheet();
    const juce::String customer = "1 My Account (Account), 3 Change Colors (Change Colors), 4 Automation (Automation), 5 Get Updates (Get Updates)";
    // Differs from the customer list only in item 2, which is expected for the undefined and
    // standalone wrappers but not for VST3.
    const juce::String withAudio = "1 My Account (Account), 2 Audio & Midi (Audio & Midi), 3 Change Colors (Change Colors), "
                                   "4 Automation (Automation), 5 Get Updates (Get Updates)";
    struct Case { juce::AudioProcessor::WrapperType wrapper; bool staff; juce::String expected; };
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, false, customer },
        { juce::AudioProcessor::wrapperType_VST3, true, customer + ", 0 Admin >" },
        { juce::AudioProcessor::wrapperType_Undefined, false, withAudio },
        { juce::AudioProcessor::wrapperType_Standalone, true, withAudio + ", 0 Admin >" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.wrapper) + (c.staff ? " staff" : " customer"));
        // Made before the editor and its menu, and destroyed at the end of each pass, so one
        // case's account does not reach the next.
        const SignedIn user (c.staff);
        std::unique_ptr<EditorTestProcessor> p;
        {
            // The inner scope limits the wrapper setting to this one construction; the check below
            // confirms that the processor picked it up.
            const ScopedWrapperType wrapper (c.wrapper);
            p = std::make_unique<EditorTestProcessor> (false);
        }
        ASSERT_EQ (p->wrapperType, c.wrapper);
        // Declared after the processor, so the editor is destroyed first and does not outlive the
        // processor it refers to.
        ShownEditor shown (*p);
        const auto menu = shown.layout().createMainMenu();
        EXPECT_EQ (describe (menu), c.expected);

        // Each custom item shows its own icon.
        juce::PopupMenu::MenuItemIterator it (menu);
        ASSERT_TRUE (it.next());
        auto* account = dynamic_cast<CustomMenuItem*> (it.getItem().customComponent.get());
        ASSERT_NE (account, nullptr);
        // The outlines are compared as path text, so the item may hold its own copy of the icon.
        EXPECT_EQ (account->getIcon().getPath().toString(), sheet.icons[IconId::profile]->getPath().toString());

        auto* admin = subMenuOf (menu, "Admin");
        // The submenu must exist exactly when the user is staff; customers have nothing further to
        // check.
        ASSERT_EQ (admin != nullptr, c.staff);
        if (admin == nullptr)
            continue;
        EXPECT_EQ (describe (*admin), "6 Show Debug, 7 Refresh Current Preset, 8 Refresh All Presets, 9 Download All Pack Presets, "
                                      "10 Export Current, 11 Export All Packs");
        // Their text colours step round the hue from the surface's text colour.
        auto expected = shown.layout().findColour (foregroundColourId);
        for (juce::PopupMenu::MenuItemIterator adminItems (*admin); adminItems.next();)
        {
            EXPECT_EQ (adminItems.getItem().colour, expected) << adminItems.getItem().text;
            // Each step turns the previous colour, not the first one by a multiple. Colours hold 8
            // bits per channel, so rounding adds up from step to step, and the exact comparison
            // needs the same sequence. The first item is unturned and the sixth has been turned
            // five times.
            expected = expected.withRotatedHue (0.02f);
        }
    }
}

TEST (MainMenu, ChangeColorsOpensThePopupTopCentreWithTheFocus)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    installStyleSheet();
    EditorTestProcessor p (false);
    ShownEditor shown (p);
    auto& layout = shown.layout();
    ASSERT_EQ (layout.getWidth(), 508);

    // Hands the choice straight to the handler that takes the menu's result, so no menu has to be
    // opened and clicked.
    AP_Layout::showMainMenuResult (AP_Layout::coloursItem, &layout);
    ColourShifter* popup = nullptr;
    for (auto* child : layout.getChildren())
        if (auto* shifter = dynamic_cast<ColourShifter*> (child))
            popup = shifter;
    ASSERT_NE (popup, nullptr);
    // Centred across the 508 pixels checked above: (508 - 150) / 2 = 179, with the top edge at 0.
    EXPECT_EQ (popup->getBounds(), juce::Rectangle<int> (179, 0, 150, 150));
    EXPECT_TRUE (popup->isVisible());
    // Passing true also accepts focus on a child of the pop-up. Focus may arrive only after window
    // messages are handled, hence the wait.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return popup->hasKeyboardFocus (true); }));
    // The menu hands the focus back to the surface once it has gone: the pop-up takes it again.
    juce::Component::SafePointer<ColourShifter> safe (popup);
    layout.grabKeyboardFocus();
    // The pointer turns null if the pop-up is deleted on losing the focus. The wait then ends at
    // once, and the next check reports it without touching a dead component.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return safe == nullptr || safe->hasKeyboardFocus (true); }));
    ASSERT_NE (safe, nullptr);
    // The component's destructor takes it out of the layout's children, so the layout is not left
    // with a dangling child.
    delete popup;
}

TEST (MainMenu, GetUpdatesTwiceMakesOneUpdaterAndTwoPages)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    installStyleSheet();
    EditorTestProcessor p (false);
    ShownEditor shown (p);
    auto shared = plovix::test::sharedServices();
    // Starts without an updater, so the first choice has to create one and the second has to find
    // it.
    shared->autoUpdater.reset();

    AP_Layout::showMainMenuResult (AP_Layout::updatesItem, &shown.layout());
    auto* updater = shared->autoUpdater.get();
    ASSERT_NE (updater, nullptr);
    AP_Layout::showMainMenuResult (AP_Layout::updatesItem, &shown.layout());
    EXPECT_EQ (shared->autoUpdater.get(), updater);

    ASSERT_EQ (Screen::getOpenScreens().size(), 2);
    for (auto* screen : Screen::getOpenScreens())
    {
        auto* window = dynamic_cast<SettingsWindow*> (screen->getContent());
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getTitle(), "Quillmoor Software Plugins");
        auto* page = dynamic_cast<AutoUpdaterUI*> (window->getContent());
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->getUpdater(), updater);
    }
    // Closes the pages while the editor and the updater they show are still alive.
    closeScreens();
}

TEST (MainMenu, ShowDebugWithoutAPanelOpensNothingButShowsTheDebugButton)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    installStyleSheet();
    EditorTestProcessor p (false);
    ShownEditor shown (p);
    auto shared = plovix::test::sharedServices();
    // Turned off first, so a debug button left on by earlier use of the shared data cannot make
    // the check pass.
    shared->debugEnabled = false;

    AP_Layout::showMainMenuResult (AP_Layout::showDebugItem, &shown.layout());
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty());
    // A component counts as showing only if its parents are visible too and it is in a desktop
    // window, which the shown editor provides.
    EXPECT_TRUE (shown.layout().getDebugButton().isShowing());
    shared->debugEnabled = false;
}

TEST (MainMenu, TheMenuButtonOpensTheMenuWhoseLateChoicesDoNothing)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    installStyleSheet();
    // Held by pointers so that the editor can be destroyed in mid-test while the processor stays.
    auto p = std::make_unique<EditorTestProcessor> (false);
    auto shown = std::make_unique<ShownEditor> (*p);

    // Dismissed: nothing opens.
    clickNow (shown->layout().getMenuButton());
    ASSERT_EQ (numOpenMenus(), 1);
    juce::PopupMenu::dismissAllActiveMenus();
    // Dismissed menus leave the modal list only as messages are handled, so the count is polled.
    ASSERT_TRUE (pumpMessagesUntil ([] { return numOpenMenus() == 0; }));
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty());
    // 0 is the result JUCE gives for a menu closed without a choice.
    AP_Layout::showMainMenuResult (0, &shown->layout());
    AP_Layout::showMainMenuResult (AP_Layout::audioMidiItem, &shown->layout());
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty());

    // A menu still open when the editor closes ends without touching it.
    clickNow (shown->layout().getMenuButton());
    ASSERT_EQ (numOpenMenus(), 1);
    // The editor goes while its menu is still up, so the menu's end is handled with no layout left
    // to act on.
    shown.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpMessagesUntil ([] { return numOpenMenus() == 0; }));
    // A null layout stands for an editor that has already closed; the handler must accept it and
    // open nothing.
    AP_Layout::showMainMenuResult (AP_Layout::automationItem, nullptr);
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty());
}

TEST (MainMenu, TheAutomationPageClosesWithItsEditor)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    installStyleSheet();
    auto p = std::make_unique<EditorTestProcessor> (true);
    p->getPresetStepper().markDefaultPresetRequested();
    auto shown = std::make_unique<ShownEditor> (*p);

    AP_Layout::showMainMenuResult (AP_Layout::automationItem, &shown->layout());
    ASSERT_EQ (Screen::getOpenScreens().size(), 1);
    auto* window = dynamic_cast<SettingsWindow*> (Screen::getOpenScreens().getFirst()->getContent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTitle(), "Automation");
    auto* control = dynamic_cast<AutomationControl*> (window->getContent());
    ASSERT_NE (control, nullptr);
    EXPECT_FALSE (control->drawBackground);
    EXPECT_EQ (control->getList().getProcessor(), p.get());

    // Bound to one of the processor's automators, the page still goes with the editor it was
    // opened from; the processor plays on.
    AutomationList::addMenuFinished (1, &control->getList());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return control->getCurrentBaseParam() == p->gain; }));
    // Only the editor is destroyed here, so the page's closing cannot be put down to the processor
    // going away.
    shown.reset();
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty());
    EXPECT_TRUE (getOpenPages().isEmpty());
    p.reset();
    // Runs what is still queued now that both editor and processor are gone, so a message still
    // relying on either would show up here.
    EXPECT_TRUE (deliverPostedMessages());
}
