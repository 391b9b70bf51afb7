/*
 * Shows the history by polling: a timer triggers repaints and each paint reads the rows afresh, so
 * the picked message is the only one kept here. Painting and clicking both go through
 * getRowMessage, so a click picks what the row holds at that moment, which may be newer than what
 * was last painted.
 */
#include "ui_kit/MidiMonitor.h"

#include "parameters/RecentMidiHistory.h"
#include "ui_kit/ThemeColourId.h"

MidiMonitor::MidiMonitor (const RecentMidiHistory* h) : history (h)
{
    startTimer (100);
}

MidiMonitor::~MidiMonitor()
{
    stopTimer();
}

std::optional<juce::MidiMessage> MidiMonitor::getRowMessage (int row) const
{
    constexpr auto size = RecentMidiHistory::capacity;
    if (history == nullptr || row < 0 || row >= size || (std::uint64_t) row >= history->getNumWritten())
        return {};
    // Steps back from the slot to be written next. Adding twice the size keeps the left side of %
    // from going negative: with a size of 16, next index 0 and row 2 this gives (0 - 1 - 2 + 32) %
    // 16 = 13.
    return history->getMessage ((history->getNextIndex() - 1 - row + 2 * size) % size);
}

bool MidiMonitor::isSelected (const juce::MidiMessage& m) const
{
    if (m.isController() && selected.isController())
        return m.getChannel() == selected.getChannel() && m.getControllerNumber() == selected.getControllerNumber();

    if (m.isNoteOnOrOff() && selected.isNoteOnOrOff())
        return m.getChannel() == selected.getChannel() && m.getNoteNumber() == selected.getNoteNumber();

    // The initial F0 F7 is neither controller nor note, so nothing is highlighted before a pick.
    return false;
}

void MidiMonitor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundVariantColourId));

    for (int row = 0; row < numRows; ++row)
    {
        const auto message = getRowMessage (row);
        // Rows fill from the top, so the first empty one ends the list.
        if (! message.has_value())
            break;
        g.setColour (findColour (isSelected (*message) ? accentColourId : foregroundColourId));
        g.drawText (message->getDescription(), 4, rowHeight * row, getWidth() - 8, 22, juce::Justification::centredLeft, true);
    }

    g.setColour (findColour (panelToneColourId));
    g.drawRect (getLocalBounds().toFloat(), 2.0f);
}

void MidiMonitor::mouseDown (const juce::MouseEvent& e)
{
    // An empty row picks nothing.
    if (const auto message = getRowMessage (juce::roundToInt (e.position.y) / rowHeight))
        selected = *message;
}
