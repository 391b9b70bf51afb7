#include "dsp/AutoFilterProcessor.h"

#include "editor/AutoFilterUI.h"
#include "frame/SharedGlobals.h"

namespace
{
constexpr float initialFreqHz = 8000.1f;
// "Res" starts at 1 on its 0.1 … 2 scale.
constexpr float initialResControl = (1.0f - 0.1f) / (2.0f - 0.1f);
const juce::Identifier filterTypeKey ("filterType");

// The response a saved "filterType" names: whole numbers only, also as text (states that came
// through XML hold their numbers as text). Zero for anything else.
int storedFilterType (const juce::var& stored)
{
    if (stored.isInt() || stored.isInt64())
        return (int) juce::jlimit<juce::int64> (-1, 1000, (juce::int64) stored);
    if (stored.isDouble())
    {
        const double value = stored;
        return value == std::floor (value) && std::abs (value) < 1000.0 ? (int) value : 0;
    }
    if (stored.isString())
    {
        const auto text = stored.toString().trim();
        return text.isNotEmpty() && text.length() < 4 && text.containsOnly ("0123456789") ? text.getIntValue() : 0;
    }
    return 0;
}
} // namespace

// The filter reads "Freq" in Hz and "Res" as its host value 0 … 1, the value its listener is
// told of.
float AutoFilterProcessor::ParameterControls::frequencyHz() const noexcept
{
    return owner.freq->getRealValue();
}

float AutoFilterProcessor::ParameterControls::resonance() const noexcept
{
    return owner.res->getValue();
}

AutoFilterProcessor::AutoFilterProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      engine (AutoFilterEngine::lowPass, getPlaybackContext()->getSampleRate(), initialFreqHz, initialResControl)
{
    pluginUniqueId = 2;
    scratch.setSize (2, 512);
    scratch.clear();
    enabled.setRealValue (1.0f);

    addParam (new MidiParam (&enabled));
    addParam (new MidiParam (&mix))->setDefault (1.0f);

    freq = addParam (new MidiParam ("Freq", melSpectrumRange));
    freq->setUnits ("Hz");
    freq->setRangeLimits (20.0f, 20000.0f);
    freq->setRange (20.0f, 20000.0f);
    // Straight into the value store: the host-value setter converts to 0 … 1 and back, which on
    // the mel scale would not give back the same frequency.
    freq->getValueObject()->setValue (initialFreqHz);
    freq->setDefault (0.5f);
    freq->setSkewForCentre (6000.0f);

    res = addParam (new MidiParam ("Res", { 0.0f, 1.0f }));
    res->setRange (0.1f, 2.0f);
    res->setRealValue (1.0f);
    res->setDefault (0.5f);

    const auto twin = [this] (const char* identifier, MidiParam* of, const char* displayName) {
        auto* param = addParam (new MidiParam (identifier, of));
        param->setName (displayName);
        return param;
    };
    twin ("LFO Freq", lfo.freq, "LFO Freq");
    lfoAmp = twin ("LFO Amp", lfo.amp, "LFO %");
    twin ("LFO Warp", lfo.warp, "Warp")->setDefault (0.5f);
    twin ("LFO Phase", lfo.phase, "Phase")->setDefault (0.5f);

    lfo.oscillator.setWaveType (0);
    lfo.getEnabledParam().setRealValue (1.0f);
    externalModulation = 0.0f;

    setFilterType (AutoFilterEngine::lowPass);
    registerParameters();
    AutoFilterProcessor::setPlaybackContext (getPlaybackContext());
}

AutoFilterProcessor::~AutoFilterProcessor()
{
    stopWorkerThreads();
}

//==================================================================================================
bool AutoFilterProcessor::setFilterType (int type)
{
    if (! engine.requestType (type))
        return false;

    sendChangeMessage();
    return true;
}

void AutoFilterProcessor::reset()
{
    engine.requestReset();
}

void AutoFilterProcessor::setPlaybackContext (PlaybackContext::Ptr context)
{
    InternalPlugin::setPlaybackContext (context);
    lfo.setPlaybackContext (getPlaybackContext());
    analyser.setPlaybackContext (getPlaybackContext());
}

void AutoFilterProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    lfo.setPlayHead (newPlayHead);
    analyser.setPlayHead (newPlayHead);
}

void AutoFilterProcessor::prepareHook (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, controls);

    // Blocks up to this size run without allocating; longer ones are filtered in pieces.
    samplesPerBlock = juce::jmax (1, samplesPerBlock);
    if (scratch.getNumSamples() != samplesPerBlock)
        scratch.setSize (2, samplesPerBlock);
    scratch.clear();

    analyser.prepareToPlay (sampleRate, samplesPerBlock);
    lfo.prepareToPlay (sampleRate, samplesPerBlock);
}

void AutoFilterProcessor::processHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    if (n <= 0 || channels <= 0)
        return;

    engine.applyRequests (controls);

    // With the LFO section off, the cutoff stays where "Freq" changes and type changes put it.
    if (lfo.getEnabledParam().getValueObject() != nullptr && lfo.getEnabledParam().getRealValue() != 0.0f)
    {
        const float lfoValue = lfo.nextValue (n);
        const float u = AutoFilterEngine::cutoffControl (lfoValue, lfoAmpNormalised.get (*lfoAmp), freqNormalised.get (*freq), externalModulation);
        engine.setCutoff (cutoffHz (u));
    }

    // scratch keeps the size prepared; a shorter block uses the front of it.
    const int capacity = scratch.getNumSamples();
    auto* const* work = scratch.getArrayOfWritePointers();
    float* pieces[2];

    for (int start = 0; start < n; start += capacity)
    {
        const int length = juce::jmin (capacity, n - start);

        // Filtered in place; a mono block is filtered on both channels, the second in scratch, so
        // it never carries stale audio into the analyser's level.
        pieces[0] = buffer.getWritePointer (0, start);
        if (channels == 2)
        {
            pieces[1] = buffer.getWritePointer (1, start);
        }
        else
        {
            juce::FloatVectorOperations::copy (work[1], pieces[0], length);
            pieces[1] = work[1];
        }
        engine.process (length, pieces);

        // The analyser only reads what was filtered, within this block's pipeline (which has
        // checked the rate and play head for it): no copy and no pipeline of its own.
        analyser.analyse (juce::AudioBuffer<float> (pieces, 2, length));
    }
}

float AutoFilterProcessor::cutoffHz (float control) noexcept
{
    // A cutoff that holds still (the envelope at rest or sustaining) asks for the same control
    // block after block; the conversion is redone only when it or the ranges move. Called from the
    // hook, inside the block's read scope, which keeps the store and its range alive.
    auto* store = freq->getValueObject();
    const auto version = store != nullptr ? store->getShapeVersion() : 0u;
    if (control == lastCutoffControl && version == lastCutoffVersion && store == cutoffStore)
        return lastCutoffHz;

    if (version != lastCutoffVersion || store != cutoffStore)
    {
        lookAtCutoffRange (store);
        lastCutoffVersion = version;
        cutoffStore = store;
    }

    if (cutoffRangeIsMel)
    {
        // As the range's own conversion: the formula on the control clamped to 0 ... 1, then
        // snapped into the limits.
        const auto hz = convertSpectrumFullRange_Mel (cutoffLow, cutoffHigh, juce::jlimit (0.0f, 1.0f, control));
        lastCutoffHz = (hz <= cutoffLow || cutoffHigh <= cutoffLow) ? cutoffLow : (hz >= cutoffHigh ? cutoffHigh : hz);
    }
    else
        lastCutoffHz = freq->convertFrom0to1 (control);
    lastCutoffControl = control;
    return lastCutoffHz;
}

void AutoFilterProcessor::lookAtCutoffRange (const ParameterValueObject* store) noexcept
{
    cutoffRangeIsMel = false;
    if (store == nullptr)
        return;

    // The range's functions are out of reach, so its conversion is recognised by what it gives:
    // the same as the mel formula, to the bit, across the scale. A range with an interval or a
    // snapping function of its own goes through the range.
    const auto& range = freq->getNormalisableRange();
    if (range.interval != 0.0f)
        return;
    for (const auto probe : { 0.0f, 0.125f, 0.37f, 0.5f, 0.83f, 1.0f })
        if (range.convertFrom0to1 (probe) != convertSpectrumFullRange_Mel (range.start, range.end, probe)
            || range.snapToLegalValue (2.0e4f * probe) != juce::jlimit (range.start, juce::jmax (range.start, range.end), 2.0e4f * probe))
            return;

    cutoffRangeIsMel = true;
    cutoffLow = range.start;
    cutoffHigh = range.end;
}

//==================================================================================================
void AutoFilterProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    InternalPlugin::parameterValueChanged (parameterIndex, newValue);

    if (parameterIndex == freqParam)
        engine.requestFrequency();
    else if (parameterIndex == resParam)
        engine.requestResonance();

    sendChangeMessage();
}

void AutoFilterProcessor::beforeSaveHook (juce::ValueTree tree)
{
    tree.setProperty (filterTypeKey, getFilterType(), nullptr);
    lfo.saveStateInto (tree);
}

void AutoFilterProcessor::afterLoadHook (juce::ValueTree tree)
{
    // Responses outside 1 … 9 are refused and leave the current one.
    setFilterType (storedFilterType (tree.getProperty (filterTypeKey, (int) AutoFilterEngine::lowPass)));
    lfo.loadStateFrom (tree);
    sendChangeMessage();
}

//==================================================================================================
juce::Component* AutoFilterProcessor::createUI()
{
    auto* panel = new AutoFilterUI (*this);
    panel->setSize (500, 312);
    return panel;
}
