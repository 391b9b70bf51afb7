#include "dsp/EnvFollowerProcessor.h"

#include "dsp/BlockLevel.h"
#include "editor/EnvFollowerUI.h"

EnvFollowerProcessor::EnvFollowerProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    // The product switches its inner sections on.
    enabled.setRealValue (0.0f);

    auto* mode = addParam (new MidiParam ("Mode", { 0.0f, 1.0f }));
    mode->setRange (0.0f, 1.0f);
    mode->setMidiApplyMode (1);
    mode->setUnits ({});

    threshold = addParam (new MidiParam ("Threshold", { 0.0f, 1.0f }));
    threshold->setUnits ("dB");
    threshold->setRange (-100.0f, -6.0f);
    threshold->setSkewForCentre (-40.0f);
    threshold->setRealValue (-40.0f);

    for (auto* p : { &generator.attackParam, &generator.decayParam, &generator.sustainParam,
                     &generator.releaseParam, &generator.attackSlopeParam, &generator.releaseSlopeParam })
        addParam (new MidiParam (p));

    auto& sustain = generator.sustainParam;
    sustain.setUnits ("%");
    sustain.setRangeLimits (0.0f, 100.0f);
    sustain.setRange (0.0f, 100.0f);
    sustain.setSkew (1.0f);
    generator.updateSustainLevel();

    generator.setTriggerMode (true);
    generator.sendChangeMessage();

    registerParameters();
    EnvFollowerProcessor::setPlaybackContext (getPlaybackContext());
}

EnvFollowerProcessor::~EnvFollowerProcessor()
{
    stopWorkerThreads();
}

void EnvFollowerProcessor::prepareHook (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);
    generator.prepare ((int) sampleRate);
}

float EnvFollowerProcessor::levelInDecibels (float left, float right, int numChannels) noexcept
{
    // A mono block has no second channel to average with.
    const auto m = numChannels >= 2 ? 0.5f * right + 0.5f * left : left;
    // 20 log10 m through the natural logarithm: the library's log10 for floats wraps the same
    // logarithm in two more calls, every block.
    constexpr float decibelsPerNeper = 8.685889638065037f; // 20 / ln 10
    return m > 0.0f ? juce::jmax (decibelsPerNeper * std::log (m), -100.0f) : -100.0f;
}

void EnvFollowerProcessor::processHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();
    const auto channels = buffer.getNumChannels();

    const bool silent = buffer.hasBeenCleared();
    if (channels >= 2)
    {
        if (silent)
            levelLeft = levelRight = 0.0f;
        else
            rmsLevels (buffer.getReadPointer (0), buffer.getReadPointer (1), n, levelLeft, levelRight);
    }
    else
    {
        levelLeft = channels > 0 && ! silent ? rmsLevel (buffer.getReadPointer (0), n) : 0.0f;
    }

    const auto level = levelInDecibels (levelLeft, levelRight, channels);
    const auto limit = threshold != nullptr ? threshold->getRealValue() : 0.0f;

    if (level > limit)
    {
        if (! (generator.isActive() && generator.getStage() != AdsrStage::release))
            generator.startAttack();
    }
    else if (level < limit)
    {
        if (generator.isActive() && generator.getStage() != AdsrStage::release)
            generator.release();
    }

    const auto v = generator.advance (n);
    envelopeLeft = envelopeRight = v;

    levelDisplay.write (level);
    envelopeDisplay.write (v);
}

juce::Component* EnvFollowerProcessor::createUI()
{
    // The editor shows a panel at its own size, so the panel comes with one.
    auto* panel = new EnvFollowerUI (*this);
    panel->setSize (480, 240);
    return panel;
}

void EnvFollowerProcessor::parameterValueChanged (int, float)
{
    if (getPlaybackContext()->getSampleRate() != 0.0)
        sendChangeMessage();
}

void EnvFollowerProcessor::setPlaybackContext (PlaybackContext::Ptr context)
{
    InternalPlugin::setPlaybackContext (context);
    generator.setPlaybackContext (getPlaybackContext());
}
