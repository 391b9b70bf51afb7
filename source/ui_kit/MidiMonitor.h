#pragma once

#include <JuceHeader.h>

#include <optional>

class RecentMidiHistory;

// The last ten MIDI messages that reached the plug-in, newest at the top, refreshed every 100 ms;
// empty until the first arrives (always, when given no history). A click picks a row's message;
// rows of the same note or controller as the picked one are highlighted. Message thread; the
// history outlives the monitor.
class MidiMonitor : public juce::Component,
                    private juce::Timer
{
public:
    static constexpr int rowHeight = 20;
    static constexpr int numRows = 10;

    explicit MidiMonitor (const RecentMidiHistory* history);
    ~MidiMonitor() override;

    // The message shown in a row (0 = newest); nothing for a row no message has reached.
    std::optional<juce::MidiMessage> getRowMessage (int row) const;
    // The picked message; two bytes F0 F7 until the user picks one.
    const juce::MidiMessage& getSelectedMessage() const noexcept { return selected; }
    // True when the message is the picked one's note or controller, on its channel.
    bool isSelected (const juce::MidiMessage&) const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void timerCallback() override { repaint(); }

    const RecentMidiHistory* const history;
    juce::MidiMessage selected { 0xf0, 0xf7 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMonitor)
};
