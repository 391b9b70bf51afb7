#include "ui_kit/DisplayWindow.h"

#include <array>
#include <atomic>

namespace
{
juce::Array<DisplayWindow*> openWindows;

bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->currentThreadHasLockedMessageManager();
}

// Fixed slots that any thread fills without locking or allocating: copying a juce::String only
// bumps its reference count, and a slot is emptied by the message thread before it is reused.
struct PendingTexts
{
    enum : int { freeSlot, writing, ready };
    static constexpr int numSlots = 32;

    std::array<juce::String, numSlots> texts;
    std::array<std::atomic<int>, numSlots> states {};

    bool push (const juce::String& text)
    {
        for (int i = 0; i < numSlots; ++i)
        {
            int expected = freeSlot;
            if (states[(size_t) i].compare_exchange_strong (expected, writing, std::memory_order_acquire))
            {
                texts[(size_t) i] = text;
                states[(size_t) i].store (ready, std::memory_order_release);
                return true;
            }
        }
        return false;
    }

    template <typename Fn>
    void drain (Fn&& show)
    {
        for (size_t i = 0; i < (size_t) numSlots; ++i)
        {
            if (states[i].load (std::memory_order_acquire) != ready)
                continue;
            auto text = std::move (texts[i]);
            texts[i] = juce::String();
            states[i].store (freeSlot, std::memory_order_release);
            show (text);
        }
    }
};

PendingTexts pendingTexts;

class MessagePump : public juce::Timer,
                    public juce::DeletedAtShutdown
{
public:
    MessagePump() { startTimer (40); }
    ~MessagePump() override
    {
        // Shutdown may run on a host's thread: no timer may still be running then.
        stopTimer();
        instance = nullptr;
        creationRequested = false;
    }

    void timerCallback() override
    {
        pendingTexts.drain ([] (const juce::String& text) { new DisplayWindow (text); });
    }

    static void create()
    {
        if (instance == nullptr)
            instance = new MessagePump();
    }

    static inline std::atomic<MessagePump*> instance { nullptr };
    static inline std::atomic<bool> creationRequested { false };
};
} // namespace

//==============================================================================
DisplayWindow::DisplayWindow (const juce::String& textToShow, int showMs, int fadeMs)
    : text (textToShow),
      fadeStart (juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, showMs)),
      fadeEnd (fadeStart + (juce::uint32) juce::jmax (1, fadeMs))
{
    openWindows.add (this);

    const juce::Font font (18.0f);
    setSize (font.getStringWidth (text) + 40, 44);
    setInterceptsMouseClicks (false, false);

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        setCentrePosition (display->userArea.getCentre());
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks);
        setAlwaysOnTop (true);
        setVisible (true);
    }

    startTimer (30);
}

DisplayWindow::~DisplayWindow()
{
    openWindows.removeFirstMatchingValue (this);
}

const juce::Array<DisplayWindow*>& DisplayWindow::getOpenWindows()
{
    return openWindows;
}

void DisplayWindow::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (findColour (juce::ResizableWindow::backgroundColourId).withAlpha (0.9f));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (18.0f);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

void DisplayWindow::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    if (now >= fadeEnd)
    {
        stopTimer();
        delete this;
        return;
    }
    if (now > fadeStart)
        setAlpha (1.0f - (float) (now - fadeStart) / (float) (fadeEnd - fadeStart));
}

void DisplayWindow::startMessagePump()
{
    if (MessagePump::instance != nullptr)
        return;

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
        DisplayWindow::startMessagePump();
        new DisplayWindow (text);
        return;
    }

    pendingTexts.push (text);
    DisplayWindow::startMessagePump(); // no-op once the pump runs, which the shared data sees to
}
