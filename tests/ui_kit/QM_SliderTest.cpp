// The parameter slider: mouse gestures, typed values, enablement and learning, as the host sees them.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/SharedProcessData.h"
#include "parameters/MidiParam.h"
#include "parameters/ParameterLearners.h"
#include "parameters/ParameterAutomator.h"
#include "parameters/ParameterAutomators.h"
#include "parameters/ParameterNotifier.h"
#include "parameters/ParameterTestProcessor.h"
#include "support/DisplayCheck.h"
#include "support/TestHelpers.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/QM_Slider.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

namespace
{
using Report = plovix::test::ParameterTestProcessor::Report;
using plovix::test::gesturesAround;
using juce::ModifierKeys;

// A registered parameter whose host reports are recorded, and a slider on it.
struct SliderRig
{
    // Declared first and so destroyed last: the parameter is handed to this processor and must
    // outlast the automators, the learners and the slider that refer to it.
    plovix::test::ParameterTestProcessor host;
    ParameterAutomators automators; // before the parameter goes
    ParameterLearners learners;     // the slider reads it
    // Not owned here; the processor takes it over in addParameter.
    MidiParam* param;
    std::unique_ptr<QM_Slider> slider;
    std::unique_ptr<plovix::test::DesktopWindow> shown;

    explicit SliderRig (juce::NormalisableRange<float> range = { 0.0f, 1.0f }, const juce::String& units = {})
    {
        plovix::test::installStyleSheet();
        param = new MidiParam ("Cutoff", range);
        param->setUnits (units);
        host.addParameter (param);
        // The learner must exist before the slider is built, as the slider receives the learners
        // and tests look the parameter up in them.
        learners.add (*param);
        slider = std::make_unique<QM_Slider> (param, nullptr, &learners);
        slider->setVisible (true);
        shown = std::make_unique<plovix::test::DesktopWindow> (*slider);
    }

    // The window was built around the slider, so it has to let go of it before the slider is
    // deleted.
    ~SliderRig()
    {
        shown.reset();
        slider.reset();
    }

    void size (int w, int h) { slider->setSize (w, h); }

    // Remembers the point, because JUCE mouse events carry the place where the button went down.
    // drag() and release() pass it on, so a test must press first.
    void press (juce::Point<float> at, ModifierKeys mods = ModifierKeys (ModifierKeys::leftButtonModifier))
    {
        down = at;
        slider->mouseDown (plovix::test::mouseEvent (*slider, at, at, mods));
    }
    void drag (juce::Point<float> to, ModifierKeys mods = ModifierKeys (ModifierKeys::leftButtonModifier))
    {
        slider->mouseDrag (plovix::test::mouseEvent (*slider, to, down, mods));
    }
    // The event carries no modifiers, as the button is already up by then.
    void release (juce::Point<float> at) { slider->mouseUp (plovix::test::mouseEvent (*slider, at, down, {})); }

    // The host's reports so far, once the parameter has delivered what it holds.
    std::vector<Report> reports()
    {
        // Value changes may still be held by the notifier. Reading host.reports without this step
        // could miss the newest ones.
        ParameterNotifier::deliverNow();
        return host.reports;
    }

    juce::Point<float> down;
};

// Searches from the end and skips the gesture reports, which carry no new value. -1 means that the
// host heard of no value at all; it lies outside the 0 to 1 that host values use.
float lastHostValue (const std::vector<Report>& reports)
{
    for (auto r = reports.rbegin(); r != reports.rend(); ++r)
        if (r->kind == Report::valueChange)
            return r->value;
    return -1.0f;
}
} // namespace

TEST (QM_Slider, MouseGesturesByFaceSetValuesInsideOneHostGesture)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    struct Case
    {
        const char* name;
        int w, h;
        bool knobMode;
        juce::Point<float> press, drag;
        float afterPress, afterDrag;
        // Zero means the left button alone; otherwise the flag is added to it.
        int modifiers = 0;
    };
    // Knob distances add up: 60 right and 30 up are 90 / 300 = 0.3, so 0.5 becomes 0.8. The wide
    // slider's 150 + 50 would give 1.17 and stops at 1. The target is limited before fine control
    // takes its tenth: 300 px from 0.5 aims at 1, and a tenth of the remaining 0.5 gives 0.55. The
    // fine bar's press aims at 50 / 200 = 0.25, so it moves from 0.5 to 0.475.
    const Case cases[] = {
        // Bars are absolute: a press jumps to the pointer.
        { "horizontal bar", 200, 20, false, { 50, 10 }, { 150, 10 }, 0.25f, 0.75f },
        { "vertical bar, height exactly 1.5 x width", 40, 60, false, { 20, 15 }, { 20, 45 }, 0.75f, 0.25f },
        // Knobs are relative: 300 px right or up cover the range from the value at the press.
        { "knob", 60, 60, false, { 30, 30 }, { 90, 0 }, 0.5f, 0.8f },
        { "wide slider in knob mode", 200, 20, true, { 50, 10 }, { 200, -40 }, 0.5f, 1.0f },
        { "knob dragged down and left", 60, 60, false, { 30, 30 }, { 0, 60 }, 0.5f, 0.3f },
        // Shift, ctrl or alt: a tenth of the way from the press value to the pointer.
        { "fine bar", 200, 20, false, { 50, 10 }, { 200, 10 }, 0.475f, 0.55f, ModifierKeys::shiftModifier },
        { "fine knob", 60, 60, false, { 30, 30 }, { 330, 30 }, 0.5f, 0.55f, ModifierKeys::altModifier },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SliderRig rig;
        // The starting value matters to the relative cases: knobs and fine control count from it,
        // while a plain bar ignores it.
        rig.param->setNormalisedValue (0.5f, false, 0.0);
        rig.slider->knobMode = c.knobMode;
        rig.size (c.w, c.h);
        // Delivers what the setup left waiting and then drops it. Clearing alone would let a late
        // report of the 0.5 turn up among those of the gesture.
        rig.reports();
        rig.host.reports.clear();

        const auto mods = plovix::test::leftButtonWith (c.modifiers);
        rig.press (c.press, mods);
        EXPECT_NEAR (rig.param->getValue(), c.afterPress, 1.0e-5f);
        rig.drag (c.drag, mods);
        EXPECT_NEAR (rig.param->getValue(), c.afterDrag, 1.0e-5f);
        rig.release (c.drag);

        const auto reports = rig.reports();
        // The changes from the press and from the drag must share one begin and end pair, so that
        // the host records them as a single edit.
        EXPECT_EQ (gesturesAround (reports), 1);
        EXPECT_NEAR (lastHostValue (reports), c.afterDrag, 1.0e-5f);
        EXPECT_FALSE (rig.param->isChanging());
    }
}

// Fine control switched on or off in the middle of a drag goes on from where the value is: knobs
// and bars alike, neither jumps back towards where the drag began.
TEST (QM_Slider, ShiftInTheMiddleOfADragGoesOnFromTheValue)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    struct Case
    {
        const char* name;
        int w, h;
        bool knobMode;
        juce::Point<float> press, coarse, fine, coarseAgain;
        float afterCoarse, afterFine, afterCoarseAgain;
    };
    const Case cases[] = {
        // A knob: 60 px up is 0.2; 30 more with Shift 0.01; 30 more without it 0.1 again.
        { "knob", 60, 60, false, { 30, 30 }, { 30, -30 }, { 30, -60 }, { 30, -90 }, 0.7f, 0.71f, 0.81f },
        // A bar: the pointer at 0.75; 20 px on with Shift a tenth of 0.1; without it, the pointer.
        { "bar", 200, 20, false, { 100, 10 }, { 150, 10 }, { 170, 10 }, { 40, 10 }, 0.75f, 0.76f, 0.2f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SliderRig rig;
        rig.param->setNormalisedValue (0.5f, false, 0.0);
        rig.slider->knobMode = c.knobMode;
        rig.size (c.w, c.h);

        // The modifiers travel with each event, so switching between these two is all it takes to
        // press or let go of Shift during a drag.
        const auto plain = plovix::test::leftButtonWith (0), shift = plovix::test::leftButtonWith (ModifierKeys::shiftModifier);
        rig.press (c.press, plain);
        rig.drag (c.coarse, plain);
        EXPECT_NEAR (rig.param->getValue(), c.afterCoarse, 1.0e-5f);
        // Taking the tenth from the value at the press would pull the knob from 0.7 back to 0.52
        // and the bar from 0.75 to 0.525. The slider has to start counting afresh from the current
        // value when fine control changes.
        rig.drag (c.coarse, shift); // Shift goes down without a move: nothing moves
        EXPECT_NEAR (rig.param->getValue(), c.afterCoarse, 1.0e-5f);
        rig.drag (c.fine, shift);
        EXPECT_NEAR (rig.param->getValue(), c.afterFine, 1.0e-5f);
        rig.drag (c.coarseAgain, plain);
        EXPECT_NEAR (rig.param->getValue(), c.afterCoarseAgain, 1.0e-5f);
        rig.release (c.coarseAgain);
        // Switching fine control must not end the gesture and open another.
        EXPECT_EQ (gesturesAround (rig.reports()), 1);
    }
}

TEST (QM_Slider, DoubleClickReturnsToTheDefaultInItsOwnGesture)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    // The skew of 0.3 makes the linear proportion and the slider's travel differ, so mixing them
    // up would show.
    SliderRig rig ({ 20.0f, 20000.0f, 0.0f, 0.3f });
    rig.param->getValueObject()->setDefault (0.5f);
    rig.size (200, 20);

    // A click comes first and takes the bar to 190 / 200 = 0.95, away from the default. It
    // accounts for the first of the two gestures counted below.
    rig.press ({ 190, 10 });
    rig.release ({ 190, 10 });
    rig.slider->mouseDoubleClick (plovix::test::mouseEvent (*rig.slider, { 190, 10 }, { 190, 10 },
                                                            ModifierKeys (ModifierKeys::leftButtonModifier), 2));

    // The default is a linear proportion; the slider's travel follows the range's skew.
    EXPECT_NEAR (rig.param->getValue(), std::pow (0.5f, 0.3f), 1.0e-5f);
    const auto reports = rig.reports();
    EXPECT_EQ (gesturesAround (reports), 2);
    EXPECT_NEAR (lastHostValue (reports), std::pow (0.5f, 0.3f), 1.0e-5f);
}

TEST (QM_Slider, InvertedParameterKnobStaysPutOnAPressAndBarsFollowThePointer)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    // Plain, and with a running automator, whose base the press moves instead.
    for (const bool automated : { false, true })
    {
        SliderRig rig;
        // The value is well away from the middle, so reading it without the inversion would show
        // as a jump at the press.
        rig.param->setNormalisedValue (0.2f, false, 0.0);
        rig.param->setInverted (true);
        if (automated)
        {
            rig.automators.add (*rig.param);
            auto* automator = rig.automators.getOrCreate (*rig.param);
            automator->setBaseValue (0.2f);
            // A base value alone does not make the parameter automated; the automator has to be
            // enabled too, which the assertion confirms.
            automator->setEnabled (true);
            ASSERT_TRUE (rig.param->isAutomated());
        }
        // Taken after the whole setup, because inverting and automating both affect what the host
        // reads.
        const auto hostValue = rig.param->getValue();

        rig.size (60, 60);
        // A knob counts from the value at the press, so a press without a move must write back
        // exactly what the host already reads.
        rig.press ({ 30, 30 });
        rig.release ({ 30, 30 });
        EXPECT_FLOAT_EQ (rig.param->getValue(), hostValue) << automated;

        rig.size (200, 20);
        // The bar is absolute: 150 / 200 = 0.75 as the host sees it, inverted or automated.
        rig.press ({ 150, 10 });
        rig.release ({ 150, 10 });
        EXPECT_NEAR (rig.param->getValue(), 0.75f, 1.0e-5f) << automated;
        if (! automated)
        {
            // Inversion turns the host's 0.75 into a stored 0.25. With an automator this is not
            // asked, since there the press moves its base.
            EXPECT_NEAR (rig.param->getNormalisedValue(), 0.25f, 1.0e-5f);
        }
    }
}

TEST (QM_Slider, SizeDecidesTheFaceAndWhereTheLabelSits)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    SliderRig rig;
    // A height of 10 is raised to the minimum instead of being refused.
    rig.size (100, 10);
    EXPECT_EQ (rig.slider->getHeight(), QM_Slider::minimumHeight);

    // The label's rectangle is relative to the slider: a bar gives it the whole area, a knob a
    // strip 12 px high near the top.
    struct Case { int w, h; bool knobMode; QM_Slider::Face face; juce::Rectangle<int> label; };
    // A vertical bar begins at a height of 1.5 times the width: 40 x 60 just reaches it, 40 x 59
    // at 1.475 remains a knob. Likewise 59 x 40 is too short for a horizontal bar, and knob mode
    // overrides even 200 x 20.
    const Case cases[] = {
        { 60, 20, false, QM_Slider::Face::horizontalBar, { 0, 0, 60, 20 } },
        { 40, 60, false, QM_Slider::Face::verticalBar, { 0, 0, 40, 60 } },
        { 59, 40, false, QM_Slider::Face::knob, { 0, 5, 59, 12 } },
        { 40, 59, false, QM_Slider::Face::knob, { 0, 7, 40, 12 } },
        { 200, 20, true, QM_Slider::Face::knob, { 0, 5, 200, 12 } },
    };
    // One slider runs through the whole table, so the face and the label must follow each resize
    // without traces of the previous shape.
    for (const auto& c : cases)
    {
        rig.slider->knobMode = c.knobMode;
        rig.size (c.w, c.h);
        EXPECT_EQ (rig.slider->getFace(), c.face) << c.w << " x " << c.h;
        EXPECT_EQ (rig.slider->getNameLabel()->getBounds(), c.label) << c.w << " x " << c.h;
    }
}

TEST (QM_Slider, TypedTextSetsTheValueOnlyWhenItIsANumberInTheParametersUnits)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    struct Case { const char* typed; float expected; };
    // An expected 0 means that the text was refused and the starting 0 kept, so the accepted
    // entries all use other numbers. The unit may be missing or follow with or without a space,
    // but a different one makes the text invalid.
    const Case cases[] = {
        { "12.5", 12.5f }, { "12.5 dB", 12.5f }, { " -3dB ", -3.0f }, { ".5", 0.5f },
        { "12.5 Hz", 0.0f }, { "", 0.0f }, { "-", 0.0f }, { ".", 0.0f }, { "1-2", 0.0f }, { "1.2.3", 0.0f }, { "abc", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        SliderRig rig ({ -24.0f, 24.0f }, "dB");
        rig.size (200, 20);
        // Sets the value to type over, then flushes and clears the reports so that the gesture
        // count below concerns the typing alone.
        rig.param->setRealValue (0.0f);
        rig.reports();
        rig.host.reports.clear();

        // Ctrl is also a fine control modifier, yet on the press it opens the editor. At x = 10 of
        // 200 a drag would have moved the value far from 0.
        rig.press ({ 10, 10 }, plovix::test::leftButtonWith (ModifierKeys::ctrlModifier));
        auto* label = rig.slider->getNameLabel();
        ASSERT_TRUE (label->isBeingEdited());
        EXPECT_EQ (label->getCurrentTextEditor()->getText(), "0");
        EXPECT_FLOAT_EQ (rig.param->getRealValue(), 0.0f); // ctrl-click types, it does not drag
        label->getCurrentTextEditor()->setText (c.typed, false);
        // False keeps the text and commits it, as Return would; true would discard it.
        label->hideEditor (false);

        EXPECT_FLOAT_EQ (rig.param->getRealValue(), c.expected);
        const auto reports = rig.reports();
        // A refused text must not even open a gesture, or the host would see an edit that changed
        // nothing.
        EXPECT_EQ (gesturesAround (reports), c.expected != 0.0f ? 1 : 0);
    }
}

TEST (QM_Slider, RatioParametersShowAndTakeRatios)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    SliderRig rig;
    // This format shows a value v as 1 / (1 - v) to one: 0.75 gives 1 / 0.25 = 4.
    rig.param->displayFormat = ":1";
    rig.size (200, 20);
    rig.param->setRealValue (0.75f);
    EXPECT_EQ (formatParameterValue (ValueDisplay::of (*rig.param)), "4:1");

    rig.press ({ 10, 10 }, plovix::test::leftButtonWith (ModifierKeys::ctrlModifier));
    auto* label = rig.slider->getNameLabel();
    // The editor opens with the bare number, without the suffix that the label shows.
    EXPECT_EQ (label->getCurrentTextEditor()->getText(), "4");
    // The suffix is accepted when typed, and the conversion runs backwards: 1 - 1 / 2 = 0.5.
    label->getCurrentTextEditor()->setText ("2:1", false);
    label->hideEditor (false);
    EXPECT_FLOAT_EQ (rig.param->getRealValue(), 0.5f);
}

// A type-in cancelled, or closed as it was, gives the label back to the name.
TEST (QM_Slider, ATypeInLeftAsItWasGoesBackToTheName)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    // Covers both ways out: discarding the editor and committing the text it opened with.
    for (const bool discarded : { true, false })
    {
        SCOPED_TRACE (discarded);
        SliderRig rig ({ 0.0f, 100.0f });
        rig.size (200, 20);
        rig.param->setRealValue (40.0f);
        auto* label = rig.slider->getNameLabel();
        // Setting the value makes the label show it for a while. Waiting until the name is back
        // keeps that display from being mistaken for the one after the type-in.
        ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return ! label->isShowingValue() && label->getText() == "Cutoff"; }, 5000));

        rig.press ({ 10, 10 }, plovix::test::leftButtonWith (ModifierKeys::ctrlModifier));
        ASSERT_TRUE (label->isBeingEdited());
        label->hideEditor (discarded);
        EXPECT_FLOAT_EQ (rig.param->getRealValue(), 40.0f);
        // The return runs on the message loop and takes time, hence the pumping with a long limit.
        EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return label->getText() == "Cutoff"; }, 5000));
    }
}

TEST (QM_Slider, TheLabelsReturnToTheNameNeverWritesTheName)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    SliderRig rig ({ 0.0f, 100.0f });
    // A name that reads as a number within the range. If the label's change back to its name were
    // handled like typed text, the parameter would end up at 42.
    rig.slider->setName ("42");
    rig.param->setRealValue (10.0f);
    auto* label = rig.slider->getNameLabel();
    // The value must appear first; otherwise the wait for the name could succeed before anything
    // had happened.
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return label->isShowingValue(); }));

    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return ! label->isShowingValue(); }, 5000));
    EXPECT_EQ (label->getText(), "42");
    EXPECT_FLOAT_EQ (rig.param->getRealValue(), 10.0f);
}

TEST (QM_Slider, ADisabledParameterIsEditedByAPressAndDisabledAgainAtRelease)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    SliderRig rig;
    rig.size (200, 20);
    rig.param->setEnabled (false);
    // The slider hears of the change through a message, so it is still enabled right after
    // setEnabled.
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return ! rig.slider->isEnabled(); }));

    rig.press ({ 100, 10 });
    // The press enables the slider for the length of the gesture, and the drag then sets 50 / 200
    // = 0.25 as usual.
    EXPECT_TRUE (rig.slider->isEnabled());
    rig.drag ({ 50, 10 });
    EXPECT_NEAR (rig.param->getValue(), 0.25f, 1.0e-5f);
    // Change messages during the drag never disable the slider under the pointer.
    rig.slider->changeListenerCallback (rig.param);
    EXPECT_TRUE (rig.slider->isEnabled());
    rig.release ({ 50, 10 });
    // The release restores the state found at the press, and the whole edit counts as one gesture.
    EXPECT_FALSE (rig.slider->isEnabled());
    EXPECT_EQ (gesturesAround (rig.reports()), 1);

    // Enabled again by then: the slider stays enabled.
    rig.press ({ 100, 10 });
    // The parameter is enabled while the button is down. Blindly restoring the state from the
    // press would leave the slider disabled against its parameter.
    rig.param->setEnabled (true);
    rig.release ({ 100, 10 });
    EXPECT_TRUE (rig.slider->isEnabled());
}

TEST (QM_Slider, WhileLearningAPressRepeatsTheRequestAndTheSliderGlows)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    // Declared before the rig and so released after it; the notices need it for as long as the rig
    // lives.
    const auto shared = plovix::test::sharedServices(); // routes the learner's notices to the pop-up
    SliderRig rig;
    rig.size (200, 20);
    rig.param->setNormalisedValue (0.5f, false, 0.0);
    rig.learners.find (*rig.param)->startLearning();
    // The glow is a component effect, set once the message about the learning has arrived.
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return rig.slider->getComponentEffect() != nullptr; }));
    // Counted beforehand, so that windows already open are not taken for the one the press brings.
    const auto popups = DisplayWindow::getOpenWindows().size();

    // At 20 of 200 a normal press would set 0.1. During learning the value stays at 0.5 and no
    // gesture begins.
    rig.press ({ 20, 10 });
    rig.release ({ 20, 10 });
    EXPECT_FLOAT_EQ (rig.param->getValue(), 0.5f);
    EXPECT_FALSE (rig.param->isChanging());
    ASSERT_GT (DisplayWindow::getOpenWindows().size(), popups);
    EXPECT_EQ (DisplayWindow::getOpenWindows().getLast()->getText(), " Waiting for Midi ");

    // A mapping ends the learning, and with the next messages the glow goes.
    rig.learners.find (*rig.param)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 21, 64)));
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return rig.slider->getComponentEffect() == nullptr; }));
    // Loops over a copy, so that deleting windows cannot disturb the iteration.
    for (auto* w : juce::Array<DisplayWindow*> (DisplayWindow::getOpenWindows()))
        delete w;
}

TEST (QM_Slider, WithoutAParameterItOwnsAPrivateOne)
{
    plovix::test::installStyleSheet();
    // Neither parameter nor learners are given, so the slider has to create, name and later delete
    // a parameter of its own.
    auto slider = std::make_unique<QM_Slider>();
    slider->setSize (100, 20);
    EXPECT_EQ (slider->getName(), "none");
    EXPECT_EQ (slider->getParam().getName(), "none");

    slider->mouseDown (plovix::test::mouseAt (*slider, { 25, 10 }));
    slider->mouseUp (plovix::test::mouseAt (*slider, { 25, 10 }));
    EXPECT_NEAR (slider->getParam().getValue(), 0.25f, 1.0e-5f);
    slider.reset(); // the leak detector and the sanitizers see what stays behind
}

TEST (QM_Slider, RebindingLetsGoOfTheOldParameter)
{
    plovix::test::installStyleSheet();
    auto first = std::make_unique<MidiParam> ("First", juce::NormalisableRange<float> (0.0f, 1.0f));
    // Declared before the slider, which still refers to it when the test ends.
    MidiParam second ("Second", juce::NormalisableRange<float> (0.0f, 10.0f));
    QM_Slider slider (first.get());
    slider.setSize (100, 20);
    slider.setVisible (true);

    slider.setParam (&second);
    // From here a pointer or listener left on the old parameter would refer to a deleted object.
    first.reset();
    second.setRealValue (5.0f);
    // The text proves that the slider now listens to the new parameter, not just that it writes to
    // it.
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return slider.getNameLabel()->getText() == "5"; }));

    slider.mouseDown (plovix::test::mouseAt (slider, { 75, 10 }));
    slider.mouseUp (plovix::test::mouseAt (slider, { 75, 10 }));
    // The press at 75 / 100 is scaled by the new range of 0 to 10, giving 7.5; the old range would
    // give 0.75.
    EXPECT_NEAR (second.getRealValue(), 7.5f, 1.0e-4f);
}
