#include "dsp/WaveGenProcessor.h"

#include "editor/LFOUI.h"

#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr float twoPiF = juce::MathConstants<float>::twoPi;
constexpr float piF = juce::MathConstants<float>::pi;

// Longest jump a transport start may make the oscillator take, in samples.
constexpr float longestSyncJump = 15000.0f;

const juce::Identifier stateChildType ("WaveGenProcessor");

bool hasUnits (const MidiParam* param, const char* units) noexcept
{
    auto* store = param != nullptr ? param->getValueObject() : nullptr;
    if (store == nullptr)
        return false;

    const auto shape = store->readShape();
    return shape->unitsText == units;
}

MidiParam* makeParam (WaveGenProcessor& owner, const char* name)
{
    return owner.addParam (new MidiParam (name, { 0.0f, 1.0f }));
}

void setIntegerRounding (MidiParam* param)
{
    if (auto* store = param->getValueObject())
        store->setIntegerRounding (true);
}
} // namespace

WaveGenProcessor::WaveGenProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    pluginUniqueId = 9;
    enabled.setRealValue (1.0f);

    lastPlaying = false;
    scratch.setSize (2, 1024);
    scratch.clear();

    oscillator.bandLimitMode.store (WaveGenerator::bandLimited);
    BlepMixer::buildTables();

    freq = makeParam (*this, "Freq");
    freq->setUnits ("Hz");
    freq->setRange (0.1f, 10.0f);
    freq->setSkew (0.5f);
    freq->setRealValue (1.0f);
    freq->setDefault (0.5f);
    // Skewed so that half a measure sits at the middle of the control.
    freq->setRangeSet (ParameterValueObject::beatSet,
                       juce::NormalisableRange<float> (1.0f / 64.0f, 2.0f, 0.0f,
                                                       (float) (std::log (0.5) / std::log (0.24409449))));

    amp = makeParam (*this, "Amp");
    amp->setUnits ("%");
    amp->setRangeLimits (0.0f, 100.0f);
    amp->setRange (0.0f, 100.0f);
    amp->setRealValue (100.0f);
    amp->setDefault (1.0f);

    warp = makeParam (*this, "Warp");
    warp->setName ("Skew");
    warp->setUnits ("%");
    warp->setRangeLimits (-100.0f, 100.0f);
    warp->setRange (-100.0f, 100.0f);
    warp->setRealValue (0.0f);
    warp->setDefault (0.5f);

    phase = makeParam (*this, "Phase");
    phase->setUnits (juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")));
    phase->setRange (-180.0f, 180.0f);
    phase->setRealValue (0.0f);
    phase->setDefault (0.5f);
    setIntegerRounding (phase);

    tone = makeParam (*this, "Tone");
    tone->setRange (0.0f, 24.0f);
    tone->setRealValue (0.0f);
    tone->setDefault (0.0f);
    setIntegerRounding (tone);

    toneDepth = makeParam (*this, "Tone Depth");
    toneDepth->setRange (4.0f, 128.0f);
    toneDepth->setSkew (0.5f);
    toneDepth->setDefault (0.5f);
    setIntegerRounding (toneDepth);
    // The oscillator starts at what "Tone Depth" shows, so a fresh section's saved state is the
    // one it restores to (a load applies "Tone Depth" again).
    oscillator.blepOvertoneDepth.store (toneDepth->getRealValue());

    pitchOffset = makeParam (*this, "Pitch Offset");
    pitchOffset->setUnits ("semis");
    pitchOffset->setRange (-24.0f, 24.0f);
    pitchOffset->setRealValue (0.0f);
    pitchOffset->setDefault (0.5f);
    setIntegerRounding (pitchOffset);

    oscillator.setWaveType (WaveGenerator::sine);

    registerParameters();
    lastBpm = std::numeric_limits<double>::quiet_NaN();
    lastAmp = 0.0;
}

WaveGenProcessor::~WaveGenProcessor()
{
    stopWorkerThreads();
}

//==============================================================================
void WaveGenProcessor::prepareHook (double sampleRate, int samplesPerBlock)
{
    scratch.setSize (2, juce::jmax (1, samplesPerBlock));
    scratch.clear();
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);
    oscillator.prepare ((float) sampleRate);

    // A new rate makes the increments stale: the next block, or the next read by an owner that
    // only advances the section, works them out again.
    lastBpm = std::numeric_limits<double>::quiet_NaN();
}

void WaveGenProcessor::processHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    generate (n);

    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
        buffer.copyFrom (c, 0, scratch, c, 0, n);
}

//==============================================================================
double WaveGenProcessor::getRunningSampleRate() const noexcept
{
    const auto own = getSampleRate();
    return own > 0.0 ? own : getPlaybackContext()->getSampleRate();
}

double WaveGenProcessor::getRateHz (double bpm, int beatsPerBar) const noexcept
{
    auto* store = freq != nullptr ? freq->getValueObject() : nullptr;
    const double v = store != nullptr ? (double) store->getValue() : 0.0;

    if (hasUnits (freq, "meas"))
        return measuresToHz (v, bpm, beatsPerBar);

    if (hasUnits (freq, "Hz"))
        return v;

    if (store != nullptr && hasUnits (freq, "semis"))
    {
        const auto shape = store->readShape();
        const auto& range = shape->active().currentRange;
        // A range around zero holds offsets from middle C rather than note numbers.
        const double note = range.start <= 0.0f && range.end <= 24.0f ? std::trunc (v + 60.0) : std::trunc (v);
        return 440.0 * std::exp2 ((note - 69.0) / 12.0);
    }

    // Period units have no meaning for a rate; the value is read as Hz.
    if (hasUnits (freq, "sec"))
        return v;
    if (hasUnits (freq, "ms"))
        return v / 1000.0;

    return measuresToHz (0.5, bpm, beatsPerBar);
}

void WaveGenProcessor::repairFreqUnits()
{
    auto* store = freq != nullptr ? freq->getValueObject() : nullptr;
    if (store == nullptr)
        return;

    for (const char* units : { "meas", "Hz", "semis", "sec", "ms" })
        if (hasUnits (freq, units))
            return;

    store->modifyShape ([] (ParameterValueObject::Shape& s)
    {
        auto& beats = s.sets[ParameterValueObject::beatSet];
        beats.available = true;
        beats.units = "meas";
        s.activeSet = ParameterValueObject::beatSet;
        s.unitsText = "meas";
    });
    freq->setNormalisedValue (0.5f, false, 0.0);
}

void WaveGenProcessor::applyRate (bool mayRepairUnits) noexcept
{
    const auto sampleRate = getRunningSampleRate();
    if (sampleRate <= 0.0 || getPlayHead() == nullptr)
        return;

    if (mayRepairUnits)
        repairFreqUnits();

    const auto& transport = getPlaybackContext()->getTransport();
    const auto rate = getRateHz (transport.getBpm(), transport.getBeatsPerBar());
    if (std::isnan (rate))
        return;

    oscillator.setBaseIncrement ((float) (juce::jlimit (0.001, 20000.0, rate) * twoPi / sampleRate));
}

void WaveGenProcessor::updateRate() noexcept
{
    // Editing the parameter's units allocates: only the message thread repairs them.
    applyRate (juce::MessageManager::existsAndIsCurrentThread());
}

void WaveGenProcessor::followTempo() noexcept
{
    const auto& transport = getPlaybackContext()->getTransport();
    const auto bpm = transport.getBpm();
    const auto beatsPerBar = transport.getBeatsPerBar();
    const auto* store = freq->getValueObject();
    const auto freqShape = store != nullptr ? store->getShapeVersion() : 0u;
    if (bpm != lastBpm || beatsPerBar != lastBeatsPerBar || freqShape != lastFreqShape)
    {
        applyRate (false);
        lastBpm = bpm;
        lastBeatsPerBar = beatsPerBar;
        lastFreqShape = freqShape;
    }
}

//==============================================================================
void WaveGenProcessor::generate (int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    applyRate (false);
    followTempo();

    if (const auto position = getPlaybackContext()->getTransport().getPosition())
    {
        const bool playing = position->getIsPlaying();
        if (playing && ! lastPlaying)
            syncToTransport (*position);
        lastPlaying = playing;
    }

    if (scratch.getNumSamples() != numSamples || scratch.getNumChannels() != 2)
        scratch.setSize (2, numSamples, false, false, true);
    scratch.clear();

    oscillator.render (scratch, numSamples);

    double gain;
    if (hasUnits (amp, "dB"))
    {
        const auto v = (double) amp->getRealValue();
        gain = v > -100.0 ? std::pow (10.0, v / 20.0) : 0.0;
    }
    else
    {
        gain = (double) amp->getNormalisedValue();
    }
    gain = juce::jlimit (0.0, 1.0, gain);

    scratch.applyGainRamp (0, numSamples, (float) lastAmp, (float) gain);
    lastAmp = gain;
}

void WaveGenProcessor::syncToTransport (const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    if (! position.getIsPlaying() || ! hasUnits (freq, "meas"))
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

    const auto sampleRate = (float) getRunningSampleRate();
    const float samplesPerBar = sampleRate * (float) (beatsPerBar * 60) / (float) bpm;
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

float WaveGenProcessor::nextValue (int numSamples) noexcept
{
    followTempo();
    oscillator.advance (numSamples);
    return oscillator.getShapeValue (oscillator.warpAngle ((float) oscillator.phase));
}

//==============================================================================
void WaveGenProcessor::parameterValueChanged (int parameterIndex, float)
{
    if (getPlayHead() == nullptr)
        return;

    auto* param = getParam (parameterIndex);
    const float v = param != nullptr ? param->getRealValue() : 0.0f;

    switch (parameterIndex)
    {
        case freqIndex:
            updateRate();
            break;
        case warpIndex:
            oscillator.skew.store (v / 100.0f);
            break;
        case phaseIndex:
            oscillator.setPhaseOffsetTarget (v / 180.0f * piF);
            break;
        case toneIndex:
            oscillator.hardSync.store (true);
            oscillator.setSemitoneOffset (v);
            updateRate();
            break;
        case toneDepthIndex:
            oscillator.blepOvertoneDepth.store (v);
            break;
        case pitchOffsetIndex:
            oscillator.setPitchOffset (v);
            break;
        default:
            // "Amp" is read every block.
            break;
    }

    sendChangeMessage();
}

//==============================================================================
void WaveGenProcessor::beforeSaveHook (juce::ValueTree tree)
{
    auto child = tree.getOrCreateChildWithName (stateChildType, nullptr);
    oscillator.saveState (child);
}

void WaveGenProcessor::afterLoadHook (juce::ValueTree tree)
{
    oscillator.loadState (tree.getOrCreateChildWithName (stateChildType, nullptr));
    repairFreqUnits();
    sendChangeMessage();
}

//==============================================================================
juce::AudioProcessorEditor* WaveGenProcessor::createEditor()
{
    return new LFOUI (*this);
}

juce::Component* WaveGenProcessor::createUI()
{
    return new LFOUI (*this);
}

juce::Component* WaveGenProcessor::createGraph()
{
    auto* graph = new WaveGeneratorGraph (&oscillator);
    graph->xParam = getParam (freqIndex);
    graph->yParam = getParam (ampIndex);
    return graph;
}
