// Where no display exists (a headless host, a render node, a run without X) the product's editor
// is built, laid out at both sizes, drawn and closed as anywhere else. The test runs itself again
// in a process without DISPLAY, where the desktop finds no display at all.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/AP_Editor.h"
#include "editor/BrickWallChart.h"
#include "editor/FFTGraphView.h"
#include "editor/LiveProduct.h"
#include "editor/NotificationScreen.h"
#include "editor/PlovixUI.h"
#include "editor/WaveGeneratorGraph.h"
#include "support/ChildProcessTest.h"
#include "support/TestHelpers.h"

#include <memory>
#include <set>

using namespace plovix::test;

TEST (EditorWithoutDisplay, IsBuiltDrawnAndClosedWhereTheDesktopHasNoDisplay)
{
    if (! isChildTest())
    {
        const ScopedEnvironment noDisplay ("DISPLAY", nullptr);
        const auto output = runChildTest ("EditorWithoutDisplay.IsBuiltDrawnAndClosedWhereTheDesktopHasNoDisplay", false);
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
        return;
    }

    ASSERT_EQ (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "a display was found";

    LiveProduct product (700.0f, 3.0f, 30.0f);
    DrumLoop loop;
    std::unique_ptr<juce::AudioProcessorEditor> editor (product.p.createEditor());
    ASSERT_NE (editor, nullptr);
    auto& layout = dynamic_cast<AP_Editor&> (*editor).getLayout();
    auto* panel = dynamic_cast<PlovixUI*> (layout.getContent());
    ASSERT_NE (panel, nullptr);

    for (const auto width : { 508, 762 })
    {
        editor->setSize (width, width * 354 / 508);
        // Played while the views and the overlay tick as their timers would.
        for (int round = 0; round < 10; ++round)
        {
            product.run (loop, 4);
            if (auto* spectrum = dynamic_cast<FFTGraphView*> (panel->getFilterChart()->spectrumView.get()))
                spectrum->tick();
            panel->getLfoGraph()->advanceTrace();
            layout.getNotificationScreen().timerCallback();
            ASSERT_TRUE (deliverPostedMessages());
        }

        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
        ASSERT_EQ (picture.getWidth(), width);
        std::set<juce::uint32> colours;
        for (int y = 0; y < picture.getHeight(); y += 4)
            for (int x = 0; x < picture.getWidth(); x += 4)
                colours.insert (picture.getPixelAt (x, y).getARGB());
        EXPECT_GT (colours.size(), 50u) << "the editor drew next to nothing at " << width;
    }

    editor.reset();
    EXPECT_TRUE (deliverPostedMessages());
}
