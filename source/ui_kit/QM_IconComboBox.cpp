#include "ui_kit/QM_IconComboBox.h"

#include "ui_kit/CustomMenuItem.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ThemeColourId.h"

namespace
{
// Outlines at brightness 0.8: a soft light on a dark theme. On a light theme that is a pale grey
// that fades into the pale tile, so there they stay dark, as the theme's soft text does.
juce::Colour outlineFrom (juce::Colour colour)
{
    return colour.withBrightness (isLightTheme() ? 0.2f : 0.8f);
}
} // namespace

QM_IconComboBox::QM_IconComboBox (const juce::String& name)
{
    setName (name);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // It sits on live graphs that repaint every frame: its icon is drawn again only when it
    // changes (a choice, a theme, the pointer over it).
    setBufferedToImage (true);
}

QM_IconComboBox::~QM_IconComboBox() = default;

void QM_IconComboBox::addItem (const juce::DrawablePath& source)
{
    auto* icon = icons.add (new juce::DrawablePath (source));
    icon->setStrokeThickness (2.0f);
    icon->setStrokeFill (outlineFrom (findColour (lightThemeTestColourId)));
    icon->setFill (juce::Colour());
}

void QM_IconComboBox::setSelectedIndex (int index, juce::NotificationType notification)
{
    if (index == selectedIndex)
        return;

    selectedIndex = index;
    repaint();
    if (notification != juce::dontSendNotification)
        sendChangeMessage();
}

juce::PopupMenu QM_IconComboBox::createMenu() const
{
    juce::PopupMenu menu;
    for (int i = 0; i < icons.size(); ++i)
        menu.addCustomItem (i + 1, std::make_unique<CustomMenuItem> (*icons[i], juce::String(), false), nullptr, "title");
    return menu;
}

void QM_IconComboBox::handleMenuResult (int result)
{
    if (result != 0)
        setSelectedIndex (result - 1);
}

void QM_IconComboBox::mouseDown (const juce::MouseEvent&)
{
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (juce::jlimit (12, 24, getHeight()));

    createMenu().showMenuAsync (options, [self = juce::Component::SafePointer<QM_IconComboBox> (this)] (int result)
    {
        if (self != nullptr)
            self->handleMenuResult (result);
    });
}

void QM_IconComboBox::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    if (w < 10 || h < 10)
        return;

    const auto tile = findColour (backgroundVariantColourId);
    const juce::Rectangle<int> face (2, 2, w - 4, h - 4);
    g.setColour (tile);
    g.fillRect (face);

    if (icons.isEmpty() || w < 15 || ! juce::isPositiveAndBelow (selectedIndex, icons.size()))
        return;

    icons[selectedIndex]->drawWithin (g, juce::Rectangle<int> (10, 6, juce::jmax (w - 20, 0), juce::jmax (h - 12, 0)).toFloat(),
                                      juce::RectanglePlacement::stretchToFit, 1.0f);

    // The icon fades into the tile at its ends.
    g.setGradientFill (juce::ColourGradient (juce::Colour(), (float) (w / 2), (float) (h / 2), tile, (float) w, (float) (h / 2), true));
    g.fillRect (face);

    drawPanelBackground (g, *this);
    drawGraphFrame (g, *this);
}

void QM_IconComboBox::limitHeight()
{
    if (getHeight() > getWidth() / 2)
        setSize (getWidth(), (int) (0.5 * getWidth()));
}

void QM_IconComboBox::resized()
{
    limitHeight();
}

void QM_IconComboBox::lookAndFeelChanged()
{
    colourChanged();
}

void QM_IconComboBox::colourChanged()
{
    for (auto* icon : icons)
    {
        icon->setStrokeFill (outlineFrom (findColour (foregroundColourId)));
        icon->repaint();
    }
}
