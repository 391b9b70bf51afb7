#include "ui_kit/PresetsComboBox.h"

#include "frame/InternalPlugin.h"
#include "frame/MySharedData.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ThemeColourId.h"

PresetsComboBox::PresetsComboBox (juce::AudioProcessor* p)
    : processor (p), sharedData (MySharedData::getInstance())
{
    if (processor != nullptr)
        processor->addListener (this);
    if (auto* plugin = dynamic_cast<InternalPlugin*> (processor))
        plugin->addChangeListener (this);
    rebuildMenu();
}

PresetsComboBox::~PresetsComboBox()
{
    if (auto* plugin = dynamic_cast<InternalPlugin*> (processor))
        plugin->removeChangeListener (this);
    if (processor != nullptr)
        processor->removeListener (this);
}

void PresetsComboBox::rebuildMenu()
{
    auto* plugin = dynamic_cast<InternalPlugin*> (processor);
    if (plugin == nullptr)
    {
        setEnabled (false);
        return;
    }

    setEnabled (true);
    displayText = plugin->getPresetName();
    // Marks go round a name only: before any preset is loaded the field shows its placeholder, not "**".
    if (displayText.isNotEmpty() && plugin->isPresetDirty())
        displayText = "*" + displayText + "*";
    repaint();
}

void PresetsComboBox::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    // Any thread: the rebuild runs on the message thread if the field still exists.
    juce::WeakReference<PresetsComboBox> self (this);
    juce::MessageManager::callAsync ([self] {
        if (auto* box = self.get())
            box->rebuildMenu();
    });
}

void PresetsComboBox::resized()
{
    if (getHeight() > getWidth() / 2)
        setSize (getWidth(), (int) (0.5f * (float) getWidth()));
}

void PresetsComboBox::paint (juce::Graphics& g)
{
    updateColours();

    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<int> textArea (4, 3, getWidth() - 8, getHeight() - 6);
    g.fillAll (findColour (backgroundVariantColourId).withAlpha ((juce::uint8) 0xA8));

    if (dynamic_cast<InternalPlugin*> (processor) != nullptr)
    {
        auto text = displayText;
        if (text.isEmpty())
        {
            g.setFont (juce::Font (12.0f, juce::Font::italic));
            text = " presets ";
        }
        auto colour = findColour (foregroundColourId);
        if (text.containsChar ('*'))
            colour = colour.withRotatedHue (0.3f);
        g.setColour (colour);
        g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);
    }
    else
    {
        g.setColour (findColour (foregroundColourId).withAlpha ((juce::uint8) 0x4C));
        g.drawText (" presets ", textArea, juce::Justification::centredLeft, true);
    }

    juce::Path arrows;
    arrows.addTriangle (w - 0.5f * h, std::nextafter (0.25f * h, 0.0f), w - 0.3f * h, 0.45f * h, w - 0.7f * h, 0.45f * h);
    arrows.addTriangle (w - 0.5f * h, 0.75f * h, w - 0.3f * h, 0.55f * h, w - 0.7f * h, 0.55f * h);
    g.setColour (findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrows);

    drawPanelBackground (g, *this);
    drawGraphFrame (g, *this);
}
