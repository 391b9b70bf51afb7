#include "frame/PlovixProcessor.h"

#include "editor/AP_Editor.h"
#include "editor/PlovixUI.h"
#include "frame/MySharedData.h"
#include "online/API_Adaptor.h"
#include "parameters/ParameterAutomator.h"
#include "ui_kit/StyleSheet.h"

namespace
{
// Below this the cutoff modulation counts as none, so the filter is not moved by noise.
constexpr float tinyModulation = 1.0e-5f;

MidiParam* makeDepth (const juce::String& name, float initialNormalised)
{
    auto* depth = new MidiParam (name, { 0.0f, 1.0f });
    depth->setRange (-100.0f, 100.0f);
    depth->setUnits ("%");
    depth->setNormalisedValue (initialNormalised, true, 0.0);
    depth->setDefault (0.5f);
    return depth;
}

// Depth parameters are read in their units (-100 … 100 %) and used as factors of -1 … 1.
float depthFactor (const MidiParam* depth) noexcept
{
    return depth != nullptr && depth->getValueObject() != nullptr ? depth->getRealValue() / 100.0f : 0.0f;
}

// The envelope's modulation pairs: depth parameter, parameter it modulates.
constexpr std::pair<int, int> modulated[] = { { PlovixProcessor::mixModIndex, PlovixProcessor::mixIndex },
                                              { PlovixProcessor::resModIndex, PlovixProcessor::resIndex },
                                              { PlovixProcessor::lfoFreqModIndex, PlovixProcessor::lfoFreqIndex },
                                              { PlovixProcessor::lfoAmpModIndex, PlovixProcessor::lfoAmountIndex } };
} // namespace

void MessageLockedLifecycle::acquire()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && ! mm->isThisTheMessageThread() && ! mm->currentThreadHasLockedMessageManager())
        lock = std::make_unique<juce::MessageManagerLock>();
}

//==============================================================================
PlovixProcessor::PlovixProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    pluginUniqueId = 20;
    hookAdvancesModulation = true;

    enabled.setRealValue (0.0f);
    envFollower.getEnabledParam().setRealValue (1.0f);
    autoFilter.getEnabledParam().setRealValue (1.0f);

    // The product's Mix, the auto-filter's Mix and host parameter 0 are one value from here on.
    mix.linkTo (autoFilter.getParam (AutoFilterProcessor::mixParam), true);
    addParam (new MidiParam (&mix));
    mix.setNormalisedValue (1.0f, true, 0.0);

    auto* followerMode = envFollower.getParam (EnvFollowerProcessor::modeIndex);
    auto* mode = addParam (new MidiParam (followerMode));
    // The panel's Mode button binds to this copy: a learnt note switches it as it does the
    // follower's own, on and off by turns.
    mode->setMidiApplyMode (followerMode->getMidiApplyMode());
    mode->setName (modeName (mode->getNormalisedValue() != 0.0f));
    mode->offStateTinted = true;
    if (auto* store = mode->getValueObject())
        store->setColour (juce::Colour (0xff008000));

    for (int i = EnvFollowerProcessor::thresholdIndex; i <= EnvFollowerProcessor::releaseSlopeIndex; ++i)
        addParam (new MidiParam (envFollower.getParam (i)));

    addParam (makeDepth ("Mix Mod", 0.75f));
    addParam (makeDepth ("Freq Mod", 0.75f));
    addParam (makeDepth ("Res Mod", 0.5f));
    addParam (makeDepth ("LFO F Mod", 0.5f));
    addParam (makeDepth ("LFO Amp Mod", 0.5f));

    addParam (new MidiParam ("Base", autoFilter.getParam (AutoFilterProcessor::freqParam)));
    addParam (new MidiParam (autoFilter.getParam (AutoFilterProcessor::resParam)));
    addParam (new MidiParam ("Freq", autoFilter.getParam (AutoFilterProcessor::lfoFreqParam)));
    addParam (new MidiParam ("Amp", autoFilter.getParam (AutoFilterProcessor::lfoAmpParam)));
    addParam (new MidiParam ("Skew", autoFilter.getParam (AutoFilterProcessor::lfoWarpParam)));
    addParam (new MidiParam ("Phase", autoFilter.getParam (AutoFilterProcessor::lfoPhaseParam)));

    // The sections play at the product's rate and follow its transport.
    envFollower.setPlaybackContext (getPlaybackContext());
    autoFilter.setPlaybackContext (getPlaybackContext());

    mode->addListener (this);
    mode->juce::ChangeBroadcaster::addChangeListener (this);
    size_t switched = 0;
    const auto keep = [&] (MidiParam* p) {
        if (switched < modeSwitched.size())
            modeSwitched[switched++] = p;
    };
    for (auto index : { decayIndex, sustainIndex })
    {
        auto* own = getParam (index);
        keep (own);
        for (int i = 0; i < envFollower.getNumParams(); ++i)
            if (auto* p = envFollower.getParam (i); p != nullptr && p->getValueObject() == own->getValueObject())
                keep (p);
    }
    for (auto* p : modeSwitched)
        if (p != nullptr)
            p->juce::ChangeBroadcaster::addChangeListener (this);
    applyModeRule (isTriggerMode());

    registerParameters();
    release();
}

PlovixProcessor::~PlovixProcessor()
{
    // No load job may run the state hooks while the sections are being destroyed, and none may
    // still wait for the message thread once the lock below is taken.
    stopWorkerThreads();
    envFollower.stopWorkerThreads();
    autoFilter.stopWorkerThreads();

    // Held until the last base is gone. A change listener goes under it: the message thread may
    // be delivering Mode's change meanwhile.
    acquire();

    if (auto* mode = getParam (modeIndex))
    {
        mode->removeListener (this);
        mode->juce::ChangeBroadcaster::removeChangeListener (this);
    }
    for (auto* p : modeSwitched)
        if (p != nullptr)
            p->juce::ChangeBroadcaster::removeChangeListener (this);
}

//==============================================================================
void PlovixProcessor::applyModeRule (bool trigger)
{
    if (auto* mode = getParam (modeIndex))
        mode->setName (modeName (trigger));

    envFollower.generator.setTriggerMode (trigger);
    envFollower.generator.sendChangeMessage();

    for (auto index : { decayIndex, sustainIndex })
        if (auto* p = getParam (index); p != nullptr && p->getValueObject() != nullptr)
            p->setEnabled (trigger);
}

void PlovixProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    // The host's wrapper calls this on the audio thread too, for the writes it hands over with a
    // block: there only the generator's mode follows at once. The name, the switches and the
    // messages follow on the message thread, from the mode parameter's own change message.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        if (parameterIndex == modeIndex)
            envFollower.generator.setTriggerMode (newValue != 0.0f);
        return;
    }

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
    for (auto* p : modeSwitched)
        if (p != nullptr && source == static_cast<juce::ChangeBroadcaster*> (p))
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

//==============================================================================
void PlovixProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    envFollower.setPlayHead (newPlayHead);
    autoFilter.setPlayHead (newPlayHead);
}

void PlovixProcessor::reset()
{
    autoFilter.reset();
}

void PlovixProcessor::prepareHook (double sampleRate, int samplesPerBlock)
{
    sharedData->sampleRate.store (sampleRate);
    sharedData->blockSize.store (samplesPerBlock);

    // Whoever prepares the product drives it: also a processor the factory did not make.
    setMainProcessor (true);
    beginSettingsLoad();

    // The channel counts stay what the host negotiated (stereo or mono).
    setPlayConfigDetails (getTotalNumInputChannels(), getTotalNumOutputChannels(), sampleRate, samplesPerBlock);

    envFollower.prepareToPlay (sampleRate, samplesPerBlock);
    autoFilter.prepareToPlay (sampleRate, samplesPerBlock);
}

float PlovixProcessor::cutoffModulation (float envelope, float depthPercent) noexcept
{
    auto b = envelope * (depthPercent / 100.0f);
    if (std::abs (b) < tinyModulation)
        b = 0.0f;
    return 2.0f * b;
}

void PlovixProcessor::processHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    if (getPlaybackContext()->getSampleRate() == 0.0 || n == 0)
        return;

    // Both sections work on the block in place: the follower only reads it and the auto-filter
    // filters it, so no copy of it is needed on the way.
    envFollower.processAsSection (buffer, midi);

    const auto e = (std::abs (envFollower.envelopeLeft) + std::abs (envFollower.envelopeRight)) * 0.5f;
    lastEnvelope = e;

    // This block's modulation reaches the values the filter reads in this block: each ramp is
    // aimed, moved on and stored here once per block (the pipeline leaves them to this hook, and
    // these four are the product's only modulated parameters).
    for (const auto& [depthIndex, targetIndex] : modulated)
    {
        if (auto* target = getParam (targetIndex))
        {
            target->setModulationDepth (depthFactor (getParam (depthIndex)));
            target->modulateBlock (e, n);
            // A running automator moves the value around its own base: its write, made before this
            // block's modulation, is the one the section plays.
            if (auto* automator = target->getAutomator(); automator != nullptr && target->isAutomated())
                automator->writeTarget();
        }
    }

    autoFilter.externalModulation = cutoffModulation (e, depthFactor (getParam (freqModIndex)) * 100.0f);

    autoFilter.processAsSection (buffer, midi);
}

//==============================================================================
void PlovixProcessor::afterLoadHook (juce::ValueTree tree)
{
    if (auto* freqMod = getParam (freqModIndex))
        freqMod->setRange (-100.0f, 100.0f);

    if (auto* base = getParam (freqIndex))
        if (auto* store = base->getValueObject())
            store->setSkew (0.2);

    if (auto* threshold = getParam (thresholdIndex))
    {
        threshold->setUnits ("dB");
        threshold->setRange (-100.0f, -6.0f);
        threshold->setSkewForCentre (-40.0f);
        // A state with the follower's own values sets it below; resetting it first would be
        // reported to the host, whose echo can land after the stored value and replace it.
        if (! tree.getChildWithName (envFollower.getStateTypeName()).isValid())
            threshold->setRealValue (-40.0f);
    }

    // Last: the sections apply their trees on their own threads, which may start at once, and
    // what they hold (the threshold among it) must win over the resets above.
    autoFilter.loadStateFrom (tree);
    envFollower.loadStateFrom (tree);
}

void PlovixProcessor::beforeSaveHook (juce::ValueTree tree)
{
    autoFilter.saveStateInto (tree);
    envFollower.saveStateInto (tree);

    // The auto-filter's and its LFO's own copies of the modulated parameters share their stores
    // with the product's, which hold the envelope's modulation or an automator's swing while it
    // plays (a block may run between the product's save and theirs). Their children are applied
    // after the product's on a load, so they keep the value the user set.
    const auto filterTree = tree.getChildWithName (autoFilter.getStateTypeName());
    const std::pair<InternalPlugin*, juce::ValueTree> sections[] = {
        { &autoFilter, filterTree }, { &autoFilter.lfo, filterTree.getChildWithName (autoFilter.lfo.getStateTypeName()) }
    };
    for (const auto& [depthIndex, targetIndex] : modulated)
    {
        auto* target = getParam (targetIndex);
        if (target == nullptr || target->getValueObject() == nullptr)
            continue;

        for (const auto& [section, sectionTree] : sections)
            for (int i = 0; i < section->getNumParams(); ++i)
                if (auto* own = section->getParam (i); own != nullptr && ! own->isAutomated()
                                                       && own->getValueObject() == target->getValueObject())
                    if (auto node = sectionTree.getChildWithName (own->getStateNodeType()); node.hasProperty ("value"))
                        node.setProperty ("value", (double) target->getUnmodulatedRealValue(), nullptr);
    }
}

//==============================================================================
juce::Component* PlovixProcessor::createUI()
{
    return new PlovixUI (this);
}

juce::AudioProcessorEditor* PlovixProcessor::createEditor()
{
    if (auto* styleSheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
    {
        const juce::Colour slate (0xff708090);
        styleSheet->setColourScheme (juce::Colour::fromHSV (slate.getHue(), slate.getSaturation(), 0.1f, 1.0f), 1.0f, 0.0f);
    }

    auto* panel = createUI();
    panel->setBounds (panel->getX(), panel->getY(), 500, 320);

    auto* editor = new AP_Editor (panel, this);

    // Deletes itself once its request has gone.
    (new API_Adaptor_Deleting())->startUsageSession();

    return editor;
}
