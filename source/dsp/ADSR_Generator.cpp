/*
 * Computes an envelope level once per block from two pieces of shared state, the current stage and
 * the time spent in it. startAttack() and release() place the envelope at a stage and time,
 * advance() adds the block's duration, changes stage when a length has run out and has valueAt()
 * turn the pair into a level. setControls() comes before advance() in a block, so that new
 * lengths, slopes and sustain already count for it. The output stored by one block is read again
 * by the next advance(), by release() and by isActive().
 */
#include "dsp/ADSR_Generator.h"

// The divisor is measures per second: one measure of 4 beats at 120 BPM gives 120 / 240 = 0.5, so
// 1 / 0.5 * 1000 = 2000 ms. The two zero checks keep both divisions away from 0.
double measuresToMs (double measures, double bpm, double beatsPerBar)
{
    if (bpm == 0.0)
        bpm = 120.0;
    if (beatsPerBar == 0.0)
        beatsPerBar = 4.0;
    return measures / (bpm / (beatsPerBar * 60.0)) * 1000.0;
}

// Pushes the default controls into curves and times, replacing the 1000 ms the time atomics are
// declared with. Afterwards `applied` describes the real state, which setControls() relies on when
// it skips equal values.
ADSR_Generator::ADSR_Generator()
{
    attackCurve.setControl (applied.attackSlope);
    decayCurve.setControl (applied.decaySlope);
    releaseCurve.setControl (applied.releaseSlope);

    setAttackTime (applied.attackMs);
    setDecayTime (applied.decayMs);
    setReleaseTime (applied.releaseMs);
    setSustainLevel (applied.sustainLevel);
}

void ADSR_Generator::prepare (int newSampleRate)
{
    if (newSampleRate >= 1)
        sampleRate.store ((double) newSampleRate);
}

// Compares with the raw controls of the last call, not with the clamped values in use. An attack
// held at 20000 ms is therefore clamped to 10000 once and does not touch the curve again in later
// blocks.
void ADSR_Generator::setControls (const Controls& c) noexcept
{
    if (c.attackMs != applied.attackMs)
        setAttackTime (c.attackMs);
    if (c.decayMs != applied.decayMs)
        setDecayTime (c.decayMs);
    if (c.releaseMs != applied.releaseMs)
        setReleaseTime (c.releaseMs);
    if (c.sustainLevel != applied.sustainLevel)
        setSustainLevel (c.sustainLevel);
    if (c.attackSlope != applied.attackSlope || c.decaySlope != applied.decaySlope || c.releaseSlope != applied.releaseSlope)
        setSlopes (c.attackSlope, c.decaySlope, c.releaseSlope);
    if (c.triggerMode != applied.triggerMode)
        setTriggerMode (c.triggerMode);
    applied = c;
}

void ADSR_Generator::setSlopes (float attack, float decay, float release) noexcept
{
    // Each curve's table is invalidated only when its own slope moves.
    if (attackCurve.getControl() != attack)
        attackCurve.setControl (attack);
    if (decayCurve.getControl() != decay)
        decayCurve.setControl (decay);
    if (releaseCurve.getControl() != release)
        releaseCurve.setControl (release);
}

void ADSR_Generator::reset() noexcept
{
    stage.store ((int) AdsrStage::idle, std::memory_order_relaxed);
    active.store (false, std::memory_order_release);
    output.store (0.0, std::memory_order_release);
    stageTime.store (0.0, std::memory_order_relaxed);
}

float ADSR_Generator::advance (int numSamples)
{
    // The level of the block before, since this block's value is not known until the stage is
    // settled.
    const auto previous = output.load();
    // Block length in ms: 441 samples at 44100 Hz add 10 ms.
    auto t = stageTime.load (std::memory_order_relaxed)
             + (double) ((float) numSamples * 1000.0f / (float) sampleRate.load (std::memory_order_relaxed));
    auto s = getStage();

    // The three checks run in order on the same t, so one long block can cross several stages.
    // With a 0.1 ms attack, a 0.2 ms decay and a 10 ms first block, t becomes 9.9 in the decay;
    // the previous output is still 0, so the sustain is reached in the same call.
    if (s == AdsrStage::attack && t >= attackTime.load (std::memory_order_relaxed))
    {
        if (triggerMode.load())
        {
            s = AdsrStage::decay;
            // The time beyond the attack belongs to the decay: 12 ms into a 10 ms attack is 2 ms
            // into the decay.
            t -= attackTime.load (std::memory_order_relaxed);
        }
        else
        {
            // t is left as it is, because the sustain value does not depend on time.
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

    // Idle has the value 0, so the block that reaches the end of the release already returns 0.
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

// Only stage and time change here; the output keeps its level until the next advance(). A second
// call during a release searches again from the present level, so it carries on from about the
// same point instead of starting over.
void ADSR_Generator::release()
{
    stage.store ((int) AdsrStage::release, std::memory_order_relaxed);

    // Continue downward from the current level: the first of 101 points along the release curve
    // that lies strictly below it.
    const auto length = releaseTime.load (std::memory_order_relaxed);
    const auto level = output.load();
    // Stays at the full length when the level is 0 or no point lies below it, and the next
    // advance() then ends the envelope.
    auto position = length;

    if (level != 0.0)
    {
        for (int i = 0; i <= 100; ++i)
        {
            const auto t = length * i / 100.0;
            // With a straight curve, a length of 50 ms and a level of 0.505, the point i = 49
            // gives 0.51 and i = 50 gives 0.5, so the release resumes at 25 ms.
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
    // The attack is exempt because startAttack() sets the output to 0 before the first block has
    // raised it. A sustain level of 0 ends the envelope here, without a release.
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

// The decay scales its curve to the span between 1 and the sustain level: at sustain 0.25 and a
// curve value of 0.5 it gives 1 - 0.75 * 0.5 = 0.625. The release curve starts from 1 whatever the
// sustain level is, which is why release() has to look for its entry point.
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
    // The stage length and the curve length get the same clamped value, so the curve ends where
    // advance() leaves the stage. The lower limit keeps the length above 0.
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

// -6 dB gives about 0.501 and 50 % gives 0.5. At -100 dB and below the level is exactly 0, and
// anything above 0 dB or 100 % is clamped to 1.
double ADSR_Generator::sustainLevelFor (float value, const juce::String& units)
{
    auto v = (double) value;
    if (units == "dB")
        v = v > -100.0 ? std::pow (10.0, v * 0.05) : 0.0;
    else if (units == "%")
        v = v / 100.0;
    return juce::jlimit (0.0, 1.0, v);
}

