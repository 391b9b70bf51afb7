#include "dsp/ADSR_Generator.h"

double measuresToMs (double measures, double bpm, double beatsPerBar)
{
    if (bpm == 0.0)
        bpm = 120.0;
    if (beatsPerBar == 0.0)
        beatsPerBar = 4.0;
    return measures / (bpm / (beatsPerBar * 60.0)) * 1000.0;
}

ADSR_Generator::ADSR_Generator()
{
    struct Setup
    {
        MidiParam& param;
        const char* units;
        float start, end;
        float skew;           // 0: none
        bool skewIsCentre;    // skew holds the value that sits mid-way instead
        float defaultValue;   // normalised
        bool setValue;
        float value;
    };

    const Setup setups[] = {
        { attackParam, "ms", 0.1f, 6000.0f, 0.3f, false, 0.05f, true, 0.1f },
        { decayParam, "ms", 0.1f, 5000.0f, 0.3f, false, 0.1f, true, 0.2f },
        { sustainParam, "dB", -80.0f, 0.0f, -6.0f, true, 1.0f, true, 0.0f },
        { releaseParam, "ms", 1.0f, 5000.0f, 0.3f, false, 0.3f, true, 50.0f },
        { attackSlopeParam, "%", -100.0f, 100.0f, 0.0f, false, 0.3f, false, 0.0f },
        { decaySlopeParam, "%", -100.0f, 100.0f, 0.0f, false, 0.7f, false, 0.0f },
        { releaseSlopeParam, "%", -100.0f, 100.0f, 0.0f, false, 0.7f, false, 0.0f },
    };

    for (const auto& s : setups)
    {
        s.param.setUnits (s.units);
        s.param.setRange (s.start, s.end);
        if (s.skewIsCentre)
            s.param.setSkewForCentre (s.skew);
        else if (s.skew != 0.0f)
            s.param.setSkew (s.skew);
        s.param.setDefault (s.defaultValue);
        if (s.setValue)
            s.param.setRealValue (s.value);
        s.param.addChangeListener (this);
    }

    attackCurve.setControl (attackSlopeParam.getNormalisedValue());
    decayCurve.setControl (decaySlopeParam.getNormalisedValue());
    releaseCurve.setControl (releaseSlopeParam.getNormalisedValue());

    setAttackTime (attackParam.getRealValue());
    setDecayTime (decayParam.getRealValue());
    updateSustainLevel();
    setReleaseTime (releaseParam.getRealValue());
}

ADSR_Generator::~ADSR_Generator()
{
    for (auto* p : { &attackParam, &decayParam, &sustainParam, &releaseParam,
                     &attackSlopeParam, &decaySlopeParam, &releaseSlopeParam })
        p->removeChangeListener (this);
}

void ADSR_Generator::prepare (int newSampleRate)
{
    if (newSampleRate < 1)
        return;

    sampleRate.store ((double) newSampleRate);
    updateTime (attackParam, &ADSR_Generator::setAttackTime);
    updateTime (decayParam, &ADSR_Generator::setDecayTime);
    updateTime (releaseParam, &ADSR_Generator::setReleaseTime);
    updateSustainLevel();
}

void ADSR_Generator::setPlaybackContext (PlaybackContext::Ptr context)
{
    if (context == nullptr)
        return;

    playback = std::move (context);

    for (auto* p : { &attackParam, &decayParam, &sustainParam, &releaseParam, &attackSlopeParam,
                     &decaySlopeParam, &releaseSlopeParam })
        p->setPlaybackContext (playback);

    // Times in measures follow the new transport's tempo.
    updateTime (attackParam, &ADSR_Generator::setAttackTime);
    updateTime (decayParam, &ADSR_Generator::setDecayTime);
    updateTime (releaseParam, &ADSR_Generator::setReleaseTime);
}

float ADSR_Generator::advance (int numSamples)
{
    const auto previous = output.load();
    auto t = stageTime.load (std::memory_order_relaxed)
             + (double) ((float) numSamples * 1000.0f / (float) sampleRate.load (std::memory_order_relaxed));
    auto s = getStage();

    if (s == AdsrStage::attack && t >= attackTime.load (std::memory_order_relaxed))
    {
        if (triggerMode.load())
        {
            s = AdsrStage::decay;
            t -= attackTime.load (std::memory_order_relaxed);
        }
        else
        {
            s = AdsrStage::sustain;
        }
    }

    // The decay may overrun its length until the level has come within reach of the sustain level.
    if (s == AdsrStage::decay && t >= decayTime.load (std::memory_order_relaxed)
        && previous - sustainLevel.load (std::memory_order_relaxed) <= 0.001)
    {
        t = 0.0;
        s = AdsrStage::sustain;
    }

    if (s == AdsrStage::release && t >= releaseTime.load (std::memory_order_relaxed))
    {
        s = AdsrStage::idle;
        t = 0.0;
        active.store (false, std::memory_order_release);
    }

    const auto value = valueAt (s, (float) t);
    stageTime.store (t, std::memory_order_relaxed);
    stage.store ((int) s, std::memory_order_relaxed);
    // Other threads only display the output: a release store, not a full barrier every block.
    output.store ((double) value, std::memory_order_release);
    return value;
}

void ADSR_Generator::startAttack()
{
    stage.store ((int) AdsrStage::attack, std::memory_order_relaxed);
    active.store (true, std::memory_order_release);
    output.store (0.0, std::memory_order_release);
    stageTime.store (0.0, std::memory_order_relaxed);
}

void ADSR_Generator::release()
{
    stage.store ((int) AdsrStage::release, std::memory_order_relaxed);

    // Continue downward from the current level: the first of 101 points along the release curve
    // that lies strictly below it.
    const auto length = releaseTime.load (std::memory_order_relaxed);
    const auto level = output.load();
    auto position = length;

    if (level != 0.0)
    {
        for (int i = 0; i <= 100; ++i)
        {
            const auto t = length * i / 100.0;
            if (level > (double) (1.0f - releaseCurve.sample ((float) t)))
            {
                position = t;
                break;
            }
        }
    }

    stageTime.store (position, std::memory_order_relaxed);
}

bool ADSR_Generator::isActive()
{
    if (output.load() <= 0.0 && getStage() != AdsrStage::attack)
    {
        // Asked every block while idle: the release store costs nothing next to a full barrier.
        active.store (false, std::memory_order_release);
        stage.store ((int) AdsrStage::idle, std::memory_order_relaxed);
    }
    return active.load();
}

float ADSR_Generator::getStageValue (float ms)
{
    return valueAt (getStage(), ms);
}

float ADSR_Generator::valueAt (AdsrStage s, float ms)
{
    const auto sustainValue = (float) sustainLevel.load (std::memory_order_relaxed);
    switch (s)
    {
        case AdsrStage::attack:  return attackCurve.sample (ms);
        case AdsrStage::decay:   return 1.0f - (1.0f - sustainValue) * decayCurve.sample (ms);
        case AdsrStage::sustain: return sustainValue;
        case AdsrStage::release: return 1.0f - releaseCurve.sample (ms);
        case AdsrStage::idle:    break;
    }
    return 0.0f;
}

void ADSR_Generator::setAttackTime (float ms)
{
    const auto t = juce::jlimit (minTimeMs, maxTimeMs, (double) ms);
    attackTime.store (t);
    attackCurve.setLength ((float) t);
}

void ADSR_Generator::setDecayTime (float ms)
{
    const auto t = juce::jlimit (minTimeMs, maxTimeMs, (double) ms);
    decayTime.store (t);
    decayCurve.setLength ((float) t);
}

void ADSR_Generator::setReleaseTime (float ms)
{
    const auto t = juce::jlimit (minTimeMs, maxTimeMs, (double) ms);
    releaseTime.store (t);
    releaseCurve.setLength ((float) t);
}

double ADSR_Generator::sustainLevelFor (float value, const juce::String& units)
{
    auto v = (double) value;
    if (units == "dB")
        v = v > -100.0 ? std::pow (10.0, v * 0.05) : 0.0;
    else if (units == "%")
        v = v / 100.0;
    return juce::jlimit (0.0, 1.0, v);
}

void ADSR_Generator::updateSustainLevel()
{
    sustainLevel.store (sustainLevelFor (sustainParam.getRealValue(), sustainParam.getUnits()));
}

void ADSR_Generator::updateTime (MidiParam& param, void (ADSR_Generator::*setter) (float))
{
    const auto units = param.getUnits();
    if (units == "ms")
    {
        (this->*setter) (param.getRealValue());
    }
    else if (units == "meas")
    {
        const auto& transport = playback->getTransport();
        (this->*setter) ((float) measuresToMs (param.getRealValue(), transport.getBpm(), transport.getBeatsPerBar()));
    }
}

void ADSR_Generator::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &attackSlopeParam)
        attackCurve.setControl (attackSlopeParam.getNormalisedValue());
    else if (source == &decaySlopeParam)
        decayCurve.setControl (decaySlopeParam.getNormalisedValue());
    else if (source == &releaseSlopeParam)
        releaseCurve.setControl (releaseSlopeParam.getNormalisedValue());
    else if (source == &attackParam)
        updateTime (attackParam, &ADSR_Generator::setAttackTime);
    else if (source == &decayParam)
        updateTime (decayParam, &ADSR_Generator::setDecayTime);
    else if (source == &releaseParam)
        updateTime (releaseParam, &ADSR_Generator::setReleaseTime);
    else if (source == &sustainParam)
        updateSustainLevel();

    sendChangeMessage();
}
