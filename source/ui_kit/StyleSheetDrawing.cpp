/*
 * Paints the widgets of JUCE's look-and-feel interface in the theme's colours: scrollbars,
 * buttons, text editors, menus, labels, sliders, frames, tabs and table headers. JUCE calls these
 * methods while painting, and they read the widget's state and colours at that moment, so little
 * is kept between calls. Button face and button text are painted by separate calls that must
 * arrive at the same colours. Labels are the exception to stateless painting: a flag in the
 * label's properties and one shared listener decide whether secret text is masked. Several
 * surfaces shift their hue slightly with position or size, through small fractions of a full hue
 * turn.
 */
#include "ui_kit/StyleSheet.h"

#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ReadableColours.h"

#include <cmath>

namespace
{
// Returns a fraction of a full hue turn, so 15000 pixels would go once round the colour wheel. A
// button at x 300, y 200 gets 500 / 15000 = 0.033, a turn of about 12 degrees, which keeps
// neighbouring widgets close in tone.
float positionHue (float pixels) { return pixels / 15000.0f; }

// Both the face and the text of a text button start from this ink, so a change here reaches
// drawButtonBackground and drawButtonText together.
juce::Colour textButtonInk (juce::TextButton& button)
{
    // The "on" text colour is used whatever the toggle state is; the state only enters later,
    // through the face.
    return button.findColour (juce::TextButton::textColourOnId).withRotatedHue (positionHue ((float) (button.getX() + button.getY())));
}

// Gives a secret label's inline editor a password character before it is first painted.
struct PasswordEditorGuard : juce::Label::Listener
{
    // The listener interface declares this as pure virtual, so it has to exist even though text
    // changes need no action here.
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label* label, juce::TextEditor& editor) override
    {
        // One guard serves many labels and stays registered, so the name is tested again each time
        // an editor opens.
        if (isPasswordLabel (*label))
            editor.setPasswordCharacter ((juce::juce_wchar) '*');
    }
};

// Hands out one guard for the whole process. Labels keep a plain pointer to their listener, and a
// function-local static outlives ordinary widgets, so no label has to own or delete it.
PasswordEditorGuard& passwordEditorGuard()
{
    static PasswordEditorGuard guard;
    return guard;
}
} // namespace

// Goes by the component's name, not its text, and ignores case: "New Password" and
// "passwordConfirm" both match. Renaming a label can therefore switch its masking on or off.
bool isPasswordLabel (const juce::Label& label)
{
    return label.getName().containsIgnoreCase ("password");
}

// The flag lives in the label's own property set, so it disappears with the label. Whoever sets it
// must clear it again once real text replaces the placeholder, because drawLabel shows a flagged
// label's text as it is.
void setShowsPlaceholder (juce::Label& label, bool shows)
{
    label.getProperties().set ("showsPlaceholder", shows);
    // Changing a property does not repaint a component by itself, so without this the old masked
    // or unmasked text would stay on screen.
    label.repaint();
}

// A label that was never flagged counts as holding real text, so the default outcome for a secret
// label is masking.
bool showsPlaceholder (const juce::Label& label)
{
    return (bool) label.getProperties().getWithDefault ("showsPlaceholder", false);
}

//==============================================================================
void StyleSheet::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                bool vertical, int thumbStart, int thumbSize, bool, bool)
{
    g.fillAll (bar.findColour (juce::ScrollBar::backgroundColourId));

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    // The slot is inset by one pixel on each side, so its thickness is the short side less two. A
    // vertical bar 12 wide gives 10, and the corner radius of 5 makes fully rounded ends.
    const auto thickness = vertical ? fw - 2.0f : fh - 2.0f;

    juce::Path slot, thumb;
    slot.addRoundedRectangle (fx + 1.0f, fy + 1.0f, fw - 2.0f, fh - 2.0f, thickness * 0.5f);
    // With no thumb to show, the path stays empty; the track is still painted and the method then
    // leaves early.
    if (thumbSize > 0)
    {
        if (vertical)
            thumb.addRoundedRectangle (fx + 2.0f, (float) thumbStart + 2.0f, fw - 4.0f, (float) thumbSize - 4.0f, (fw - 4.0f) * 0.5f);
        else
            thumb.addRoundedRectangle ((float) thumbStart + 2.0f, fy + 2.0f, (float) thumbSize - 4.0f, fh - 4.0f, (fh - 4.0f) * 0.5f);
    }

    const auto thumbColour = bar.findColour (juce::ScrollBar::thumbColourId);
    juce::Colour track1, track2;
    // An explicit track colour in this look and feel gives a flat track. Otherwise the track is
    // derived from the bar's own thumb colour, darkened by about 27% black at one edge and 10% at
    // the other, so it follows a bar that overrides its thumb colour.
    if (isColourSpecified (juce::ScrollBar::trackColourId))
        track1 = track2 = findColour (juce::ScrollBar::trackColourId);
    else
    {
        track1 = thumbColour.overlaidWith (juce::Colour (0x44000000));
        track2 = thumbColour.overlaidWith (juce::Colour (0x19000000));
    }

    // Gradients run across the bar, from its near edge to the given share of its thickness.
    const auto across = [&] (juce::Colour from, float fromShare, juce::Colour to, float toShare)
    {
        return vertical ? juce::ColourGradient (from, fx + fw * fromShare, 0.0f, to, fx + fw * toShare, 0.0f, false)
                        : juce::ColourGradient (from, 0.0f, fy + fh * fromShare, to, 0.0f, fy + fh * toShare, false);
    };

    // For a vertical bar at x 0 and 10 wide, this gradient runs from x 0 to x 7, and the remaining
    // 3 pixels keep the end colour.
    g.setGradientFill (across (track1, 0.0f, track2, 0.7f));
    g.fillPath (slot);
    // The second pass over the same slot shades only its far side: it is transparent up to 60% of
    // the thickness and reaches about 10% black at the edge.
    g.setGradientFill (across (juce::Colour (0x00000000), 0.6f, juce::Colour (0x19000000), 1.0f));
    g.fillPath (slot);

    if (thumb.isEmpty())
        return;

    g.setColour (thumbColour);
    g.fillPath (thumb);
    {
        // The clip below must apply to the shading alone. Leaving this scope restores the full
        // clip, so the outline stroke afterwards goes right round the thumb.
        juce::Graphics::ScopedSaveState saved (g);
        // Only the far half of the thumb is shaded. Taking the size as width - width / 2 covers
        // odd widths too: 11 gives a start of 5 and a width of 6, which ends exactly at the edge.
        if (vertical)
            g.reduceClipRegion (x + width / 2, y, width - width / 2, height);
        else
            g.reduceClipRegion (x, y + height / 2, width, height - height / 2);
        g.setGradientFill (across (juce::Colour (0x10000000), 0.6f, juce::Colour (0x00000000), 1.0f));
        g.fillPath (thumb);
    }
    g.setColour (juce::Colour (0x4c000000));
    g.strokePath (thumb, juce::PathStrokeType (0.4f));
}

//==============================================================================
void StyleSheet::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                       bool isHighlighted, bool isDown)
{
    // A text button's face gives way where its text needs it, as drawButtonText works out again.
    if (auto* textButton = dynamic_cast<juce::TextButton*> (&button); textButton != nullptr && button.isEnabled())
        drawButtonFace (g, button, readableButtonFace (button, textButtonInk (*textButton), isHighlighted, isDown, button.getToggleState()).face);
    else
        drawButtonFace (g, button, isHighlighted, isDown, button.getToggleState());
}

// The font follows the button's height up to a cap: a height of 20 gives 14, and from 23 upwards
// it stays at 16.
juce::Font StyleSheet::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font (juce::jmin (16.0f, (float) buttonHeight * 0.7f));
}

// The enabled case must pass readableButtonFace the same ink, highlight, down and toggle state as
// drawButtonBackground does. The result holds a face and an ink that belong together, and each
// method takes one half, so a difference in arguments would put the ink on a face it was not
// chosen for.
void StyleSheet::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown)
{
    const auto w = button.getWidth(), h = button.getHeight();
    // The text box loses 4 pixels on each side, so 12 is the smallest size that still leaves 4
    // pixels for text.
    if (w < 12 || h < 12)
        return;

    auto colour = textButtonInk (button);
    // A disabled button's face is painted without the readability step, so its ink skips that step
    // as well and is simply set to half opacity.
    if (! button.isEnabled())
        colour = colour.withAlpha ((juce::uint8) 0x80);
    else
        colour = readableButtonFace (button, colour, isHighlighted, isDown, button.getToggleState()).ink;

    g.setFont (getTextButtonFont (button, h));
    g.setColour (colour);
    g.drawFittedText (button.getButtonText(), 4, 4, w - 8, h - 8, juce::Justification::centred, 2);
}

void StyleSheet::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto colour = button.getToggleState()
                            ? juce::Colour (0xffffd700)
                            : button.findColour (foregroundColourId).withAlpha ((juce::uint8) 0x54).withMultipliedSaturation (0.5f);

    // This colour stays set on the graphics context. A disabled button skips the readability step
    // below, so its name is drawn in the same colour as its outline.
    g.setColour (colour);
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 5.0f, 0.7f);
    // The name in the outline's colour where that reads on a panel (gold on a dark theme), else
    // moved towards white or black as far as it needs: a light theme's gold becomes a dark gold.
    if (button.isEnabled())
        g.setColour (ReadableColours::readableOn (button.findColour (panelBackgroundColourId), colour));
    // The size reaches its cap of 12 at a height of 16; below that it shrinks with the button, so
    // a height of 12 gives 9.
    g.setFont (juce::jmin (12.0f, 0.75f * h));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 10);
}

// Paints the face, then recolours the button's own image object rather than drawing it. The image
// is a child component that paints after its parent, so the changes made here are what it shows.
// Brightness is set to absolute values, so painting repeatedly gives the same result instead of
// drifting.
void StyleSheet::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    const bool on = button.getToggleState();
    drawButtonFace (g, button, button.isMouseOver (false), button.isMouseButtonDown (false), on);

    // The "on" image while toggled on and it exists, else the normal one.
    auto* image = button.getNormalImage();
    // Only a single shape can be recoloured this way. The cast also yields null when there is no
    // image or when it is another kind of drawable, and such images keep their own colours.
    auto* shape = dynamic_cast<juce::DrawableShape*> (image);
    if (shape == nullptr)
        return;

    // The image takes brightnesses that stand out from the theme's background. A light theme's
    // pale ground (and the surface's pale glow over it) needs dark lines.
    const auto c = std::fmod (findColour (baseBackgroundColourId).getBrightness() + 0.33f, 1.0f);
    const bool light = findColour (lightThemeTestColourId).getBrightness() >= 0.5f;
    // On a dark theme whose background brightness is 0.1, c is 0.43. The stroke is then 0.43 * 0.8
    // + 0.2 = 0.54 when off and 0.43 * 0.6 + 0.4 = 0.66 when on, so the toggled state is the
    // brighter one. On a light theme it is the darker one, 0.1 against 0.25.
    const auto strokeBrightness = light ? (on ? 0.1f : 0.25f) : on ? c * 0.6f + 0.4f : c * 0.8f + 0.2f;
    // On a dark theme the fill sits half the brightness range away from the stroke. A stroke of
    // 0.54 wraps round to 0.04, which becomes 0.04 * 0.8 + 0.2 = 0.24, so line and fill stay
    // apart.
    const auto fillBrightness = light ? 0.45f : std::fmod (strokeBrightness + 0.5f, 1.0f) * 0.8f + 0.2f;

    auto stroke = shape->getStrokeFill();
    // Only flat colours are adjusted, and they keep their hue, saturation and alpha. Gradient and
    // image fills have no single colour to change.
    if (stroke.isColour())
        shape->setStrokeFill (stroke.colour.withBrightness (strokeBrightness));
    const auto type = shape->getStrokeType();
    // Whatever width the drawing came with is replaced by 1.5; the joint and end styles are
    // carried over so the line's character stays.
    shape->setStrokeType (juce::PathStrokeType (1.5f, type.getJointStyle(), type.getEndStyle()));
    auto fill = shape->getFill();
    if (fill.isColour())
        shape->setFill (fill.colour.withBrightness (fillBrightness));
}

//==============================================================================
void StyleSheet::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    // A disabled editor takes the panel colour, so it no longer stands out as a field to type in.
    g.fillAll (editor.isEnabled() ? editor.findColour (juce::TextEditor::backgroundColourId)
                                  : editor.findColour (panelBackgroundColourId));
}

// The focus colour appears only where typing has an effect: a read-only editor keeps its plain
// outline even with focus, and a disabled one is faded before focus is looked at. Focus held by a
// child component of the editor counts too.
void StyleSheet::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    auto colour = editor.findColour (juce::TextEditor::outlineColourId);
    if (! editor.isEnabled())
        colour = colour.withAlpha ((juce::uint8) 0x80);
    else if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
        colour = editor.findColour (juce::TextEditor::focusedOutlineColourId);

    g.setColour (colour);
    g.drawRect (0, 0, width, height, 1);
}

void StyleSheet::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour,
                                           bool isOpen, bool isMouseOver)
{
    // The triangle is built in a unit square and scaled afterwards. It points down for an open
    // item and right for a closed one.
    juce::Path triangle;
    if (isOpen)
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

    // Proportions are kept when fitting, so the smaller side decides. An area of 20 by 20 leaves a
    // box of 16 by 10, and the triangle becomes 10 by 10 in its middle.
    const auto box = area.reduced (2.0f, area.getHeight() / 4.0f);
    g.setColour (juce::Colour::greyLevel (0.5f).withAlpha (isMouseOver ? 0.8f : 0.5f));
    g.fillPath (triangle, triangle.getTransformToScaleToFit (box, true));
}

//==============================================================================
void StyleSheet::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto w = (float) width, h = (float) height;
    // Here the menu's size drives the hue shift instead of its position: 200 by 300 gives 550 /
    // 15000, about 0.037 of a turn.
    const auto p = (w + h) * 1.1f / 15000.0f;

    const auto inner = findColour (panelBackgroundColourId);
    const auto outer = findColour (baseBackgroundColourId).darker().withRotatedHue (p);
    // The gradient is radial, centred on the top-left corner, and reaches the outer colour at the
    // bottom-right one.
    g.setGradientFill (juce::ColourGradient (inner, 0.0f, 0.0f, outer, w, h, true));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    const auto outline = findColour (listOutlineColourId);
    g.setGradientFill (juce::ColourGradient (outline, 0.0f, 0.0f, outline.withRotatedHue (p), w, h, true));
    // A one-pixel stroke is centred on its path, so the half-pixel inset keeps it wholly inside
    // the menu.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f, 1.0f);
}

void StyleSheet::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name)
{
    const auto q = positionHue ((float) (area.getX() / 2 + area.getY() / 2));

    g.setColour (findColour (panelBackgroundColourId).withRotatedHue (q));
    g.fillRect (area);

    g.setFont (getPopupMenuFont().boldened());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId).withRotatedHue (q));
    // The text starts 12 pixels in and leaves 4 on the right. Its box ends at 80% of the height,
    // so bottom-aligned text in a 25-pixel header rests on pixel 20.
    g.drawFittedText (name, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

void StyleSheet::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    drawComboArrows (g, box);
    drawPanelBackground (g, box);
    drawGraphFrame (g, box);
}

void StyleSheet::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A label copies its explicitly set colours to the editor it opens, so the theme's editor text
    // colour has to be on the label beforehand. Setting an unchanged colour triggers no repaint,
    // so doing this during painting does not loop.
    label.setColour (juce::TextEditor::textColourId, findColour (juce::TextEditor::textColourId));

    const auto w = label.getWidth(), h = label.getHeight();
    if (w < 10)
        return;

    g.setColour (label.findColour (juce::Label::outlineColourId));
    g.drawRect (label.getLocalBounds(), 1);

    const bool secret = isPasswordLabel (label);
    if (secret)
    {
        // JUCE's listener list ignores a listener it already holds, so registering on each paint
        // adds the guard only once.
        label.addListener (&passwordEditorGuard());
        // The guard hears only of editors opened after it was registered; one that is already open
        // needs its password character set here.
        if (auto* editor = label.getCurrentTextEditor())
            editor->setPasswordCharacter ((juce::juce_wchar) '*');
    }

    // During editing the child editor shows the text, and drawing it here as well would put a
    // second copy beneath it.
    if (label.isBeingEdited())
        return;

    auto colour = label.findColour (juce::Label::textColourId);
    if (! label.isEnabled())
        colour = colour.withMultipliedAlpha (0.25f);

    // A secret is masked, one star per character, whatever the text says, unless its owner marked
    // it as holding its placeholder word.
    const auto text = secret && ! showsPlaceholder (label) ? juce::String::repeatedString ("*", label.getText().length())
                                                           : label.getText();

    g.setColour (colour);
    g.setFont (label.getFont());
    // The line limit is kept at one or more, since h - 6 falls to zero or below for labels up to 6
    // pixels high.
    g.drawFittedText (text, 3, 3, w - 6, h - 6, label.getJustificationType(), juce::jmax (1, h - 6),
                      label.getMinimumHorizontalScale());
}

//==============================================================================
void StyleSheet::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                   juce::Slider& slider)
{
    // Only the two-value styles are drawn here; the others go unchanged to JUCE's own V4 drawing.
    if (style != juce::Slider::TwoValueHorizontal && style != juce::Slider::TwoValueVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // The bar fills the middle half of the height: a height of 40 puts it 10 pixels down and makes
    // it 20 tall. The end markers below use the full height, so they stick out above and below it.
    const auto top = (float) (y + height / 4), barHeight = (float) (height / 2);
    const bool enabled = slider.isEnabled();

    g.setColour (findColour (backgroundVariantColourId).withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle ((float) x, top, (float) width, barHeight, 4.0f);

    g.setColour (findColour (foregroundColourId).withAlpha ((juce::uint8) (enabled ? 0x80 : 0x40)));
    g.fillRoundedRectangle (minSliderPos, top, maxSliderPos - minSliderPos, barHeight, 4.0f);

    auto marker = slider.findColour (foregroundColourId).withAlpha ((juce::uint8) 0x80);
    if (! enabled)
        marker = marker.withMultipliedBrightness (0.5f);
    g.setColour (marker);
    g.drawLine (minSliderPos, (float) y, minSliderPos, (float) (y + height), 3.0f);
    g.drawLine (maxSliderPos, (float) y, maxSliderPos, (float) (y + height), 3.0f);
}

void StyleSheet::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float, float,
                                             float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The groove is a little thinner than the thumb's radius, so it depends on
    // getSliderThumbRadius and changes along with it.
    const auto r = (float) (getSliderThumbRadius (slider) - 2);
    const auto track = slider.findColour (juce::Slider::trackColourId);
    // The near side is darkened by half for an enabled slider but only by 13% for a disabled one,
    // which flattens the sunken look.
    const auto c1 = track.overlaidWith (juce::Colours::black.withAlpha (slider.isEnabled() ? 0.5f : 0.13f));
    const auto c2 = track.overlaidWith (juce::Colour (0x14000000));

    juce::Path groove;
    if (slider.isHorizontal())
    {
        const auto iy = (float) y + (float) height * 0.5f - r * 0.5f;
        g.setGradientFill (juce::ColourGradient (c1, 0.0f, iy, c2, 0.0f, iy + r, false));
        // The groove runs r / 2 past each end of the travel. With r = 10, x = 20 and width = 100
        // it spans 15 to 125, so a thumb at either limit still has groove beneath it.
        groove.addRoundedRectangle ((float) x - r * 0.5f, iy, (float) width + r, r, 5.0f);
    }
    else
    {
        const auto ix = (float) x + (float) width * 0.5f - r * 0.5f;
        g.setGradientFill (juce::ColourGradient (c1, ix, 0.0f, c2, ix + r, 0.0f, false));
        groove.addRoundedRectangle (ix, (float) y - r * 0.5f, r, (float) height + r, 5.0f);
    }
    g.fillPath (groove);
    g.setColour (slider.findColour (listOutlineColourId));
    g.strokePath (groove, juce::PathStrokeType (0.5f));
}

void StyleSheet::drawLinearSliderThumb (juce::Graphics& g, int, int, int width, int height, float sliderPos, float,
                                        float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto p = positionHue ((float) slider.getX() * 1.1f);
    const auto c0 = slider.findColour (baseBackgroundColourId).withRotatedHue (p);
    const auto c20 = slider.findColour (panelToneColourId).withRotatedHue (p);
    const auto c1 = slider.findColour (panelBackgroundColourId).withRotatedHue (p);
    const auto c6 = slider.findColour (foregroundColourId).withRotatedHue (p);
    const auto w = (float) width, h = (float) height;

    if (style == juce::Slider::LinearHorizontal)
    {
        // Integer halves set the thumb's size: a height of 24 gives half = 12 and tw = 6, a thumb
        // 12 wide and centred on its position.
        const auto half = height / 2, tw = half / 2;
        // jlimit needs its lower bound not above its upper one. When the slider is narrower than
        // the thumb the bounds would cross, so the thumb is simply centred.
        const auto thumbX = tw <= width - tw ? juce::jlimit ((float) tw, w - (float) tw, sliderPos) : w / 2.0f;
        const auto left = thumbX - (float) tw;

        juce::ColourGradient body (c20, 0.0f, 0.0f, c1, 0.0f, h, false);
        // The two equal stops hold the middle colour flat from 30% to 60% of the height, with
        // shading only above and below.
        body.addColour (0.3, c0);
        body.addColour (0.6, c0);
        g.setGradientFill (body);
        g.fillRoundedRectangle (left, 0.0f, (float) half, h, 6.0f);

        const auto s = (float) (half / 6);
        g.setGradientFill (juce::ColourGradient (c0, 0.0f, 0.0f, c20, 0.0f, h, false));
        // Five grip lines sit around the centre, half / 6 pixels apart: half = 12 gives offsets of
        // -4, -2, 0, 2 and 4. Their gradient starts in the body's middle colour and ends in its
        // top one, so they show against the body.
        for (int i = -2; i <= 2; ++i)
            g.drawLine (thumbX + (float) i * s, 4.0f, thumbX + (float) i * s, h - 4.0f, 0.7f);

        g.setGradientFill (juce::ColourGradient (c6, thumbX + (float) tw, 0.0f, c0, thumbX + (float) tw, h, true));
        g.drawRoundedRectangle (left, 1.0f, (float) half, h - 2.0f, 6.0f, 0.5f);
        return;
    }

    // For the remaining styles the thumb is at most 35 wide and 2 * q high: a width of 40 gives tb
    // = 35 and q = 8.
    const auto tb = juce::jmin (width, 35), q = tb / 4;
    // Leaves when the height cannot hold both halves of the thumb, which also keeps the limits
    // passed to jlimit in order.
    if (q >= height - q)
        return;
    // The position is worked out from the slider's value, including any skew, rather than taken
    // from sliderPos. It is inverted because y grows downwards: 0.75 on a height of 200 gives y =
    // 50.
    const auto proportion = (float) slider.valueToProportionOfLength (slider.getValue());
    const auto thumbY = juce::jlimit ((float) q, h - (float) q, (1.0f - proportion) * h);
    const auto x0 = (float) (width / 2 - tb / 2), fq = (float) q;

    // The upper and lower halves meet at thumbY, and both gradients have c0 there, so no seam
    // shows.
    g.setGradientFill (juce::ColourGradient (c6, 0.0f, thumbY - fq, c0, 0.0f, thumbY, false));
    g.fillRoundedRectangle (x0, thumbY - fq, (float) tb, fq, 4.0f);
    g.setGradientFill (juce::ColourGradient (c0, 0.0f, thumbY, c1, 0.0f, thumbY + fq, false));
    g.fillRoundedRectangle (x0, thumbY, (float) tb, fq, 4.0f);
    g.setColour (c0);
    g.drawRoundedRectangle (x0 + 3.0f, thumbY - fq / 2.0f, (float) tb - 6.0f, fq, 4.0f, 1.0f);
}

//==============================================================================
void StyleSheet::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    g.setColour (findColour (foregroundColourId));
    // Two hairlines, one from the top and one from the left, each stop 2 pixels short of the
    // middle, so they suggest a corner without touching.
    g.drawLine ((float) (w / 2), 0.0f, (float) (w / 2), (float) (h / 2 - 2), 0.5f);
    g.drawLine (0.0f, (float) (h / 2), (float) (w / 2 - 2), (float) (h / 2), 0.5f);
}

void StyleSheet::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border)
{
    if (border.isEmpty())
        return;

    const juce::Rectangle<int> content (border.getLeft(), border.getTop(), w - border.getLeftAndRight(),
                                        h - border.getTopAndBottom());
    juce::Graphics::ScopedSaveState saved (g);
    // Cutting the content out of the clip confines the drawing to the border. The rectangle below
    // is one pixel larger all round, so it lands just outside the content.
    g.excludeClipRegion (content);
    g.setColour (findColour (baseBackgroundColourId));
    g.drawRect (content.expanded (1), 1);
}

int StyleSheet::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    const auto textWidth = (int) std::ceil (juce::Font ((float) tabDepth * 0.6f).getStringWidthFloat (button.getButtonText()));
    const auto best = textWidth + 2 * getTabButtonOverlap (tabDepth);
    // The limits apply before the extra 20 pixels are added. A tab depth of 30 therefore gives
    // widths from 60 + 20 = 80 to 240 + 20 = 260, however short or long the text is.
    return juce::jlimit (2 * tabDepth, 8 * tabDepth, best) + 20;
}

//==============================================================================
void StyleSheet::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto w = (float) header.getWidth(), h = (float) header.getHeight();
    g.setGradientFill (juce::ColourGradient (findColour (panelBackgroundColourId), 0.0f, 0.0f,
                                             findColour (panelToneColourId), 0.0f, h, false));
    g.fillAll();
    g.setColour (findColour (panelBackgroundColourId));
    g.drawLine (0.0f, h, w, h);
}

void StyleSheet::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName,
                                        int, int width, int height, bool, bool, int columnFlags)
{
    auto title = capitaliseFirstLetter (columnName);
    if (title == "User_Name")
        title = "User";

    // Half-tone titles, as far as they still read on both ends of the header's gradient.
    auto ink = findColour (foregroundColourId).withMultipliedAlpha (0.5f);
    // Each pass starts from the ink the previous one returned, so the adjustment for the second
    // colour builds on that for the first.
    for (auto id : { panelBackgroundColourId, panelToneColourId })
        ink = ReadableColours::readableOn (findColour (id), ink);
    g.setFont (juce::Font (13.0f));
    g.setColour (ink);
    g.drawText (title, 4, 4, width - 8, height - 8, juce::Justification::centredLeft, false);

    const auto w = (float) width, h = (float) height;
    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards)
    {
        // The two factors add up to one, which mirrors the mark. With h = 20, forwards gives u = 7
        // and a tip at y 7 above a base at y 13, pointing up; backwards gives u = 13 and points
        // down.
        const auto u = (forwards ? 0.35f : 0.65f) * h;
        juce::Path mark;
        mark.addTriangle (w - h, h - u, w - h + h / 4.0f, u, w - h + h / 2.0f, h - u);
        g.setColour (findColour (accentColourId));
        g.fillPath (mark);
    }

    // The separator leaves 3 pixels free at the top and bottom, so it is drawn only when at least
    // one pixel remains between them.
    if (height - 3 > 3)
    {
        g.setColour (findColour (panelBackgroundColourId));
        g.fillRect (width - 1, 3, 1, height - 6);
    }
}
