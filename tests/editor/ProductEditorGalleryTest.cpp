// Writes the product's editor playing a drum loop into the build's "gallery" folder: at its opening
// size and half as large again, in the product's dark theme and a light one, and with the theme
// pop-up open as the main menu places it.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "LiveProduct.h"
#include "editor/BrickWallChart.h"
#include "editor/CPU_Monitor.h"
#include "editor/ColourShifter.h"
#include "editor/FFTGraphView.h"
#include "editor/PlovixUI.h"
#include "editor/WaveGeneratorGraph.h"
#include "support/DisplayCheck.h"
#include "ui_kit/PresetsComboBox.h"
#include "ui_kit/ThemeColourId.h"

using namespace plovix::test;

namespace
{
// Plays the loop while the views tick as their timers would, so traces and spectrum build up.
juce::Image playAndPicture (LiveProduct& product, DrumLoop& loop, juce::Component& editor, PlovixUI& panel)
{
    juce::Image picture;
    for (int round = 0; round < 60; ++round)
    {
        product.run (loop, 4);
        if (auto* spectrum = dynamic_cast<FFTGraphView*> (panel.getFilterChart()->spectrumView.get()))
            spectrum->tick();
        panel.getLfoGraph()->advanceTrace();
        EXPECT_TRUE (deliverPostedMessages());
        picture = windowPicture (editor);
    }
    return picture;
}
} // namespace

TEST (Gallery, TheProductEditorPlayingADrumLoop)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    GlobalScaleGuard scale;
    LiveProduct product (700.0f, 3.0f, 30.0f);
    // The shared data made its own default look by now.
    auto& sheet = dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel());
    auto& p = product.p;
    p.getParam (PlovixProcessor::freqModIndex)->setRealValue (40.0f);
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Default", nullptr);
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("dirty", false, nullptr);
    DrumLoop loop;

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    auto& layout = dynamic_cast<AP_Editor&> (*editor).getLayout();
    auto* panel = dynamic_cast<PlovixUI*> (layout.getContent());
    ASSERT_NE (panel, nullptr);
    layout.getPresetSelector().rebuildMenu();
    layout.getCpuMonitor().setLoadSource ([] { return 0.12f; });
    layout.getCpuMonitor().step();

    const std::pair<const char*, juce::Colour> themes[] = { { "", productSeed() }, { "-light", lightSeed() } };
    for (const auto& [suffix, seed] : themes)
    {
        sheet.setColourScheme (seed, 1.0f, 0.0f);
        editor->sendLookAndFeelChange();
        for (const auto& [size, width] : { std::pair { "", 508 }, std::pair { "-large", 762 } })
        {
            editor->setSize (width, width * 354 / 508);
            const auto name = juce::String ("product-editor") + suffix + size + ".png";
            EXPECT_TRUE (writeGalleryPng (playAndPicture (product, loop, *editor, *panel), name)) << name;
        }
    }

    // The pop-up as the menu opens it: top centre of the surface, seeded with the theme's seed.
    sheet.setColourScheme (productSeed(), 1.0f, 0.0f);
    editor->sendLookAndFeelChange();
    editor->setSize (508, 354);
    playAndPicture (product, loop, *editor, *panel);
    juce::Component::SafePointer<ColourShifter> popup (new ColourShifter (sheet.findColour (lightThemeTestColourId)));
    layout.addAndMakeVisible (popup.getComponent());
    popup->setBounds (layout.getWidth() / 2 - 75, 0, 150, 150);
    // Pictured before its first focus check, which would close it in a window without focus.
    EXPECT_TRUE (writeGalleryPng (windowPicture (*editor), "product-editor-theme-popup.png"));
    delete popup.getComponent();
}
