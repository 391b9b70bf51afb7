// The preset selector, the step buttons and a favourite slot of the product's editor, used with
// real clicks on the screen while a host runs the built VST3 bundle.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/HostedScreenSupport.h"
#include "frame/PlovixProcessor.h"
#include "platform/SharedGlobals.h"
#include "platform/StateReader.h"
#include "support/HostedBundle.h"
#include "support/XWindowTree.h"

#include <algorithm>

using namespace plovix::test;

// Run by the next test on an X display of its own: it counts the screen's new windows, which
// other tests' windows would add to.
TEST (HostedPresetControls, OnTheScreenInAChildProcess)
{
    if (! isChildTest())
        GTEST_SKIP() << "run by MenuStepButtonsAndAFavouriteSlotLoadPresets";
    GlobalScaleGuard scale;
    const auto alpha = savePresetWithFreq ("Alpha", 0.2f), bravo = savePresetWithFreq ("Bravo", 0.5f),
               charlie = savePresetWithFreq ("Charlie", 0.8f);

    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    FakePlayHead playHead;
    prepareBundle (*plugin, playHead);
    auto* freq = parameterNamed (productParameters (*plugin), "Freq");
    ASSERT_NE (freq, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Loaded once the host sees both the preset's name in the state and its "Freq".
    juce::String lastName;
    float lastFreq = -1.0f;
    const auto loaded = [&] (const juce::String& name, float value) -> testing::AssertionResult {
        if (pumpMessagesUntil ([&] {
                buffer.clear();
                plugin->processBlock (buffer, midi);
                playHead.advance (512, 48000.0);
                juce::MemoryBlock state;
                plugin->getStateInformation (state);
                lastName = ownState (state).getProperty ("name").toString();
                lastFreq = freq->getValue();
                return lastName == name && std::abs (lastFreq - value) < 1.0e-4f;
            }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the host sees \"" << lastName << "\" with Freq " << lastFreq;
    };

    auto editor = showEditorOnScreen (*plugin);
    ASSERT_NE (editor, nullptr);
    const Surface surface { *editor };
    const auto before = shownTopLevelWindows();

    // The field opens the menu: one pack ("User"), whose sub-menu lists the three presets.
    const auto sub = openFirstPackMenu (surface, before);
    ASSERT_GT (sub.width, 0) << "the preset menu or its pack's sub-menu did not open";
    ASSERT_TRUE (clickUntil ([&] { return clickOnScreen (sub.x + sub.width / 2, sub.y + sub.height / 2); },
                             [&] { return newWindows (before).empty(); }));
    EXPECT_TRUE (loaded ("Bravo", bravo));

    // ">" and "<" step through the sorted list.
    ASSERT_TRUE (surface.click (171.0f, 13.0f));
    EXPECT_TRUE (loaded ("Charlie", charlie));
    for (auto [name, value] : { std::pair { "Bravo", bravo }, std::pair { "Alpha", alpha } })
    {
        ASSERT_TRUE (surface.click (53.0f, 13.0f));
        EXPECT_TRUE (loaded (name, value));
    }

    // The star shows the strip; its first slot, empty, takes the loaded preset and later loads it.
    const auto barOnly = editor->getHeight();
    ASSERT_TRUE (surface.click (229.0f, 13.0f));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->getHeight() > barOnly; }));
    ASSERT_TRUE (surface.click (48.0f, 42.0f));
    ASSERT_TRUE (surface.click (171.0f, 13.0f));
    EXPECT_TRUE (loaded ("Bravo", bravo));
    ASSERT_TRUE (surface.click (48.0f, 42.0f));
    EXPECT_TRUE (loaded ("Alpha", alpha));

    // Closed, the editor hands the slot back; the plug-in keeps it in its settings file.
    editor.reset();
    plugin->releaseResources();
    plugin.reset();
    EXPECT_EQ (StateReader::readTreeFile (midiMapsFolder.getChildFile ("Plovix")).getProperty ("favorite0").toString(), "Alpha");
}

TEST (HostedPresetControls, MenuStepButtonsAndAFavouriteSlotLoadPresets)
{
    const auto output = runChildTest ("HostedPresetControls.OnTheScreenInAChildProcess", true);
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
}
