#include "ui_kit/PageWindows.h"

#include "platform/ProductIdentity.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ReadableColours.h"
#include "ui_kit/StyleSheet.h"

#include <utility>

juce::Array<SettingsWindow*> floatingWindows;

namespace
{
juce::Array<Screen*> openScreens;
juce::Array<SettingsWindow*> openPages;

bool holdsMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->currentThreadHasLockedMessageManager();
}

// Hides the component at once and deletes it from the message loop: closing is asked for from
// inside the content's or JUCE's own callbacks, which must not see the object vanish under them.
template <typename ComponentType>
void closeFromMessageLoop (ComponentType& component, bool& closing)
{
    if (std::exchange (closing, true))
        return;
    component.setVisible (false);
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ComponentType> (&component)]
                                     { delete safe.getComponent(); });
}
} // namespace

//==============================================================================
Screen::Screen (juce::Component* contentToShow)
{
    if (contentToShow == nullptr)
        return;

    openScreens.add (this);
    content = contentToShow;

    addAndMakeVisible (content);
    content->addComponentListener (this);
    content->toFront (true);
    content->setAlwaysOnTop (true);
    content->setVisible (true);

    if (content->getWidth() == 0)
        content->setSize (300, 450);

    content->centreWithSize (content->getWidth(), content->getHeight());
    content->setRepaintsOnMouseActivity (true);

    setVisible (true);
    setOpaque (false);
    setAlwaysOnTop (true);
    toFront (false);
    setInterceptsMouseClicks (true, true);

    const auto* mainDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    setBounds (mainDisplay != nullptr ? mainDisplay->userArea : juce::Rectangle<int>());
    addToDesktop (juce::ComponentPeer::windowIsTemporary);

    content->centreWithSize (content->getWidth(), content->getHeight());
    repaint();

    // The focus, so that Escape reaches the cover: granted once its window is on the screen.
    content->setWantsKeyboardFocus (true);
    startTimer (focusRetryMs);
}

void Screen::timerCallback()
{
    if (content == nullptr || closing || hasKeyboardFocus (true) || ++focusAttempts > maxFocusAttempts)
    {
        stopTimer();
        return;
    }
    // Not yet on the screen (or hidden on its way out): the next tick tries again.
    if (! content->isShowing())
        return;
    toFront (true);
    content->grabKeyboardFocus();
}

bool Screen::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    closeLater();
    return true;
}

Screen::~Screen()
{
    stopTimer();
    openScreens.removeFirstMatchingValue (this);

    if (auto* owned = content)
    {
        forgetContent();
        delete owned;
    }
}

const juce::Array<Screen*>& Screen::getOpenScreens()
{
    return openScreens;
}

void Screen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0xb2));
}

void Screen::resized()
{
    if (content != nullptr)
        content->centreWithSize (content->getWidth(), content->getHeight());
    repaint();
}

void Screen::mouseDown (const juce::MouseEvent&)
{
    closeLater();
}

void Screen::childrenChanged()
{
    if (content != nullptr && getIndexOfChildComponent (content) < 0)
    {
        forgetContent();
        closeLater();
    }
}

void Screen::componentVisibilityChanged (juce::Component& component)
{
    if (&component == content && ! content->isVisible())
        closeLater();
}

void Screen::componentBeingDeleted (juce::Component& component)
{
    if (&component == content)
    {
        forgetContent();
        closeLater();
    }
}

void Screen::forgetContent()
{
    content->removeComponentListener (this);
    content = nullptr;
}

void Screen::closeLater()
{
    closeFromMessageLoop (*this, closing);
}

//==============================================================================
SettingsWindow::SettingsWindow (const juce::String& titleText, juce::Component* page)
    : title (titleText),
      content (page != nullptr ? page : new juce::Component())
{
    escapeKey = std::make_unique<EscapeKey> (*this);
    openPages.add (this);
    // An unsized page gets the cover's default size, so the frame never shrinks to a sliver.
    if (content->getWidth() == 0)
        content->setSize (300, 450);
    addAndMakeVisible (*content);
    content->addComponentListener (this);

    closeButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    closeButton.onClick = [this] { closeLater(); };
    addAndMakeVisible (closeButton);

    if (auto* sheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        desktopButton.setImages (sheet->icons[IconId::desktop]);
    desktopButton.onClick = [this] { floatOnDesktop(); };
    addAndMakeVisible (desktopButton);

    setSize (content->getWidth() + 2 * sideMargin, content->getHeight() + titleHeight + bottomMargin);
    setOpaque (false);
}

SettingsWindow::~SettingsWindow()
{
    escapeKey.reset();
    openPages.removeFirstMatchingValue (this);
    floatingWindows.removeFirstMatchingValue (this);
    content->removeComponentListener (this);
    closeButton.onClick = nullptr;
    desktopButton.onClick = nullptr;
    removeChildComponent (content.get());
    content.reset();
}

void SettingsWindow::floatOnDesktop()
{
    auto* parent = getParentComponent();
    if (isOnDesktop() || parent == nullptr)
        return;

    // The cover sees its content leave and closes itself, leaving this window alive. On the
    // desktop it is an ordinary window the window manager stacks: the cover kept it above
    // everything, which would keep it above every other application too.
    const auto onScreen = getScreenBounds();
    parent->removeChildComponent (this);
    setAlwaysOnTop (false);
    setBounds (onScreen);
    // Its native window's title, which task bars and window lists show.
    setName (windowTitleFor (title));
    addToDesktop (juce::ComponentPeer::windowHasDropShadow);
    floatingWindows.add (this);
    resized();
    toFront (true);
}

juce::String SettingsWindow::windowTitleFor (const juce::String& pageTitle)
{
    return ProductIdentity::displayName() + " - " + pageTitle;
}

void SettingsWindow::closePage()
{
    if (auto* cover = dynamic_cast<Screen*> (getParentComponent()))
        cover->closeLater();
    else
        closeLater();
}

bool SettingsWindow::isClosing() const
{
    auto* cover = dynamic_cast<Screen*> (getParentComponent());
    return closing || (cover != nullptr && cover->isClosing());
}

void SettingsWindow::EscapeKey::stopListening()
{
    if (auto* c = listenedTo.getComponent())
        c->removeKeyListener (this);
    listenedTo = nullptr;
}

void SettingsWindow::EscapeKey::followFocus()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && focused != &window && ! window.isParentOf (focused))
        focused = nullptr;
    if (focused == listenedTo.getComponent())
        return;
    stopListening();
    if (focused != nullptr)
    {
        focused->addKeyListener (this);
        listenedTo = focused;
    }
}

// Made first and gone last of the window's parts, but focus moves during both. A page may have
// given one of its fields the focus before it was put into the window: the window looks again
// whenever it is put somewhere.
void SettingsWindow::parentHierarchyChanged()
{
    if (escapeKey != nullptr)
        escapeKey->followFocus();
}

void SettingsWindow::focusGained (FocusChangeType)
{
    if (escapeKey != nullptr)
        escapeKey->followFocus();
}

void SettingsWindow::focusLost (FocusChangeType)
{
    if (escapeKey != nullptr)
        escapeKey->followFocus();
}

void SettingsWindow::focusOfChildComponentChanged (FocusChangeType)
{
    if (escapeKey != nullptr)
        escapeKey->followFocus();
}

bool SettingsWindow::EscapeKey::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    window.closePage();
    return true;
}

void SettingsWindow::resized()
{
    const auto w = getWidth(), h = getHeight();
    content->setBounds (sideMargin, titleHeight, w - 2 * sideMargin, h - titleHeight - bottomMargin);
    closeButton.setBounds (w - 25, 5, 20, 20);

    desktopButton.setVisible (! isOnDesktop());
    if (! isOnDesktop())
        desktopButton.setBounds (closeButton.getX() - 22, 5, 20, 20);
}

void SettingsWindow::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    drawRoundedBox (g, getLocalBounds().toFloat(), findColour (panelBackgroundColourId));

    const auto strip = findColour (panelToneColourId).withAlpha ((juce::uint8) 0x99);
    g.setColour (strip);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) titleHeight, 4.0f);

    // The accent, brightened or darkened as far as the strip's tone needs for a readable title.
    g.setColour (ReadableColours::readableOn (findColour (panelBackgroundColourId).overlaidWith (strip), findColour (accentColourId)));
    g.setFont (juce::Font (20.0f));
    g.drawText (title, 0, 0, w, titleHeight, juce::Justification::centred, true);
}

void SettingsWindow::mouseDown (const juce::MouseEvent& e)
{
    if (e.originalComponent != this || e.y >= titleHeight)
        return;

    floatOnDesktop();
    dragger.startDraggingComponent (this, e);
}

void SettingsWindow::mouseDrag (const juce::MouseEvent& e)
{
    if (isOnDesktop())
        dragger.dragComponent (this, e, nullptr);
}

void SettingsWindow::childBoundsChanged (juce::Component* child)
{
    if (child != content.get())
        return;

    setSize (content->getWidth() + 2 * sideMargin, content->getHeight() + titleHeight + bottomMargin);
    centreWithSize (getWidth(), getHeight());
}

void SettingsWindow::componentVisibilityChanged (juce::Component& component)
{
    if (&component == content.get() && ! content->isVisible())
        closeLater();
}

void SettingsWindow::componentBeingDeleted (juce::Component& component)
{
    // A page deleted by someone else is not deleted again.
    if (&component == content.get())
    {
        content->removeComponentListener (this);
        content.release();
        content = std::make_unique<juce::Component>();
        closeLater();
    }
}

void SettingsWindow::closeLater()
{
    closeFromMessageLoop (*this, closing);
}

//==============================================================================
namespace
{
// Closes the floating windows and covers whose page `closes` picks, one at a time: closing one may
// close others.
template <class Picks>
void closePagesNow (Picks closes)
{
    for (;;)
    {
        SettingsWindow* window = nullptr;
        for (auto* w : floatingWindows)
            if (closes (*w))
                window = w;
        if (window == nullptr)
            break;
        if (window->isOnDesktop())
            window->removeFromDesktop();
        delete window; // unlists itself
    }
    for (;;)
    {
        Screen* screen = nullptr;
        // A cover whose page has floated away is on its way out already: it goes now.
        for (auto* s : openScreens)
            if (auto* window = dynamic_cast<SettingsWindow*> (s->getContent()); s->getContent() == nullptr || (window != nullptr && closes (*window)))
                screen = s;
        if (screen == nullptr)
            break;
        delete screen;
    }
}

template <class Picks>
void closePages (Picks closes)
{
    if (holdsMessageThread())
        closePagesNow (closes);
    else
        juce::MessageManager::callAsync ([closes] { closePagesNow (closes); });
}
} // namespace

const void* editorKeyOf (juce::Component* c)
{
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (c))
        return editor;
    return c != nullptr ? c->findParentComponentOfClass<juce::AudioProcessorEditor>() : nullptr;
}

SettingsWindow* openPageFor (const void* processor, const juce::String& title, juce::Component* page, juce::Component* openedFrom)
{
    auto* window = new SettingsWindow (title, page);
    window->setOwner (processor);
    window->setEditor (editorKeyOf (openedFrom));
    new Screen (window);
    return window;
}

const juce::Array<SettingsWindow*>& getOpenPages()
{
    return openPages;
}

void removeFloatingWindowsFromDesktop()
{
    closePages ([] (const SettingsWindow&) { return true; });
}

void closePagesOf (const void* processor, bool withUnowned)
{
    closePages ([processor, withUnowned] (const SettingsWindow& w)
                { return w.getOwner() == processor || (withUnowned && w.getOwner() == nullptr && w.getEditor() == nullptr); });
}

void closePagesOpenedFrom (const void* editor)
{
    if (editor != nullptr)
        closePagesNow ([editor] (const SettingsWindow& w) { return w.getEditor() == editor; });
}

bool closeTopPageOpenedFrom (const void* editor)
{
    for (int i = openPages.size(); --i >= 0;)
    {
        auto* page = openPages.getUnchecked (i);
        if (! page->isClosing() && (editor == nullptr || page->getEditor() == editor))
        {
            page->closePage();
            return true;
        }
    }
    return false;
}
