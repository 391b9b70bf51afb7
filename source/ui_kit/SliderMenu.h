#pragma once

#include <JuceHeader.h>

#include "ui_kit/LearnMenu.h"

#include <functional>

class MidiLearner;
class MidiParam;
class ObjectWithParamArray;
class QM_Slider;

// The right-click menu of a QM_Slider, built fresh from the parameter's state on every press: MIDI
// learn, beat or scale quantisation, the scale's base key, inversion, linking to another
// parameter of the processor and the parameter's own page. Message thread.
namespace SliderMenu
{
// Result ids: the protocol between the menu and its handler.
enum Ids : int
{
    addTriggerId = LearnMenu::addTriggerId,
    clearShortcutsId = LearnMenu::clearShortcutsId,
    invertId = 11,
    parameterPageId = 12,
    firstMappingRowId = 1000,   // + the mapping's index; the rows only list the mappings
    lastMappingRowId = 19999,
    firstLinkId = 30000,        // + the index of the parameter to link to
    lastLinkId = 39999,
    firstScaleId = 40000,       // + the scale's semitone mask
    lastScaleId = 49999,
    firstBeatId = 50000,        // + the beat quantisation
    lastBeatId = 59999,
    firstBaseKeyId = 60000,     // + the key, 0 = C
    lastBaseKeyId = 69999
};

// The whole menu for a slider's parameter. The learn sub-menu comes only with the parameter's
// learner, the link sub-menu only with an owner array.
juce::PopupMenu create (MidiParam& param, MidiLearner* learner, const juce::String& sliderName, ObjectWithParamArray* owner);

// What the slider does with a result; a result that arrives after the slider is gone does nothing.
std::function<void (int)> resultHandler (QM_Slider& slider);
} // namespace SliderMenu

// The beat quantisations ("none", "dotted", ... ids 50000 + index) or the scales ("none",
// "semis", "major", ... ids 40000 + mask), the current one ticked.
juce::PopupMenu addQuantiseScaleItems (int currentIndex, bool pitch);
