#include "frame/PlovixProcessor.h"

#include "frame/SharedProcessData.h"
#include "parameters/ParameterAutomator.h"

#include <cmath>
#include <cstring>

namespace
{
// Below this the cutoff modulation counts as none, so the filter is not moved by noise.
constexpr float tinyModulation = 1.0e-5f;

// Depth parameters are read in their units (-100 … 100 %) and used as factors of -1 … 1.
float depthFactor (const MidiParam& depth) noexcept
{
    return depth.getValueObject() != nullptr ? depth.getRealValue() / 100.0f : 0.0f;
}

// The envelope's modulation pairs: depth parameter, parameter it modulates.
constexpr std::pair<int, int> modulated[] = { { PlovixProcessor::mixModIndex, PlovixProcessor::mixIndex },
                                              { PlovixProcessor::resModIndex, PlovixProcessor::resIndex },
                                              { PlovixProcessor::lfoFreqModIndex, PlovixProcessor::lfoFreqIndex },
                                              { PlovixProcessor::lfoAmpModIndex, PlovixProcessor::lfoAmountIndex } };

// A value in units as 0 … 1 of its parameter's full range. Inside the block's read scope.
float proportionOf (const MidiParam& p, float units) noexcept
{
    auto* store = p.getValueObject();
    return store != nullptr ? ParameterValueObject::toProportion (store->getFullRange(), units) : 0.0f;
}

// The decay slope's scale, as the other slopes have theirs.
const juce::NormalisableRange<float> slopeRange { -100.0f, 100.0f };

// The LFO rate an "LFO Freq" value asks for, by its units.
double rateHzFor (float value, const ParameterValueObject::Shape& shape, double bpm, int beatsPerBar) noexcept
{
    const auto v = (double) value;
    const auto& units = shape.unitsText;

    if (units == "meas")
        return measuresToHz (v, bpm, beatsPerBar);
    if (units == "Hz")
        return v;
    if (units == "semis")
    {
        const auto& range = shape.active().currentRange;
        // A range around zero holds offsets from middle C rather than note numbers.
        const double note = range.start <= 0.0f && range.end <= 24.0f ? std::trunc (v + 60.0) : std::trunc (v);
        return 440.0 * std::exp2 ((note - 69.0) / 12.0);
    }
    // Period units have no meaning for a rate; the value is read as Hz.
    if (units == "sec")
        return v;
    if (units == "ms")
        return v / 1000.0;

    return measuresToHz (0.5, bpm, beatsPerBar);
}

} // namespace

void MessageLockedLifecycle::acquire()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && ! mm->isThisTheMessageThread() && ! mm->currentThreadHasLockedMessageManager())
        lock = std::make_unique<juce::MessageManagerLock>();
}

//==============================================================================
PlovixProcessor::PlovixProcessor (std::shared_ptr<SharedProcessData> services)
    : PlovixProcessor (std::move (services), KeepLockWhileBuilt {})
{
    release();
}

PlovixProcessor::PlovixProcessor (std::shared_ptr<SharedProcessData> services, KeepLockWhileBuilt)
    : InternalPlugin (ProductIdentity::shortName(),
                      BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true),
                      std::move (services))
{
    pluginUniqueId = 20;
    soundAdvancesModulation = true;

    enabled.setRealValue (0.0f);

    for (const auto& spec : PlovixParameters::specs)
        addParam (PlovixParameters::create (spec));

    // The built-in Mix the dry/wet stage reads and host parameter 0 are one value.
    mix.linkTo (getParam (mixIndex), true);

    auto* mode = getParam (modeIndex);
    // A two-state switch for the host too, its states named as its button names them.
    mode->getValueObject()->setStateNames (modeName (false), modeName (true));
    // Both on the message thread: the reports from the notifier's tick, the change messages.
    mode->addListener (&getParameterListener());
    mode->juce::ChangeBroadcaster::addChangeListener (&getChangeListener());
    for (auto index : { decayIndex, sustainIndex })
        getParam (index)->juce::ChangeBroadcaster::addChangeListener (&getChangeListener());
    applyModeRule (isTriggerMode());

    registerParameters();
}

PlovixProcessor::~PlovixProcessor()
{
    // No load job may run the state hooks while the processor is being destroyed, and none may
    // still wait for the message thread once the lock below is taken.
    stopWorkerThreads();

    // Held until the last base is gone. A change listener goes under it: the message thread may
    // be delivering Mode's change meanwhile.
    acquire();

    if (auto* mode = getParam (modeIndex))
    {
        mode->removeListener (&getParameterListener());
        mode->juce::ChangeBroadcaster::removeChangeListener (&getChangeListener());
    }
    for (auto index : { decayIndex, sustainIndex })
        if (auto* p = getParam (index))
            p->juce::ChangeBroadcaster::removeChangeListener (&getChangeListener());
}

//==============================================================================
void PlovixProcessor::applyModeRule (bool trigger)
{
    if (auto* mode = getParam (modeIndex); mode != nullptr && mode->getName() != modeName (trigger))
    {
        mode->setName (modeName (trigger));
        hostInfoStale = true;
    }

    tellHostOfStaleInfo();

    for (auto index : { decayIndex, sustainIndex })
        if (auto* p = getParam (index); p != nullptr && p->getValueObject() != nullptr)
            p->setEnabled (trigger);
}

bool PlovixProcessor::canTellHostNow()
{
    auto* editor = getActiveEditor();
    return editor != nullptr && editor->isShowing() && ! constructingEditor;
}

void PlovixProcessor::foldSavedSettings (SettingsFingerprint& fingerprint)
{
    InternalPlugin::foldSavedSettings (fingerprint);
    fingerprint.add ((std::uint64_t) engine.getFilter().getFilterType());
    fingerprint.add ((std::uint64_t) (std::uint32_t) lfoWave.load());
    fingerprint.add (decaySlope.load());
    fingerprint.add ((std::uint64_t) lfoEnabled.load());
    fingerprint.add (lfoTone.load());
    fingerprint.add (lfoToneDepth.load());
    fingerprint.add (lfoPitchOffset.load());
}

void PlovixProcessor::tellHostOfStaleInfo()
{
    // The host shows names and units too and reads them again when told, from its own message
    // thread; the news waits for a moment it can hear it.
    if (hostInfoStale && canTellHostNow())
    {
        hostInfoStale = false;
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withLatencyChanged (true).withParameterInfoChanged (true).withProgramChanged (true));
    }
}

void PlovixProcessor::tellHostOfLoadedState()
{
    hostInfoStale = true;
    tellHostOfStaleInfo();
}

void PlovixProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    // The host's wrapper calls this on the audio thread too, for the writes it hands over with a
    // block: the sound reads "Mode" every block, and the name and the switches follow on the
    // message thread, from the mode parameter's own change message.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (parameterIndex == modeIndex)
        applyModeRule (newValue != 0.0f);

    sendChangeMessage();
}

bool PlovixProcessor::isTriggerMode()
{
    auto* mode = getParam (modeIndex);
    return mode != nullptr && mode->getValueObject() != nullptr && mode->getRealValue() != 0.0f;
}

void PlovixProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    for (auto index : { decayIndex, sustainIndex })
        if (auto* p = getParam (index); p != nullptr && source == static_cast<juce::ChangeBroadcaster*> (p))
        {
            // The switch sends a change message of its own, which finds it in step.
            if (auto* store = p->getValueObject(); store != nullptr && store->isEnabled() != isTriggerMode())
                p->setEnabled (isTriggerMode());
            return;
        }

    auto* mode = getParam (modeIndex);
    if (mode == nullptr || source != static_cast<juce::ChangeBroadcaster*> (mode))
    {
        InternalPlugin::changeListenerCallback (source);
        return;
    }

    const bool trigger = isTriggerMode();
    if (mode->getName() != modeName (trigger))
    {
        applyModeRule (trigger);
        sendChangeMessage();
    }
}

void PlovixProcessor::setDecaySlope (float percent) noexcept
{
    if (! std::isfinite (percent))
        return;

    percent = juce::jlimit (-100.0f, 100.0f, percent);
    if (decaySlope.exchange (percent) != percent && juce::MessageManager::existsAndIsCurrentThread())
        sendChangeMessage();
}

bool PlovixProcessor::setFilterType (int type)
{
    const auto before = engine.getFilter().getFilterType();
    if (! engine.getFilter().setFilterType (type))
        return false;

    if (before != type && juce::MessageManager::existsAndIsCurrentThread())
        sendChangeMessage();
    return true;
}

void PlovixProcessor::setLfoWave (int shape)
{
    if (lfoWave.exchange (shape) != shape && juce::MessageManager::existsAndIsCurrentThread())
        sendChangeMessage();
}

//==============================================================================
void PlovixProcessor::reset()
{
    engine.reset();
}

void PlovixProcessor::prepareToPlay (double sampleRate, int preparedBlock)
{
    const juce::ScopedLock sl (getCallbackLock());
    InternalPlugin::prepareToPlay (sampleRate, preparedBlock);
    const int samplesPerBlock = getBlockSize();

    processTransport.sampleRate.store (sampleRate);
    processTransport.blockSize.store (samplesPerBlock);

    // Whoever prepares the product drives it: also a processor the factory did not make.
    setMainProcessor (true);
    beginSettingsLoad();

    // The channel counts stay what the host negotiated (stereo or mono).
    setPlayConfigDetails (getTotalNumInputChannels(), getTotalNumOutputChannels(), sampleRate, samplesPerBlock);

    // The envelope starts idle, its modulation offsets at nothing, the filter and the LFO as new.
    for (const auto& pair : modulated)
        modulations.clear (param (pair.second), false);
    engine.prepare (sampleRate, samplesPerBlock, getTotalNumOutputChannels(), currentFilterControls());
}

void PlovixProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    playBlock (buffer, midi, true);
}

void PlovixProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Faded out, the block passes as it came.
    if (engine.isBypassed())
    {
        noteHostBlock();
        return;
    }

    // The sound fades out with none of the block's MIDI: a bypassed plug-in steps no presets.
    noMidi.clear();
    playBlock (buffer, noMidi, false);
}

void PlovixProcessor::playBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool playing)
{
    const int n = buffer.getNumSamples();
    const BlockScope block (*this, n);  // seen by the load/save thread, and timed
    if (! startBlock (buffer))          // the transport
        return;

    processMidiAndAutomation (n, midi);
    const bool busy = holdWhileBusy (n);
    engine.process (buffer, readControls (playing, busy));
    passMidiOn (midi, n, busy);
}

const PlovixEngine::Controls& PlovixProcessor::readControls (bool playing, bool busy) noexcept
{
    auto& c = blockControls;
    c.playing = playing;
    c.silent = busy;
    if (busy)
        return c;

    if (const auto& transport = getPlaybackContext()->getTransport(); followerInputsChanged (transport))
        c.follower = followerControls (transport);
    c.modulation = this;
    c.enabled = enabled.getValueObject() != nullptr && enabled.getRealValue() != 0.0f;
    c.strip = getBuiltIns().getChannelStrip().targetGains();
    return c;
}

const PlovixEngine::Modulated& PlovixProcessor::modulate (float envelope, int numSamples) noexcept
{
    lastEnvelope = envelope;

    // This block's modulation is what this block plays: each ramp is aimed and moved on once per
    // block, and the values it gives go straight to the filter and the mix.
    for (const auto& [depthIndex, targetIndex] : modulated)
    {
        const auto& target = param (targetIndex);
        modulations.setDepth (target, depthFactor (param (depthIndex)));
        modulations.modulate (target, envelope, numSamples);
    }

    auto& m = lastModulated;
    m.filter = filterControls (envelope, getPlaybackContext()->getTransport());
    auto& mixParam = param (mixIndex);
    m.wetShare = mixShare.get (mixParam, modulations.getModulatedRealValue (mixParam));
    return m;
}

float PlovixProcessor::cutoffModulation (float envelope, float depthPercent) noexcept
{
    auto b = envelope * (depthPercent / 100.0f);
    if (std::abs (b) < tinyModulation)
        b = 0.0f;
    return 2.0f * b;
}

//==============================================================================
float PlovixProcessor::timeInMs (TimeCache& cache, const MidiParam& time, const CustomPlayHead& transport) noexcept
{
    auto* store = time.getValueObject();
    if (store == nullptr)
        return cache.ms;

    const auto shapeVersion = store->getShapeVersion();
    const auto value = store->getValue();
    const auto bpm = transport.getBpm();
    const auto beats = transport.getBeatsPerBar();
    if (value == cache.from && shapeVersion == cache.shape && bpm == cache.bpm && beats == cache.beats)
        return cache.ms;

    cache.from = value;
    cache.shape = shapeVersion;
    cache.bpm = bpm;
    cache.beats = beats;

    // Other units leave the time as it was.
    const auto shape = store->readShape();
    if (shape->unitsText == "ms")
        cache.ms = value;
    else if (shape->unitsText == "meas")
        cache.ms = (float) measuresToMs (value, bpm, beats);
    return cache.ms;
}

bool PlovixProcessor::followerInputsChanged (const CustomPlayHead& transport) noexcept
{
    static constexpr int rows[FollowerInputs::count] = { thresholdIndex, attackIndex, decayIndex, releaseIndex,
                                                         sustainIndex, attackSlopeIndex, releaseSlopeIndex, modeIndex };
    FollowerInputs now;
    for (int i = 0; i < FollowerInputs::count; ++i)
    {
        if (const auto* store = param (rows[i]).getValueObject())
        {
            now.stores[(size_t) i] = store;
            // The version first, as the conversions read it.
            now.shapes[(size_t) i] = store->getShapeVersion();
            now.values[(size_t) i] = store->getValue();
        }
    }
    now.decaySlope = decaySlope.load (std::memory_order_relaxed);
    now.beats = transport.getBeatsPerBar();
    now.bpm = transport.getBpm();

    // Bit for bit, word by word: no library call, and a value that is not a number compares as
    // itself.
    constexpr auto words = sizeof (FollowerInputs) / sizeof (std::uint64_t);
    std::uint64_t a[words], b[words];
    std::memcpy (a, &now, sizeof (now));
    std::memcpy (b, &followerInputs, sizeof (now));
    std::uint64_t difference = 0;
    for (size_t i = 0; i < words; ++i)
        difference |= a[i] ^ b[i];

    if (followerInputsRead && difference == 0)
        return false;

    followerInputs = now;
    followerInputsRead = true;
    return true;
}

EnvFollowerProcessor::Controls PlovixProcessor::followerControls (const CustomPlayHead& transport) noexcept
{
    EnvFollowerProcessor::Controls c;
    c.thresholdDb = param (thresholdIndex).getRealValue();

    auto& e = c.envelope;
    e.attackMs = timeInMs (times[0], param (attackIndex), transport);
    e.decayMs = timeInMs (times[1], param (decayIndex), transport);
    e.releaseMs = timeInMs (times[2], param (releaseIndex), transport);

    if (auto* store = param (sustainIndex).getValueObject())
    {
        const auto value = store->getValue();
        const auto shapeVersion = store->getShapeVersion();
        if (! (value == sustain.from && shapeVersion == sustain.shape))
        {
            sustain.from = value;
            sustain.shape = shapeVersion;
            sustain.level = ADSR_Generator::sustainLevelFor (value, store->readShape()->unitsText);
        }
    }
    e.sustainLevel = sustain.level;

    e.attackSlope = attackSlope.get (param (attackSlopeIndex));
    e.decaySlope = slopeRange.convertTo0to1 (decaySlope.load (std::memory_order_relaxed));
    e.releaseSlope = releaseSlope.get (param (releaseSlopeIndex));
    e.triggerMode = param (modeIndex).getRealValue() != 0.0f;
    return c;
}

AutoFilterProcessor::Controls PlovixProcessor::filterControls (float envelope, const CustomPlayHead& transport) noexcept
{
    AutoFilterProcessor::Controls c;

    auto& base = param (freqIndex);
    c.freqHz = base.getRealValue();
    c.freqNormalised = freqNormalised.get (base);

    auto& res = param (resIndex);
    c.resonance = resShare.get (res, modulations.getModulatedRealValue (res));

    auto& amount = param (lfoAmountIndex);
    c.lfoAmount = lfoAmountShare.get (amount, modulations.getModulatedRealValue (amount));

    c.externalModulation = cutoffModulation (envelope, depthFactor (param (freqModIndex)) * 100.0f);
    c.lfoEnabled = lfoEnabled.load (std::memory_order_relaxed);

    auto& lfoFreq = param (lfoFreqIndex);
    if (auto* store = lfoFreq.getValueObject())
    {
        const auto value = modulations.getModulatedRealValue (lfoFreq);
        const auto shapeVersion = store->getShapeVersion();
        const auto bpm = transport.getBpm();
        const auto beats = transport.getBeatsPerBar();
        if (! (value == rate.from && shapeVersion == rate.shape && bpm == rate.bpm && beats == rate.beats))
        {
            rate = { rateHzFor (value, *store->readShape(), bpm, beats), value, shapeVersion, bpm, beats };
        }
    }

    auto& lfo = c.lfo;
    lfo.rateHz = rate.hz;
    lfo.warpPercent = param (warpIndex).getRealValue();
    lfo.phaseDegrees = param (phaseIndex).getRealValue();
    lfo.tone = lfoTone.load (std::memory_order_relaxed);
    lfo.toneDepth = lfoToneDepth.load (std::memory_order_relaxed);
    lfo.pitchOffset = lfoPitchOffset.load (std::memory_order_relaxed);
    lfo.wave = lfoWave.load (std::memory_order_relaxed);
    return c;
}

AutoFilterProcessor::Controls PlovixProcessor::currentFilterControls() noexcept
{
    const RealtimeGrace::ReadScope scope;
    AutoFilterProcessor::Controls c;
    c.freqHz = param (freqIndex).getRealValue();
    c.resonance = proportionOf (param (resIndex), param (resIndex).getRealValue());
    return c;
}

double PlovixProcessor::getLfoRateHz (double bpm, int beatsPerBar) const noexcept
{
    const RealtimeGrace::ReadScope scope;
    auto* store = param (lfoFreqIndex).getValueObject();
    return store != nullptr ? rateHzFor (store->getValue(), *store->readShape(), bpm, beatsPerBar)
                            : std::numeric_limits<double>::quiet_NaN();
}

//==============================================================================
void PlovixProcessor::repairLfoFreqUnits()
{
    auto& freq = param (lfoFreqIndex);
    auto* store = freq.getValueObject();
    if (store == nullptr)
        return;

    if (const auto units = store->getUnitsText(); juce::StringArray { "meas", "Hz", "semis", "sec", "ms" }.contains (units))
        return;

    store->modifyShape ([] (ParameterValueObject::Shape& s)
    {
        auto& beats = s.sets[ParameterValueObject::beatSet];
        beats.available = true;
        beats.units = "meas";
        s.activeSet = ParameterValueObject::beatSet;
        s.unitsText = "meas";
    });
    freq.setNormalisedValue (0.5f, false, 0.0);
}

void PlovixProcessor::afterLoadHook (juce::ValueTree tree)
{
    loadSectionStates (tree);

    // "Decay" and "Sustain" stay switched off in track mode (a load enables what it sets), and
    // the mode's name follows it. Names and switches belong to the message thread.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && (mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager()))
        applyModeRule (isTriggerMode());
    else
        juce::MessageManager::callAsync ([weak = juce::WeakReference<InternalPlugin> (this)]
                                         {
                                             if (auto* self = dynamic_cast<PlovixProcessor*> (weak.get()))
                                                 self->applyModeRule (self->isTriggerMode());
                                         });
}

void PlovixProcessor::beforeSaveHook (juce::ValueTree tree)
{
    saveSectionStates (tree);
}
