#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/FrameTestProcessor.h"
#include "plugin/PlovixPlugin.h"
#include "support/TestHelpers.h"
#include "support/TestServices.h"

namespace plovix::test
{

// A product switched on and prepared at 48 kHz with a host transport, its first settings read over.
struct PreparedProduct
{
    PreparedProduct()
    {
        prepare (p, playHead, 48000.0, 256);
        p.getPresetStepper().markDefaultPresetRequested();
        EXPECT_TRUE (waitUntilIdle (p));
        p.getBuiltIns().getEnabled().setRealValue (1.0f);
    }

    ~PreparedProduct() { p.releaseResources(); }

    void setTransport (double bpm, int numerator)
    {
        playHead.bpm = bpm;
        playHead.numerator = numerator;
        playHead.denominator = numerator == 6 ? 8 : 4;
    }

    // One block of silence: the envelope stays at rest, so nothing but the LFO moves the cutoff.
    void block()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        playHead.advance (256, 48000.0);
    }

    MidiParam& param (int index) { return *p.getParam (index); }

    FakePlayHead playHead;
    PlovixPlugin p { plovix::test::sharedServices() };
};

} // namespace plovix::test
