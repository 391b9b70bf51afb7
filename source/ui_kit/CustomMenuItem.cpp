/*
 * Draws a menu row in layers: half-transparent fills for highlight and tick, then the icon and any
 * text on top. Whether there is a text decides the layout, which paint takes from iconArea and
 * textArea.
 */
#include "ui_kit/CustomMenuItem.h"

#include "ui_kit/ThemeColourId.h"

CustomMenuItem::CustomMenuItem (const juce::DrawablePath& source, const juce::String& t, bool isTicked)
    : juce::PopupMenu::CustomComponent (true), text (t), ticked (isTicked)
{
    icon.setPath (source.getPath());
    icon.setFill (source.getFill());
    icon.setStrokeFill (source.getStrokeFill());
    icon.setStrokeThickness (1.0f);
}

void CustomMenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 100;
    idealHeight = 25;
}

juce::Rectangle<float> CustomMenuItem::iconArea (int w, int h, bool withText)
{
    if (withText)
    {
        // A row 25 high gets a 13-pixel square icon with a 6-pixel margin. The text starts at x =
        // 25, just past that square. The limit of 0 keeps low rows from a negative size.
        const auto s = (float) juce::jmax (h - 12, 0);
        return { 6.0f, 6.0f, s, s };
    }
    return { 10.0f, 3.0f, (float) juce::jmax (w - 20, 0), (float) juce::jmax (h - 6, 0) };
}

juce::Rectangle<int> CustomMenuItem::textArea (int w, int h)
{
    return { h, 0, w - h, h };
}

void CustomMenuItem::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const juce::Rectangle<int> face (2, 2, w - 4, h - 4);
    const auto highlight = findColour (listOutlineColourId);

    if (isMouseOverOrDragging (true) || isItemHighlighted())
    {
        g.setColour (highlight.withAlpha ((juce::uint8) 0x80));
        g.fillRect (face);
    }
    if (ticked)
    {
        // Drawn over the highlight, so a ticked row under the mouse shows both tints.
        g.setColour (highlight.withRotatedHue (0.15f).withAlpha ((juce::uint8) 0x80));
        g.fillRect (face);
    }

    if (text.isNotEmpty())
    {
        icon.drawWithin (g, iconArea (w, h, true), juce::RectanglePlacement::centred, 1.0f);
        g.setColour (findColour (foregroundColourId));
        g.drawFittedText (text, textArea (w, h), juce::Justification::centredLeft, 1);
    }
    else
    {
        icon.drawWithin (g, iconArea (w, h, false), juce::RectanglePlacement::stretchToFit, 1.0f);
    }
}
