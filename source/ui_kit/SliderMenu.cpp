/*
 * Builds a slider's menu from the state of its parameter and carries out the row that was picked.
 * Scale, beat, key and link rows travel as one integer, a range start plus a payload, which
 * handleResult takes apart again, so ids and handler must change together. resultHandler wraps
 * handleResult for an answer that may come after the slider is gone. Without a value object the
 * menu is empty and results are ignored.
 */
#include "ui_kit/SliderMenu.h"

#include "parameters/MidiParam.h"
#include "parameters/ParameterLearners.h"
#include "parameters/ObjectWithParamArray.h"
#include "ui_kit/CustomMenuItem.h"
#include "ui_kit/LearnMenu.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ParameterMenu.h"
#include "ui_kit/QM_Slider.h"
#include "ui_kit/StyleSheet.h"

namespace
{
struct NamedIndex
{
    const char* text;
    int index;
};

// The index is the stored quantisation, not the position in the table: 1 is absent, so the two
// differ from the second row on.
constexpr NamedIndex beatModes[] = { { "none", 0 }, { "dotted", 2 }, { "straight", 3 }, { "triplets", 4 },
                                     { "common", 5 }, { "all ints", 6 } };

// Bit n of the mask stands for the semitone n above the key. Major is 2741 = 1 + 4 + 16 + 32 + 128
// + 512 + 2048, semitones 0, 2, 4, 5, 7, 9 and 11. Twelve bits reach 4095 at most, so the ids end
// at 44095, well inside the scale range.
constexpr NamedIndex scales[] = {
    { "none", 1 },          { "semis", 4095 },      { "major", 2741 },      { "minor", 1453 },
    { "maj pent", 661 },    { "min pent", 1193 },   { "maj blue", 669 },    { "min blue", 1257 },
    { "spanish", 1459 },    { "gypsy", 2483 },      { "mixolydian", 1717 }, { "dorian", 1709 },
    { "phrygian", 1451 },   { "locrian", 2773 },    { "whole tone", 1365 }, { "diminished", 2925 },
    { "half Dim", 1755 },   { "Mel Minor Asc", 2733 },
};

constexpr const char* keyNames[] = { "C ", "C#", "D ", "Eb", "E ", "F ", "F#", "G ", "Ab", "A ", "Bb", "B " };

// Null when the default look-and-feel is not a StyleSheet or the id lies outside the icon array,
// so callers need a fallback.
const juce::DrawablePath* sheetIcon (int id)
{
    auto* sheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    return sheet != nullptr ? sheet->icons[id] : nullptr;
}

// The menu takes ownership of its drawable while the sheet keeps its own, hence a copy. Null
// simply gives a row without an icon.
std::unique_ptr<juce::Drawable> iconCopy (int id)
{
    auto* icon = sheetIcon (id);
    return icon != nullptr ? icon->createCopy() : nullptr;
}

juce::PopupMenu baseKeyItems (int currentKey)
{
    juce::PopupMenu menu;
    const juce::Colour lightBlue (0xffadd8e6);
    for (int key = 0; key < 12; ++key)
    {
        // Pale blues vanish on a light theme's menu: there they keep their hue, dark and saturated.
        const bool light = isLightTheme();
        // The hue moves by 0.02 per key, from about 0.54 for C to 0.76 for B, so neighbouring keys
        // differ slightly and the hue never wraps.
        const auto colour = juce::Colour::fromHSV (lightBlue.getHue() + 0.02f * (float) key, light ? 0.7f : lightBlue.getSaturation(),
                                                   light ? 0.3f : lightBlue.getBrightness(), 1.0f);
        menu.addColouredItem (SliderMenu::firstBaseKeyId + key, keyNames[key], colour, true, key == currentKey);
    }
    return menu;
}

bool within (int result, int first, int last) { return result >= first && result <= last; }

// Tells the rows apart by id range. Ids of the mapping rows, 1000 to 19999, match no branch and so
// do nothing.
void handleResult (QM_Slider& slider, int result)
{
    using namespace SliderMenu;
    auto& param = slider.getParam();
    auto* store = param.getValueObject();

    // A popup menu reports 0 when it is dismissed without a choice.
    if (result <= 0 || store == nullptr)
        return;

    if (result == addTriggerId || result == clearShortcutsId)
    {
        if (auto* learner = slider.getLearner())
            LearnMenu::handleMenuResult (*learner, result);
        slider.changeListenerCallback (&param);
    }
    else if (result == invertId)
    {
        param.setInverted (! param.isInverted());
        slider.repaint();
    }
    else if (result == parameterPageId)
    {
        slider.openParameterPage();
    }
    else if (within (result, firstLinkId, lastLinkId))
    {
        if (slider.paramOwner == nullptr)
            return;
        // A modulation depth keeps its own name: it is a depth of whatever it is linked to.
        param.linkTo (slider.paramOwner->getOrCreateParam (result - firstLinkId), ! param.getName().contains ("Mod"));
        // Has to follow linkTo, so that the slider takes the name the parameter has after linking.
        slider.setName (param.getName());
        slider.changeListenerCallback (&param);
    }
    else if (within (result, firstScaleId, lastScaleId))
    {
        // What is left is the mask itself: 42741 gives 2741, major.
        store->setPitchScale (result - firstScaleId);
        slider.changeListenerCallback (&param);
    }
    else if (within (result, firstBeatId, lastBeatId))
    {
        store->setBeatQuantisation (result - firstBeatId);
        slider.changeListenerCallback (&param);
    }
    else if (within (result, firstBaseKeyId, lastBaseKeyId))
    {
        // 59988 is firstBaseKeyId less 12, a multiple of 12 below it: 60000 gives 12 % 12 = 0 and
        // 60011 gives 23 % 12 = 11. Moving firstBaseKeyId means checking this number too.
        store->setBaseKey ((result - 59988) % 12);
    }
}
} // namespace

juce::PopupMenu addQuantiseScaleItems (int currentIndex, bool pitch)
{
    juce::PopupMenu menu;

    if (pitch)
    {
        for (const auto& scale : scales)
            menu.addItem (SliderMenu::firstScaleId + scale.index, scale.text, true, currentIndex == scale.index);
        return menu;
    }

    // Negative values tick "none" as 0 does; a value that is not in the table, such as 1, ticks
    // nothing.
    for (const auto& mode : beatModes)
        menu.addItem (SliderMenu::firstBeatId + mode.index, mode.text, true,
                      mode.index == 0 ? currentIndex <= 0 : currentIndex == mode.index);
    return menu;
}

juce::PopupMenu SliderMenu::create (MidiParam& param, MidiLearner* learner, const juce::String& sliderName, ObjectWithParamArray* owner)
{
    juce::PopupMenu menu;
    auto* store = param.getValueObject();
    if (store == nullptr)
        return menu;

    if (learner != nullptr)
        menu.addSubMenu ("Midi Learn", LearnMenu::addLearnItems (*learner, SliderMenu::firstMappingRowId), true, iconCopy (IconId::midiLearn));

    // The titles name beat or pitch only when both sub-menus appear; a single one is plainly
    // "Quantization".
    const bool beat = store->hasBeatSet(), pitch = store->hasPitchSet();
    if (beat)
        menu.addSubMenu (pitch ? "Beat Quantization" : "Quantization", addQuantiseScaleItems (store->getBeatQuantisation(), false),
                         true, iconCopy (IconId::quantisation));
    if (pitch)
    {
        menu.addSubMenu (beat ? "Pitch Quantization" : "Quantization", addQuantiseScaleItems (store->getPitchScaleMask(), true),
                         true, iconCopy (IconId::quantisation));
        if (store->isBaseKeyOffered())
            menu.addSubMenu ("Base Key", baseKeyItems (store->getBaseKey()));
    }

    const bool inverted = param.isInverted();
    // The slider's name changes only the wording here; all three forms of the row send invertId.
    if (sliderName.equalsIgnoreCase ("Crossfade"))
        menu.addItem (invertId, "Hamster Style (inverted)", true, inverted);
    else if (auto* icon = sheetIcon (IconId::invert))
        menu.addCustomItem (invertId, std::make_unique<CustomMenuItem> (*icon, "Invert", inverted), nullptr, "Invert");
    else
        menu.addItem (invertId, "Invert", true, inverted);

    if (owner != nullptr)
        menu.addSubMenu ("Link to", fillParameterMenu (*owner, &param), true, iconCopy (IconId::link));

    // The ellipsis is three UTF-8 bytes, and juce::String expects plain ASCII from a bare char
    // pointer, so the encoding is stated.
    menu.addItem (parameterPageId, juce::String (juce::CharPointer_UTF8 ("Parameter\xe2\x80\xa6")));
    return menu;
}

std::function<void (int)> SliderMenu::resultHandler (QM_Slider& slider)
{
    // The safe pointer turns null when the slider is deleted, which a captured reference could not
    // show.
    return [safe = juce::Component::SafePointer<QM_Slider> (&slider)] (int result)
    {
        if (auto* s = safe.getComponent())
            handleResult (*s, result);
    };
}
