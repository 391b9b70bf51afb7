#pragma once

#include <JuceHeader.h>

#include "ui_kit/MidiMonitor.h"

class MidiLearner;
class MidiParam;
class RecentMidiHistory;

// The page of one parameter: a two-thumb slider narrows its current range, the monitor lists the
// MIDI that came in lately, "learn" maps the message picked there to the parameter, and the list
// shows the parameter's mappings, where a click switches a mapping between coarse and fine.
// Shown in a page window titled "Parameter". Message thread; the parameter outlives the page, or
// its owner closes the page first (closePagesOf); so does its learner, without which the page
// learns nothing and lists no mappings. The monitor shows the given history of the
// process's MIDI (its transport's), which outlives the page; none leaves it empty.
class ParameterEditor : public juce::Component
{
public:
    ParameterEditor (MidiParam* param, MidiLearner* learner, const RecentMidiHistory* recentMidi);
    ~ParameterEditor() override;

    // Deletes the pages open on the parameter (their windows then close): for an owner about to
    // delete a parameter that a page may show.
    static void closePagesOf (const MidiParam& param);

    // The learnt mappings, first at the top, fine ones in green.
    class MidiMapUI : public juce::Component
    {
    public:
        static constexpr int rowHeight = 22;

        explicit MidiMapUI (MidiLearner* l) : learner (l) {}

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        MidiLearner* learner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMapUI)
    };

    // Sets the parameter's current range from the thumbs, while the user drags them.
    void rangeSliderChanged();
    // The thumbs' positions made the parameter's current range.
    void applyRangeFromThumbs();
    // Maps the message picked in the monitor, when it is a note or a controller.
    void learnSelectedMessage();

    void resized() override;

    juce::Slider rangeSlider { juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox };
    juce::TextButton learnButton { "learn" };
    MidiMonitor monitor;
    MidiMapUI mapList;

private:
    MidiParam& param;
    MidiLearner* learner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterEditor)
};
