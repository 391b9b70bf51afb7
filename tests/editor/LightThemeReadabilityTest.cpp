// Names and icons stay readable on a light theme: measured on the drawn pixels of the product's
// editor and the automation page, switched from the dark theme as the theme pop-up does.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "LiveProduct.h"
#include "editor/AP_Editor.h"
#include "editor/AP_Layout.h"
#include "editor/AutomationControl.h"
#include "editor/AutomationList.h"
#include "editor/PlovixUI.h"
#include "editor/WaveGeneratorGraph.h"
#include "plugin/PlovixPlugin.h"
#include "parameters/ParameterNotifier.h"
#include "parameters/ParameterAutomator.h"
#include "support/DisplayCheck.h"
#include "ui_kit/PageWindows.h"
#include "support/TestServices.h"

#include <algorithm>
#include <vector>

using namespace plovix::test;

namespace
{
// How far the ink of an area (its darkest or brightest few pixels) stands from its ground (the
// median), in luminance from 0 to 1.
float inkContrast (const juce::Image& picture, juce::Rectangle<int> area)
{
    std::vector<float> levels;
    area = area.getIntersection (picture.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = picture.getPixelAt (x, y);
            levels.push_back (0.299f * c.getFloatRed() + 0.587f * c.getFloatGreen() + 0.114f * c.getFloatBlue());
        }
    if (levels.size() < 50)
        return 0.0f;
    std::sort (levels.begin(), levels.end());
    const auto at = [&levels] (float q) { return levels[(size_t) (q * (float) (levels.size() - 1))]; };
    return std::max (at (0.5f) - at (0.02f), at (0.98f) - at (0.5f));
}

StyleSheet& sheet() { return dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel()); }

// Every case switches back to the dark theme it found.
struct DarkAfterwards
{
    ~DarkAfterwards() { sheet().setColourScheme (productSeed(), 1.0f, 0.0f); }
};

// Measured before the light-theme mends: 0.19 at most (a name on a bar's fill), 0.03 (the add
// button's plus), 0.10 (the wave icon); after them 0.33 at least.
constexpr float readable = 0.25f;
} // namespace

TEST (LightTheme, TheProductPanelsEdgeSliderNamesStayReadable)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    GlobalScaleGuard scale;
    LiveProduct product (700.0f, 3.0f, 30.0f);
    auto& p = product.p;
    const DarkAfterwards dark;
    // Full bars: each name lies wholly on its bar's fill.
    for (auto index : { PlovixProcessor::thresholdIndex, PlovixProcessor::mixIndex, PlovixProcessor::resIndex })
        p.getParam (index)->setNormalisedValue (1.0f, false, 0.0);
    ParameterNotifier::deliverNow();
    ASSERT_TRUE (deliverPostedMessages());

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    auto* panel = dynamic_cast<PlovixUI*> (dynamic_cast<AP_Editor&> (*editor).getLayout().getContent());
    ASSERT_NE (panel, nullptr);

    sheet().setColourScheme (lightSeed(), 1.0f, 0.0f);
    editor->sendLookAndFeelChange();
    editor->setSize (508, 354);
    const auto picture = windowPicture (*editor);

    // "Threshold" and "Mix" sit at the surface's left and right edges, where its glow is
    // strongest; "Res" near the middle shows the bar's fill alone, as under the automation
    // page's "%".
    for (auto index : { PlovixProcessor::thresholdIndex, PlovixProcessor::mixIndex, PlovixProcessor::resIndex })
    {
        auto* slider = panel->getSlider (index);
        const auto area = editor->getLocalArea (slider, slider->getLocalBounds());
        const auto contrast = inkContrast (picture, area.reduced (area.getWidth() / 4, area.getHeight() / 4));
        EXPECT_GT (contrast, readable) << slider->getName();
    }
}

TEST (LightTheme, TheAutomationPagesAddButtonAndWaveIconStayReadable)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    GlobalScaleGuard scale;
    PlovixPlugin p { plovix::test::sharedServices() };
    p.setMainProcessor (true);
    p.getPresetStepper().markDefaultPresetRequested();
    FakePlayHead playHead;
    prepare (p, playHead, 48000.0, 512);
    const DarkAfterwards dark;
    auto* control = new AutomationControl();
    control->setProcessor (&p);
    auto* window = new SettingsWindow ("Automation", control);
    const std::unique_ptr<Screen> cover (new Screen (window));

    // One automated parameter: the graph shows its wave and the add button sits under its row.
    juce::StringArray names;
    for (int i = 0; i < p.getNumParams(); ++i)
        names.add (AutomationList::rowName (*p.getParam (i)));
    AutomationList::addMenuFinished (names.indexOf ("Freq") + 1, &control->getList());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return control->getCurrentBaseParam() != nullptr; }));
    control->getGraph().waveSelector.setSelectedIndex (WaveGenerator::square);
    ASSERT_TRUE (deliverPostedMessages());

    // Built in the dark theme, then switched.
    sheet().setColourScheme (lightSeed(), 1.0f, 0.0f);
    window->sendLookAndFeelChange();
    const auto picture = snapshot (*window);
    const auto areaOf = [&] (juce::Component& c) { return window->getLocalArea (&c, c.getLocalBounds()); };

    // The plus in the middle of the add button, and the wave on its selector.
    EXPECT_GT (inkContrast (picture, areaOf (control->getList().getAddButton()).reduced (3)), readable) << "add";
    const auto wave = areaOf (control->getGraph().waveSelector);
    EXPECT_GT (inkContrast (picture, wave.reduced (wave.getWidth() / 4, wave.getHeight() / 4)), readable) << "wave";
}
