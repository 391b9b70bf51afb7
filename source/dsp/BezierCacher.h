#pragma once

#include "dsp/WaveformCacher.h"

// One envelope segment: a quadratic Bezier from 0 to 1 over `length` milliseconds whose control point
// is the segment's slope (normalised 0..1; 0.5 gives a straight line).
//
// The owner sets the slope and the length on the audio thread, from the controls a block brings;
// any thread may read the table meanwhile.
class BezierCacher : public WaveformCacher
{
public:
    // startLength: the length the curve starts with, in ms. Its table never spans less: every
    // saved session sounds as it did in a new instance, whose tables began at those lengths.
    explicit BezierCacher (bool invertedControl = false, float startLength = 0.0f)
        : inverted (invertedControl), shortestTable (pointsFor (startLength))
    {
    }

    // New segment length in ms: the table spans one point per whole millisecond of it (of the
    // start length, if that is longer), whatever lengths the segment had before.
    void setLength (float ms) noexcept
    {
        length.store (ms, std::memory_order_relaxed);
        invalidate();
        setNumPoints (juce::jmax (shortestTable, pointsFor (ms)));
    }

    float getLength() const noexcept { return length.load (std::memory_order_relaxed); }

    // The slope as a normalised control value (an inverted curve uses 1 - value).
    void setControl (float normalised) noexcept
    {
        control.store (normalised, std::memory_order_relaxed);
        invalidate();
    }

    float getControl() const noexcept { return control.load (std::memory_order_relaxed); }
    bool isInverted() const noexcept { return inverted; }

    float curve (float index) const override
    {
        const auto len = getLength();
        // A segment of no length is already over.
        const auto c = len > 0.0f ? juce::jlimit (0.0f, 1.0f, juce::jlimit (0.0f, len, index) / len) : 1.0f;
        auto b = getControl();
        if (inverted)
            b = 1.0f - b;
        return (1.0f - c) * ((1.0f - c) * 0.0f + c * b) + c * ((1.0f - c) * b + c);
    }

private:
    static int pointsFor (float ms) noexcept { return ms >= 0.0f ? (int) std::ceil (juce::jmin (ms, (float) maxPoints)) + 1 : 0; }

    const bool inverted;
    const int shortestTable;
    std::atomic<float> length { 0.0f };
    std::atomic<float> control { 0.5f };
};
