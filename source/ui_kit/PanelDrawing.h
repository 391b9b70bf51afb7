#pragma once

#include <JuceHeader.h>

// Stateless drawing that gives the panels their common look. Each reads its colours from the
// component being painted (its own, else its look-and-feel's) and draws in its local coordinates.
// Message thread, inside paint calls.

// The one-pixel gradient border of a panel, brighter under the mouse and with focus. Fills nothing.
void drawPanelBackground (juce::Graphics&, juce::Component&);
// The browser and account pages call the same border by this name.
inline constexpr auto& drawPanelFrame = drawPanelBackground;

// The gradient face of a button, lit when on or when the button has the property "alwaysOn";
// square when its property "square" is true.
void drawButtonFace (juce::Graphics&, juce::Component& button, bool isHighlighted, bool isDown, bool isOn);
// The same in a face colour of the caller's (one from readableButtonFace).
void drawButtonFace (juce::Graphics&, juce::Component& button, juce::Colour face);
// The face's colour at its lit corner (translucent: it lies over what is behind the button).
juce::Colour buttonFaceColour (juce::Component& button, bool isHighlighted, bool isDown, bool isOn);

// A face and the ink of a text on it that reads on every part of the face, whatever lies behind
// it, and under a surface's glow: the ink moved towards white or black as far as it needs, then
// the face moved the other way for what the ink could not reach.
struct ButtonInk
{
    juce::Colour face, ink;
};
ButtonInk readableButtonFace (juce::Component& button, juce::Colour ink, bool isHighlighted, bool isDown, bool isOn);

// The draggable point of a chart at proportions of its width and height (y = 0 is the bottom).
void drawGraphHandle (juce::Graphics&, juce::Component& chart, float xProportion, float yProportion);

// Fills a chart and strokes the curve stretched into it, then the gloss of drawGraphFrame.
void drawGraphBackground (juce::Graphics&, juce::Component& chart, juce::Path curve);

// A translucent gloss in the top-left corner.
void drawGraphFrame (juce::Graphics&, juce::Component& chart);
// The gloss at its strongest where text inside the frame may lie: text must read through it.
juce::Colour graphFrameGlossTone (juce::Component& chart);

// A bevelled edge lit from the top centre of the component's display. Transparent black means the
// component's face tone.
void drawGraphCurve (juce::Graphics&, juce::Component&, juce::Colour colour = juce::Colour (0x00000000));

// A rounded box with a lit rim (title strips, overlays).
void drawRoundedBox (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour);

// The up and down arrows at the right end of a combo box.
void drawComboArrows (juce::Graphics&, juce::Component&);

// True when the default look-and-feel's theme is a light one.
bool isLightTheme();

// The tone a surface's glow fades its edges to: the base background at alpha 0x40 (0x26 in a light
// theme, whose pale base washes dark text out). The glow lies over the controls, text included, and
// reaches this tone wherever the editor sits on its display: texts on the surface are chosen to
// read under it (ReadableColours' `over`).
juce::Colour surfaceEdgeTone (juce::Component&);

// The text with its first character in upper case.
juce::String capitaliseFirstLetter (juce::String text);

namespace panel_drawing_detail
{
// Depth of drawGraphCurve's bevel for a component of that size.
float bevelDepth (int width, int height);
} // namespace panel_drawing_detail
