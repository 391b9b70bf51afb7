/*
 * Calls a test processor directly, the way a plug-in host would, and checks its answers on
 * layouts, names, programs, parameters, gestures, audio and MIDI. Tests that need a processor
 * ready to play use a helper that prepares one and feeds it blocks of a constant value. The others
 * build a bare processor, because its state before preparation, or its parameters alone, are the
 * subject. Processors are local to a test, and blocks are processed in place, so the buffer passed
 * in is also the result.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/AP_Editor.h"
#include "frame/FrameTestProcessor.h"

using namespace plovix::test;

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// One bus each way. A disabled channel set still adds a bus, so that case means a bus with no
// channels, not a missing bus.
Layout layout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    Layout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

void fill (juce::AudioBuffer<float>& buffer, float value)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, buffer.getNumSamples());
}

// A main processor, prepared.
struct MainProcessor
{
    MainProcessor()
    {
        p.setMainProcessor (true);
        p.getPresetStepper().markDefaultPresetRequested(); // no default preset load in these tests
        prepare (p, playHead, 48000.0, 256);
    }

    // Returns the member buffer itself, holding the last block's output; the next call overwrites
    // it, so compare or copy before running again.
    juce::AudioBuffer<float>& run (float input, int blocks = 1, int numSamples = 256)
    {
        for (int i = 0; i < blocks; ++i)
        {
            // Old contents are not kept and the memory is reused, so the buffer must be filled
            // after this. Filling inside the loop also stops one block's output from becoming the
            // next block's input.
            buffer.setSize (2, numSamples, false, false, true);
            fill (buffer, input);
            juce::MidiBuffer midi;
            p.processBlock (buffer, midi);
        }
        return buffer;
    }

    FrameTestProcessor p;
    FakePlayHead playHead;
    juce::AudioBuffer<float> buffer { 2, 256 };
};

// Positions are not checked against a block length, so a test can place events past the end of its
// block on purpose.
juce::MidiBuffer midiAt (std::initializer_list<int> positions)
{
    juce::MidiBuffer midi;
    for (auto pos : positions)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), pos);
    return midi;
}
} // namespace

TEST (InternalPlugin, AnswersTheHost)
{
    FrameTestProcessor p;

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    struct Case { Layout l; bool supported; const char* what; };
    // The refused layouts differ in what is wrong: input and output do not match, there are too
    // many channels, or there are none.
    const Case cases[] = {
        { layout (stereo, stereo), true, "stereo" },
        { layout (mono, mono), true, "mono" },
        { layout (mono, stereo), false, "mono in, stereo out" },
        { layout (juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR()), false, "three channels" },
        { layout (juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled()), false, "disabled" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.l), c.supported) << c.what;

    // JUCE marks these calls as deprecated, so the warning is silenced for these lines alone.
    // Channel names count from one: index 0 reads "1" and index 1 reads "2".
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    EXPECT_EQ (p.getInputChannelName (0), "1");
    EXPECT_EQ (p.getOutputChannelName (1), "2");
    EXPECT_EQ (p.getParameterName (0), "Gain");
    // The processor has three parameters, so index 3 is one past the last and must give an empty
    // text.
    EXPECT_EQ (p.getParameterName (3), "");
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Both writes must be ignored: the index stays 0, and the name checked below is not "x".
    p.setCurrentProgram (3);
    p.changeProgramName (0, "x");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // The one program is the loaded preset; hosts' program lists need a name.
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getTailLengthSeconds(), 1.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    // The frame builds no editor: the plug-in layer's product does.
    EXPECT_FALSE (p.hasEditor());
    EXPECT_EQ (p.createEditor(), nullptr);

    // Set before the description is filled in, since the same number must come back in it as
    // uniqueId.
    p.pluginUniqueId = 20;
    juce::PluginDescription d;
    p.fillInPluginDescription (d);
    EXPECT_EQ (d.name, "Plovix");
    EXPECT_EQ (d.pluginFormatName, "custom");
    EXPECT_EQ (d.category, "Native");
    EXPECT_EQ (d.manufacturerName, "Quillmoor Software");
    EXPECT_EQ (d.version, "8.2.8");
    EXPECT_EQ (d.uniqueId, 20);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_FALSE (d.isInstrument);

    // A null play head keeps the one given before.
    FakePlayHead playHead;
    p.setPlayHead (&playHead);
    p.setPlayHead (nullptr);
    EXPECT_EQ (p.getPlayHead(), &playHead);

    // The editor around any processor's panel takes the panel's width, with its frame.
    auto* panel = new juce::Component ("panel");
    // The panel gets its size before the editor is built, because nothing resizes it afterwards:
    // 320 plus 8 makes the 328 expected below.
    panel->setSize (320, 200);
    AP_Editor editor (panel, &p, EditorContext::of (p));
    EXPECT_EQ (editor.getLayout().getContent(), panel);
    EXPECT_EQ (editor.getWidth(), 320 + 8);
}

TEST (InternalPlugin, BuiltInParametersAndRegistration)
{
    FrameTestProcessor p;

    EXPECT_EQ (p.getBuiltIns().getEnabled().getRealValue(), 1.0f);
    EXPECT_EQ (p.getBuiltIns().getEnabled().persistence, ParamPersistence::sessionAndSettings);
    EXPECT_EQ (p.getBuiltIns().getMix().getRealValue(), 100.0f);
    EXPECT_EQ (p.getBuiltIns().getMix().getUnits(), "%");
    EXPECT_EQ (p.getBuiltIns().getLive().getRealValue(), 0.0f);
    EXPECT_EQ (p.getBuiltIns().getEnabled().getParameterIndex(), -1) << "built-in parameters never reach the host";

    ASSERT_EQ (p.getParameters().size(), 3);
    EXPECT_EQ (p.gain->getParameterIndex(), 0);
    // The three parameters are there without this call, so registering again must add nothing; a
    // second pass that appended them would give six.
    p.registerParameters();
    EXPECT_EQ (p.getParameters().size(), 3);
}

TEST (InternalPlugin, LiveModeFollowsGestures)
{
    FrameTestProcessor p;

    // Live off: gestures leave Enabled alone.
    p.getBuiltIns().getEnabled().setRealValue (0.0f);
    // Enabled was put at 0 just before, so a gesture that wrongly switched the processor on would
    // show as 1.
    p.gain->beginChangeGesture();
    p.gain->endChangeGesture();
    EXPECT_EQ (p.getBuiltIns().getEnabled().getRealValue(), 0.0f);

    p.getBuiltIns().setLive (true);
    EXPECT_EQ (p.getBuiltIns().getLive().getRealValue(), 1.0f);
    EXPECT_EQ (p.getBuiltIns().getEnabled().getMidiApplyMode(), MidiApplyMode::hold);

    // On exactly while at least one registered parameter is being touched.
    struct Step { MidiParam* param; bool begin; float enabledAfter; };
    // The two gestures overlap. When gain is let go in the third step, session is still held and
    // Enabled stays at 1; the fourth step ends the last gesture and gives 0. Code that switched
    // off at any gesture's end would fail at step three.
    const Step steps[] = {
        { p.gain, true, 1.0f },
        { p.session, true, 1.0f },
        { p.gain, false, 1.0f },
        { p.session, false, 0.0f },
    };
    for (const auto& s : steps)
    {
        if (s.begin)
            s.param->beginChangeGesture();
        else
            s.param->endChangeGesture();
        EXPECT_EQ (p.getBuiltIns().getEnabled().getRealValue(), s.enabledAfter);
    }
    EXPECT_TRUE (p.getGesturesInProgress().isEmpty());
    // The listener is called directly, because endChangeGesture without a begin would trip JUCE's
    // own debug assertion.
    p.getParameterListener().parameterGestureChanged (1, false); // an end without a begin changes nothing
    EXPECT_EQ (p.getBuiltIns().getEnabled().getRealValue(), 0.0f);
    EXPECT_TRUE (p.getGesturesInProgress().isEmpty());

    // Leaving live mode switches the processor on; when Live already reads 0, nothing changes.
    p.getBuiltIns().setLive (false);
    EXPECT_EQ (p.getBuiltIns().getEnabled().getRealValue(), 1.0f);
    EXPECT_EQ (p.getBuiltIns().getEnabled().getMidiApplyMode(), MidiApplyMode::toggle);

    // Starting from 0 makes a wrong switch-on visible: the earlier setLive (false) turned Enabled
    // to 1, and this one must not.
    p.getBuiltIns().getEnabled().setRealValue (0.0f);
    p.getBuiltIns().getLive().setRealValue (0.0f);
    p.getBuiltIns().setLive (false);
    EXPECT_EQ (p.getBuiltIns().getEnabled().getRealValue(), 0.0f);

    // The Live parameter's own change message switches live mode.
    p.getBuiltIns().getLive().setRealValue (1.0f);
    // Change messages normally arrive later through the message loop, so the callback is called by
    // hand. The pointer tells the listener which parameter changed.
    p.getChangeListener().changeListenerCallback (&p.getBuiltIns().getLive());
    EXPECT_EQ (p.getBuiltIns().getEnabled().getMidiApplyMode(), MidiApplyMode::hold);
}

TEST (InternalPlugin, BlocksThatAreEmptyUnpreparedOrWithoutPlayHead)
{
    FrameTestProcessor p;
    juce::AudioBuffer<float> buffer (2, 128);
    fill (buffer, 0.25f);
    // Sample 3 lies inside the 128-sample block, so the event cannot be lost merely for being out
    // of range.
    auto midi = midiAt ({ 3 });

    // Not prepared: audio and MIDI untouched.
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 5), 0.25f);
    EXPECT_EQ (midi.getNumEvents(), 1);

    // Prepared, without a play head: silence, MIDI as it came.
    p.prepareToPlay (48000.0, 128);
    p.processBlock (buffer, midi);
    // The buffer still held 0.25 from the unprepared call, so zero here means silence was written.
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
    EXPECT_EQ (midi.getNumEvents(), 1);

    // A block of no samples returns at once.
    FakePlayHead playHead;
    // With a play head in place, the missing samples are the only reason left for returning early.
    p.setPlayHead (&playHead);
    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi);
    // Position 3 lies past the end of an empty block, so trimming events to the block's length
    // would have removed it.
    EXPECT_EQ (midi.getNumEvents(), 1);
}

TEST (InternalPlugin, MidiPassesWithinTheBlock)
{
    MainProcessor m;
    m.buffer.setSize (2, 128, false, false, true);
    // 127 is the last sample of the 128-sample block and 128 the first one past it. The processor
    // was prepared for 256 samples, so a limit taken from the prepared size would wrongly let 128
    // through.
    auto midi = midiAt ({ 0, 127, 128, 300 });
    m.p.processBlock (m.buffer, midi);

    juce::Array<int> positions;
    for (const auto meta : midi)
        positions.add (meta.samplePosition);
    EXPECT_EQ (positions, juce::Array<int> ({ 0, 127 }));
}

TEST (InternalPlugin, CpuLoadIsMeasuredForBlocksOverSixtyFourSamples)
{
    MainProcessor m;
    // The sleep makes the load large enough to tell apart from no measurement at all.
    m.p.hook = [] (auto&, auto&) { juce::Thread::sleep (1); };

    const auto before = m.p.getCpuLoad();
    m.run (0.1f, 1, 64);
    EXPECT_EQ (m.p.getCpuLoad(), before);

    // 65 samples at 48 kHz last about 1.35 ms, so a 1 ms sleep is roughly 0.74 of the block, above
    // the 0.5 asked for.
    m.run (0.1f, 1, 65);
    EXPECT_GT (m.p.getCpuLoad(), 0.5f) << "1 ms of work for 65 samples at 48 kHz is over the block's duration";
}

TEST (InternalPlugin, ProgramChangeSteppingWindow)
{
    struct Case { int last, program, step; };
    // A step needs a distance of 1 to 10: 9 to 19 is ten up and gives 1, while 9 to 20 is eleven
    // and gives 0. Downwards it is the same, with -1. A last program of -1 gives no step, even to
    // program 0, which is only one away.
    const Case cases[] = {
        { 5, 9, 1 }, { 9, 3, -1 }, { 9, 40, 0 }, { 40, 9, 0 }, { 9, 9, 0 }, { -1, 0, 0 }, { -1, 77, 0 },
        { 9, 19, 1 }, { 9, 20, 0 }, { 19, 9, -1 }, { 20, 9, 0 }, { 127, 117, -1 }, { 0, 10, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FrameTestProcessor::programChangeStep (c.last, c.program), c.step) << c.last << " -> " << c.program;
}
