#include "editor/SearchBox.h"

#include "ui_kit/PanelDrawing.h"
#include "ui_kit/StyleSheet.h"

SearchBox::SearchBox (const juce::String& name, const juce::String& placeholderText)
    : juce::Label (name, {}), placeholder (placeholderText)
{
    setText (placeholder, juce::dontSendNotification);
    setJustificationType (juce::Justification::centred);
    setEditable (true, false, false);
    setColour (juce::Label::textColourId, findColour (foregroundColourId));
}

bool SearchBox::holdsNoSearch() const
{
    // Only the placeholder itself, in any case, or a blank text: a word that merely contains it
    // ("Research") is a search text like any other.
    const auto text = getText();
    return text.trim().isEmpty() || text.equalsIgnoreCase (placeholder);
}

void SearchBox::textWasChanged()
{
    if (getText().isEmpty())
        setText (placeholder, juce::sendNotificationSync);
}

void SearchBox::editorShown (juce::TextEditor* shownEditor)
{
    shownEditor->setColour (juce::TextEditor::backgroundColourId, findColour (baseBackgroundColourId));
    shownEditor->setColour (juce::TextEditor::textColourId, findColour (juce::TextEditor::textColourId));
}

void SearchBox::mouseDown (const juce::MouseEvent& e)
{
    // The editor opens on the mouse-up; it should start empty, not with the placeholder.
    if (getText() == placeholder)
        setText (" ", juce::dontSendNotification);

    if (e.x > getWidth() - getHeight())
        setText ({}, juce::sendNotificationSync);

    juce::Label::mouseDown (e);
}

void SearchBox::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    setColour (juce::TextEditor::textColourId, findColour (foregroundColourId));

    g.setColour (findColour (backgroundVariantColourId));
    g.fillRect (1, 1, w - 2, h - 2);

    // The theme's text colour, the hint dimmed: the page's own background tone would all but
    // vanish on the deep background in a dark theme.
    const auto ink = findColour (foregroundColourId);
    g.setColour (ink);
    g.setFont (getFont());
    const juce::Rectangle<int> textArea (4, 2, w - 8, h - 4);

    if (holdsNoSearch())
    {
        g.setColour (ink.withMultipliedAlpha (0.6f));
        if (auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
        {
            auto magnifier = sheet->magnifierIcon.getPath();
            const auto square = juce::Rectangle<float> ((float) (w - (h - 10) - 5), 5.0f, (float) (h - 10), (float) (h - 10));
            magnifier.applyTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                          .getTransformToFit (magnifier.getBounds(), square));
            g.strokePath (magnifier, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }
        g.drawText ("Search", textArea, juce::Justification::centredLeft, false);
    }
    else
    {
        g.drawText (getText(), textArea, juce::Justification::centredLeft, false);
        g.setColour (juce::Colours::darkred.interpolatedWith (juce::Colours::darkgrey, 0.66f));
        g.setFont (juce::Font ((float) (h - 4)));
        g.drawText ("X", juce::Rectangle<int> (w - h, 0, h, h), juce::Justification::centred, false);
    }

    drawPanelFrame (g, *this);
}
