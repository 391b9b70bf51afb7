#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColourShiftingComponent.h"
#include "ui_kit/ParamLinkableComponent.h"
#include "ui_kit/ParameterLooks.h"

#include <memory>
#include <optional>

class MidiLearner;
class MidiParam;
class ParameterLearners;

// The colour a button draws its icon or name in: the parameter's colour, else the icon's fill,
// else the foreground tone; dark in a light theme and bright in a dark one; saturated when lit,
// pale when not, and turned in hue when the parameter's off state is a second mode.
juce::Colour buttonInkColour (juce::Colour paramColour, juce::Colour iconFill, bool hasIcon, juce::Colour foreground,
                              bool lightTheme, bool lit, bool offStateTinted);

// The on/off control of a two-state parameter. A press switches the parameter between the ends of
// its range (in hold mode it is on only while held), inside a host gesture; a right press offers
// the parameter's MIDI-learn menu. It draws the parameter's icon, or its name, on the lit or unlit
// face in the parameter's colour (both from its look, parameterLookFor), and glows while the
// parameter learns or is automated. Message thread.
class QM_Button : public ColourShiftingComponent,
                  public juce::ChangeListener,
                  public juce::SettableTooltipClient,
                  public juce::KeyListener,
                  public ParamLinkableComponent
{
public:
    // The parameter must have a value store; the button does not own it. The learn menu is the
    // parameter's learner's in the given set (which outlives the button); none without one.
    explicit QM_Button (MidiParam* param, ParameterLearners* learners = nullptr);
    ~QM_Button() override;

    MidiParam* getOrCreateParam() const noexcept { return param; }

    // What it draws in place of the parameter's own look (a state the parameter does not carry).
    void setLook (const ParameterLook& look);
    const ParameterLook& getLook() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    bool keyStateChanged (bool, juce::Component*) override { return false; }

private:
    bool isLit() const;
    // The value store's value as a position of its full range.
    float position() const;
    bool isHeldDown() const;
    void showLearnMenu();
    void applyLookColours();

    juce::GlowEffect glow;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    MidiParam* param;
    MidiLearner* learner = nullptr;
    std::optional<ParameterLook> ownLook;
    bool pressed = false;
    bool menuPress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QM_Button)
};
