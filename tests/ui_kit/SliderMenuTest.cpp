// The slider's right-click menu: which items it offers, what they tick and what each result does.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "parameters/MidiParam.h"
#include "parameters/ParameterLearners.h"
#include "parameters/ObjectWithParamArray.h"
#include "support/DisplayCheck.h"
#include "support/TestHelpers.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/ParameterEditor.h"
#include "ui_kit/QM_Slider.h"
#include "ui_kit/SliderMenu.h"
#include "ui_kit/UiTestHelpers.h"

namespace
{
// The texts of the top level in menu order; submenus are not entered, so their parent row stands
// for them.
std::vector<juce::String> texts (const juce::PopupMenu& menu)
{
    std::vector<juce::String> result;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        result.push_back (it.getItem().text);
    return result;
}

// Looks through submenus as well, because of the iterator's second argument, and returns null when
// no text matches. The item belongs to the menu, so the pointer lasts no longer than the menu
// does.
const juce::PopupMenu::Item* find (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

std::vector<juce::String> tickedTexts (const juce::PopupMenu& menu)
{
    std::vector<juce::String> result;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isTicked)
            result.push_back (it.getItem().text);
    return result;
}

// Leaves out id 0, which rows without a result of their own carry, such as section headers.
std::vector<int> ids (const juce::PopupMenu& menu)
{
    std::vector<int> result;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID != 0)
            result.push_back (it.getItem().itemID);
    return result;
}

// juce::String expects plain ASCII from a char literal, so the UTF-8 bytes have to be marked as
// such.
const juce::String parameterPage (juce::CharPointer_UTF8 ("Parameter\xe2\x80\xa6"));

// The slider is declared last and goes first, while the parameter and the learners it points to
// still exist.
struct Rig
{
    Rig()
    {
        plovix::test::installStyleSheet();
        learners.add (param);
        slider.setSize (100, 20);
    }

    ~Rig()
    {
        // Closes the pages a test has opened while the parameter is still alive, since this body
        // runs before the members are destroyed. The loop uses a copy because the list of open
        // screens may change as they are deleted.
        for (auto* screen : juce::Array<Screen*> (Screen::getOpenScreens()))
            delete screen;
    }

    // Feeds an id straight to the menu's callback, as if that row had been clicked, without
    // showing a menu.
    void choose (int result) { SliderMenu::resultHandler (slider) (result); }
    // Builds a new menu on each call, so ticks and rows reflect the parameter's state at that
    // moment.
    juce::PopupMenu menu (ObjectWithParamArray* owner = nullptr) { return SliderMenu::create (param, learners.find (param), slider.getName(), owner); }

    MidiParam param { "Rate", juce::NormalisableRange<float> (0.0f, 10.0f) };
    ParameterLearners learners;
    QM_Slider slider { &param, nullptr, &learners };
};
} // namespace

TEST (SliderMenu, OffersWhatTheParametersRangeSetsAllow)
{
    struct Case
    {
        const char* name;
        bool beat, pitch, owner;
        std::vector<juce::String> items;
    };
    // One range set is simply called "Quantization"; with two, each gets its own name. The base
    // key needs the pitch set, and linking needs an array to choose from.
    const Case cases[] = {
        { "unquantised", false, false, false, { "Midi Learn", "Invert", parameterPage } },
        { "beat set", true, false, false, { "Midi Learn", "Quantization", "Invert", parameterPage } },
        { "pitch set", false, true, false, { "Midi Learn", "Quantization", "Base Key", "Invert", parameterPage } },
        { "both sets", true, true, false, { "Midi Learn", "Beat Quantization", "Pitch Quantization", "Base Key", "Invert", parameterPage } },
        { "in a processor's array", false, false, true, { "Midi Learn", "Invert", "Link to", parameterPage } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        auto& store = *rig.param.getValueObject();
        if (c.beat)
            store.setRangeSet (ParameterValueObject::beatSet, { 0.0f, 4.0f });
        if (c.pitch)
            store.setRangeSet (ParameterValueObject::pitchSet, { -24.0f, 24.0f });
        // Built for each case but handed over where the case asks for an owner. Index 2 makes sure
        // it holds a parameter to link to.
        ObjectWithParamArray array;
        array.getOrCreateParam (2);
        EXPECT_EQ (texts (rig.menu (c.owner ? &array : nullptr)), c.items);
    }

    Rig rig;
    const auto learn = rig.menu();
    ASSERT_NE (find (learn, "Midi Learn"), nullptr);
    // The later tests show what the two do: 221 starts learning, 222 removes the mappings.
    EXPECT_EQ (ids (*find (learn, "Midi Learn")->subMenu), (std::vector<int> { 221, 222 }));
    EXPECT_EQ (find (learn, "Invert")->itemID, SliderMenu::invertId);
    // Here the row draws itself, unlike the crossfade slider's plain row.
    EXPECT_NE (find (learn, "Invert")->customComponent, nullptr);
}

TEST (SliderMenu, TicksTheCurrentQuantisation)
{
    // Both 0 and -1 stand for no beat quantisation and must tick the same row.
    for (auto index : { 0, -1 })
        EXPECT_EQ (tickedTexts (addQuantiseScaleItems (index, false)), (std::vector<juce::String> { "none" })) << index;
    EXPECT_EQ (tickedTexts (addQuantiseScaleItems (4, false)), (std::vector<juce::String> { "triplets" }));
    // With true the number is a pitch scale's mask instead of a beat index, and there 1 means
    // none.
    EXPECT_EQ (tickedTexts (addQuantiseScaleItems (1257, true)), (std::vector<juce::String> { "min blue" }));
    EXPECT_EQ (tickedTexts (addQuantiseScaleItems (1, true)), (std::vector<juce::String> { "none" }));
    // The ids are 50000 plus the beat index, so a result can be turned back into it. Index 1 is
    // not offered.
    EXPECT_EQ (ids (addQuantiseScaleItems (0, false)), (std::vector<int> { 50000, 50002, 50003, 50004, 50005, 50006 }));
    EXPECT_EQ (ids (addQuantiseScaleItems (1, true)).size(), 18u);

    // The base keys, with the current one ticked.
    Rig rig;
    // Without a pitch set there would be no "Base Key" row, and find() would return null.
    rig.param.getValueObject()->setRangeSet (ParameterValueObject::pitchSet, { 0.0f, 127.0f });
    rig.param.getValueObject()->setBaseKey (3);
    // The menu is a temporary, so the submenu is copied before the statement ends. Key 3 counts
    // from C = 0, which leads to Eb.
    const auto keys = *find (rig.menu(), "Base Key")->subMenu;
    EXPECT_EQ (texts (keys), (std::vector<juce::String> { "C ", "C#", "D ", "Eb", "E ", "F ", "F#", "G ", "Ab", "A ", "Bb", "B " }));
    EXPECT_EQ (tickedTexts (keys), (std::vector<juce::String> { "Eb" }));
}

TEST (SliderMenu, ResultsChangeTheParameter)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    Rig rig;
    auto& store = *rig.param.getValueObject();
    // Both sets are needed, as the results below switch between them.
    store.setRangeSet (ParameterValueObject::beatSet, { 0.0f, 4.0f });
    store.setRangeSet (ParameterValueObject::pitchSet, { -24.0f, 24.0f });

    // 42741 is 40000 plus the mask 2741. Choosing a scale also makes the pitch set the active one,
    // and the units follow.
    rig.choose (42741);
    EXPECT_EQ (store.getPitchScaleMask(), 2741);
    EXPECT_TRUE (store.isPitchSetActive());
    EXPECT_EQ (rig.param.getUnits(), "semis");

    // The base key is coded as 60000 plus the key, so this is key 3.
    rig.choose (60003);
    EXPECT_EQ (store.getBaseKey(), 3);

    // 50000 plus beat index 3. The units change to show that the beat set has taken over from the
    // pitch set.
    rig.choose (50003);
    EXPECT_EQ (store.getBeatQuantisation(), 3);
    EXPECT_EQ (rig.param.getUnits(), "meas");

    // The command toggles, so choosing it twice restores the start.
    rig.choose (11);
    EXPECT_TRUE (rig.param.isInverted());
    rig.choose (11);
    EXPECT_FALSE (rig.param.isInverted());

    rig.choose (221);
    EXPECT_TRUE (rig.learners.find (rig.param)->isLearning());
    // Gives the next command something to remove; without a mapping the check after 222 would hold
    // anyway.
    rig.learners.find (rig.param)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 64)));
    rig.choose (222);
    EXPECT_FALSE (rig.learners.find (rig.param)->hasMappings());
    EXPECT_FALSE (rig.learners.find (rig.param)->isLearning());

    // A dismissed menu returns 0, and it must do nothing; an unknown negative result is treated
    // alike.
    rig.choose (0);
    rig.choose (-1);
    EXPECT_EQ (Screen::getOpenScreens().size(), 0);

    rig.choose (12);
    // Asserted, because the next line takes the first element.
    ASSERT_EQ (Screen::getOpenScreens().size(), 1);
    auto* window = dynamic_cast<SettingsWindow*> (Screen::getOpenScreens()[0]->getContent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTitle(), "Parameter");
    EXPECT_NE (dynamic_cast<ParameterEditor*> (window->getContent()), nullptr);
}

TEST (SliderMenu, ACrossfadeSliderOffersThePlainInvertedRow)
{
    Rig rig;
    // The slider's name alone selects this wording, and menu() passes it on.
    rig.slider.setName ("crossfade");
    rig.param.setInverted (true);
    // Kept in a variable, because row points into it until the end of the test.
    const auto menu = rig.menu();
    const auto* row = find (menu, "Hamster Style (inverted)");
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->itemID, SliderMenu::invertId);
    EXPECT_TRUE (row->isTicked);
    EXPECT_EQ (row->customComponent, nullptr);
    EXPECT_EQ (find (menu, "Invert"), nullptr);

    // The row is worded differently but shares the invert id, so choosing it turns the inversion
    // off again.
    rig.choose (row->itemID);
    EXPECT_FALSE (rig.param.isInverted());
}

TEST (SliderMenu, MappingRowsNeverCollideWithCommands)
{
    Rig rig;
    // Twelve different controllers, 20 to 31, so that no mapping replaces another and the row ids
    // run past ten.
    for (int cc = 0; cc < 12; ++cc)
        rig.learners.find (rig.param)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 20 + cc, 64)));

    const auto learn = *find (rig.menu(), "Midi Learn")->subMenu;
    std::vector<int> rows;
    // Drops the two learn commands, leaving the mapping rows in the order shown.
    for (auto id : ids (learn))
        if (id != 221 && id != 222)
            rows.push_back (id);
    ASSERT_EQ (rows.size(), 12u);
    // Each id follows the mapping's index, 0 to 11, although the rows are listed backwards.
    EXPECT_EQ (rows.front(), SliderMenu::firstMappingRowId + 11); // the last mapping first
    EXPECT_EQ (rows.back(), SliderMenu::firstMappingRowId);
    EXPECT_EQ (find (learn, "Mapped:")->isSectionHeader, true);

    // Choosing the ninth and tenth rows neither inverts nor opens the page.
    rig.choose (SliderMenu::firstMappingRowId + 8);
    rig.choose (SliderMenu::firstMappingRowId + 9);
    EXPECT_FALSE (rig.param.isInverted());
    EXPECT_EQ (Screen::getOpenScreens().size(), 0);
    EXPECT_EQ (rig.learners.find (rig.param)->getEntries().size(), 12u);
}

TEST (SliderMenu, LinksToAnotherParameterOfTheArray)
{
    Rig rig;
    ObjectWithParamArray array;
    auto* cutoff = array.addParam (new MidiParam ("Cutoff", juce::NormalisableRange<float> (20.0f, 20000.0f)));
    // menu() is given the array directly, but the result handler has to find it through the
    // slider.
    rig.slider.paramOwner = &array;

    const auto links = *find (rig.menu (&array), "Link to")->subMenu;
    // The ids are 30000 plus the index in the array, so its one parameter gets 30000 itself.
    EXPECT_EQ (ids (links), (std::vector<int> { 30000 }));
    EXPECT_TRUE (tickedTexts (links).empty());

    rig.choose (30000);
    // Linking makes both parameters share one value object instead of copying the value. The
    // slider takes over the target's name, and a newly built menu ticks it.
    EXPECT_EQ (rig.param.getValueObject(), cutoff->getValueObject());
    EXPECT_EQ (rig.slider.getName(), "Cutoff");
    EXPECT_EQ (tickedTexts (*find (rig.menu (&array), "Link to")->subMenu), (std::vector<juce::String> { "Cutoff" }));

    // A modulation depth keeps its name.
    MidiParam depth ("Freq Mod", juce::NormalisableRange<float> (-100.0f, 100.0f));
    // This slider has no learners; linking does not need them.
    QM_Slider depthSlider (&depth);
    depthSlider.paramOwner = &array;
    SliderMenu::resultHandler (depthSlider) (30000);
    EXPECT_EQ (depth.getName(), "Freq Mod");
    EXPECT_EQ (depth.getValueObject(), cutoff->getValueObject());
}

TEST (SliderMenu, AResultAfterTheSliderIsGoneDoesNothing)
{
    plovix::test::installStyleSheet();
    MidiParam param ("Rate", juce::NormalisableRange<float> (0.0f, 1.0f));
    auto slider = std::make_unique<QM_Slider> (&param);
    // The handler is made while the slider exists and called after it is gone, as when a slider
    // disappears with its menu still open. It has to notice that itself.
    auto handler = SliderMenu::resultHandler (*slider);
    slider.reset();

    handler (SliderMenu::invertId);
    handler (SliderMenu::parameterPageId);
    // The parameter outlives the slider, so an inversion that still went through would show here.
    EXPECT_FALSE (param.isInverted());
    EXPECT_EQ (Screen::getOpenScreens().size(), 0);
}
