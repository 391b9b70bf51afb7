#pragma once

#include <JuceHeader.h>

#include "editor/AP_Editor.h"
#include "frame/FrameTestProcessor.h"
#include "frame/MySharedData.h"
#include "support/TestHelpers.h"
#include "ui_kit/UiTestHelpers.h"

#include <atomic>
#include <memory>

namespace plovix::test
{
// A processor whose loading state the test sets, and whose panel is the product's size.
class EditorTestProcessor : public FrameTestProcessor
{
public:
    explicit EditorTestProcessor (bool main = true)
    {
        setMainProcessor (main);
    }

    bool isLoading() const override { return loadingNow.load() || FrameTestProcessor::isLoading(); }

    juce::Component* createUI() override
    {
        auto* panel = new juce::Component ("panel");
        panel->setSize (500, 320);
        return panel;
    }

    std::atomic<bool> loadingNow { false };
};

// An instrument: no input bus, so the top bar has no Enabled and Live buttons.
class InstrumentTestProcessor : public InternalPlugin
{
public:
    InstrumentTestProcessor()
        : InternalPlugin (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo(), true))
    {
        registerParameters();
    }
    ~InstrumentTestProcessor() override { stopWorkerThreads(); }

    const juce::String getName() const override { return "Instrument"; }
    void prepareHook (double, int) override {}
    void processHook (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createUI() override
    {
        auto* panel = new juce::Component();
        panel->setSize (500, 320);
        return panel;
    }
};

// A 500 x 320 panel that counts its paints.
struct CountingPanel : juce::Component
{
    CountingPanel() { setSize (500, 320); }
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkslategrey);
    }
    std::atomic<int> paints { 0 };
};

// Sets the process-wide display scale back when a test that opened editors ends.
struct GlobalScaleGuard
{
    ~GlobalScaleGuard() { juce::Desktop::getInstance().setGlobalScaleFactor (scale); }
    float scale = juce::Desktop::getInstance().getGlobalScaleFactor();
};

// Sets an environment variable for a test's duration.
struct ScopedEnvironment
{
    ScopedEnvironment (const char* n, const char* value) : name (n)
    {
        if (const auto* old = std::getenv (n))
            previous = old;
        ::setenv (n, value, 1);
    }
    ~ScopedEnvironment()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }
    const char* name;
    std::optional<std::string> previous;
};
} // namespace plovix::test
