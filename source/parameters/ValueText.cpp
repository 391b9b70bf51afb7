/*
 * Turns a parameter's value into display text and reads typed text back. ValueDisplay::of copies
 * what both directions need, and formatParameterValue and parseParameterText work from that copy
 * alone. Both settle state names first and ratios next, then deal with note names, note fractions
 * and numbers with units. The parsing helpers return nothing for text they cannot read, which lets
 * parseParameterText try the next notation.
 */
#include "parameters/ValueText.h"

#include "parameters/MidiParam.h"

#include <cmath>

namespace
{
bool isPowerOfTwo (double x)
{
    return x >= 1.0 && x < 9.0e15 && juce::isPowerOfTwo ((juce::int64) x);
}

// Whole numbers as integers; otherwise whole from 10 on, one decimal from 1 on and two below, each
// to the nearest. The number of decimals follows the value as rounded, so that the text read back
// is written the same way ("0.999" is "1", never "1.00"). A value a float's rounding away from a
// whole number is that number: a typed 440 kept as 439.99997 reads 440.
juce::String formatNumber (double g)
{
    if (const auto whole = std::round (g); whole != g && std::abs (g - whole) <= 1.0e-6 * std::abs (g))
        g = whole;
    // Written as a negated comparison so that NaN also leaves here, before the cast to a 64-bit
    // integer below.
    if (! (std::abs (g) < 9.0e15))
        return juce::String (g);

    const auto toDecimals = [g] (int decimals)
    {
        const auto scale = std::pow (10.0, decimals);
        return std::round (g * scale) / scale;
    };
    // Each rounding may lead to the next: 9.96 stays 9.96 at two decimals, becomes 10.0 at one,
    // and so ends as "10".
    int decimals = 2;
    auto rounded = toDecimals (2);
    if (std::abs (rounded) >= 1.0)
        rounded = toDecimals (decimals = 1);
    if (std::abs (rounded) >= 10.0)
        rounded = toDecimals (decimals = 0);

    if (rounded == std::round (rounded))
        return juce::String ((juce::int64) rounded);
    return juce::String (rounded, decimals);
}

juce::String formatRatio (double g)
{
    // The value is 1 - 1/ratio, so 0.75 reads "4:1"; from just below 1 upwards the division would
    // blow up or turn negative.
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

std::optional<double> plainNumber (const juce::String& text)
{
    // The check comes first because getDoubleValue accepts trailing text and returns 0 for words,
    // which would pass as a typed number.
    const auto t = text.trim();
    if (! isPlainNumber (t))
        return std::nullopt;
    return t.getDoubleValue();
}

// True for ranges that look like absolute pitches: 0 to 127 shows names, while -24 to 24 stays in
// numbers. Formatting and parsing share this test, so they agree on the notation.
bool showsNoteNames (const ValueDisplay& d)
{
    return d.units == "semis" && d.fullRange.start >= 0.0f && d.fullRange.end > 24.0f;
}

// "C4", "Db4", "F#-1": the MIDI note number (middle C is 60).
std::optional<double> noteNumber (const juce::String& text)
{
    // A letter's index in this string is its semitone above C; the spaces stand for the black
    // keys.
    static const juce::String letters ("C D EF G A B");
    auto t = text.trim();
    if (t.isEmpty())
        return std::nullopt;
    const auto pitch = letters.indexOfChar (juce::CharacterFunctions::toUpperCase (t[0]));
    if (pitch < 0 || letters[pitch] == ' ')
        return std::nullopt;

    t = t.substring (1);
    int accidental = 0;
    if (t.startsWithChar ('#'))
        accidental = 1;
    else if (t.startsWithChar ('b'))
        accidental = -1;
    if (accidental != 0)
        t = t.substring (1);

    if (t.isEmpty() || ! isPlainNumber (t) || t.containsChar ('.'))
        return std::nullopt;
    // Octave -1 starts at 0, so "Db4" is 5 * 12 + 2 - 1 = 61.
    return (double) ((t.getIntValue() + 1) * 12 + pitch + accidental);
}

// "1/4", "-1/8 trip", "1/4 dot": the length in measures.
std::optional<double> noteFraction (const juce::String& text)
{
    auto t = text.trim();
    double sign = 1.0;
    if (t.startsWithChar ('-'))
    {
        sign = -1.0;
        t = t.substring (1).trimStart();
    }
    if (! t.startsWith ("1/"))
        return std::nullopt;
    t = t.substring (2);

    double factor = 1.0;
    if (t.endsWithIgnoreCase ("trip"))
        factor = 2.0 / 3.0;
    else if (t.endsWithIgnoreCase ("dot"))
        factor = 1.5;
    if (factor != 1.0)
        t = t.dropLastCharacters (t.endsWithIgnoreCase ("trip") ? 4 : 3);

    const auto n = plainNumber (t);
    if (! n.has_value() || *n <= 0.0)
        return std::nullopt;
    // "1/4 dot" gives 1.5 / 4 = 0.375; the check above keeps zero out of the divisor.
    return sign * factor / *n;
}

// A number with its units after it, or the thousands form formatParameterValue writes.
std::optional<double> numberWithUnits (const juce::String& text, const juce::String& units)
{
    auto t = text.trim();
    double scale = 1.0;

    // "ms" must be tested before "s", since it ends in "s" too.
    if (units == "ms" && t.endsWithIgnoreCase ("ms"))
        t = t.dropLastCharacters (2);
    else if (units == "ms" && t.endsWithIgnoreCase ("s"))
    {
        t = t.dropLastCharacters (1);
        scale = 1000.0;
    }
    else if (units.isNotEmpty() && t.endsWithIgnoreCase (units))
        t = t.dropLastCharacters (units.length());

    t = t.trimEnd();
    // Runs after the units are gone, so with units "Hz" the text "1.2 kHz" is "1.2 k" here and
    // yields 1200.
    if (scale == 1.0 && t.endsWithIgnoreCase ("k") && t.length() > 1)
    {
        t = t.dropLastCharacters (1);
        scale = 1000.0;
    }

    if (const auto n = plainNumber (t))
        return *n * scale;
    return std::nullopt;
}
} // namespace

ValueDisplay ValueDisplay::of (const MidiParam& param)
{
    ValueDisplay d;
    // Held over all the reads below, so what they refer to in the current shape stays alive until
    // it is copied.
    const RealtimeGrace::ReadScope scope;
    d.value = param.getRealValue();
    d.fullRange = param.getNormalisableRange();
    d.displayFormat = param.displayFormat;

    if (auto* store = param.getValueObject())
    {
        auto shape = store->readShape();
        d.units = shape->unitsText;
        d.beatQuantisation = shape->beatQuantisation;
        d.stateNames = shape->stateNames;
    }
    return d;
}

juce::String formatParameterValue (const ValueDisplay& d)
{
    auto g = (double) d.value;

    // Only the exact start of the range is off; any other value shows the second name.
    if (d.stateNames.size() == 2)
        return d.stateNames[d.value == d.fullRange.start ? 0 : 1];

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

            // g is now the reciprocal length. An eighth triplet lasts 1/12 of a measure: g = 12, m
            // = 4, and 12 * 2 / 3 gives "1/8 trip".
            if (const auto m = std::round (g / 3.0); m > 1.0 && isPowerOfTwo (m))
            {
                g = std::round (g * 2.0 / 3.0);
                units = "trip";
            }
            // A length of 0.375 has g = 2.667 and o = 8, and becomes "1/4 dot". After the triplet
            // branch g is whole, so o is a multiple of 3 and cannot match as well.
            if (const auto o = std::round (g * 3.0); o > 1.0 && isPowerOfTwo (o))
            {
                g = std::round (g * 3.0 * 0.5);
                units = "dot";
            }
        }
    }

    // From 999.5 on, the number would be written as 1000 or more.
    if (g >= 999.5)
    {
        units = units == "ms" ? juce::String ("s") : "k" + units;
        g /= 1000.0;
    }

    if (showsNoteNames (d))
    {
        const auto note = (int) g;
        return juce::isPositiveAndBelow (note, 128) ? juce::MidiMessage::getMidiNoteName (note, false, true, 4)
                                                    : juce::String();
    }

    return prefix + formatNumber (g) + (units.isNotEmpty() ? " " + units : juce::String());
}

std::optional<float> parseParameterText (const juce::String& text, const ValueDisplay& d)
{
    const auto t = text.trim();

    // Text matching neither name falls through, so a switch also accepts a plain number.
    if (d.stateNames.size() == 2)
    {
        if (t.equalsIgnoreCase (d.stateNames[0]))
            return d.fullRange.start;
        if (t.equalsIgnoreCase (d.stateNames[1]))
            return d.fullRange.end;
    }

    if (d.displayFormat == ":1")
    {
        // "4:1" and "4" both give 0.75; zero is refused because it would be the divisor.
        const auto x = plainNumber (t.endsWith (":1") ? t.dropLastCharacters (2) : t);
        if (x.has_value() && *x != 0.0)
            return (float) (1.0 - 1.0 / *x);
        return std::nullopt;
    }

    if (showsNoteNames (d))
        if (const auto note = noteNumber (t))
            return (float) *note;

    if (d.units == "meas")
        if (const auto fraction = noteFraction (t))
            return (float) *fraction;

    // Last resort for note and measure parameters too, so "60" or "0.3 meas" still works. The
    // result is neither clamped nor quantised here.
    if (const auto n = numberWithUnits (t, d.units.trim()))
        return (float) *n;
    return std::nullopt;
}
