#pragma once

#include <JuceHeader.h>

#include "ui_kit/QM_IconComboBox.h"

// The icon selector of an LFO's shape: one icon per wave type of the oscillator, in wave-type
// order, so the selected index is the wave type. The icons are made at the first size the selector
// gets and kept from then on.
class WaveformComboBox : public QM_IconComboBox
{
public:
    static constexpr int numShapes = 6;

    explicit WaveformComboBox (const juce::String& name);

    // Rebuilds the six icons for the current size; nothing while the selector has no size.
    void addWaveShapeIcons();

    // Four cycles of a shape across a width, its values 0 .. -height .. +height around y = 0.
    static juce::Path createShapePath (int waveType, float width, float height);

    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComboBox)
};
