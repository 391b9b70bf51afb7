/*
 * Shows short messages in windows that shrink, fade and delete themselves. On the message thread
 * showMessage opens the window at once. Other threads leave the text in pendingTexts, which the
 * MessagePump's timer empties on the message thread every 40 ms. Each window then runs on its own
 * timer: the first tick puts it on the desktop and starts the animation, later ticks repaint it,
 * and the tick that finds the animation over deletes it.
 */
#include "ui_kit/DisplayWindow.h"

#include "ui_kit/ThemeColourId.h"

#include <array>
#include <atomic>
#include <cmath>

namespace
{
// Does not own the windows: each adds itself when constructed and removes itself when destroyed.
juce::Array<DisplayWindow*> openWindows;

bool onMessageThread()
{
    // Also true for another thread that holds the message manager lock, and false when there is no
    // message manager yet.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->currentThreadHasLockedMessageManager();
}

// Fixed slots that any thread fills without locking or allocating: copying a juce::String only
// bumps its reference count, and a slot is emptied by the message thread before it is reused.
struct PendingTexts
{
    // A slot goes from freeSlot to writing to ready and back. freeSlot is 0, so the
    // zero-initialised states start out free.
    enum : int { freeSlot, writing, ready };
    static constexpr int numSlots = 32;

    std::array<juce::String, numSlots> texts;
    std::array<std::atomic<int>, numSlots> states {};

    // Returns false when all 32 slots are taken, and showMessage then drops the text. Texts come
    // out in slot order, which can differ from the order of arrival.
    bool push (const juce::String& text)
    {
        for (int i = 0; i < numSlots; ++i)
        {
            int expected = freeSlot;
            // The exchange lets one thread win the slot. Its acquire pairs with the release in
            // drain, so the emptied string is seen before it is overwritten.
            if (states[(size_t) i].compare_exchange_strong (expected, writing, std::memory_order_acquire))
            {
                texts[(size_t) i] = text;
                // Published only after the text is in place, as drain reads the string once it
                // sees ready.
                states[(size_t) i].store (ready, std::memory_order_release);
                return true;
            }
        }
        return false;
    }

    // For one consumer at a time: a ready slot is not claimed before its text is moved out.
    template <typename Fn>
    void drain (Fn&& show)
    {
        for (size_t i = 0; i < (size_t) numSlots; ++i)
        {
            if (states[i].load (std::memory_order_acquire) != ready)
                continue;
            auto text = std::move (texts[i]);
            texts[i] = juce::String();
            // Freed before the text is shown, so other threads can use the slot while the window
            // is being built.
            states[i].store (freeSlot, std::memory_order_release);
            show (text);
        }
    }
};

PendingTexts pendingTexts;

// A pop-up where there is a display; without one (a headless host, a run with no screen) the
// window has nowhere to go, so the text goes to the log.
void showNow (const juce::String& text)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        juce::Logger::writeToLog ("Message: " + text);
        return;
    }

    // Nobody holds this pointer, because the window deletes itself in its timerCallback.
    new DisplayWindow (text);
}

class MessagePump : public juce::Timer,
                    public juce::DeletedAtShutdown
{
public:
    MessagePump() { startTimer (40); }
    ~MessagePump() override
    {
        // Shutdown may run on a host's thread: no timer may still be running then.
        stopTimer();
        // Both flags are reset so that a later startMessagePump can create a new pump.
        instance = nullptr;
        creationRequested = false;
    }

    void timerCallback() override
    {
        pendingTexts.drain (showNow);
    }

    static void create()
    {
        // The check matters when a queued call arrives after the message thread has already made
        // the pump.
        if (instance == nullptr)
            instance = new MessagePump();
    }

    static inline std::atomic<MessagePump*> instance { nullptr };
    static inline std::atomic<bool> creationRequested { false };
};
} // namespace

//==============================================================================
namespace
{
constexpr int tickMs = 50;
constexpr int animationMs = 2000;
constexpr float colourFadeTicks = 15.0f;
} // namespace

DisplayWindow::DisplayWindow (const juce::String& text)
    : message (text)
{
    openWindows.add (this);

    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    animator = std::make_unique<juce::ComponentAnimator>();
    setAlwaysOnTop (true);
    // 15 pixels per character plus a margin: 5 characters give a width of 155.
    centreWithSize (message.length() * 15 + 80, 60);
    setVisible (true);
    startTimer (tickMs);
}

DisplayWindow::~DisplayWindow()
{
    openWindows.removeFirstMatchingValue (this);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    animator.reset();
}

const juce::Array<DisplayWindow*>& DisplayWindow::getOpenWindows()
{
    return openWindows;
}

// While the animation runs this is where the window will end up, not where it is now.
juce::Rectangle<int> DisplayWindow::getAnimationTarget() const
{
    return animator->isAnimating (const_cast<DisplayWindow*> (this))
               ? animator->getComponentDestination (const_cast<DisplayWindow*> (this))
               : getBounds();
}

void DisplayWindow::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // Falls from 1 to 0 over 15 ticks of 50 ms, that is 750 ms, and reaches -1 at tick 30.
    const auto k = 1.0f - elapsedTicks / colourFadeTicks;

   #if JUCE_LINUX
    // X11 windows take no alpha of their own, so the fade is painted.
    const bool paintedFade = isOnDesktop() && getAlpha() < 1.0f;
    if (paintedFade)
        g.beginTransparencyLayer (getAlpha());
   #endif

    const auto rotation = k * 0.2f;

    // Past the colour fade k turns negative, and the background goes black as the window fades.
    const auto face = findColour (panelToneColourId).withRotatedHue (rotation);
    juce::ColourGradient gradient (face.withMultipliedBrightness (k * 0.8f), (float) (w / 3), (float) (h / 3),
                                   face.withMultipliedBrightness (k * 0.5f), (float) w, (float) h, true);
    g.setGradientFill (gradient);
    g.fillAll();

    const auto outline = findColour (listOutlineColourId).withRotatedHue (rotation);
    g.setGradientFill (juce::ColourGradient (outline, (float) (w / 3), (float) (h / 3),
                                             outline.withMultipliedBrightness (1.6f), (float) w, (float) h, true));
    g.drawRect (0, 0, w, h, 1);

    g.setColour (findColour (foregroundColourId).withRotatedHue (rotation));
    g.setFont (juce::Font ((float) h * 0.5f, juce::Font::bold));
    g.drawFittedText (message, 0, 0, w, h, juce::Justification::centred, 1, 0.1f);

   #if JUCE_LINUX
    // The same flag as at the start, so each layer begun is also ended.
    if (paintedFade)
        g.endTransparencyLayer();
   #endif
}

void DisplayWindow::timerCallback()
{
    if (! isOnDesktop())
    {
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses
                      | juce::ComponentPeer::windowIgnoresMouseClicks);
        const auto b = getBounds();
        // Half the size about the same centre: 155 x 60 at (100, 100) shrinks to 77 x 30 at (138,
        // 115), while alpha goes to 0.
        const juce::Rectangle<int> halfSize (b.getX() + (b.getWidth() / 2) / 2, b.getY() + (b.getHeight() / 2) / 2,
                                             b.getWidth() / 2, b.getHeight() / 2);
        animator->animateComponent (this, halfSize, 0.0f, animationMs, false, 0.1, 1.0);
        shownAtMs = juce::Time::getMillisecondCounterHiRes();
        return;
    }

    // Taken from the clock and not by counting callbacks, so late ticks do not slow the colour
    // fade: 130 ms gives 2.
    elapsedTicks = (float) std::floor ((juce::Time::getMillisecondCounterHiRes() - shownAtMs) / tickMs);
    repaint();
    if (! animator->isAnimating (this))
    {
        stopTimer();
        // Has to stay the last statement, as no member may be touched afterwards.
        delete this;
    }
}

void DisplayWindow::startMessagePump()
{
    if (MessagePump::instance != nullptr)
        return;

    // Off the message thread the exchange lets just the first caller queue the creation.
    if (onMessageThread())
        MessagePump::create();
    else if (! MessagePump::creationRequested.exchange (true))
        juce::MessageManager::callAsync (&MessagePump::create);
}

//==============================================================================
void showMessage (const juce::String& text)
{
    if (onMessageThread())
    {
        // Started here too, so that later texts from other threads find it running.
        DisplayWindow::startMessagePump();
        showNow (text);
        return;
    }

    pendingTexts.push (text);
    DisplayWindow::startMessagePump(); // no-op once the pump runs, which building the services sees to
}
