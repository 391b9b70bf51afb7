/*
 * Lets the user narrow a parameter's range and tie MIDI messages to it. Slider drags pass through
 * rangeSliderChanged to applyRangeFromThumbs, which writes to the parameter; the button hands the
 * monitor's picked message to the learner. The mapping list keeps no copy but asks the learner at
 * each paint and click, so changes need only a repaint. Open pages list themselves in a shared
 * array, through which closePagesOf finds those of a parameter.
 */
#include "ui_kit/ParameterEditor.h"

#include "parameters/MidiLearner.h"
#include "parameters/MidiParam.h"
#include "ui_kit/ThemeColourId.h"

namespace
{
juce::Array<ParameterEditor*> openPages; // message thread
} // namespace

// The members are initialised in the order of their declaration, mapList before learner, so
// mapList must be given the argument l and not the member.
ParameterEditor::ParameterEditor (MidiParam* p, MidiLearner* l, const RecentMidiHistory* recentMidi)
    : monitor (recentMidi), mapList (l), param (*p), learner (l)
{
    openPages.add (this);
    const auto& full = param.getNormalisableRange();
    const auto current = param.getCurrentRange();
    rangeSlider.setRange (full.start, full.end, 0.0);
    rangeSlider.setMinValue (current.start, juce::dontSendNotification);
    rangeSlider.setMaxValue (current.end, juce::sendNotificationSync);
    // Attached after the thumbs are placed, so the synchronous notification above does not reach
    // the handler.
    rangeSlider.onValueChange = [this] { rangeSliderChanged(); };

    learnButton.onClick = [this] { learnSelectedMessage(); };
    learnButton.setEnabled (learner != nullptr);

    for (auto* c : std::initializer_list<juce::Component*> { &rangeSlider, &learnButton, &monitor, &mapList })
        addAndMakeVisible (c);
    setSize (420, 400);
}

ParameterEditor::~ParameterEditor()
{
    openPages.removeFirstMatchingValue (this);
}

void ParameterEditor::closePagesOf (const MidiParam& p)
{
    // Runs backwards because each deletion shortens the list, and checks the index again in case a
    // deletion took more than one page with it.
    for (int i = openPages.size(); --i >= 0;)
        if (i < openPages.size() && &openPages.getUnchecked (i)->param == &p)
            delete openPages.getUnchecked (i); // unlists itself; its window sees it go
}

void ParameterEditor::resized()
{
    const auto half = getWidth() / 2;
    rangeSlider.setBounds (10, 10, 100, 20);
    learnButton.setBounds (10, 100, 60, 20);
    monitor.setBounds (4, 120, half - 8, 200);
    mapList.setBounds (half, 120, half - 8, 200);
}

void ParameterEditor::rangeSliderChanged()
{
    // Only the user's drags: not the slider's own set-up.
    if (isMouseButtonDown (true))
        applyRangeFromThumbs();
}

void ParameterEditor::applyRangeFromThumbs()
{
    // The limits keep a gap between the thumbs: both at 0 give 0 and 0.1, both at 0.5 give 0.5 and
    // 0.51, both at 1 give 0.99 and 1.
    auto lo = juce::jlimit (0.0, 0.99, rangeSlider.valueToProportionOfLength (rangeSlider.getMinValue()));
    auto hi = juce::jlimit (0.1, 1.0, rangeSlider.valueToProportionOfLength (rangeSlider.getMaxValue()));
    if (lo >= hi)
        hi = lo + 0.01;

    const auto& full = param.getNormalisableRange();
    const auto toUnits = [&full] (double proportion) { return full.snapToLegalValue (full.convertFrom0to1 ((float) juce::jlimit (0.0, 1.0, proportion))); };
    const auto min = toUnits (lo), max = toUnits (hi);

    // Snapping can merge the two ends: on a linear range of 0 to 10 in steps of 1, 5.0 and 5.1
    // both become 5, and the parameter keeps its old range.
    if (max > min)
        param.setRange (min, max);
    repaint();
}

void ParameterEditor::learnSelectedMessage()
{
    const auto message = monitor.getSelectedMessage();
    // A message without bytes counts as status 0 and is refused below. The low four bits are the
    // channel, so 0x80 to 0x9f covers note-off and note-on on all sixteen.
    const auto status = message.getRawDataSize() > 0 ? message.getRawData()[0] : 0;

    // Notes and controllers only.
    if (learner == nullptr || ! ((status >= 0x80 && status <= 0x9f) || (status >= 0xb0 && status <= 0xbf)))
        return;

    learner->addMapping (MidiMapEntry (message));
    mapList.repaint();
}

//==============================================================================
void ParameterEditor::MidiMapUI::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundVariantColourId));

    const auto entries = learner != nullptr ? learner->getEntries() : std::vector<MidiMapEntry> {};
    for (int i = 0; i < (int) entries.size(); ++i)
    {
        const auto& entry = entries[(size_t) i];
        // Coarse rows in the theme's text colour: plain white vanishes on a light theme's list.
        g.setColour (entry.fine ? juce::Colour (0xff008000) : findColour (foregroundColourId));
        g.drawText (entry.message.getDescription(), 4, 2 + rowHeight * i, getWidth() - 8, 20, juce::Justification::centredLeft, true);
    }
}

void ParameterEditor::MidiMapUI::mouseDown (const juce::MouseEvent& e)
{
    // Must match the row spacing in paint: y = 50 gives 50 / 22 = 2, the third mapping. Clicks
    // below the last row do nothing, and without a learner the list is empty, so learner is not
    // followed when null.
    const auto row = juce::roundToInt (e.position.y) / rowHeight;
    const auto entries = learner != nullptr ? learner->getEntries() : std::vector<MidiMapEntry> {};

    if (row < (int) entries.size())
    {
        const auto& entry = entries[(size_t) row];
        learner->setFine (entry.message, ! entry.fine);
        repaint();
    }
}
