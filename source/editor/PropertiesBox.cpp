/*
 * Paints the details of one value tree and places the author and picture boxes over that painting.
 * setItem keeps the tree, decides which boxes show and asks for the author's record; paint then
 * reads the tree's properties anew and picks the preset view, the pack view or the welcome text. A
 * preset's tag text goes through tagTokens and layoutChips during painting, so chip positions are
 * not stored. displayMode steers both setItem and paint: after changing it, call setItem again so
 * that the picture boxes follow.
 */
#include "editor/PropertiesBox.h"

#include "ui_kit/ThemeColourId.h"

const juce::String PropertiesBox::welcomeText { "Welcome to the Preset Browser! \n\n"
                                                " Search for the latest presets from Quillmoor users worldwide!\n\n" };

PropertiesBox::PropertiesBox (juce::ValueTree initialItem, SharedProcessData& services, OnlineSession& online)
    : authorBox (services, online), thumbnailBox (services, online), packImageBox (services, online)
{
    addAndMakeVisible (authorBox);
    for (auto* box : { &thumbnailBox, &packImageBox })
    {
        addChildComponent (box);
        box->placementMode = 0;
        box->drawFrame = true;
    }
    // displayMode still has its default here, so the picture boxes stay hidden after construction.
    setItem (initialItem);
}

void PropertiesBox::setItem (juce::ValueTree newItem)
{
    item = newItem;
    // Both are hidden before the validity test, so an invalid item cannot leave the former pack's
    // pictures showing.
    thumbnailBox.setVisible (false);
    packImageBox.setVisible (false);
    if (! item.isValid())
        return;

    if (displayMode == DisplayMode::pack)
    {
        // The pack image's service address names no picture file, so its download would be
        // cached under one name for every pack: the box stays empty rather than show another
        // pack's picture.
        thumbnailBox.setImageUrl (item["thumb_link"].toString());
        thumbnailBox.setVisible (true);
        packImageBox.setVisible (true);
    }

    const int id = item.getProperty ("id", 0);
    if (id >= 0)
        authorBox.webClient.requestUserInfoById (id, authorBox.requester);
    // Undoes the hiding that paint does while there is nothing to show.
    authorBox.setVisible (true);
    repaint();
}

void PropertiesBox::resized()
{
    const int w = getWidth(), h = getHeight();
    // In a box 300 high, top is 200 + 20 = 220 and the author box gets 300 - 220 - 8 = 72 pixels.
    const int top = (2 * h) / 3 + 20;
    authorBox.setBounds (4, top, w - 8, h - top - 8);
    thumbnailBox.setBounds (10, 36, 80, 80);
    packImageBox.setBounds (100, 56, juce::jmax (0, w - 110), 40);
}

juce::StringArray PropertiesBox::tagTokens (const juce::String& tags)
{
    juce::StringArray tokens;
    tokens.addTokens (tags, " \t\r\n", "\"");
    tokens.removeEmptyStrings();
    // The quote character keeps a group together but stays part of the token.
    for (auto& token : tokens)
        token = token.unquoted();
    // A pair of quotes with nothing between them becomes empty once unquoted, hence the second
    // pass.
    tokens.removeEmptyStrings();
    return tokens;
}

// Measures all texts first, because the starting x depends on their total. With w = 300 and texts
// 40 and 60 wide, total is 50 + 70 = 120, within the limit of 280, so the chips start at 150 - 60
// = 90 and 90 + 40 + 5 = 135.
std::vector<PropertiesBox::Chip> PropertiesBox::layoutChips (const juce::StringArray& tokens, const juce::Font& font, int w)
{
    juce::Array<int> widths;
    int total = 0;
    bool overflow = false;
    for (const auto& token : tokens)
    {
        const int t = (int) std::ceil (font.getStringWidthFloat (token));
        widths.add (t);
        total += t + 10;
        if (total > w - 20)
            overflow = true;
    }

    int x = overflow ? 10 : w / 2 - total / 2;
    int y = 38;
    std::vector<Chip> chips;
    for (int i = 0; i < tokens.size(); ++i)
    {
        const int t = widths[i];
        // A text too wide for a whole row is still placed, from x = 10, and the chip after it
        // wraps again.
        if (x + t >= w - 10)
        {
            x = 10;
            y += 12;
        }
        chips.push_back ({ tokens[i], { x, y, t, 12 } });
        x += t + 5;
    }
    return chips;
}

void PropertiesBox::paint (juce::Graphics& g)
{
    updateColours();
    drawPropertiesBackground (g);

    // A valid tree without properties counts as nothing to show.
    if (item.isValid() && item.getNumProperties() > 0)
    {
        if (displayMode == DisplayMode::pack)
            drawPackDetails (g);
        else
            drawPresetDetails (g);
        return;
    }

    authorBox.setVisible (false);
    g.setColour (findColour (foregroundColourId));
    g.setFont (juce::Font (16.0f));
    g.drawFittedText (welcomeText, juce::Rectangle<int> (10, 45, getWidth() - 20, getHeight()),
                      juce::Justification::centredTop, 10);
}

void PropertiesBox::drawPropertiesBackground (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The hue shift grows with the box: 400 by 350 gives 750 / 15000 = 0.05 of the colour circle.
    const float d = (w + h) / 15000.0f;

    auto a = findColour (panelBackgroundColourId);
    const auto b = a.withRotatedHue (d);
    auto c = findColour (listOutlineColourId);
    const auto e = c.withRotatedHue (d);
    // The argument includes the child boxes, so hovering over the author box brightens the pane
    // too. The end colours were derived earlier and keep their tone; jmin holds brightness within
    // 1.
    if (isMouseOverOrDragging (true))
    {
        a = a.withBrightness (juce::jmin (1.0f, a.getBrightness() * 1.3f));
        c = c.withBrightness (juce::jmin (1.0f, c.getBrightness() * 1.3f));
    }

    g.setGradientFill (juce::ColourGradient (a, 0.0f, 0.0f, b, w, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setGradientFill (juce::ColourGradient (c, 0.0f, 0.0f, e, w, h, false));
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 4.0f, 1.0f);
}

void PropertiesBox::drawPresetDetails (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto ink = findColour (foregroundColourId);
    const juce::Font font (22.0f);
    g.setColour (ink);
    g.setFont (font);

    auto title = item["preset_name"].toString();
    if (title.isEmpty())
        title = item["name"].toString();
    g.drawText (title, juce::Rectangle<int> (10, 8, w - 20, 20), juce::Justification::centred, true);

    // The chips are measured with the font set above, so the areas match the drawn texts.
    for (const auto& chip : layoutChips (tagTokens (item["tags"].toString()), font, w))
    {
        const auto& r = chip.area;
        g.setColour (ink.withAlpha ((juce::uint8) 0x80));
        g.fillRoundedRectangle ((float) r.getX(), (float) r.getY() - 1.0f, (float) r.getWidth() + 2.0f, 15.0f, 2.0f);
        g.setColour (ink);
        g.drawText (chip.text, r, juce::Justification::centred, true);
    }

    // A text that is exactly the word "comments" is treated as no comment. The real text starts at
    // y = 100, just below the fill of a fifth chip row.
    const auto comments = item["comments"].toString();
    if (comments != "comments")
    {
        g.setFont (juce::Font (14.0f));
        g.setColour (ink);
        g.drawFittedText (comments, juce::Rectangle<int> (10, 100, w - 20, h), juce::Justification::centredTop, 10);
    }
}

void PropertiesBox::drawPackDetails (juce::Graphics& g)
{
    const int w = getWidth();
    const auto ink = findColour (foregroundColourId);
    g.setColour (ink);
    g.setFont (juce::Font (22.0f));
    g.drawText (item["title"].toString(), juce::Rectangle<int> (10, 8, w - 20, 20), juce::Justification::centred, true);

    // The captions take their places from the child boxes, so they follow whatever resized sets.
    const auto right = packImageBox.getX(), rightWidth = packImageBox.getWidth();
    g.setFont (juce::Font (15.0f, juce::Font::italic));
    g.setColour (ink.withAlpha ((juce::uint8) 0xa8));
    g.drawText ("pack", right, thumbnailBox.getY(), rightWidth, 15, juce::Justification::centredLeft, true);
    g.drawText ("artist", authorBox.getX(), authorBox.getY() - 16, authorBox.getWidth(), 15,
                juce::Justification::centredLeft, true);

    g.setFont (juce::Font (15.0f));
    g.setColour (ink);
    g.drawText (item["pack"].toString(), right, packImageBox.getBottom() + 2, rightWidth, 18,
                juce::Justification::centredLeft, true);
}
