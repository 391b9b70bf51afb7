// Writes the pictures of the parameter controls into the build's "gallery" folder, for people to
// look at: the slider faces in every state, in a dark and a light theme.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/SharedProcessData.h"
#include "parameters/MidiParam.h"
#include "parameters/ObjectWithParamArray.h"
#include "parameters/ParameterAutomator.h"
#include "parameters/ParameterAutomators.h"
#include "parameters/ParameterLearners.h"
#include "parameters/ParameterModulations.h"
#include "parameters/RecentMidiHistory.h"
#include "support/ChildProcessTest.h"
#include "support/DisplayCheck.h"
#include "support/TestHelpers.h"
#include "support/XWindowTree.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/GalleryPanel.h"
#include "ui_kit/CustomMenuItem.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ParameterEditor.h"
#include "ui_kit/QM_Button.h"
#include "ui_kit/QM_IconComboBox.h"
#include "ui_kit/QM_Slider.h"
#include "ui_kit/SliderMenu.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/WaveformComboBox.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

namespace
{
// Each theme's name goes into the file names, and its seed into setColourScheme() before the
// controls are built, so every picture comes out once per theme.
const std::pair<const char*, juce::Colour> galleryThemes[] = { { "dark", plovix::test::productSeed() },
                                                               { "light", plovix::test::lightSeed() } };

void closePopups()
{
    // Walks a copy of the list, so a window that leaves the list while being deleted can't upset
    // the loop.
    for (auto* w : juce::Array<DisplayWindow*> (DisplayWindow::getOpenWindows()))
        delete w;
}

using plovix::test::GalleryPanel;

// One slider per state and face, each on a parameter of its own.
class SliderSheet : public GalleryPanel
{
public:
    // The values are the column numbers, 0 to 8, and index stateNames in the constructor, so both
    // lists must keep the same order. numStates is the column count and not a state.
    enum State { normal, hover, disabled, learning, learningMapped, automated, modulated, narrowed, coloured, numStates };

    static constexpr int columnWidth = 96, firstColumn = 120, top = 30;

    struct Row
    {
        const char* title;
        const char* sliderName;
        int w, h, rowHeight;
    };
    // Each row height is at least 24 px more than its slider's height, which keeps neighbouring
    // rows apart. The slider name also names the parameter.
    static constexpr Row rows[] = { { "Horizontal bars", "Mix", 84, 22, 50 },
                                    { "Vertical bars", "Sustain", 26, 90, 116 },
                                    { "Large knobs", "Freq", 72, 72, 96 },
                                    { "Small knobs", "Res", 30, 39, 64 } };

    SliderSheet()
    {
        const char* const stateNames[] = { "normal", "hover", "disabled", "learning", "learning, mapped",
                                           "automated", "modulated", "narrowed range", "coloured" };
        int y = top;
        for (const auto& row : rows)
        {
            captions.push_back ({ row.title, { 8, y, firstColumn - 16, row.rowHeight }, juce::Justification::centredLeft });
            for (int s = 0; s < numStates; ++s)
            {
                // Values climb by 0.05 per column, from 0.35 for normal to 0.75 for coloured, so
                // one row also shows its face at nine different positions.
                auto& slider = add (row.sliderName, 0.35f + 0.05f * (float) s);
                // Centres the slider in its cell. The hovered horizontal bar, in column 1 of the
                // first row, gets x = 120 + 96 + (96 - 84) / 2 = 222 and y = 30 + (50 - 22) / 2 =
                // 44.
                slider.setBounds (firstColumn + s * columnWidth + (columnWidth - row.w) / 2, y + (row.rowHeight - row.h) / 2, row.w, row.h);
                applyState (slider, (State) s);
                if (s == hover)
                    hovered.push_back (&slider);
            }
            // With 8 px between rows, y goes 30, 88, 212, 316 and ends at 388, where the tiny
            // sliders start.
            y += row.rowHeight + 8;
        }
        for (int s = 0; s < numStates; ++s)
            captions.push_back ({ stateNames[s], { firstColumn + s * columnWidth, 4, columnWidth, 24 } });

        // The sizes where faces give up: 4 px draws nothing, 6 px a bar; the minimum height; a
        // wide slider forced into a knob.
        captions.push_back ({ "Tiny and forced", { 8, y, firstColumn - 16, 110 }, juce::Justification::centredLeft });
        // The bounds are the ones asked for, not the ones a slider may settle on: the third is
        // given a height of 10 and its caption tells what to expect.
        const std::tuple<const char*, juce::Rectangle<int>, bool> tiny[] = {
            { "4 px", { firstColumn + 36, y + 4, 4, 100 }, false },
            { "6 px", { firstColumn + columnWidth + 34, y + 4, 6, 100 }, false },
            { "height 10 -> 14", { firstColumn + 2 * columnWidth + 6, y + 40, 84, 10 }, false },
            { "knob mode", { firstColumn + 3 * columnWidth + 6, y + 30, 180, 60 }, true },
        };
        for (const auto& [text, bounds, knob] : tiny)
        {
            auto& slider = add ("Amp", 0.6f);
            slider.knobMode = knob;
            slider.setBounds (bounds);
            // The caption reaches 40 px past the slider on both sides, since a 4 px wide slider
            // would leave no room for its text.
            captions.push_back ({ text, { bounds.getX() - 40, y + 104, bounds.getWidth() + 80, 20 } });
        }
        // Comes last because the height depends on where the rows ended: 120 + 9 × 96 + 8 = 992
        // wide and 388 + 130 = 518 high.
        setSize (firstColumn + numStates * columnWidth + 8, y + 130);
    }

    // Sliders that sheetPicture() must draw again with the pointer over them, which can't be done
    // before the sheet is on screen. The pointers don't own the sliders and end with the sheet.
    std::vector<QM_Slider*> hovered;

private:
    // Makes a parameter and its slider. The parameter joins modulations and learners before the
    // slider is built on them, and applyState() relies on this too: it uses what learners.find()
    // returns without a null check.
    QM_Slider& add (const juce::String& name, float value)
    {
        // The skew of 0.3 gives the low frequencies more of the travel: the middle position, 0.5,
        // stands for about 2000 Hz instead of 10010 Hz. The interval of 0 means no steps.
        auto& param = *params.add (new MidiParam (name, juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.3f)));
        param.setUnits ("Hz");
        param.setNormalisedValue (value, false, 0.0);
        modulations.add (param);
        learners.add (param);
        auto& slider = *sliders.add (new QM_Slider (&param, &modulations, &learners));
        addAndMakeVisible (slider);
        slider.setName (name);
        slider.getNameLabel()->timerCallback(); // the name, as a second after opening
        return slider;
    }

    void applyState (QM_Slider& slider, State state)
    {
        auto& param = slider.getParam();
        switch (state)
        {
            case disabled: param.setEnabled (false); break;
            case learningMapped:
                // The mapping is in place before learning starts, so this column shows a parameter
                // that learns while it already has a controller. The plain learning column has
                // none.
                learners.find (param)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 74, 64)));
                learners.find (param)->startLearning();
                break;
            case learning: learners.find (param)->startLearning(); break;
            case automated:
                automators.add (param);
                automators.getOrCreate (param)->setEnabled (true);
                // Column 5 starts at 0.35 + 5 × 0.05 = 0.6, so the value object is given the real
                // value that belongs to 0.85. The sum must stay at or below 1 if the starting
                // values are changed.
                param.getValueObject()->setValue (param.getNormalisableRange().convertFrom0to1 (param.getValue() + 0.25f));
                break;
            case modulated: modulations.modulate (param, 0.5f, 0); break;
            case narrowed: param.setRange (200.0f, 5000.0f); break;
            case coloured: slider.setLook ({ juce::Colour (0xffe0902a), {} }); break;
            // Hover needs no setting here, as the real pointer brings it about later. Without a
            // default branch the compiler can warn when a new state is left out of the switch.
            case normal: case hover: case numStates: break;
        }
        // Closes any DisplayWindow that the state change left open, so that none lies over the
        // sheet when its picture is taken.
        closePopups();
        // Change messages normally arrive through the message loop, which doesn't run while the
        // sheet is being built. The slider and its label are therefore told by hand.
        slider.changeListenerCallback (&param);
        slider.getNameLabel()->timerCallback();
    }

    ParameterModulations modulations; // the sliders read it
    ParameterLearners learners;
    juce::OwnedArray<QM_Slider> sliders; // before their parameters go
    juce::OwnedArray<MidiParam> params;
    ParameterAutomators automators;

public:
    ~SliderSheet() override
    {
        // Members are destroyed in reverse order of declaration, which would take the automators
        // and parameters away while sliders still refer to them. Clearing sliders first and
        // parameters next, with the three helper objects still alive, avoids that.
        sliders.clear();
        params.clear();
    }
};

// Puts the mouse over a component of a window on the desktop, as a user would. Other test
// processes may open windows on the same screen meanwhile, so the window is raised and the move
// repeated until the component hears of it.
bool hoverOver (juce::Component& c)
{
    auto& window = *c.getTopLevelComponent();
    const auto centre = c.getScreenBounds().getCentre();
    // Five attempts of up to 5 seconds each, so a component that never hears of the pointer costs
    // about 25 seconds before the result is false.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        window.toFront (false);
        // The real pointer through XTest: a warp of the pointer does not always reach the window
        // as motion.
        movePointerTo (centre.x + 1 - attempt % 2, centre.y);
        // The two moves of an attempt end one pixel apart, so there is motion even if the pointer
        // was already there. Even attempts go from centre + 1 to centre and odd ones go back, so a
        // repeat moves the pointer too.
        movePointerTo (centre.x + attempt % 2, centre.y);
        // Passing true counts the component's children as well, because a label or other child may
        // be what lies under the pointer.
        if (plovix::test::pumpMessagesUntil ([&] { return c.isMouseOver (true); }, 5000))
            return true;
    }
    return false;
}

// The buttons of the top bar and the product panel, lit, unlit and in their learn and automation
// states; the filter-type and wave-shape selectors; menu rows with icons.
class ButtonSheet : public GalleryPanel
{
public:
    ButtonSheet()
    {
        // The cast throws std::bad_cast unless a StyleSheet is the default look and feel, so
        // installStyleSheet() has to run before a ButtonSheet is made.
        auto& sheet = dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel());
        const auto icon = [] (int id) { return ParameterLook::Icon { StyleSheet::createIconPath (id), juce::Colours::white, juce::Colours::white }; };

        struct Kind { const char* name; juce::Colour colour; int iconId; bool tinted; int w, h; };
        // An iconId of -1 means no icon: the button is then given an empty Icon and shows its look
        // without one.
        const Kind kinds[] = { { "Enabled", juce::Colour (0xffffd700).withAlpha ((juce::uint8) 0x80), IconId::power, false, 36, 36 },
                               { "Live", juce::Colour (0xffadd8e6), IconId::live, false, 36, 36 },
                               { "Trigger Mode", juce::Colour (0xff008000), -1, true, 96, 28 } };
        // The tests on s below go by position in this list: 0 and 6 are off, 2 is hovered, 3 and 4
        // learn, 5 is automated and 6 is disabled. Inserting a state means changing those numbers
        // as well.
        const char* const states[] = { "unlit", "lit", "hovered", "learning", "learning, mapped", "automated", "disabled" };
        constexpr int colW = 104, first = 120;

        int y = 30;
        for (const auto& kind : kinds)
        {
            captions.push_back ({ kind.name, { 8, y, first - 16, 48 }, juce::Justification::centredLeft });
            for (int s = 0; s < (int) std::size (states); ++s)
            {
                // An interval of 1 on the range 0 to 1 leaves just two values, off and on.
                auto& param = *params.add (new MidiParam (kind.name, juce::NormalisableRange<float> (0.0f, 1.0f, 1.0f)));
                param.offStateTinted = kind.tinted;
                // Hovered, learning and automated buttons are switched on, so these states are
                // seen on top of the lit face.
                param.setRealValue (s == 0 || s == 6 ? 0.0f : 1.0f);
                learners.add (param);
                if (s >= 3 && s <= 4)
                {
                    if (s == 4)
                        learners.find (param)->addMapping (MidiMapEntry (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
                    learners.find (param)->startLearning();
                }
                if (s == 5)
                {
                    automators.add (param);
                    automators.getOrCreate (param)->setEnabled (true);
                }
                closePopups();

                auto& button = *buttons.add (new QM_Button (&param, &learners));
                button.setLook ({ kind.colour, kind.iconId >= 0 ? icon (kind.iconId) : ParameterLook::Icon {} });
                addAndMakeVisible (button);
                // Centres the button in its 104 × 48 cell: the 96 × 28 one in the first column
                // gets x = 120 + 4 = 124 and sits 10 px below the row's top.
                button.setBounds (first + s * colW + (colW - kind.w) / 2, y + (48 - kind.h) / 2, kind.w, kind.h);
                // Disables the component itself, where SliderSheet disables the parameter.
                button.setEnabled (s != 6);
                button.changeListenerCallback (&param);
                if (s == 2)
                    hovered.push_back (&button);
            }
            y += 56;
        }
        for (int s = 0; s < (int) std::size (states); ++s)
            captions.push_back ({ states[s], { first + s * colW, 4, colW, 24 } });

        // Filter types and wave shapes on their tiles.
        captions.push_back ({ "Filter type", { 8, y, first - 16, 40 }, juce::Justification::centredLeft });
        for (int i = 0; i < 7; ++i)
        {
            auto& selector = *selectors.add (new QM_IconComboBox ("type"));
            // Relies on the icon ids from lowPass to bandShelf being consecutive. All seven
            // selectors hold the same list and differ in the selected index, one type per tile.
            for (int id = IconId::lowPass; id <= IconId::bandShelf; ++id)
                selector.addItem (*sheet.icons[id]);
            addAndMakeVisible (selector);
            selector.setBounds (first + i * colW + 12, y, 80, 40);
            selector.setSelectedIndex (i);
        }
        y += 52;
        captions.push_back ({ "Wave shape", { 8, y, first - 16, 40 }, juce::Justification::centredLeft });
        for (int i = 0; i < WaveformComboBox::numShapes; ++i)
        {
            auto& selector = *selectors.add (new WaveformComboBox ("wave"));
            addAndMakeVisible (selector);
            // A tile of 80 px with 12 px on either side fills the 104 px column, so the tiles line
            // up with the buttons above.
            selector.setBounds (first + i * colW + 12, y, 80, 40);
            selector.setSelectedIndex (i);
        }
        y += 52;

        // Menu rows as the slider's and the selectors' menus draw them.
        captions.push_back ({ "Menu rows", { 8, y, first - 16, 25 }, juce::Justification::centredLeft });
        // Covers a plain row, a ticked row and a row with an icon but no text.
        const std::tuple<int, const char*, bool> rows[] = { { IconId::midiLearn, "Midi Learn", false },
                                                            { IconId::invert, "Invert", true },
                                                            { IconId::randomWave, "", false } };
        int x = first;
        for (const auto& [id, text, ticked] : rows)
        {
            auto& row = *menuRows.add (new CustomMenuItem (*sheet.icons[id], text, ticked));
            addAndMakeVisible (row);
            row.setBounds (x, y, 150, 25);
            x += 170;
        }
        // The width is 120 + 7 × 104 + 8 = 856. y has reached 302 by now, which makes the height
        // 342.
        setSize (first + (int) std::size (states) * colW + 8, y + 40);
    }

    ~ButtonSheet() override
    {
        // The buttons refer to their parameters, so they go first. Learners and automators are
        // destroyed after this body, when no button or parameter is left.
        buttons.clear();
        params.clear();
    }

    std::vector<juce::Component*> hovered;

private:
    juce::OwnedArray<QM_Button> buttons;
    juce::OwnedArray<MidiParam> params;
    ParameterLearners learners;
    ParameterAutomators automators;
    juce::OwnedArray<QM_IconComboBox> selectors;
    juce::OwnedArray<CustomMenuItem> menuRows;
};

// The sheet as it shows on screen, centred on the display so the knobs' light falls as it would
// in an editor there, with each hovered slider drawn while the mouse is over it.
template <typename Sheet>
juce::Image sheetPicture (Sheet& sheet)
{
    sheet.setCentrePosition (plovix::test::mainDisplayArea().getCentre());
    sheet.addToDesktop (0);
    sheet.setVisible (true);

    // The whole sheet is taken once without hovering. The hovered controls are then patched in one
    // by one, since the pointer can be over just one at a time.
    auto picture = sheet.createComponentSnapshot (sheet.getLocalBounds());
    juce::Graphics g (picture);
    for (auto* control : sheet.hovered)
    {
        // A failed hover is reported with both positions but doesn't stop the loop, so the picture
        // is still written and can be looked at.
        EXPECT_TRUE (hoverOver (*control)) << control->getName() << " at " << control->getScreenBounds().toString()
                                           << " in " << sheet.getScreenBounds().toString();
        // The 6 px margin takes in what the sheet shows just around the control. The bounds are
        // relative to the parent, which works because the controls are direct children of the
        // sheet.
        const auto cell = control->getBoundsInParent().expanded (6);
        g.drawImageAt (sheet.createComponentSnapshot (cell), cell.getX(), cell.getY());
    }
    // Parks the pointer in the corner, so it doesn't rest where the next sheet will open.
    movePointerTo (0, 0);
    sheet.removeFromDesktop();
    return picture;
}

// Large and small knobs placed at the centre, the edges and a corner of the display: the cap's
// light leans towards the edge each one is near.
juce::Image lightPicture()
{
    const auto area = plovix::test::mainDisplayArea();
    const std::pair<const char*, juce::Point<int>> places[] = {
        { "centre", area.getCentre() }, { "left edge", { area.getX() + 40, area.getCentreY() } },
        { "right edge", { area.getRight() - 40, area.getCentreY() } }, { "top edge", { area.getCentreX(), area.getY() + 40 } },
        { "bottom right", { area.getRight() - 40, area.getBottom() - 40 } },
    };

    GalleryPanel strip;
    strip.setSize (5 * 110 + 16, 200);
    juce::OwnedArray<MidiParam> params;
    juce::OwnedArray<QM_Slider> knobs;
    juce::Image picture (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
    {
        // The inner scope ends this drawing context before the loop below opens others on the same
        // image.
        juce::Graphics g (picture);
        strip.captions.push_back ({ "Knob light by place on the display", { 8, 4, strip.getWidth() - 16, 20 }, juce::Justification::centredLeft });
        g.drawImageAt (plovix::test::snapshot (strip), 0, 0);
    }

    int x = 8;
    for (const auto& [name, place] : places)
    {
        // Each pair of knobs sits in a holder centred on its place, as if an editor were there.
        GalleryPanel holder;
        holder.setSize (110, 170);
        holder.setCentrePosition (place);
        holder.captions.push_back ({ name, { 0, 146, 110, 20 } });
        // Two knobs per holder: 80 × 80 at y = 4 and 30 × 39 at y = 96, both centred across the
        // 110 px, at x = 15 and x = 40.
        for (auto [size, y] : { std::pair { juce::Point<int> (80, 80), 4 }, std::pair { juce::Point<int> (30, 39), 96 } })
        {
            auto& param = *params.add (new MidiParam ("Freq", juce::NormalisableRange<float> (0.0f, 1.0f)));
            param.setNormalisedValue (0.7f, false, 0.0);
            auto& knob = *knobs.add (new QM_Slider (&param));
            holder.addAndMakeVisible (knob);
            knob.getNameLabel()->timerCallback();
            knob.setBounds ((110 - size.x) / 2, y, size.x, size.y);
        }
        juce::Graphics g (picture);
        // Holders are drawn side by side at x = 8, 118, 228, 338 and 448. Each is 170 px high from
        // y = 26, so it ends at 196 within the 200 px picture.
        g.drawImageAt (plovix::test::snapshot (holder), x, 26);
        holder.removeAllChildren();
        x += 110;
    }
    knobs.clear();
    return picture;
}
} // namespace

// Hovered controls are drawn under the real pointer: on a display of its own, where no other
// test's window or pointer gets in the way.
TEST (Gallery, SliderFacesInEveryStateInAChildProcess)
{
    if (! plovix::test::isChildTest())
        GTEST_SKIP() << "run by SliderFacesInEveryState";
    // Declared before the sheets, so the services outlive every control made in the loop.
    const auto shared = plovix::test::sharedServices();
    auto& sheet = plovix::test::installStyleSheet();
    for (const auto& [name, seed] : galleryThemes)
    {
        sheet.setColourScheme (seed, 1.0f, 0.0f);
        SliderSheet sliders;
        EXPECT_TRUE (plovix::test::writeGalleryPng (sheetPicture (sliders), juce::String ("sliders-") + name + ".png"));
        EXPECT_TRUE (plovix::test::writeGalleryPng (lightPicture(), juce::String ("knob-light-") + name + ".png"));
    }
    closePopups();
}

TEST (Gallery, SliderFacesInEveryState)
{
    const auto output = plovix::test::runChildTest ("Gallery.SliderFacesInEveryStateInAChildProcess", true);
    // A child that skipped its test would report 0 tests passed, and one that crashed would print
    // no such line. Asking for exactly one pass rules out both.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    // A JUCE assertion is written to the output without failing the test by itself, so the text is
    // searched for it.
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
}

// Hovered controls are drawn under the real pointer: on a display of its own, where no other
// test's window or pointer gets in the way.
TEST (Gallery, ButtonsSelectorsAndMenuRowsInAChildProcess)
{
    if (! plovix::test::isChildTest())
        GTEST_SKIP() << "run by ButtonsSelectorsAndMenuRows";
    const auto shared = plovix::test::sharedServices();
    auto& sheet = plovix::test::installStyleSheet();
    for (const auto& [name, seed] : galleryThemes)
    {
        sheet.setColourScheme (seed, 1.0f, 0.0f);
        ButtonSheet buttons;
        EXPECT_TRUE (plovix::test::writeGalleryPng (sheetPicture (buttons), juce::String ("buttons-") + name + ".png"));
    }
    closePopups();
}

TEST (Gallery, ButtonsSelectorsAndMenuRows)
{
    const auto output = plovix::test::runChildTest ("Gallery.ButtonsSelectorsAndMenuRowsInAChildProcess", true);
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
}

namespace
{
// A menu as it opens on screen: shown beside an area, drawn from its window, then dismissed.
juce::Image openMenuPicture (juce::PopupMenu menu, juce::Point<int> at)
{
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 1, 1 }));
    // showMenuAsync() returns at once with the menu's window already open and modal, so the front
    // modal component, index 0, is that window.
    auto* window = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    EXPECT_NE (window, nullptr);
    // The expectation has already recorded the failure. An empty image has width 0, so the caller
    // can lay it out like the others.
    if (window == nullptr)
        return {};
    auto picture = window->createComponentSnapshot (window->getLocalBounds());
    juce::PopupMenu::dismissAllActiveMenus();
    // A dismissed menu leaves the modal stack through the message loop. Without this wait, the
    // next call could find the old window at index 0 and picture that.
    plovix::test::pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    return picture;
}

// The slider menu of a parameter with beat and pitch sets and three mappings, beside its MIDI
// learn, pitch and base-key sub-menus.
juce::Image sliderMenuPicture()
{
    MidiParam param ("LFO Freq", juce::NormalisableRange<float> (0.01f, 20.0f));
    auto& store = *param.getValueObject();
    store.setRangeSet (ParameterValueObject::beatSet, { 0.0f, 4.0f });
    store.setRangeSet (ParameterValueObject::pitchSet, { -24.0f, 24.0f });
    param.getValueObject()->setPitchScale (1257);
    store.setBaseKey (3);
    param.setInverted (true);
    MidiLearner learner;
    for (int cc : { 21, 22, 74 })
        learner.addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, cc, 64)));
    ObjectWithParamArray array;
    for (auto name : { "Freq", "Res", "Mix" })
        array.addParam (new MidiParam (name, juce::NormalisableRange<float> (0.0f, 1.0f)));

    const auto menu = SliderMenu::create (param, &learner, "LFO Freq", &array);
    std::vector<juce::Image> pictures { openMenuPicture (menu, { 200, 200 }) };
    // Opens the sub-menus in the order of the menu's items, leaving out beat quantization. The
    // caption below lists them in words, so it must be changed along with the menu or this filter.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (auto* sub = it.getItem().subMenu.get(); sub != nullptr && it.getItem().text != "Beat Quantization")
            pictures.push_back (openMenuPicture (*sub, { 200, 200 }));

    // Adds a 16 px gap before, between and after the pictures: widths of 200 and 150 give 16 + 216
    // + 166 = 398. The extra 48 px of height are 32 for the caption above and 16 below.
    int width = 16, height = 0;
    for (const auto& p : pictures)
    {
        width += p.getWidth() + 16;
        height = juce::jmax (height, p.getHeight());
    }
    GalleryPanel panel;
    panel.setSize (width, height + 48);
    panel.captions.push_back ({ "Slider menu, then its Midi Learn, Pitch Quantization, Base Key and Link to sub-menus",
                                { 16, 4, width - 32, 24 }, juce::Justification::centredLeft });
    auto picture = plovix::test::snapshot (panel);
    juce::Graphics g (picture);
    int x = 16;
    for (const auto& p : pictures)
    {
        g.drawImageAt (p, x, 32);
        x += p.getWidth() + 16;
    }
    return picture;
}

// The parameter's page in its window, with MIDI in the monitor, a picked row, two mappings (one
// fine) and a narrowed range.
juce::Image parameterPagePicture()
{
    MidiParam param ("Freq", juce::NormalisableRange<float> (20.0f, 20000.0f));
    param.setRange (200.0f, 8000.0f);
    MidiLearner learner;
    learner.addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 74, 64)));
    learner.addMapping (MidiMapEntry (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100)));
    // The mapping is picked out by an equal note-on message, so this must match the one added
    // above. The controller mapping stays as it was.
    learner.setFine (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), true);

    RecentMidiHistory history;
    for (const auto& m : { juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), juce::MidiMessage::noteOff (1, 48),
                           juce::MidiMessage::controllerEvent (1, 74, 20), juce::MidiMessage::controllerEvent (1, 74, 42),
                           juce::MidiMessage::pitchWheel (1, 9000), juce::MidiMessage::controllerEvent (1, 74, 87),
                           juce::MidiMessage::programChange (1, 4), juce::MidiMessage::noteOn (2, 60, (juce::uint8) 64) })
        history.add (m.getRawData(), m.getRawDataSize(), 0);

    // The page is given pointers to all three objects. They are declared before the window that
    // shows it and therefore outlive it.
    auto* page = new ParameterEditor (&param, &learner, &history);
    // Picks a monitor row by calling the mouse handler directly, with no real pointer. The history
    // has to be filled first, or there would be no message to pick.
    page->monitor.mouseDown (plovix::test::mouseAt (page->monitor, { 10.0f, 45.0f }));
    SettingsWindow window ("Parameter", page);
    GalleryPanel backdrop;
    // 40 px more than the window both ways, with the window placed at 20, 20, leaves an even 20 px
    // border.
    backdrop.setSize (window.getWidth() + 40, window.getHeight() + 40);
    backdrop.addAndMakeVisible (window);
    window.setTopLeftPosition (20, 20);
    auto picture = plovix::test::snapshot (backdrop);
    // The window is a local object that the backdrop merely shows, so the two are parted before
    // either is destroyed.
    backdrop.removeChildComponent (&window);
    return picture;
}
} // namespace

TEST (Gallery, SliderMenuAndParameterPage)
{
    // Nothing is hovered here, so no child process is needed, but the menus open real windows and
    // can't do without a display.
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    const auto shared = plovix::test::sharedServices();
    auto& sheet = plovix::test::installStyleSheet();
    for (const auto& [name, seed] : galleryThemes)
    {
        sheet.setColourScheme (seed, 1.0f, 0.0f);
        EXPECT_TRUE (plovix::test::writeGalleryPng (sliderMenuPicture(), juce::String ("slider-menu-") + name + ".png"));
        EXPECT_TRUE (plovix::test::writeGalleryPng (parameterPagePicture(), juce::String ("parameter-page-") + name + ".png"));
    }
}
