/*
 * Checks the life of a settings page from opening to deletion. A page sits in a frame, and the
 * frame sits on a cover that fills the display until the frame is floated as a window of its own.
 * The tests close pages in different ways and count page deletions, open covers, floating windows
 * and desktop components, so that a leak or a double deletion shows up as a wrong number. Closing
 * may finish only after messages have run, so such checks pump messages before they look. Covers
 * and floating windows are listed globally, so each test has to leave both lists empty for the
 * next one.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "plugin/PlovixPlugin.h"
#include "support/ChildProcessTest.h"
#include "support/DisplayCheck.h"
#include "support/TestHelpers.h"
#include "support/TestServices.h"
#include "support/XWindowTree.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/UiTestHelpers.h"

using plovix::test::pumpMessagesUntil;

namespace
{
// A page that counts its deletions and can point at a processor, as real pages do.
struct CountingPage : juce::Component
{
    // The counter is held by reference and written in the destructor, so it has to outlive the
    // page.
    explicit CountingPage (int& deletionsToCount, int w = 400, int h = 300) : deletions (deletionsToCount)
    {
        setSize (w, h);
    }
    ~CountingPage() override { ++deletions; }

    int& deletions;
};

// Tests compare this with a count taken at their start, so components that were on the desktop
// already do not matter.
int desktopCount() { return juce::Desktop::getInstance().getNumComponents(); }

juce::Point<int> displayCentre() { return plovix::test::mainDisplayArea().getCentre(); }

// Opens a page the way the editor does: page → frame → cover.
SettingsWindow* openPage (juce::Component* page, const juce::String& title = "Parameter")
{
    auto* window = new SettingsWindow (title, page);
    // No pointer to the cover is kept: callers reach it as the window's parent, and deleting it
    // takes the frame and the page along.
    new Screen (window);
    return window;
}

// A SafePointer turns null when its component is deleted, so this can be asked at any time.
bool isAlive (const juce::Component::SafePointer<juce::Component>& c) { return c != nullptr; }
} // namespace

TEST (PageWindows, FrameWrapsThePageAndIsCentredOnTheCover)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();
    const int baseline = desktopCount();
    int deletions = 0;

    struct Case { int w, h, windowW, windowH; };
    // The frame adds 10 pixels left, right and below and 30 above, so 400 by 300 becomes 420 by
    // 340. A page of no size at all gets 300 by 450 inside the frame, but one with a width and no
    // height keeps what it has: 200 by 0 becomes 220 by 40.
    for (const auto& c : { Case { 0, 0, 320, 490 }, Case { 400, 300, 420, 340 }, Case { 200, 0, 220, 40 } })
    {
        auto* window = openPage (new CountingPage (deletions, c.w, c.h));
        auto* cover = dynamic_cast<Screen*> (window->getParentComponent());
        ASSERT_NE (cover, nullptr);
        EXPECT_TRUE (cover->isOnDesktop());
        EXPECT_EQ (cover->getScreenBounds(), plovix::test::mainDisplayArea());

        EXPECT_EQ (window->getWidth(), c.windowW) << c.w << "x" << c.h;
        EXPECT_EQ (window->getHeight(), c.windowH) << c.w << "x" << c.h;
        // One pixel of slack, since centring an odd size in whole pixels has to round.
        EXPECT_LE (window->getScreenBounds().getCentre().getDistanceFrom (displayCentre()), 1);
        EXPECT_EQ (window->getContent()->getBounds(), juce::Rectangle<int> (10, 30, c.windowW - 20, c.windowH - 40));
        EXPECT_TRUE (window->desktopButton.isVisible());
        delete cover;
    }
    // One deletion for each case, though only the covers were deleted: the page goes with its
    // cover.
    EXPECT_EQ (deletions, 3);
    EXPECT_EQ (desktopCount(), baseline);

    // A page that changes size takes its frame along, re-centred.
    auto* window = openPage (new CountingPage (deletions, 400, 300));
    window->getContent()->setSize (500, 200);
    EXPECT_EQ (window->getBounds().getWidth(), 520);
    EXPECT_EQ (window->getBounds().getHeight(), 240);
    EXPECT_LE (window->getScreenBounds().getCentre().getDistanceFrom (displayCentre()), 1);
    delete window->getParentComponent();
}

TEST (PageWindows, EachWayOfClosingDeletesPageFrameAndCoverOnce)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();
    const int baseline = desktopCount();

    enum class Close { closeButton, pageHides, clickOnCover, pageDeleted };
    for (auto how : { Close::closeButton, Close::pageHides, Close::clickOnCover, Close::pageDeleted })
    {
        int deletions = 0;
        auto* page = new CountingPage (deletions);
        // Safe pointers, because each way of closing deletes these two while the test still has to
        // ask about them.
        juce::Component::SafePointer<juce::Component> window (openPage (page));
        juce::Component::SafePointer<juce::Component> cover (window->getParentComponent());
        ASSERT_EQ (Screen::getOpenScreens().size(), 1);

        switch (how)
        {
            case Close::closeButton:  dynamic_cast<SettingsWindow*> (window.getComponent())->closeButton.triggerClick(); break;
            case Close::pageHides:    page->setVisible (false); break;
            // Near the cover's corner, well away from the frame in the middle.
            case Close::clickOnCover: cover->mouseDown (plovix::test::mouseAt (*cover, { 5.0f, 5.0f })); break;
            // Here the page goes first, and the frame and cover have to follow without deleting it
            // again.
            case Close::pageDeleted:  delete page; break;
        }

        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! isAlive (window) && ! isAlive (cover); })) << (int) how;
        // 0 would be a leaked page and 2 a page deleted twice.
        EXPECT_EQ (deletions, 1) << (int) how;
        EXPECT_TRUE (Screen::getOpenScreens().isEmpty());
        EXPECT_EQ (desktopCount(), baseline) << (int) how;
    }
}

TEST (PageWindows, FloatingWindowLeavesItsCoverAndTheListWhenClosed)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();
    const int baseline = desktopCount();
    int deletions = 0;

    auto* window = openPage (new CountingPage (deletions));
    juce::Component::SafePointer<juce::Component> cover (window->getParentComponent());
    // Taken before floating, since the window has to stay at the same place on the screen when it
    // changes parent.
    const auto where = window->getScreenBounds();

    // A press on the title strip floats the window and starts dragging it.
    window->mouseDown (plovix::test::mouseAt (*window, { 60.0f, 12.0f }));
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getScreenBounds(), where);
    EXPECT_EQ (floatingWindows, juce::Array<SettingsWindow*> (window));
    EXPECT_FALSE (window->desktopButton.isVisible());
    // Its own window says whose page it is.
    ASSERT_NE (window->getPeer(), nullptr);
    // The peer hands out its X window id as a pointer, so it goes through an integer of pointer
    // size before it is narrowed to the id type.
    EXPECT_EQ (windowTitle ((unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle()), "QM Plovix - Parameter");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! isAlive (cover); }));
    EXPECT_EQ (deletions, 0) << "the page floats on";

    // Pressing again only starts a drag; floating twice changes nothing.
    window->mouseDown (plovix::test::mouseAt (*window, { 60.0f, 12.0f }));
    window->floatOnDesktop();
    EXPECT_EQ (floatingWindows.size(), 1);
    EXPECT_EQ (window->getScreenBounds(), where);

    // A press below the title strip floats nothing.
    int otherDeletions = 0;
    auto* other = openPage (new CountingPage (otherDeletions, 300, 200));
    // The strip is 30 pixels high, so y = 32 falls just below it, whereas the presses at y = 12
    // above were inside.
    other->mouseDown (plovix::test::mouseAt (*other, { 60.0f, 32.0f }));
    EXPECT_FALSE (other->isOnDesktop());
    delete other->getParentComponent();

    window->closeButton.triggerClick();
    // The list is watched rather than the window, whose raw pointer must not be used after
    // closing.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return floatingWindows.isEmpty(); }));
    EXPECT_EQ (deletions, 1);
    EXPECT_EQ (desktopCount(), baseline);
}

TEST (PageWindows, CoverWithoutContentIsNeverShown)
{
    const int baseline = desktopCount();
    // Without content the cover neither reaches the desktop nor enters the list of open screens,
    // so the test deletes it itself.
    auto* empty = new Screen (nullptr);
    EXPECT_FALSE (empty->isOnDesktop());
    EXPECT_EQ (desktopCount(), baseline);
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty());
    delete empty;
}

TEST (PageWindows, MainProcessorTakesItsPagesAlongWhenItGoes)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();
    const int baseline = desktopCount();
    int deletions = 0;

    auto processor = std::make_unique<PlovixPlugin> (plovix::test::sharedServices());
    processor->setMainProcessor (true);

    // Pages that show the processor: two floating, one still on its cover.
    struct ProcessorPage : CountingPage
    {
        ProcessorPage (int& d, InternalPlugin& p) : CountingPage (d), processor (&p) {}
        // A weak reference reads as null once the processor is gone, so a page never holds a stale
        // pointer.
        juce::WeakReference<InternalPlugin> processor;
    };
    // The key is a bare address without a type. A base class may lie at another address than the
    // whole object, so the cast to InternalPlugin has to come first and be the same wherever a key
    // is made.
    const void* key = static_cast<InternalPlugin*> (processor.get());
    for (int i = 0; i < 2; ++i)
        openPageFor (key, "Parameter", new ProcessorPage (deletions, *processor))->floatOnDesktop();
    openPageFor (key, "Parameter", new ProcessorPage (deletions, *processor));
    // One without an owner, which any main processor takes along.
    openPage (new CountingPage (deletions));
    ASSERT_EQ (floatingWindows.size(), 2);

    // Another instance's pages stay open, floating or on their cover.
    PlovixPlugin other { plovix::test::sharedServices() };
    other.setMainProcessor (true);
    int otherDeletions = 0;
    auto* otherFloating = openPageFor (static_cast<InternalPlugin*> (&other), "Save Preset", new ProcessorPage (otherDeletions, other));
    otherFloating->floatOnDesktop();
    openPageFor (static_cast<InternalPlugin*> (&other), "Presets", new ProcessorPage (otherDeletions, other));

    // No messages are pumped before the checks, so the pages have to go while the processor is
    // being destroyed. The four are two floating, one on its cover and the one without an owner.
    processor.reset();
    EXPECT_EQ (deletions, 4) << "no page outlives the processor";
    EXPECT_EQ (otherDeletions, 0);
    EXPECT_EQ (floatingWindows, juce::Array<SettingsWindow*> ({ otherFloating }));
    EXPECT_EQ (Screen::getOpenScreens().size(), 1);

    // Takes both remaining pages of the other instance, the floating one and the one on its cover,
    // while that instance lives on.
    closePagesOf (static_cast<InternalPlugin*> (&other), false);
    EXPECT_EQ (otherDeletions, 2);
    EXPECT_TRUE (floatingWindows.isEmpty());
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return desktopCount() == baseline; }));

    // An inner processor leaves pages alone.
    auto* window = openPage (new CountingPage (deletions));
    { PlovixPlugin another { plovix::test::sharedServices() }; }
    // This processor was never made the main one, so even a page without an owner survives it and
    // the count stays at 4.
    EXPECT_EQ (deletions, 4);
    delete window->getParentComponent();
}

// Run by the next test on an X display of its own: it takes the keyboard focus.
TEST (PageWindows, EscapeInAChildProcess)
{
    // In an ordinary run the test skips itself, so that it cannot take the focus from the user's
    // desktop.
    if (! plovix::test::isChildTest())
        GTEST_SKIP() << "run by EscapeClosesThePageWhereverItsFocusIs";
    plovix::test::installStyleSheet();
    const int baseline = desktopCount();

    struct TypingPage : juce::Component
    {
        TypingPage() { setSize (300, 200); addAndMakeVisible (field); field.setBounds (10, 10, 200, 24); }
        juce::TextEditor field;
    };
    for (const bool inTheField : { false, true })
    {
        SCOPED_TRACE (inTheField ? "in a text field" : "on the page");
        auto* page = new TypingPage();
        juce::Component::SafePointer<juce::Component> window (openPageFor (nullptr, "Parameter", page));
        // The cover gives its page the focus once it is on the screen.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return window != nullptr && window->hasKeyboardFocus (true); }));
        if (inTheField)
        {
            page->field.grabKeyboardFocus();
            // Passing false asks for the field itself, where the wait above also accepted focus on
            // a child of the window.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return page->field.hasKeyboardFocus (false); }));
        }
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        // Handed to the peer rather than to a component, so the key takes the usual route from the
        // focused component up through its parents. That way a text field that swallowed Escape
        // would be noticed.
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return window == nullptr && Screen::getOpenScreens().isEmpty(); }));
    }

    // Floating, the same.
    auto* floating = openPageFor (nullptr, "Automation", new TypingPage());
    floating->floatOnDesktop();
    juce::Component::SafePointer<juce::Component> window (floating);
    // A window that has vanished also ends the wait, so the lambda never follows a null pointer
    // and the next line reports the loss.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window == nullptr || window->hasKeyboardFocus (true); }));
    ASSERT_NE (window, nullptr);
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return window == nullptr; }));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return desktopCount() == baseline; }));
}

TEST (PageWindows, EscapeClosesThePageWhereverItsFocusIs)
{
    const auto output = plovix::test::runChildTest ("PageWindows.EscapeInAChildProcess", true);
    // A skipped test is not counted as passed, so asking for one passed test also proves that the
    // child really ran it.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    // A JUCE assertion is only logged and does not fail a test by itself, so the output is
    // searched for it.
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
}
