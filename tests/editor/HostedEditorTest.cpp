// The product's editor opened and closed through the built VST3 bundle, as a DAW does, while its
// audio runs on another thread.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "support/DisplayCheck.h"
#include "support/HostedBundle.h"
#include "support/TestHelpers.h"
#include "support/XWindowTree.h"

#include <atomic>
#include <thread>

using namespace plovix::test;

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadProductBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (PLOVIX_TEST_VST3_BUNDLE).getFullPathName());
    if (types.isEmpty())
        return {};
    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

// Plays blocks of a quiet sine until stopped, as a host's audio thread does.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p) : plugin (p)
    {
        plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin.prepareToPlay (48000.0, 512);
        plugin.setPlayHead (&playHead);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
        plugin.releaseResources();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<bool> allFinite { true };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.1f * std::sin ((float) i * 0.05f));
            plugin.processBlock (buffer, midi);
            playHead.advance (512, 48000.0);
            for (int ch = 0; ch < 2; ++ch)
                if (! std::isfinite (buffer.getMagnitude (ch, 0, 512)))
                    allFinite = false;
            ++blocks;
            std::this_thread::yield();
        }
    }

    juce::AudioPluginInstance& plugin;
    FakePlayHead playHead;
    std::atomic<bool> running { true };
    std::thread thread;
};

// The host's window (with the plug-in's view in it) and the plug-in's editor window below it: the
// editor is on the screen.
int windowsBelow (juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer == nullptr ? 0 : countXDescendants ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
}

} // namespace

// A crash, a JUCE assertion or a leaked object inside the bundle ends this process, so getting
// through both rounds is the main check; the audio keeps flowing and stays finite meanwhile. The
// host's window holds the window it embeds the plug-in's view in, the plug-in's editor window and,
// while that draws through OpenGL, the context's window: one more with OpenGL than without.
TEST (HostedEditorConcurrency, OpensAndClosesFiftyTimesWhileAudioRunsWithAndWithoutOpenGL)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    GlobalScaleGuard scale;
    auto plugin = loadProductBundle();
    ASSERT_NE (plugin, nullptr);
    AudioThread audio (*plugin);

    int withoutOpenGL = 0;
    for (const auto* openGL : { "off", "always" })
    {
        SCOPED_TRACE (openGL);
        ScopedEnvironment setting ("PLOVIX_OPENGL", openGL);
        const bool on = juce::String (openGL) == "always";
        for (int i = 0; i < 50; ++i)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            editor->setTopLeftPosition (60 + i, 40 + i);
            editor->addToDesktop (0);
            editor->setVisible (true);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return windowsBelow (*editor) >= (on ? withoutOpenGL + 1 : 2); }, 30000))
                << i << ": " << windowsBelow (*editor);
            if (! on)
                withoutOpenGL = juce::jmax (withoutOpenGL, windowsBelow (*editor));
            if (i % 10 == 0)
            {
                ASSERT_TRUE (pumpMessagesUntil ([&, before = audio.blocks.load()] { return audio.blocks.load() > before; }, 30000)) << i;
            }
            editor.reset();
        }
    }

    EXPECT_TRUE (audio.allFinite.load());
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
}

// The mode parameter is named by its value ("Track Mode" or "Trigger Mode"), and the host reads
// the name its list and automation lanes show from the plug-in: once the editor is on the screen,
// at once when the mode changes while it shows and, for a change made without it, when it opens.
TEST (HostedEditorConcurrency, TheHostReadsTheModesNewNameOnceTheEditorShows)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    auto plugin = loadProductBundle();
    ASSERT_NE (plugin, nullptr);
    AudioThread audio (*plugin);
    auto& mode = *productParameters (*plugin)[1];
    ASSERT_EQ (mode.getName (64), "Track Mode");
    const auto hostReads = [&] (const juce::String& name) {
        return pumpMessagesUntil ([&] { return mode.getName (64) == name; }, 30000);
    };
    const auto openEditor = [&] {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return editor;
        editor->addToDesktop (0);
        editor->setVisible (true);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return windowsBelow (*editor) >= 2; }, 30000));
        return editor;
    };

    {
        const auto editor = openEditor();
        ASSERT_NE (editor, nullptr);
        for (const auto& [value, name] : { std::pair { 1.0f, "Trigger Mode" }, { 0.0f, "Track Mode" }, { 1.0f, "Trigger Mode" } })
        {
            mode.setValue (value);
            EXPECT_TRUE (hostReads (name)) << "with the editor showing, the host reads " << mode.getName (64);
        }
    }

    // Back to "Track Mode" with no editor: once the plug-in holds the write (the host hears nothing
    // of its own write), the editor opens.
    mode.setValue (0.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return ownState (state).getChildWithName ("Mode").getProperty ("value", 1.0).equals (0.0);
    }, 30000));
    const auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (hostReads ("Track Mode")) << "after the editor opened, the host reads " << mode.getName (64);
}
