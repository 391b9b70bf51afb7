#pragma once

#include <JuceHeader.h>

#include <vector>

namespace plovix::test
{
// Relative luminance of a colour (0 black … 1 white) and the contrast ratio of two colours (1 … 21),
// as the web's accessibility guidelines define them. Normal text needs 4.5 : 1.
double relativeLuminance (juce::Colour);
double contrastRatio (juce::Colour a, juce::Colour b);

// A run of text as a component drew it: glyphs of one colour on one line, the area they cover in
// the picture, the text's colour as it reached the picture (whatever was laid over it later counts)
// and the ground's mean colour there, for its weakest glyph.
struct DrawnText
{
    juce::Rectangle<int> area;
    juce::Colour text, ground;
    int glyphs = 0;
    // The glyph numbers in drawing order.
    std::vector<int> glyphNumbers;

    double contrast() const { return contrastRatio (text, ground); }
};

// Paints the component with its children over an opaque backdrop three times: as it is, with every
// glyph left out (the ground), and with every glyph replaced by a box of its colour (the text's
// colour where it lands, including what was laid over it, without the partly covered pixels that
// smoothing leaves on thin strokes). Returns each run of text with those two colours. Text in a
// gradient fill, and text something painted later covers, are skipped.
std::vector<DrawnText> drawnTexts (juce::Component& component, juce::Colour backdrop);

// The glyph numbers a font lays out for a text: what a run drawn in that font holds.
std::vector<int> glyphNumbersOf (const juce::Font& font, const juce::String& text);
} // namespace plovix::test
