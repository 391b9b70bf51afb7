#pragma once

#include <JuceHeader.h>

#include <functional>

class ProcessTransport;

// The beats of the current bar of the shared transport as a row of cells, filled from the left,
// each a little further round in hue and darker. Message thread; the transport outlives it.
class MetronomeDisplay : public juce::Component,
                         private juce::Timer
{
public:
    explicit MetronomeDisplay (const ProcessTransport& transport);
    ~MetronomeDisplay() override;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    const ProcessTransport& transport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeDisplay)
};

//==============================================================================
// A small tempo control for the top bar: "BPM", a "Tap" button for tap tempo, the tempo as an
// editable number and the beat display. It reads and sets the process's shared transport, so
// every instance sees the same tempo. Message thread; the transport outlives it.
class MetronomeWidget : public juce::Component,
                        private juce::Timer,
                        private juce::Button::Listener,
                        private juce::Label::Listener
{
public:
    static constexpr double minimumBpm = 20.0, maximumBpm = 300.0;
    // A first tap older than this is forgotten.
    static constexpr double tapTimeoutMs = 2000.0;

    explicit MetronomeWidget (ProcessTransport& transport);
    ~MetronomeWidget() override;

    // A tap: the first one starts a pending interval, the second sets the tempo from it.
    void tap();
    bool isTapPending() const noexcept { return tapStartMs != 0.0; }

    // The millisecond clock taps are timed with (the high-resolution counter unless a test sets one).
    void setClock (std::function<double()> newClock) { clock = std::move (newClock); }

    juce::Label& getTempoLabel() noexcept { return tempoLabel; }
    juce::TextButton& getTapButton() noexcept { return tapButton; }
    MetronomeDisplay& getDisplay() noexcept { return display; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

private:
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;
    void showIdleTapColours();
    void setSharedTempo (double bpm);
    // Shows the shared tempo, as a whole number.
    void showTempo();

    juce::Label tempoLabel;
    juce::TextButton tapButton;
    ProcessTransport& transport;
    MetronomeDisplay display;
    double lastShownBpm = 120.0;
    double tapStartMs = 0.0;
    std::function<double()> clock { [] { return juce::Time::getMillisecondCounterHiRes(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeWidget)
};
