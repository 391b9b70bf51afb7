#include "editor/PresetQuickLaunch.h"

#include "frame/InternalPlugin.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ReadableColours.h"
#include "ui_kit/ThemeColourId.h"

PresetQuickLaunch::PresetButton::PresetButton (InternalPlugin* p, int slotIndex) : index (slotIndex), processor (p)
{
    presetName = processor->getPresetFavourites().getFavourite (index);
    processor->addListener (this);       // any thread
    processor->addChangeListener (this); // message thread
    setRepaintsOnMouseActivity (true);
}

PresetQuickLaunch::PresetButton::~PresetButton()
{
    processor->removeChangeListener (this);
    processor->removeListener (this);
}

void PresetQuickLaunch::PresetButton::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (edited || processor->getPresetFavourites().getFavourite (index) == presetName)
        return;
    presetName = processor->getPresetFavourites().getFavourite (index);
    repaint();
}

juce::Rectangle<int> PresetQuickLaunch::PresetButton::getTextArea() const
{
    // From just inside the rounded end to the glyph, which needs less than the clearing width.
    return { 7, 2, getWidth() - 7 - 22, getHeight() - 4 };
}

juce::Font PresetQuickLaunch::PresetButton::nameFont()
{
    return juce::Font (11.0f);
}

void PresetQuickLaunch::PresetButton::paint (juce::Graphics& g)
{
    updateColours();
    const auto w = getWidth(), h = getHeight();
    const bool over = isMouseOver (true);

    // The raised tone, not the face tone: brightened for a filled or hovered slot, the face tone
    // came within a step of the light text.
    auto c = findColour (panelBackgroundColourId);
    if (over)
        c = c.withBrightness (juce::jmin (1.0f, c.getBrightness() * 1.5f));
    if (presetName.isNotEmpty())
        c = c.withBrightness (juce::jmin (1.0f, c.getBrightness() * 1.2f));
    // The frame's gloss and the glow the surface lays over its edges (the strip's ends lie near
    // them) lie over name and fill alike. The fill gives way first, as far as the theme's text
    // needs, so every slot keeps one fill; the names' colours move for what is left.
    const auto veil = graphFrameGlossTone (*this).overlaidWith (surfaceEdgeTone (*this));
    const auto target = ReadableColours::targetTextContrast;
    c = ReadableColours::groundUnder (findColour (foregroundColourId), c, target, veil);
    g.setColour (c);
    g.fillRoundedRectangle (2.0f, 2.0f, (float) w - 4.0f, (float) h - 4.0f, (float) (h / 4));

    g.setColour (ReadableColours::readableOn (c, findColour (isCurrent() ? accentColourId : foregroundColourId), target, veil));
    g.setFont (nameFont());
    g.drawFittedText (presetName.isEmpty() ? juce::String (" - set - ") : presetName, getTextArea(),
                      juce::Justification::centredLeft, 2, 0.9f);

    g.setFont (juce::Font (15.0f));
    auto glyph = juce::Colour (0xffd3d3d3);
    if (presetName.isNotEmpty() && over && juce::Desktop::getMousePosition().x > getScreenBounds().getRight() - clearWidth)
        glyph = juce::Colour (0xff8b0000);
    g.setColour (ReadableColours::readableOn (c, glyph, target, veil));
    g.drawText (presetName.isEmpty() ? "+" : "x", juce::Rectangle<int> (w - 15 - 8, (int) ((float) (h / 2) - 7.5f), 15, 15),
                juce::Justification::centred);

    drawGraphFrame (g, *this);
}

bool PresetQuickLaunch::PresetButton::isCurrent() const
{
    // An empty slot names no preset, even while none is loaded.
    return presetName.isNotEmpty() && presetName == processor->getPresetSession().getLoadedPreset().getPresetName();
}

void PresetQuickLaunch::PresetButton::mouseDown (const juce::MouseEvent& e)
{
    if (presetName.isEmpty())
    {
        edited = true;
        presetName = processor->getPresetSession().getLoadedPreset().getPresetName();
        processor->getPresetSession().getPresetNames();
    }
    else if (e.x > getWidth() - clearWidth)
    {
        edited = true;
        presetName.clear();
    }
    else
    {
        processor->getPresetSession().loadPreset (presetName);
    }
}

void PresetQuickLaunch::PresetButton::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    // Any thread: a burst of changes is one repaint, on the message thread.
    triggerAsyncUpdate();
}

//==============================================================================
PresetQuickLaunch::PresetQuickLaunch (InternalPlugin* p) : processor (p)
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[(size_t) i];
        slot = std::make_unique<PresetButton> (processor, i);
        addAndMakeVisible (*slot);
    }
}

PresetQuickLaunch::~PresetQuickLaunch()
{
    // A slot the user left alone hands back what the processor holds now, which its settings
    // load may have brought after the strip was made.
    for (const auto& slot : slots)
        processor->getPresetFavourites().setFavourite (slot->index, slot->edited ? slot->presetName : processor->getPresetFavourites().getFavourite (slot->index));
}

void PresetQuickLaunch::paint (juce::Graphics& g)
{
    updateColours();
    const auto area = getLocalBounds().toFloat();
    g.setColour (findColour (panelBackgroundColourId));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (findColour (panelToneColourId));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

void PresetQuickLaunch::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto count = juce::jlimit (4, numSlots, w / 100);
    const auto slotWidth = (float) (w - 8) / (float) count;

    for (int j = 0; j < numSlots; ++j)
    {
        auto& slot = *slots[(size_t) j];
        slot.setVisible (j < count);
        if (j < count)
            slot.setBounds ((int) ((float) j * slotWidth + 4.0f), 4, (int) slotWidth, h - 8);
    }
}
