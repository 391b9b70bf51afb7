#pragma once

#include "dsp/DisplayFifo.h"
#include "dsp/WaveGenerator.h"

// What a wave graph shows of an oscillator and may change: the decimated output, which the graph
// drains as its single reader, and the shape, read and set through the oscillator's owner. The
// owner decides how a new shape reaches the thread that plays it, so a panel never writes into a
// running section.
class WaveView
{
public:
    virtual ~WaveView() = default;

    virtual DisplayFifo& getWaveDisplay() noexcept = 0;
    virtual int getWaveShape() const noexcept = 0;
    virtual void setWaveShape (int shape) = 0;
};

// A free-standing oscillator's own view: its shape is an atomic that each step reads.
class OscillatorWaveView final : public WaveView
{
public:
    explicit OscillatorWaveView (WaveGenerator& o) noexcept : oscillator (o) {}

    DisplayFifo& getWaveDisplay() noexcept override { return oscillator.displayFifo; }
    int getWaveShape() const noexcept override { return oscillator.getWaveType(); }
    void setWaveShape (int shape) override { oscillator.setWaveType (shape); }

private:
    WaveGenerator& oscillator;
};
