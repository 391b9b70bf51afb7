// Writes the pictures of the editor into the build's "gallery" folder: the whole window with the
// product's panel (as it opens, switched off, at double size and in a light theme), the
// status overlay while a state loads, and the top bar with the metronome shown, enlarged.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/CPU_Monitor.h"
#include "editor/EditorTestSupport.h"
#include "editor/NotificationScreen.h"
#include "plugin/PlovixPlugin.h"
#include "support/DisplayCheck.h"
#include "ui_kit/PresetsComboBox.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
void writePng (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (writeGalleryPng (image, name)) << name;
}

juce::Image enlarged (const juce::Image& image, juce::Rectangle<int> area, int factor)
{
    juce::Image result (juce::Image::ARGB, area.getWidth() * factor, area.getHeight() * factor, true);
    juce::Graphics g (result);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (image.getClippedImage (area), result.getBounds().toFloat());
    return result;
}
} // namespace

TEST (Gallery, TheEditorWithThePresentPanel)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    GlobalScaleGuard scale;
    PlovixPlugin p { plovix::test::sharedServices() };
    p.setMainProcessor (true);
    p.getBuiltIns().getEnabled().setRealValue (1.0f);
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Default", nullptr);
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("dirty", false, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    auto& shell = dynamic_cast<AP_Editor&> (*editor);
    auto& layout = shell.getLayout();
    layout.getPresetSelector().rebuildMenu();
    layout.getCpuMonitor().setLoadSource ([] { return 0.23f; });
    layout.getCpuMonitor().step();

    writePng (windowPicture (*editor), "editor.png");

    p.getBuiltIns().getEnabled().setRealValue (0.0f);
    writePng (windowPicture (*editor), "editor-disabled.png");
    p.getBuiltIns().getEnabled().setRealValue (1.0f);

    editor->setSize (1016, 708);
    writePng (windowPicture (*editor), "editor-large.png");
    editor->setSize (508, 354);

    // The top bar with the metronome shown (nothing shows it in this product), three times its size.
    layout.getMetronome().setVisible (true);
    layout.resized();
    writePng (enlarged (windowPicture (*editor), { 0, 0, 508, 26 }, 3), "editor-top-bar.png");
    layout.getMetronome().setVisible (false);
    layout.resized();

    auto& sheet = dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel());
    sheet.setColourScheme (lightSeed(), 1.0f, 0.0f);
    sheet.applyStandardColours();
    editor->sendLookAndFeelChange();
    writePng (windowPicture (*editor), "editor-light.png");
    writePng (enlarged (windowPicture (*editor), { 0, 0, 508, 26 }, 3), "editor-top-bar-light.png");
}

TEST (Gallery, TheStatusOverlayWhileAStateLoads)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    GlobalScaleGuard scale;
    EditorTestProcessor p;
    p.getBuiltIns().getEnabled().setRealValue (1.0f);
    AP_Editor editor (new CountingPanel(), &p, EditorContext::of (p));
    auto& overlay = editor.getLayout().getNotificationScreen();
    p.loadingNow = true;
    for (int i = 0; i < 3; ++i)
        overlay.timerCallback();
    ASSERT_TRUE (overlay.isVisible());
    writePng (windowPicture (editor), "editor-loading.png");
}
