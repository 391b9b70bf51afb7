/*
 * Fills an EditorFactory with callbacks that build editors and panels, set up the look and close
 * pages, then installs it, so a caller of the factory need not name the editor classes. None of
 * the callbacks runs during registration, and none captures anything, so they hold no reference to
 * a local.
 */
#include "plugin/EditorRegistration.h"

#include "editor/AP_Editor.h"
#include "editor/PlovixUI.h"
#include "frame/EditorFactory.h"
#include "frame/InternalPlugin.h"
#include "frame/PlovixProcessor.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/StyleSheet.h"

namespace plovix
{
void registerEditorFactory()
{
    EditorFactory factory;
    factory.makeEditor = [] (InternalPlugin& plugin, juce::Component* panel) -> juce::AudioProcessorEditor*
    {
        return new AP_Editor (panel, &plugin);
    };
    factory.makeProductPanel = [] (PlovixProcessor& product) -> juce::Component*
    {
        return new PlovixUI (&product);
    };
    factory.prepareProductLook = []
    {
        // A default look of another type is left as it is.
        if (auto* styleSheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        {
            const juce::Colour slate (0xff708090);
            // Only slate's hue (210 degrees) and saturation (32/144, about 0.22) are kept; a
            // brightness of 0.1 makes the colour nearly black.
            styleSheet->setColourScheme (juce::Colour::fromHSV (slate.getHue(), slate.getSaturation(), 0.1f, 1.0f), 1.0f, 0.0f);
        }
    };
    factory.ensureLook = [] { ensureStyleSheet(); };
    factory.startProcess = []
    {
        makeStyleSheetTheDefault();
        DisplayWindow::startMessagePump();
    };
    factory.decorateParameters = [] (InternalPlugin& plugin)
    {
        plugin.getBuiltIns().getLive().getValueObject()->offIcon = { StyleSheet::createIconPath (IconId::live), juce::Colours::white, juce::Colours::white };
        plugin.getBuiltIns().getEnabled().getValueObject()->offIcon = { StyleSheet::createIconPath (IconId::power), juce::Colours::white, juce::Colours::white };
    };
    factory.closePagesOf = [] (const void* processor, bool withUnowned) { closePagesOf (processor, withUnowned); };
    // Handed over last, once the callbacks above are in place, since the local is moved from.
    EditorFactory::set (std::move (factory));
}
} // namespace plovix
