#pragma once

#include <JuceHeader.h>

#include "dsp/FFTProcessor.h"

// The analyser's view: the mel bands of the filtered signal as a curve on an off-screen image whose
// earlier frames fade, drift towards the upper right and turn grey when no audio arrives. Takes no
// clicks. Message thread; the analyser must outlive it.
class FFTGraphView : public juce::Component,
                     private juce::Timer
{
public:
    explicit FFTGraphView (FFTProcessor* analyser);
    ~FFTGraphView() override;

    // Bands asked for at a view width.
    static int bandsForWidth (int width) noexcept { return width <= 300 ? 128 : (width <= 640 ? 256 : 512); }

    void paint (juce::Graphics&) override;
    void resized() override;

    // One tick of the fade timer (exposed for tests and the benchmark).
    void tick();
    void buildPath();

    const juce::Path& getPath() const noexcept { return path; }
    const juce::Image& getImage() const noexcept { return image; }
    float getIntensity() const noexcept { return intensity; }
    bool isAudioRecent() const noexcept { return audioRecent; }

    static constexpr float maxIntensity = 100.0f;
    static constexpr float trailFade = 0.85f;

private:
    void timerCallback() override;
    void makeImage (int width, int height);

    FFTProcessor* analyser;
    // The analyser is fed while this view exists.
    FFTProcessor::Viewer viewing { analyser };
    juce::Image image;
    std::unique_ptr<juce::Graphics> imageGraphics;
    juce::Path path;
    float intensity = 0.0f;
    // The analyser's block count at the last tick, and when a tick last saw it move.
    juce::uint32 seenBlockCount = 0;
    double blockCountMovedMs = -1.0e9;
    bool audioRecent = false;
    // Ticks left in which earlier frames may still show while they fade.
    int fadingTicks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTGraphView)
};
