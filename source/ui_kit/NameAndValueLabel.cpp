#include "ui_kit/NameAndValueLabel.h"

#include "parameters/MidiParam.h"
#include "ui_kit/QM_Slider.h"

#include <cmath>

namespace
{
bool isPowerOfTwo (double x)
{
    return x >= 1.0 && x < 9.0e15 && juce::isPowerOfTwo ((juce::int64) x);
}

// Whole numbers as integers, cut above 10, one decimal above 1, two below.
juce::String formatNumber (double g)
{
    if (g == std::floor (g) && std::abs (g) < 9.0e15)
        return juce::String ((juce::int64) g);
    if (g > 10.0 || g < -10.0)
        return juce::String ((juce::int64) std::trunc (g));
    if (g > 1.0 || g < -1.0)
        return juce::String (g, 1);
    return juce::String (g, 2);
}

juce::String formatRatio (double g)
{
    if (1.0 - g < 1.0e-6)
        return "inf:1";
    return formatNumber (1.0 / (1.0 - g)) + ":1";
}

// Optional sign, digits with at most one point, at least one digit.
bool isPlainNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    if (*p == '-' || *p == '+')
        ++p;

    int digits = 0, points = 0;
    for (; ! p.isEmpty(); ++p)
    {
        if (juce::CharacterFunctions::isDigit (*p))
            ++digits;
        else if (*p == '.' && points++ == 0)
            continue;
        else
            return false;
    }
    return digits > 0;
}
} // namespace

ValueDisplay ValueDisplay::of (const MidiParam& param)
{
    ValueDisplay d;
    d.value = param.getRealValue();
    d.fullRange = param.getNormalisableRange();
    d.displayFormat = param.displayFormat;

    if (auto* store = param.getValueObject())
    {
        d.units = store->getUnitsText();
        d.beatQuantisation = store->getBeatQuantisation();
    }
    return d;
}

juce::String formatParameterValue (const ValueDisplay& d)
{
    auto g = (double) d.value;

    if (d.displayFormat == ":1")
        return formatRatio (g);

    auto units = d.units;
    const auto q = d.beatQuantisation;

    if (q == 6)
        g = std::round (g);

    juce::String prefix = units == "meas" && q != 0 ? "1/" : "";

    if (prefix.isNotEmpty())
    {
        const bool negative = g < 0.0;
        if (negative)
        {
            prefix = "-1/";
            g = -g;
        }

        if (g < 0.0001 || g + 0.0001 > 1.0)
        {
            // Written as a plain number, keeping its sign.
            prefix = {};
            if (negative)
                g = -g;
        }
        else
        {
            units = {};
            g = 1.0 / g;

            if (const auto m = std::round (g / 3.0); m > 1.0 && isPowerOfTwo (m))
            {
                g = std::round (g * 2.0 / 3.0);
                units = "trip";
            }
            if (const auto o = std::round (g * 3.0); o > 1.0 && isPowerOfTwo (o))
            {
                g = std::round (g * 3.0 * 0.5);
                units = "dot";
            }
        }
    }

    if (g >= 1000.0)
    {
        units = units == "ms" ? juce::String ("s") : "k" + units;
        g /= 1000.0;
    }

    if (units == "semis" && d.fullRange.start >= 0.0f && d.fullRange.end > 24.0f)
    {
        const auto note = (int) g;
        return juce::isPositiveAndBelow (note, 128) ? juce::MidiMessage::getMidiNoteName (note, false, true, 4)
                                                    : juce::String();
    }

    return prefix + formatNumber (g) + " " + units;
}

std::optional<float> parseTypedValue (const juce::String& text, const ValueDisplay& d)
{
    const bool ratio = d.displayFormat == ":1";
    auto number = text.trim();

    const auto suffix = ratio ? juce::String (":1") : d.units.trim();
    if (suffix.isNotEmpty() && number.endsWithIgnoreCase (suffix))
        number = number.dropLastCharacters (suffix.length()).trimEnd();

    if (! isPlainNumber (number))
        return std::nullopt;

    const auto x = number.getDoubleValue();

    if (ratio)
    {
        if (x == 0.0)
            return std::nullopt;
        return (float) (1.0 - 1.0 / x);
    }
    return (float) x;
}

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
    lastShown = display.value;

    // Setting the text would close the editor and lose what the user is typing.
    if (! isBeingEdited())
        setText (formatParameterValue (display), juce::dontSendNotification);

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

void NameAndValueLabel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    if ((double) h >= 1.5 * (double) w && ! slider.knobMode)
    {
        // Up along a vertical bar, from its bottom; nothing on a bar too thin to be drawn.
        if (w < 5)
            return;

        const auto fontH = (float) juce::jmin (15, w);
        auto colour = findColour (juce::Label::textColourId);
        if (! slider.isEnabled())
            colour = colour.withMultipliedSaturation (0.5f).withAlpha ((juce::uint8) 102);

        g.setColour (colour);
        g.addTransform (juce::AffineTransform::rotation (-1.5707964f, (float) (w / 2), (float) h - fontH * 0.5f));
        g.setFont (juce::Font (fontH));
        g.drawText (getText(), juce::Rectangle<int> ((int) ((float) (w / 2) - fontH * 0.5f), (int) ((float) h - fontH), h - 3, (int) fontH),
                    juce::Justification::centred, false);
        return;
    }

    if (w < 10 || isBeingEdited())
        return;

    auto colour = findColour (juce::Label::textColourId);
    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.25f);

    g.setColour (colour);
    g.setFont (getFont());
    g.drawFittedText (getText(), 3, 3, w - 6, h - 6, getJustificationType(), juce::jmax (1, h - 6), getMinimumHorizontalScale());
}
