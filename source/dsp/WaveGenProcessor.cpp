#include "dsp/WaveGenProcessor.h"

#include <cmath>
#include <utility>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr float twoPiF = juce::MathConstants<float>::twoPi;
constexpr float piF = juce::MathConstants<float>::pi;

// Longest jump a transport start may make the oscillator take, in samples.
constexpr float longestSyncJump = 15000.0f;
} // namespace

WaveGenProcessor::WaveGenProcessor()
{
    scratch.setSize (2, 1024);
    scratch.clear();

    oscillator.bandLimitMode.store (WaveGenerator::BandLimitMode::bandLimited);
    BlepMixer::buildTables();
    // The oscillator starts at what the section's controls start at, so a fresh section's saved
    // state is the one it restores to.
    oscillator.blepOvertoneDepth.store (applied.toneDepth);
    oscillator.setWaveType (WaveGenerator::sine);
}

//==============================================================================
void WaveGenProcessor::prepare (double rate, int samplesPerBlock)
{
    scratch.setSize (2, juce::jmax (1, samplesPerBlock));
    scratch.clear();
    sampleRate = rate;
    oscillator.prepare ((float) rate);
    // Playing starts afresh: what played before leaves nothing in the sound.
    oscillator.restart();
    lastAmp = 0.0;
    lastPlaying = false;

    // A new rate makes the increments stale: the next block works them out again.
    rateStale = true;
}

void WaveGenProcessor::loadState (const juce::ValueTree& child)
{
    oscillator.loadState (child);
    // The keys also hold what the controls set (skew, phase, tone, ...): the controls of the next
    // block are applied whole, so they win over what the keys brought.
    reapplyAll = true;
}

void WaveGenProcessor::applyRate (double rateHz) noexcept
{
    if (sampleRate <= 0.0 || std::isnan (rateHz))
        return;

    oscillator.setBaseIncrement ((float) (juce::jlimit (0.001, 20000.0, rateHz) * twoPi / sampleRate));
}

void WaveGenProcessor::applyControls (const Controls& c) noexcept
{
    const bool all = std::exchange (reapplyAll, false);

    if (c.wave != applied.wave)
        oscillator.setWaveType (c.wave);

    if (all || c.warpPercent != applied.warpPercent)
        oscillator.skew.store (c.warpPercent / 100.0f);
    if (all || c.phaseDegrees != applied.phaseDegrees)
        oscillator.setPhaseOffsetTarget (c.phaseDegrees / 180.0f * piF);
    if (all || c.toneDepth != applied.toneDepth)
        oscillator.blepOvertoneDepth.store (c.toneDepth);

    bool rerate = all || rateStale || ! (c.rateHz == applied.rateHz);
    if (all || c.tone != applied.tone)
    {
        oscillator.hardSync.store (true);
        oscillator.setSemitoneOffset (c.tone);
        rerate = true;
    }
    if (all || c.pitchOffset != applied.pitchOffset)
    {
        oscillator.setPitchOffset (c.pitchOffset);
        rerate = true;
    }

    if (rerate)
    {
        applyRate (c.rateHz);
        rateStale = sampleRate <= 0.0;
    }

    applied = c;
}

//==============================================================================
void WaveGenProcessor::advance (int numSamples, const Controls& controls) noexcept
{
    applyControls (controls);
    oscillator.advance (numSamples);
}

float WaveGenProcessor::nextValue (int numSamples, const Controls& controls) noexcept
{
    advance (numSamples, controls);
    return oscillator.getShapeValue (oscillator.warpAngle ((float) oscillator.phase));
}

void WaveGenProcessor::generate (int numSamples, const Controls& controls, const juce::AudioPlayHead::PositionInfo* position,
                                 bool rateInMeasures) noexcept
{
    if (numSamples <= 0)
        return;

    applyControls (controls);

    if (position != nullptr)
    {
        const bool playing = position->getIsPlaying();
        if (playing && ! lastPlaying && rateInMeasures)
            syncToTransport (*position);
        lastPlaying = playing;
    }

    if (scratch.getNumSamples() != numSamples || scratch.getNumChannels() != 2)
        scratch.setSize (2, numSamples, false, false, true);
    scratch.clear();

    oscillator.render (scratch, numSamples);

    const auto gain = juce::jlimit (0.0, 1.0, (double) controls.gain);
    scratch.applyGainRamp (0, numSamples, (float) lastAmp, (float) gain);
    lastAmp = gain;
}

void WaveGenProcessor::syncToTransport (const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    if (! position.getIsPlaying())
        return;

    const auto signature = position.getTimeSignature();
    const int beatsPerBar = signature ? signature->numerator : 4;
    const auto tempo = position.getBpm();

    // Where in the bar the transport starts, 0 ... 1.
    double barFraction = 0.0;
    if (! (tempo && *tempo == 0.0))
    {
        const int bar = juce::jlimit (2, 20, signature ? signature->numerator : 0);
        const double ppq = position.getPpqPosition().orFallback (0.0);
        barFraction = std::fmod (ppq, (double) bar) / (double) bar;
        if (! (barFraction >= 0.0) || barFraction == 1.0)
            barFraction = 0.0;
        barFraction = juce::jmin (barFraction, 1.0);
    }

    // A stopped tempo would make the bar infinitely long.
    double bpm = tempo.orFallback (120.0);
    if (! (bpm > 0.0))
        bpm = 120.0;

    const float samplesPerBar = (float) sampleRate * (float) (beatsPerBar * 60) / (float) bpm;
    const float target = std::fmod (samplesPerBar * (float) barFraction * oscillator.increment.load()
                                        + oscillator.getPhaseOffsetTarget(),
                                    twoPiF);

    float distance = target - std::fmod ((float) oscillator.phase, twoPiF);
    if (distance < 0.0f)
        distance += twoPiF;

    const float master = oscillator.masterIncrement.load();
    if (! (master > 0.0f) || ! (distance >= 0.0f))
        return;

    oscillator.advance ((int) std::trunc (juce::jmin (distance / master, longestSyncJump)));
}
