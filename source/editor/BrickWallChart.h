#pragma once

#include <JuceHeader.h>

#include "editor/SelectorFades.h"
#include "ui_kit/ColourShiftingComponent.h"
#include "ui_kit/QM_IconComboBox.h"

#include <memory>
#include <vector>

class FilterView;
class MidiParam;

// The auto-filter's magnitude response over the mel-spaced "Freq" range, drawn over the live
// spectrum of its output, with the unity line and a handle: x drags "Freq", y drags "Res", each in
// one host gesture (its owner sets the two parameters). The filter-type selector in the top-right
// corner fades in while the pointer is over the chart and follows the filter's response; a choice
// on it goes through the filter's owner. The response is computed from a published copy of the
// running design's slots, never from the design the audio thread runs. Message thread.
class BrickWallChart : public ColourShiftingComponent,
                       private juce::Timer,
                       public juce::ChangeListener
{
public:
    explicit BrickWallChart (FilterView* filter);
    ~BrickWallChart() override;

    // Selector index 0 … 6 (low pass, high pass, band pass, band stop, low, high and band shelf)
    // and filter type 1 … 9. Both band passes show on the band-pass icon; the all pass has none.
    static int typeForIndex (int index) noexcept;
    static int indexForType (int type) noexcept;

    // Adds the seven filter-type icons to a selector.
    static void addFilterTypeIcons (QM_IconComboBox& selector);

    // Shows the type selector, lets it fade, and selects the filter's type without a change
    // message (so the type is never written back).
    void syncFilterTypeSelector();

    // Rebuilds the response path in pixels from the running design's published slots.
    void rebuildResponse();
    const juce::Path& getResponsePath() const noexcept { return responsePath; }
    const juce::AffineTransform& getDisplayTransform() const noexcept { return displayTransform; }
    // The y of the unity gain line in pixels.
    float getUnityY() const noexcept;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    MidiParam* freqParam = nullptr;
    MidiParam* resParam = nullptr;
    QM_IconComboBox typeSelector { {} };
    bool selectorFades = false;
    std::unique_ptr<juce::Component> spectrumView;

    // The plot's inset: the curve, the handle and the pointer share it.
    static constexpr float inset = 8.0f;

private:
    void timerCallback() override;
    // The values the response and the handle are drawn from: type, slots, "Freq", "Res".
    std::vector<double> drawnInputs() const;
    // What the vertical scale is fitted to afresh when it changes: size, type, "Freq", "Res".
    std::vector<double> scaleSettings() const;
    void setParamsFrom (const juce::MouseEvent&);
    void endGestures();

    FilterView* filter;
    // The filter's count of accepted responses as the selector last showed it.
    juce::uint32 shownTypeChanges = 0;
    juce::Path responsePath;
    std::vector<double> shownInputs;
    juce::AffineTransform displayTransform;
    // The extent of every curve drawn since the scale settings last changed.
    juce::Rectangle<float> heldExtent;
    std::vector<double> heldScaleSettings;
    SelectorFades fades { typeSelector };
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrickWallChart)
};
