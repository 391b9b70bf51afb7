/*
 * Switches a slider's label between its name and its value. A parameter change reaches showValue
 * through the attachment, which puts up the formatted value and starts the timer; when that fires,
 * timerCallback brings the name back. An open text editor holds off both changes of text. Painting
 * chooses between turned text for tall bars and upright fitted text for the rest.
 */
#include "ui_kit/NameAndValueLabel.h"

#include "parameters/MidiParam.h"
#include "ui_kit/QM_Slider.h"

#include <cmath>

//==============================================================================
NameAndValueLabel::NameAndValueLabel (QM_Slider& s, const juce::String& labelName, const juce::String& text)
    : juce::Label (labelName, text), slider (s)
{
    nameText = text;
    setJustificationType (juce::Justification::centred);
    setInterceptsMouseClicks (false, false);

    setColour (juce::Label::outlineColourId, juce::Colour());
    setColour (juce::Label::backgroundColourId, juce::Colour());
    setColour (juce::TextEditor::textColourId, findColour (juce::TextEditor::textColourId));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour());
    setFont (juce::Font (getLookAndFeel().getTypefaceForFont (juce::Font (12.0f))));

    setWantsKeyboardFocus (false);
    nameText = labelName;
    juce::Component::setName (labelName);
    setSize (50, 10);

    attachToParameter();
}

NameAndValueLabel::~NameAndValueLabel()
{
    // The attachment goes first, since its callback could start the timer again.
    attachment.reset();
    stopTimer();
}

void NameAndValueLabel::attachToParameter()
{
    attachment.reset();
    attachment = std::make_unique<juce::ParameterAttachment> (slider.getParam(), [this] (float v)
    {
        if (! std::isnan (v))
            showValue();
    });
    // Runs the callback at once with the current value, so a newly attached label shows the value
    // before it turns to the name.
    attachment->sendInitialUpdate();
}

void NameAndValueLabel::setName (const juce::String& newName)
{
    nameText = newName;
    juce::Component::setName (newName);
}

void NameAndValueLabel::showValue()
{
    const auto display = ValueDisplay::of (slider.getParam());
    // Recorded even while the user types, so showValueIfChanged compares with the latest value,
    // not with the text on show.
    lastShown = display.value;

    // Setting the text would close the editor and lose what the user is typing.
    if (! isBeingEdited())
        setText (formatParameterValue (display), juce::dontSendNotification);

    // Starting a running timer begins its interval anew, so a moving value stays up until it has
    // rested for the full second.
    startTimer (valueShowMs);
}

void NameAndValueLabel::showValueIfChanged()
{
    if (lastShown != slider.getParam().getRealValue())
        showValue();
}

void NameAndValueLabel::timerCallback()
{
    // Not while the user types; the timer then tries again a second later.
    if (isBeingEdited())
        return;

    setText (nameText, juce::dontSendNotification);
    stopTimer();
}

juce::Colour NameAndValueLabel::inkOverTheBar() const
{
    // Over a bar, the colour its slider chose with the fill; beside a knob, the theme's.
    const auto ink = slider.getNameInk();
    return ink.isTransparent() ? findColour (juce::Label::textColourId) : ink;
}

void NameAndValueLabel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    // A label 20 wide counts as a vertical bar from a height of 30; at 29 it is drawn upright, as
    // a knob's label is at any size.
    if ((double) h >= 1.5 * (double) w && ! slider.knobMode)
    {
        // Up along a vertical bar, from its bottom; nothing on a bar too thin to be drawn.
        if (w < 5)
            return;

        const auto fontH = (float) juce::jmin (15, w);
        auto colour = inkOverTheBar();
        if (! slider.isEnabled())
            colour = colour.withMultipliedSaturation (0.5f).withAlpha ((juce::uint8) 102);

        g.setColour (colour);
        // A quarter turn anticlockwise, so text laid out rightwards runs upwards. The pivot lies
        // on the centre line, half a text height above the bottom: (10, 92.5) for a 20 by 100 bar
        // with fontH 15.
        g.addTransform (juce::AffineTransform::rotation (-1.5707964f, (float) (w / 2), (float) h - fontH * 0.5f));
        g.setFont (juce::Font (fontH));
        // The box is given as it lies before the turn: for the same bar at (2, 85), 97 long and 15
        // high, its length then running up the bar.
        g.drawText (getText(), juce::Rectangle<int> ((int) ((float) (w / 2) - fontH * 0.5f), (int) ((float) h - fontH), h - 3, (int) fontH),
                    juce::Justification::centred, false);
        return;
    }

    // While editing, the editor draws the text itself, and drawing it here as well would show it
    // twice.
    if (w < 10 || isBeingEdited())
        return;

    auto colour = inkOverTheBar();
    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.25f);

    g.setColour (colour);
    g.setFont (getFont());
    // The line limit grows with the height, and jmax keeps it at one when h is 6 or less.
    g.drawFittedText (getText(), 3, 3, w - 6, h - 6, getJustificationType(), juce::jmax (1, h - 6), getMinimumHorizontalScale());
}
