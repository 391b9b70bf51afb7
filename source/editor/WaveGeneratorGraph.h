#pragma once

#include <JuceHeader.h>

#include "dsp/DisplayFifo.h"
#include "editor/SelectorFades.h"
#include "ui_kit/ColourShiftingComponent.h"
#include "ui_kit/WaveformComboBox.h"

#include <memory>
#include <optional>

class MidiParam;
class WaveView;

// An LFO at work: a scrolling trace of the oscillator's recent output, kept in an image so that
// each paint draws only the newly arrived strip; a handle that edits the rate (x) and the amount
// (y) in one host gesture each; a wave-shape selector in the top-right corner that fades in while
// the pointer is over the graph. Reads the oscillator through its owner's view: the display FIFO,
// as its single reader, and the shape, which a choice on the selector sets through the owner.
// Message thread.
class WaveGeneratorGraph : public ColourShiftingComponent,
                           private juce::Timer,
                           public juce::ChangeListener
{
public:
    static constexpr int tableSize = 512;

    explicit WaveGeneratorGraph (WaveView* source);
    ~WaveGeneratorGraph() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Moves the trace on by what waits in the FIFO (more than 10 values); returns the pixels
    // scrolled.
    int advanceTrace();
    const juce::Image& getTraceImage() const noexcept { return image; }

    // Shows another oscillator (null for none); the trace starts again. The selector is left to
    // the caller.
    void setSource (WaveView* newSource);
    WaveView* getSource() const noexcept { return source; }

    // Set by the owner: both or neither.
    MidiParam* xParam = nullptr;
    MidiParam* yParam = nullptr;
    WaveformComboBox waveSelector { "wave" };
    bool selectorFades = false;

private:
    void timerCallback() override;
    juce::Point<float> handlePosition() const;
    void setParamsFrom (const juce::MouseEvent&);
    // Fills the trace image with the ground colour of now: the trace starts again.
    void clearTrace();

    WaveView* source;
    // The source's display is fed while this graph shows it.
    std::optional<DisplayFifo::Viewer> viewing;
    juce::Image image;
    juce::Colour traceGround;
    float lastY = 0.0f;
    // The handle as last drawn (x, y).
    juce::Point<float> shownHandle;
    // The oscillator's shape as the selector last followed it.
    int shownWave = -1;
    SelectorFades fades { waveSelector };
    juce::Array<float> table;
    int writeIndex = 0;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGeneratorGraph)
};
