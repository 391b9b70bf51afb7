#pragma once

#include <JuceHeader.h>

#include "editor/AP_Editor.h"
#include "frame/FrameTestProcessor.h"
#include "frame/SharedProcessData.h"
#include "parameters/MidiParam.h"
#include "parameters/ParameterNotifier.h"
#include "parameters/ParameterTestProcessor.h"
#include "support/ChildProcessTest.h"
#include "support/TestHelpers.h"
#include "ui_kit/UiTestHelpers.h"

#include <atomic>
#include <memory>
#include <vector>

namespace plovix::test
{
// A processor whose loading state the test sets.
class EditorTestProcessor : public FrameTestProcessor
{
public:
    explicit EditorTestProcessor (bool main = true)
    {
        setMainProcessor (main);
    }
    ~EditorTestProcessor() override { stopWorkerThreads(); }

    bool isLoading() const override { return loadingNow.load() || FrameTestProcessor::isLoading(); }

    std::atomic<bool> loadingNow { false };
};

// An instrument: no input bus, so the top bar has no Enabled and Live buttons.
class InstrumentTestProcessor : public InternalPlugin
{
public:
    InstrumentTestProcessor()
        : InternalPlugin ("Instrument", BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo(), true), sharedServices())
    {
        registerParameters();
    }
    ~InstrumentTestProcessor() override { stopWorkerThreads(); }

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using InternalPlugin::processBlock;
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

// Registered 0..1 parameters whose host reports are recorded, to bind to a graph's handle.
struct HostedParams
{
    ParameterTestProcessor host;
    std::vector<MidiParam*> params;

    explicit HostedParams (std::initializer_list<const char*> names)
    {
        for (auto* name : names)
        {
            auto* p = new MidiParam (name, { 0.0f, 1.0f });
            host.addParameter (p);
            params.push_back (p);
        }
    }

    MidiParam* operator[] (size_t i) const { return params[i]; }

    std::vector<ParameterTestProcessor::Report> reports()
    {
        ParameterNotifier::deliverNow();
        return host.reports;
    }

    // Gestures opened for one parameter; every value change of it lies inside one, none left open.
    int gesturesOf (int index) { return gesturesAround (reports(), index); }
};


// The window's picture, placed in the middle of the display, where the glow is centred.
inline juce::Image windowPicture (juce::Component& editor)
{
    editor.setTopLeftPosition (mainDisplayArea().getCentre() - editor.getLocalBounds().getCentre());
    return snapshot (editor);
}

// The end points of a path's line segments, in order (sub-path starts left out).
inline std::vector<juce::Point<float>> linePoints (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (path);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}

// The rows of an image that hold a pixel differing from the background in a column range.
inline std::vector<int> markedRows (const juce::Image& image, int x, juce::Colour background)
{
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y) != background)
            rows.push_back (y);
    return rows;
}
} // namespace plovix::test
