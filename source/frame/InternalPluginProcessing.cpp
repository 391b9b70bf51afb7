// What the frame does with each block around the product's sound: MIDI and automation, the dry
// copy, sanitising, the dry/wet stage and channel strip, bypass fades. Everything here runs on the
// audio thread: no lock of the frame, no allocation for blocks up to the prepared size, no waiting.
#include "frame/InternalPlugin.h"

#include "frame/SharedProcessData.h"
#include "frame/LoadSaveThread.h"
#include "parameters/ParameterActivity.h"
#include "parameters/ParameterAutomator.h"
#include "parameters/RealtimeGrace.h"

#include <optional>

#if defined(__SSE__) || defined(_M_X64)
 #include <xmmintrin.h>
 #define PLOVIX_MXCSR 1
#endif

namespace
{
constexpr float sampleLimit = 20.0f;

// Pipelines running on this thread, one inside the other.
thread_local int pipelinesRunning = 0;

struct PipelineRunning
{
    explicit PipelineRunning (std::atomic<int>& playing) noexcept : count (playing)
    {
        ++pipelinesRunning;
        count.fetch_add (1, std::memory_order_acq_rel);
    }
    ~PipelineRunning()
    {
        count.fetch_sub (1, std::memory_order_acq_rel);
        --pipelinesRunning;
    }
    PipelineRunning (const PipelineRunning&) = delete;
    PipelineRunning& operator= (const PipelineRunning&) = delete;
    std::atomic<int>& count;
};

// Flush-to-zero and denormals-are-zero for the outermost pipeline's block when the host left them
// off, and the host's mode back after it. The mode is read once: each read and write of the
// control register costs more than most of the block's bookkeeping.
class DenormalsOff
{
public:
#if PLOVIX_MXCSR
    explicit DenormalsOff (bool outermost) noexcept
    {
        if (! outermost)
            return;
        saved = _mm_getcsr();
        changed = (saved & flushBits) != flushBits;
        if (changed)
            _mm_setcsr (saved | flushBits);
    }

    ~DenormalsOff()
    {
        if (changed)
            _mm_setcsr (saved);
    }
#else
    explicit DenormalsOff (bool outermost) noexcept
    {
        if (outermost && ! juce::FloatVectorOperations::areDenormalsDisabled())
            fallback.emplace();
    }
#endif

    DenormalsOff (const DenormalsOff&) = delete;
    DenormalsOff& operator= (const DenormalsOff&) = delete;

private:
#if PLOVIX_MXCSR
    static constexpr unsigned int flushBits = 0x8040;
    unsigned int saved = 0;
    bool changed = false;
#else
    std::optional<juce::ScopedNoDenormals> fallback;
#endif
};

// Whether no sample's magnitude is above the limit or not a number. Counting without an early
// exit lets the compiler vectorise the loop; NaN fails the comparison too.
bool withinLimit (const float* samples, int n) noexcept
{
    int outside = 0;
    for (int k = 0; k < n; ++k)
        outside += ! (std::abs (samples[k]) <= sampleLimit);
    return outside == 0;
}

// Copies a channel and says whether it is within the limit, in one pass.
bool copyWithinLimit (float* destination, const float* source, int n) noexcept
{
    int outside = 0;
    for (int k = 0; k < n; ++k)
    {
        destination[k] = source[k];
        outside += ! (std::abs (source[k]) <= sampleLimit);
    }
    return outside == 0;
}

// A factor that moves linearly over the block: start + k * step at sample k.
struct FactorRamp
{
    float start, step;

    static FactorRamp between (float from, float to, int n) noexcept
    {
        // Equal ends keep the factor exact, as a plain gain would.
        return ChannelStrip::approximatelyEqual (from, to) ? FactorRamp { from, 0.0f } : FactorRamp { from, (to - from) / (float) n };
    }

    float at (int k) const noexcept { return start + (float) k * step; }
};

// How a mix pass went: whether a processed sample it read, or a result it wrote, was beyond the
// limit.
struct MixOutcome
{
    bool processedOutside, resultOutside;
};

// out = (out * wet + dry * dryShare) * gain, sample by sample in that order of operations, checking
// the processed samples on the way in and the results on the way out. A moving wet share is summed
// up sample by sample, as JUCE's gain ramp does, so the mix gives the same samples as that ramp
// would. A gain that holds still is taken as its start, which is what the ramp gives at every sample.
template <bool wetMoves, bool withDry, bool gainMoves>
MixOutcome mixChannel (float* out, const float* dry, int n, FactorRamp wet, FactorRamp dryShare, FactorRamp gain) noexcept
{
    int processedOutside = 0, resultOutside = 0;
    auto w = wet.start;
    for (int k = 0; k < n; ++k)
    {
        processedOutside += ! (std::abs (out[k]) <= sampleLimit);
        auto s = out[k] * w;
        if constexpr (wetMoves)
            w += wet.step;
        if constexpr (withDry)
            s += dry[k] * dryShare.at (k);
        if constexpr (gainMoves)
            s *= gain.at (k);
        else
            s *= gain.start;
        out[k] = s;
        resultOutside += ! (std::abs (s) <= sampleLimit);
    }
    return { processedOutside != 0, resultOutside != 0 };
}

using MixFunction = MixOutcome (*) (float*, const float*, int, FactorRamp, FactorRamp, FactorRamp) noexcept;
// Indexed by [wet share moves][dry share added][gain moves].
constexpr MixFunction mixFunctions[2][2][2] = {
    { { mixChannel<false, false, false>, mixChannel<false, false, true> }, { mixChannel<false, true, false>, mixChannel<false, true, true> } },
    { { mixChannel<true, false, false>, mixChannel<true, false, true> }, { mixChannel<true, true, false>, mixChannel<true, true, true> } }
};
} // namespace

void InternalPlugin::listActiveParams() noexcept
{
    // Read before the parameters are asked: a change after this shows at the next block.
    const auto generation = ParameterActivity::current();
    // The array itself, not the virtual look-up.
    const int count = juce::jmin (getParameters().size(), params.size());

    if (generation == activeParams.generation && count == activeParams.listedFrom)
        return;

    activeParams.generation = generation;
    activeParams.listedFrom = count;
    activeParams.count = 0;
    activeParams.overflow = false;

    for (int i = 0; i < count; ++i)
    {
        // A hook that moves the modulation itself leaves the pipeline nothing to do for a
        // parameter that is only modulated.
        auto* param = params.getUnchecked (i);
        if (param == nullptr || ! (param->isAutomated() || (! hookAdvancesModulation && param->isModulated())))
            continue;

        if (activeParams.count == (int) activeParams.indices.size())
        {
            activeParams.overflow = true;
            return;
        }
        activeParams.indices[(size_t) activeParams.count++] = i;
    }
}

template <class Visit>
void InternalPlugin::forEachActiveParam (Visit&& visit) noexcept
{
    listActiveParams();

    if (activeParams.overflow)
    {
        for (int i = 0; i < activeParams.listedFrom; ++i)
            if (auto* param = params.getUnchecked (i))
                visit (*param);
        return;
    }

    for (int k = 0; k < activeParams.count; ++k)
        if (auto* param = params.getUnchecked (activeParams.indices[(size_t) k]))
            visit (*param);
}

void InternalPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (soundShare >= 1.0f)
    {
        playBlock (buffer, midi);
        return;
    }

    // Back from bypass: the filter starts clean rather than from what it held when bypass began.
    if (soundShare <= 0.0f)
        reset();

    const int count = juce::jmin (buffer.getNumSamples(), bypassInput.getNumSamples());
    keepBypassInput (buffer, count);
    playBlock (buffer, midi);
    fadeAgainstBypass (buffer, bypassInput, buffer, count, soundShareStep);
}

void InternalPlugin::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (soundShare <= 0.0f)
    {
        noteHostBlock();
        return;
    }

    // The sound is played on a copy of the block, with none of its MIDI (a bypassed plug-in steps
    // no presets), and faded out over the input the block still holds.
    const int count = juce::jmin (buffer.getNumSamples(), bypassInput.getNumSamples());
    keepBypassInput (buffer, count);
    juce::AudioBuffer<float> played (bypassInput.getArrayOfWritePointers(),
                                     juce::jmin (buffer.getNumChannels(), bypassInput.getNumChannels()), count);
    noMidi.clear();
    playBlock (played, noMidi);
    noMidi.clear();
    fadeAgainstBypass (buffer, buffer, played, count, -soundShareStep);
}

void InternalPlugin::keepBypassInput (const juce::AudioBuffer<float>& buffer, int count) noexcept
{
    const int channels = juce::jmin (buffer.getNumChannels(), bypassInput.getNumChannels());
    for (int c = 0; c < channels; ++c)
    {
        auto* kept = bypassInput.getWritePointer (c);
        // Input beyond the limit or not a number is not mixed in.
        if (! copyWithinLimit (kept, buffer.getReadPointer (c), count))
            juce::FloatVectorOperations::clear (kept, count);
    }
}

void InternalPlugin::fadeAgainstBypass (juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& input,
                                        const juce::AudioBuffer<float>& sound, int count, float step) noexcept
{
    const int channels = juce::jmin (out.getNumChannels(), input.getNumChannels(), sound.getNumChannels());
    auto share = soundShare;
    for (int c = 0; c < channels; ++c)
    {
        auto* o = out.getWritePointer (c);
        const auto* in = input.getReadPointer (c);
        const auto* played = sound.getReadPointer (c);
        share = soundShare;
        for (int k = 0; k < count && (step > 0.0f ? share < 1.0f : share > 0.0f); ++k)
        {
            share = juce::jlimit (0.0f, 1.0f, share + step);
            o[k] = in[k] + (played[k] - in[k]) * share;
        }
    }
    soundShare = channels > 0 ? share : juce::jlimit (0.0f, 1.0f, soundShare + step * (float) count);
}

void InternalPlugin::playBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A block played inside another's on this thread finds denormals already off: only the
    // outermost looks at the floating-point mode.
    const DenormalsOff denormalsOff (pipelinesRunning == 0);
    const PipelineRunning running (blocksPlaying);
    // One scope for the whole block: the parameter reads inside it need no shared counter.
    const RealtimeGrace::ReadScope reading;
    noteHostBlock();

    const auto sampleRate = getSampleRate();
    if (sampleRate == 0.0)
        return;

    const int n = buffer.getNumSamples();
    // Only longer blocks are measured, so shorter ones do not read the clock.
    const bool measured = n > 64;
    const auto startTicks = measured ? juce::Time::getHighResolutionTicks() : 0;

    if (n == 0)
        return;

    auto* head = getPlayHead();
    if (head == nullptr)
    {
        buffer.clear();
        return;
    }

    if (isMainProcessor())
    {
        // Asked once: the flag is read before the exchange, which would otherwise be a full
        // barrier every block while no preset name is known.
        if (presetSession.getStepper().mayClaimDefaultPreset() && ! loadOrSaveRuns() && presetSession.getStepper().claimDefaultPreset())
            post (PendingAction::defaultPreset);

        auto& transport = playback->getTransport();
        if (juce::JUCEApplicationBase::isStandaloneApp())
            transport.advance (n, (float) sampleRate);
        else
            transport.copyFrom (head);
    }

    processMidiAndAutomation (n, midi);

    // Most blocks carry no MIDI: nothing to move then.
    midiWorkingCopy.clear();
    if (! midi.isEmpty())
    {
        midiWorkingCopy.addEvents (midi, 0, -1, 0);
        midi.clear();
    }

    if (silenceWhileBusy (buffer))
    {
        midiWorkingCopy.clear();
        return;
    }

    // Only the main processor mixes dry and wet, so only it keeps the dry input.
    if (! isMainProcessor())
        processHook (buffer, midiWorkingCopy);
    else if (n <= dryCapacity || dryCapacity == 0)
        playWithDry (buffer, midiWorkingCopy);
    else
    {
        // A host may send a block longer than it prepared for. It is played in pieces the dry
        // copy holds, so the audio thread never grows it; the block's MIDI goes with the first.
        auto* const* channels = buffer.getArrayOfWritePointers();
        for (int start = 0; start < n; start += dryCapacity)
        {
            juce::AudioBuffer<float> piece (channels, buffer.getNumChannels(), start, juce::jmin (dryCapacity, n - start));
            playWithDry (piece, start == 0 ? midiWorkingCopy : noMidi);
            noMidi.clear();
        }
    }

    if (! midiWorkingCopy.isEmpty())
    {
        midi.addEvents (midiWorkingCopy, 0, n, 0);
        midiWorkingCopy.clear();
    }

    if (measured)
    {
        const auto elapsed = (double) (juce::Time::getHighResolutionTicks() - startTicks)
                             / (double) juce::Time::getHighResolutionTicksPerSecond();
        cpuLoad.store ((float) (elapsed / ((double) n / sampleRate)));
    }
}

void InternalPlugin::playWithDry (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    keepSanitisedDry (buffer);
    processHook (buffer, midi);
    applyMixAndNode (buffer);
}

void InternalPlugin::waitForBlockToEnd (int timeoutMs) const
{
    // A host may restore from inside a block of its own: that block is this thread's.
    if (pipelinesRunning > 0)
        return;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (blocksPlaying.load (std::memory_order_acquire) > 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::yield();
}

bool InternalPlugin::loadOrSaveRuns() const noexcept
{
    const auto mode = loadSave->getRunningMode();
    return LoadSaveThread::loadsIn (mode) || LoadSaveThread::savesIn (mode);
}

bool InternalPlugin::silenceWhileBusy (juce::AudioBuffer<float>& buffer)
{
    if (! loadOrSaveRuns())
        return false;

    if (hookAdvancesModulation)
        advanceModulations (buffer.getNumSamples());

    buffer.clear();
    return true;
}

void InternalPlugin::keepSanitisedDry (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    dryBuffer.setSize (channels, n, false, false, true);

    if (buffer.hasBeenCleared())
    {
        dryBuffer.clear();
        return;
    }

    for (int c = 0; c < channels; ++c)
    {
        if (! copyWithinLimit (dryBuffer.getWritePointer (c), buffer.getReadPointer (c), n))
        {
            buffer.clear (c, 0, n);
            dryBuffer.clear (c, 0, n);
        }
    }
}

void InternalPlugin::processMidiAndAutomation (int numSamples, juce::MidiBuffer& midi)
{
    if (! midi.isEmpty())
    {
        const auto& parameters = getParameters();
        if (isMainProcessor())
        {
            auto& history = processTransport->recentMidiMessages;

            for (const auto metadata : midi)
            {
                const auto* data = metadata.data;

                if (metadata.numBytes >= 2 && (data[0] & 0xf0) == 0xc0)
                {
                    const int program = data[1];
                    switch (programChangeStep (lastProgramNumber, program))
                    {
                        case 1:  post (PendingAction::nextPreset); break;
                        case -1: post (PendingAction::previousPreset); break;
                        default: break;
                    }
                    lastProgramNumber = program;
                }

                history.add (data, metadata.numBytes, metadata.samplePosition);
            }
        }

        for (int i = 0; i < parameters.size(); ++i)
            if (auto* param = getParam (i))
                param->getLearner().processMidi (midi, {}, parameters.getUnchecked (i)->getValue());

        // The main processor's switches follow their learnt notes and controllers too: "Enabled"
        // and "Live" never reach the host, but their buttons learn MIDI like the rest.
        if (isMainProcessor())
        {
            enabled.getLearner().processMidi (midi, {}, enabled.getValue());
            live.getLearner().processMidi (midi, {}, live.getValue());
        }
    }

    auto* hostPlayHead = getPlayHead();

    forEachActiveParam ([&] (MidiParam& param) {
        if (param.isAutomated())
            param.getAutomator()->process (numSamples, hostPlayHead);

        if (! hookAdvancesModulation && param.isModulated())
            param.advanceModulation (numSamples);
    });
}

void InternalPlugin::advanceModulations (int numSamples) noexcept
{
    // Only for blocks the hook does not play (a load or save runs), so a pass over every
    // parameter: the active list leaves out what the hook modulates.
    const int count = juce::jmin (getParameters().size(), params.size());
    for (int i = 0; i < count; ++i)
        if (auto* param = params.getUnchecked (i); param != nullptr && param->isModulated())
            param->advanceModulation (numSamples);
}

int InternalPlugin::programChangeStep (int last, int program) noexcept
{
    if (last < 0 || program == last)
        return 0;
    if (program > last && program <= last + 10)
        return 1;
    if (program < last && program >= last - 10)
        return -1;
    return 0;
}

void InternalPlugin::sanitise (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    const int n = buffer.getNumSamples();
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        if (! withinLimit (buffer.getReadPointer (c), n))
            buffer.clear (c, 0, n);
}

void InternalPlugin::applyMixAndNode (juce::AudioBuffer<float>& buffer) noexcept
{
    // A load or save that starts after this look leaves this block as it would have been just
    // before it.
    if (loadOrSaveRuns() || dryBuffer.getNumChannels() == 0)
    {
        sanitise (buffer);
        return;
    }

    const int n = buffer.getNumSamples();

    auto wet = currentWetShare();
    if (enabled.getValueObject() == nullptr || enabled.getRealValue() == 0.0f)
        wet = 0.0f;

    const auto start = wetRamp.current;
    wetRamp.setTarget (wet);
    wetRamp.skip (n);
    const auto end = wetRamp.current;

    audioNode.updateGains();
    const auto gains = audioNode.advanceGains (n);

    const auto d0 = 1.0f - start;
    const auto d1 = 1.0f - end;
    // A dry share that stays at 0 adds nothing; nor does a dry input that was silent.
    const bool addsDry = ! (ChannelStrip::approximatelyEqual (d0, d1) && ChannelStrip::approximatelyEqual (d0, 0.0f))
                         && ! dryBuffer.hasBeenCleared();
    const bool wasClear = buffer.hasBeenCleared();

    // A silent processed block with no dry share stays silent, strip or not.
    if (wasClear && ! addsDry)
        return;

    const auto wetLine = FactorRamp::between (start, end, n);
    const auto dryLine = FactorRamp::between (d0, d1, n);

    // One pass per channel: the processed samples are checked, mixed with the dry ones, taken
    // through the strip's gain and checked again, so nothing runaway reaches the host. A channel
    // whose processed samples were beyond the limit is mixed again from silence, as if it had been
    // cleared first.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto gain = gains.apply && c < 2 ? FactorRamp::between (gains.start[c], gains.end[c], n) : FactorRamp { 1.0f, 0.0f };
        const bool withDry = addsDry && c < dryBuffer.getNumChannels();
        const auto mixFunction = mixFunctions[wetLine.step != 0.0f ? 1 : 0][withDry ? 1 : 0][gain.step != 0.0f ? 1 : 0];
        auto* out = buffer.getWritePointer (c);
        const auto* dry = withDry ? dryBuffer.getReadPointer (c) : nullptr;

        auto outcome = mixFunction (out, dry, n, wetLine, dryLine, gain);
        if (outcome.processedOutside)
        {
            juce::FloatVectorOperations::clear (out, n);
            outcome = mixFunction (out, dry, n, wetLine, dryLine, gain);
        }
        if (outcome.resultOutside)
            buffer.clear (c, 0, n);
    }
}
