#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/FrameTestProcessor.h"
#include "platform/StateReader.h"
#include "platform/WideTree.h"

#include <atomic>
#include <limits>
#include <thread>

using namespace plovix::test;

namespace
{
juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    return StateReader::readTreeStream (block.getData(), block.getSize());
}

juce::StringArray childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& child : tree)
        types.add (child.getType().toString());
    return types;
}

// A main processor with every kind of saved value away from its default.
struct Configured
{
    Configured()
    {
        p.setMainProcessor (true);
        p.gain->setRealValue (3.5f);
        p.session->setRealValue (0.25f);
        p.settingsOnly->setRealValue (0.75f);
        p.getBuiltIns().getChannelStrip().volume->setRealValue (-6.0f);
        p.getBuiltIns().getChannelStrip().pan->setRealValue (40.0f);
        p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Init", nullptr);
        p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("product_version", 8.28, nullptr);
        p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("dirty", true, nullptr);
        p.getPresetSession().getLoadedPreset().getMetaTree().appendChild (juce::ValueTree ("asset").setProperty ("id", 7, nullptr), nullptr);
    }

    FrameTestProcessor p;
};

void restore (InternalPlugin& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// JUCE's XML block around text given byte for byte.
juce::MemoryBlock rawXmlBlock (const std::string& text)
{
    juce::MemoryBlock block ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size() + 1);
    block.append (&length, 4);
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

std::string repeated (const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}
// The tree's XML with that many attributes added to its root element.
std::string xmlWithExtraAttributes (const juce::ValueTree& tree, int extra)
{
    return withExtraAttributes (tree.createXml()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()).toStdString(), extra);
}
} // namespace

TEST (HostState, TreeShape)
{
    Configured c;
    c.p.beforeSave = [] (juce::ValueTree tree) { tree.appendChild (juce::ValueTree ("Inner"), nullptr); };

    const auto tree = treeOf (stateOf (c.p));
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "Plovix");
    EXPECT_EQ (tree.getProperty ("name").toString(), "Init");
    EXPECT_EQ (childTypes (tree),
               juce::StringArray ({ "asset", "session", "intPlugEnabled", "Gain", "SessionOnly",
                                    "Volume", "Pan", "Mute", "Solo", "Inner" }));
    EXPECT_EQ (tree.getChildWithName ("session").getNumChildren(), 0);
    EXPECT_NEAR ((double) tree.getChildWithName ("Gain").getProperty ("value"), 3.5, 1e-6);

    // Without session (presets): no session and no session-only parameter.
    const auto preset = c.p.getLoadSave().buildStateTree (false);
    EXPECT_EQ (childTypes (preset),
               juce::StringArray ({ "asset", "intPlugEnabled", "Gain", "Volume", "Pan", "Mute", "Solo", "Inner" }));
}

TEST (HostState, RestoredStateIsAFixedPoint)
{
    Configured c;
    const auto saved = stateOf (c.p);

    // Into the same instance: the host asks back at once, before the load/save thread has run.
    restore (c.p, saved);
    EXPECT_EQ (stateOf (c.p), saved);
    ASSERT_TRUE (waitUntilIdle (c.p));
    EXPECT_EQ (stateOf (c.p), saved);

    // Into a fresh instance, and once more from there.
    FrameTestProcessor fresh;
    fresh.setMainProcessor (true);
    restore (fresh, saved);
    EXPECT_EQ (stateOf (fresh), saved);
    ASSERT_TRUE (waitUntilIdle (fresh));
    EXPECT_EQ (stateOf (fresh), saved) << "late host notifications of the load must not mark the preset changed";
    EXPECT_NEAR (fresh.gain->getRealValue(), 3.5f, 1e-6f);
    EXPECT_NEAR (fresh.session->getRealValue(), 0.25f, 1e-6f);
    EXPECT_EQ (fresh.settingsOnly->getRealValue(), 0.0f) << "settings-only values never travel in a state";
    EXPECT_NEAR (fresh.getBuiltIns().getChannelStrip().pan->getRealValue(), 40.0f, 1e-4f);
    EXPECT_EQ (fresh.getPresetSession().getLoadedPreset().getPresetName(), "Init");
    EXPECT_EQ (fresh.sessionsLoaded.load(), 1);

    // A state saved by an untouched processor comes back as it was too.
    FrameTestProcessor blankSource, blankTarget;
    const auto blank = stateOf (blankSource);
    restore (blankTarget, blank);
    ASSERT_TRUE (waitUntilIdle (blankTarget));
    EXPECT_EQ (stateOf (blankTarget), blank);
}

TEST (HostState, XmlBlockIsAccepted)
{
    Configured c;
    const auto tree = treeOf (stateOf (c.p));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);

    FrameTestProcessor target;
    restore (target, block);
    ASSERT_TRUE (waitUntilIdle (target));
    EXPECT_NEAR (target.gain->getRealValue(), 3.5f, 1e-5f);
    EXPECT_NEAR (target.getBuiltIns().getChannelStrip().volume->getRealValue(), -6.0f, 1e-4f);
    EXPECT_TRUE (target.getPresetStepper().isDefaultPresetRequested());
}

TEST (HostState, PresetStateAndEnabled)
{
    Configured c;
    c.p.getBuiltIns().getEnabled().setRealValue (0.0f);
    const auto saved = stateOf (c.p);

    // A preset (not a host restore) loses its session part: session-only values stay.
    FrameTestProcessor main;
    main.setMainProcessor (true);
    main.getSettings().beginLoad();
    ASSERT_TRUE (waitUntilIdle (main));
    main.session->setRealValue (0.9f);
    main.getLoadSave().loadStateFromData (saved.getData(), (int) saved.getSize(), false);
    ASSERT_TRUE (waitUntilIdle (main));
    EXPECT_NEAR (main.gain->getRealValue(), 3.5f, 1e-6f);
    EXPECT_NEAR (main.session->getRealValue(), 0.9f, 1e-6f);
    EXPECT_FALSE (main.getPresetSession().getLoadedPreset().getStateTree().getChildWithName ("session").isValid());
    EXPECT_EQ (main.sessionsLoaded.load(), 0);
    EXPECT_FALSE (main.getPresetSession().getLoadedPreset().isPresetDirty()) << "a preset that was just loaded is unchanged";

    // The main processor's Enabled changes only through its control, learnt MIDI and live mode.
    EXPECT_EQ (main.getBuiltIns().getEnabled().getRealValue(), 1.0f);
    restore (main, saved);
    ASSERT_TRUE (waitUntilIdle (main));
    EXPECT_EQ (main.getBuiltIns().getEnabled().getRealValue(), 1.0f);

    // An inner processor takes the stored value.
    FrameTestProcessor inner;
    restore (inner, saved);
    ASSERT_TRUE (waitUntilIdle (inner));
    EXPECT_EQ (inner.getBuiltIns().getEnabled().getRealValue(), 0.0f);
}

TEST (HostState, StatesAreBuiltOnAHostThreadWhileTheMessageThreadWaitsForIt)
{
    // The host asks on a thread of its own while its message thread, ours too, waits for that
    // thread and runs no loop: both states still come, with one bounded wait between them.
    FrameTestProcessor first ("Auto Filter"), second ("Envelope Follower");
    juce::ValueTree firstTree, secondTree;
    std::atomic<bool> done { false };
    std::thread host ([&] {
        firstTree = first.getLoadSave().buildStateTree (false);
        secondTree = second.getLoadSave().buildStateTree (false);
        done = true;
    });

    const auto start = juce::Time::getMillisecondCounter();
    while (! done && juce::Time::getMillisecondCounter() - start < 30000)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    const bool builtAlone = done;
    // A host thread still waiting is let through, so that the test ends either way.
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    host.join();

    EXPECT_TRUE (builtAlone) << "the host thread waited for the message thread";
    EXPECT_EQ (firstTree.getType().toString(), "AutoFilter");
    EXPECT_EQ (secondTree.getType().toString(), "EnvelopeFollower");

    // With the message thread free, the lock is taken and released as before.
    juce::ValueTree again;
    done = false;
    std::thread next ([&] {
        again = first.getLoadSave().buildStateTree (false);
        done = true;
    });
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    next.join();
    EXPECT_EQ (again.getType().toString(), "AutoFilter");
}

TEST (HostState, SavedAndRestoredOnAHostThreadWhileTheMessageThreadEditsThePresetInformation)
{
    // A VST3 host on Linux calls in on its own thread while the plug-in's message thread runs
    // apart: the preset information is the message thread's, and the host's save and restore
    // must not read or replace it while that thread edits it.
    Configured c;
    const auto saved = stateOf (c.p);
    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; i < 40; ++i)
        {
            juce::MemoryBlock state;
            c.p.getStateInformation (state);
            c.p.setStateInformation (saved.getData(), (int) saved.getSize());
        }
        done = true;
    });

    for (int i = 0; ! done; ++i)
    {
        c.p.getPresetSession().getLoadedPreset().setPresetDirty (i % 2 == 0);
        c.p.getPresetSession().getLoadedPreset().setPresetMetaProperties ({ { "tags", juce::String (i) } });
        EXPECT_TRUE (c.p.getPresetSession().getLoadedPreset().getPresetName().isNotEmpty());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    host.join();
    ASSERT_TRUE (waitUntilIdle (c.p));
    EXPECT_EQ (c.p.getPresetSession().getLoadedPreset().getPresetName(), "Init");
}

TEST (HostState, ASaveAskedForOnAHostThreadWaitsForALoadTheMessageThreadBeginsMeanwhile)
{
    // The host thread asks while the message thread is loading a chosen preset: it must get that
    // preset's state, not its name over the values of the one before.
    FrameTestProcessor p;
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "A", nullptr);
    p.gain->setRealValue (3.5f);
    FrameTestProcessor b;
    b.gain->setRealValue (8.0f);
    const auto chosen = stateOf (b);

    // The load holds on in its last step until the host thread is asking.
    std::atomic<bool> asking { false };
    p.afterLoad = [&] (juce::ValueTree) {
        while (! asking.load())
            std::this_thread::yield();
    };
    std::atomic<bool> loadingWhileBuilt { false };
    p.beforeSave = [&] (juce::ValueTree) { loadingWhileBuilt = p.getLoadSave().isLoading(); };

    std::atomic<bool> done { false };
    juce::MemoryBlock saved;
    std::thread host ([&] {
        asking = true;
        p.getStateInformation (saved);
        done = true;
    });

    p.getPresetSession().getLoadedPreset().setPresetMetaProperties ({ { "name", "B" } });
    p.getLoadSave().loadStateFromData (chosen.getData(), (int) chosen.getSize(), false);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return done.load(); }));
    host.join();

    EXPECT_FALSE (loadingWhileBuilt);
    const auto tree = treeOf (saved);
    EXPECT_EQ (tree.getProperty ("name").toString(), "B");
    FrameTestProcessor restored;
    restore (restored, saved);
    EXPECT_NEAR (restored.gain->getRealValue(), 8.0f, 1e-6f);
}

TEST (HostState, UnusableDataChangesNothing)
{
    Configured c;
    const auto before = stateOf (c.p);
    juce::MemoryBlock truncated (before.getData(), before.getSize() / 2);

    auto foreignTree = treeOf (before);
    foreignTree = foreignTree.createCopy();
    juce::ValueTree renamed ("OtherProduct");
    renamed.copyPropertiesAndChildrenFrom (foreignTree, nullptr);
    juce::MemoryBlock foreign;
    {
        juce::MemoryOutputStream out (foreign, false);
        renamed.writeToStream (out);
    }

    juce::MemoryBlock foreignXml;
    juce::AudioProcessor::copyXmlToBinary (*juce::XmlDocument::parse ("<PARAMETERS><PARAM id=\"gain\" value=\"0.1\"/></PARAMETERS>"), foreignXml);

    juce::MemoryBlock random (333);
    juce::Random (7).fillBitsRandomly (random.getData(), random.getSize());

    struct Case { const char* what; juce::MemoryBlock data; };
    const Case cases[] = {
        { "empty", {} },
        { "one byte", juce::MemoryBlock ("P", 1) },
        { "truncated", truncated },
        { "random", random },
        { "another product's tree", foreign },
        { "another product's XML", foreignXml },
        { "block magic without XML", juce::MemoryBlock ("VC2!\x05\0\0\0hello", 13) },
        // Each of these crashed or hung the host.
        { "overlong UTF-8 after white space", rawXmlBlock ("  <Plovix name=\"" + repeated ("\xe0\x9b\x90", 3000) + "\"/>") },
        { "instruction followed by text", rawXmlBlock ("<Plovix name=\"Pad\"><?x?>b</Plovix>") },
        { "elements behind instructions", rawXmlBlock ("<Plovix name=\"Deep\">" + repeated ("<<?x?>a>", 30000) + "</Plovix>") },
    };

    for (const auto& k : cases)
    {
        restore (c.p, k.data);
        EXPECT_EQ (c.p.getLoadSave().getThread().getRunningMode(), LoadSaveThread::Mode::none) << k.what;
        EXPECT_EQ (stateOf (c.p), before) << k.what;
    }
    c.p.setStateInformation (nullptr, 100);
    EXPECT_EQ (stateOf (c.p), before);
}

TEST (HostState, StatesWithTooManyPropertiesOrNumbersThatAreNotFiniteChangeNothing)
{
    Configured c;
    const auto before = stateOf (c.p);
    const auto tree = treeOf (before);
    ASSERT_TRUE (tree.isValid());

    const auto withNumber = [&tree] (double number)
    {
        auto copy = tree.createCopy();
        copy.setProperty ("rating", number, nullptr);
        copy.getChildWithName ("asset").setProperty ("length", number, nullptr);
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        copy.writeToStream (out);
        out.flush();
        return block;
    };

    struct Case { const char* what; juce::MemoryBlock data; };
    const Case cases[] = {
        // Each held the host for seconds or minutes, and was then saved with every later state.
        { "80,000 properties", streamWithExtraProperties (tree, 80000) },
        { "80,000 attributes in an XML state", rawXmlBlock (xmlWithExtraAttributes (tree, 80000)) },
        { "40,000 attributes in an XML state", rawXmlBlock (xmlWithExtraAttributes (tree, 40000)) },
        { "one property more than allowed", streamWithExtraProperties (tree, InputGate::maxProperties + 1 - tree.getNumProperties()) },
        // Written as a preset's text, such a number reached undefined behaviour in JUCE.
        { "not a number", withNumber (std::numeric_limits<double>::quiet_NaN()) },
        { "infinity", withNumber (std::numeric_limits<double>::infinity()) },
    };

    for (const auto& k : cases)
    {
        restore (c.p, k.data);
        EXPECT_EQ (c.p.getLoadSave().getThread().getRunningMode(), LoadSaveThread::Mode::none) << k.what;
        EXPECT_EQ (stateOf (c.p), before) << k.what;
        EXPECT_NEAR (c.p.gain->getRealValue(), 3.5f, 1e-6f) << k.what;
    }

    // The bound itself is no refusal: a state with as many properties as allowed is restored.
    FrameTestProcessor target;
    target.setMainProcessor (true);
    restore (target, streamWithExtraProperties (tree, InputGate::maxProperties - tree.getNumProperties()));
    ASSERT_TRUE (waitUntilIdle (target));
    EXPECT_NEAR (target.gain->getRealValue(), 3.5f, 1e-6f);
}

TEST (HostState, AnXmlStateNestedToTheLimitSavesAStateThatReadsBack)
{
    Configured c;
    auto tree = treeOf (stateOf (c.p));
    // The asset child carries levels down to the deepest the readers accept.
    auto node = tree.getChildWithName ("asset");
    while (InputGate::depthOf (tree) < InputGate::maxDepth)
    {
        juce::ValueTree child ("deeper");
        node.appendChild (child, nullptr);
        node = child;
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    ASSERT_TRUE (StateReader::readState (block.getData(), block.getSize()).isValid());

    FrameTestProcessor target;
    target.setMainProcessor (true);
    restore (target, block);
    ASSERT_TRUE (waitUntilIdle (target));
    EXPECT_NEAR (target.gain->getRealValue(), 3.5f, 1e-6f);

    const auto saved = stateOf (target);
    const auto reread = treeOf (saved);
    ASSERT_TRUE (reread.isValid());
    EXPECT_LE (InputGate::depthOf (reread), InputGate::maxDepth);

    // And what is saved from that restores the same state again.
    FrameTestProcessor again;
    again.setMainProcessor (true);
    restore (again, saved);
    ASSERT_TRUE (waitUntilIdle (again));
    EXPECT_EQ (stateOf (again), saved);
}

TEST (HostState, RestoresAreNeverDropped)
{
    Configured c;
    const auto first = stateOf (c.p);
    c.p.gain->setRealValue (9.0f);
    const auto second = stateOf (c.p);

    // A restore on a host thread is still being applied (its hook waits for the stop flag) when a
    // second comes on another thread: the first is stopped, the second applied.
    FrameTestProcessor target;
    std::atomic<bool> firstRunning { false };
    target.afterLoad = [&] (juce::ValueTree)
    {
        if (firstRunning.exchange (true))
            return;
        while (! target.getLoadSave().getThread().shouldStopJob())
            juce::Thread::sleep (1);
    };

    std::thread host ([&] { restore (target, first); });
    while (! firstRunning.load())
        std::this_thread::yield();
    restore (target, second);
    host.join();
    EXPECT_NEAR (target.gain->getRealValue(), 9.0f, 1e-6f);

    // A restore that comes while the settings are being read waits its turn and is applied.
    juce::WaitableEvent settingsMayEnd;
    struct Slow : FrameTestProcessor
    {
        ~Slow() override { stopWorkerThreads(); }
        void settingsLoaded (juce::ValueTree) override { release->wait (patienceMs); }
        juce::WaitableEvent* release = nullptr;
    } slow;
    slow.release = &settingsMayEnd;
    slow.setMainProcessor (true);
    slow.getSettings().beginLoad();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return slow.getLoadSave().isLoading(); }));

    // The restore waits for the settings job: it is let go once the restore has begun.
    std::atomic<bool> restoring { false };
    std::thread releaser ([&] {
        while (! restoring.load())
            std::this_thread::yield();
        settingsMayEnd.signal();
    });
    restoring = true;
    restore (slow, second);
    releaser.join();
    EXPECT_NEAR (slow.gain->getRealValue(), 9.0f, 1e-6f);
    ASSERT_TRUE (waitUntilIdle (slow));
    EXPECT_TRUE (slow.getSettings().getTree().hasProperty ("pluginName")) << "the settings were read as well";
}

TEST (HostState, StoppingWaitsForTheJobAndFreesTheLock)
{
    Configured c;
    const auto saved = stateOf (c.p);

    // A host restores on a thread of its own while the processor is being stopped.
    FrameTestProcessor target;
    std::atomic<bool> inHook { false };
    target.afterLoad = [&] (juce::ValueTree)
    {
        inHook = true;
        while (! target.getLoadSave().getThread().shouldStopJob())
            juce::Thread::sleep (1);
        juce::Thread::sleep (50); // still busy for a while after the stop
    };

    std::thread host ([&] { restore (target, saved); });
    while (! inHook.load())
        std::this_thread::yield();
    target.getLoadSave().stopWorkerThreads();
    EXPECT_EQ (target.getLoadSave().getThread().getRunningMode(), LoadSaveThread::Mode::none);
    EXPECT_FALSE (target.getLoadSave().getThread().isThreadRunning());
    {
        const juce::ScopedTryLock tryLock (target.getLoadSave().getLock());
        EXPECT_TRUE (tryLock.isLocked());
    }
    host.join();
}

TEST (HostState, SilentWhileLoading)
{
    FrameTestProcessor source;
    source.gain->setRealValue (2.0f);
    const auto saved = stateOf (source);

    FrameTestProcessor p;
    p.setMainProcessor (true);
    p.getPresetStepper().markDefaultPresetRequested();
    FakePlayHead playHead;
    prepare (p, playHead, 48000.0, 128);

    juce::WaitableEvent mayEnd;
    std::atomic<bool> inHook { false };
    p.afterLoad = [&] (juce::ValueTree) {
        inHook = true;
        mayEnd.wait (patienceMs);
    };

    juce::AudioBuffer<float> buffer (2, 128);
    auto block = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 128);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 10);
        p.processBlock (buffer, midi);
        return midi.getNumEvents();
    };

    for (int i = 0; i < 8; ++i)
        block();
    const auto playing = buffer.getSample (0, 10);
    EXPECT_GT (playing, 0.1f);

    // A host's restore on a thread of its own: the blocks meanwhile are silent and carry no MIDI.
    std::thread host ([&] { restore (p, saved); });
    while (! inHook.load())
        std::this_thread::yield();
    EXPECT_TRUE (p.getLoadSave().isLoading());
    EXPECT_EQ (block(), 0) << "no MIDI while loading";
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);

    mayEnd.signal();
    host.join();
    EXPECT_EQ (block(), 1);
    EXPECT_NEAR (buffer.getSample (0, 10), playing, 1e-5f);
}

TEST (HostState, RandomAndMutatedStatesNeverBreakTheProcessor)
{
    Configured c;
    const auto good = stateOf (c.p);
    juce::MemoryBlock goodXml;
    juce::AudioProcessor::copyXmlToBinary (*treeOf (good).createXml(), goodXml);

    FrameTestProcessor target;
    target.setMainProcessor (true);
    target.getPresetStepper().markDefaultPresetRequested();
    FakePlayHead playHead;
    prepare (target, playHead, 48000.0, 64);

    juce::Random random (4321);
    for (int i = 0; i < 3000; ++i)
    {
        juce::MemoryBlock blob;
        if (i % 4 == 0)
        {
            blob.setSize ((size_t) random.nextInt (400));
            random.fillBitsRandomly (blob.getData(), blob.getSize());
        }
        else
        {
            blob = (i % 4 == 3) ? goodXml : good;
            for (int m = 1 + random.nextInt (3); --m >= 0;)
            {
                auto* d = static_cast<juce::uint8*> (blob.getData());
                const auto at = (size_t) random.nextInt ((int) blob.getSize());
                if (random.nextBool())
                    d[at] = (juce::uint8) random.nextInt (256);
                else
                    blob.setSize (juce::jmax ((size_t) 1, at));
            }
        }

        restore (target, blob);

        if (i % 100 == 0)
        {
            juce::AudioBuffer<float> buffer (2, 64);
            buffer.clear();
            juce::MidiBuffer midi;
            target.processBlock (buffer, midi);
            ASSERT_TRUE (deliverPostedMessages());
        }
    }

    // Still a working processor: a good state restores exactly and audio flows.
    restore (target, good);
    ASSERT_TRUE (waitUntilIdle (target));
    EXPECT_NEAR (target.gain->getRealValue(), 3.5f, 1e-6f);

    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 20; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 64);
        juce::MidiBuffer midi;
        target.processBlock (buffer, midi);
    }
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 5)));
    EXPECT_LT (buffer.getMagnitude (0, 64), 20.0f);
}
