/*
 * Tests how CustomPlayHead answers transport queries from its own state, and how two sources feed
 * that state: advance(), which moves it on by itself, and copyFrom(), which takes over a host's
 * position. SparseHost reports exactly the optional fields a test filled in, so a field the host
 * gave can be told from one it left out. Tempo, ppq and time signature outlast a host position
 * that lacks them, while the times and the frame rate do not. The last test runs setBpm() on one
 * thread against copyFrom() on another.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "parameters/CustomPlayHead.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <thread>

namespace
{
// A host transport that gives only the fields the test sets.
struct SparseHost : juce::AudioPlayHead
{
    // While this is empty the host has no position at all, which is a different case from a
    // position whose fields are all unset.
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};
} // namespace

TEST (CustomPlayHead, StartsAt120Bpm44AndPlaying)
{
    CustomPlayHead head;
    EXPECT_EQ (head.getBpm(), 120.0);
    EXPECT_EQ (head.getBeatsPerBar(), 4);
    EXPECT_EQ (head.getPpqPosition(), 0.0);

    const auto position = head.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_TRUE (position->getIsPlaying());
    EXPECT_FALSE (position->getIsRecording());
    EXPECT_EQ (*position->getTimeSignature(), (juce::AudioPlayHead::TimeSignature { 4, 4 }));
    EXPECT_EQ (position->getFrameRate()->getBaseRate(), 30);
    EXPECT_FALSE (position->getFrameRate()->isDrop());
    EXPECT_EQ (*position->getPpqPositionOfLastBarStart(), 0.0);
    // Times, loop points and host time are absent rather than zero, so a reader must check for a
    // value before using them.
    EXPECT_FALSE (position->getTimeInSamples().hasValue());
    EXPECT_FALSE (position->getTimeInSeconds().hasValue());
    EXPECT_FALSE (position->getLoopPoints().hasValue());
    EXPECT_FALSE (position->getHostTimeNs().hasValue());
}

TEST (CustomPlayHead, AdvanceRunsTheTransportOnItsOwn)
{
    CustomPlayHead head;
    head.advance (512, 44100.0f);
    auto position = head.getPosition();
    EXPECT_EQ (*position->getTimeInSamples(), 512);
    // At 120 BPM two quarter notes pass each second, so ppq is seconds times 2: 512 / 44100 * 2 is
    // about 0.0232.
    EXPECT_NEAR (head.getPpqPosition(), 512.0 * 2.0 / 44100.0, 1.0e-6);
    EXPECT_NEAR (*position->getTimeInSeconds(), 512.0 / 44100.0, 1.0e-6);

    // Starts at 1 because one block has already run: ten blocks of 512 make the 5120 samples
    // expected below.
    for (int i = 1; i < 10; ++i)
        head.advance (512, 44100.0f);
    position = head.getPosition();
    EXPECT_EQ (*position->getTimeInSamples(), 5120);
    EXPECT_NEAR (head.getPpqPosition(), 5120.0 * 2.0 / 44100.0, 1.0e-5);
    EXPECT_TRUE (position->getIsPlaying());
}

TEST (CustomPlayHead, AdvanceCountsSamplesInSinglePrecision)
{
    CustomPlayHead head;
    SparseHost host;
    juce::AudioPlayHead::PositionInfo info;
    info.setTimeInSamples (16777216); // 2^24: the float spacing is 2 from here
    host.position = info;
    head.copyFrom (&host);

    // A float cannot hold 16777217. The sum lies halfway between 16777216 and 16777218 and rounds
    // to the even one, so the count stands still.
    head.advance (1, 48000.0f);
    EXPECT_EQ (*head.getPosition()->getTimeInSamples(), 16777216);
}

TEST (CustomPlayHead, CopyFromKeepsWhatTheHostLeavesOut)
{
    CustomPlayHead head;
    plovix::test::FakePlayHead fullHost;
    fullHost.ppqPosition = 3.25;
    fullHost.numerator = 3;
    head.copyFrom (&fullHost);
    const auto reached = head.getPpqPosition();
    // 3.25 is exact in binary, so plain equality is enough. Without this check the later
    // comparison with the reached value could pass on a position that was never copied.
    ASSERT_EQ (reached, 3.25);

    SparseHost host;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (90.0);
    info.setIsPlaying (false);
    info.setIsLooping (true);
    host.position = info;
    head.copyFrom (&host);

    const auto position = head.getPosition();
    EXPECT_EQ (head.getBpm(), 90.0);
    EXPECT_EQ (head.getPpqPosition(), reached);
    // The three beats come from the first host, as the second one gave no time signature.
    EXPECT_EQ (head.getBeatsPerBar(), 3);
    // The bar start reads 0.0 although this host gave none, whereas the times and the frame rate
    // come back empty.
    EXPECT_EQ (*position->getPpqPositionOfLastBarStart(), 0.0);
    EXPECT_FALSE (position->getIsPlaying());
    EXPECT_TRUE (position->getIsLooping());
    EXPECT_FALSE (position->getTimeInSamples().hasValue());
    EXPECT_FALSE (position->getTimeInSeconds().hasValue());
    EXPECT_FALSE (position->getFrameRate().hasValue());

    // No tempo from the host either: the stored one stays.
    host.position = juce::AudioPlayHead::PositionInfo();
    // This position exists but has no field set, so copyFrom() does have something to copy, unlike
    // with a silent host.
    head.copyFrom (&host);
    EXPECT_EQ (head.getBpm(), 90.0);
    EXPECT_EQ (head.getPpqPosition(), reached);
}

TEST (CustomPlayHead, CopyFromTakesTheHostsFields)
{
    CustomPlayHead head;
    SparseHost host;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (133.0);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    info.setPpqPosition (17.5);
    info.setPpqPositionOfLastBarStart (14.0);
    info.setTimeInSamples (96000);
    info.setTimeInSeconds (2.0);
    info.setFrameRate (juce::AudioPlayHead::fps2997drop);
    info.setIsRecording (true);
    info.setHostTimeNs (123u);
    host.position = info;
    head.copyFrom (&host);

    const auto position = head.getPosition();
    EXPECT_EQ (head.getBpm(), 133.0);
    // Beats per bar is the numerator alone: 7/8 gives 7, not 3.5 quarter notes.
    EXPECT_EQ (head.getBeatsPerBar(), 7);
    EXPECT_EQ (position->getTimeSignature()->denominator, 8);
    EXPECT_EQ (head.getPpqPosition(), 17.5);
    EXPECT_EQ (*position->getPpqPositionOfLastBarStart(), 14.0);
    EXPECT_EQ (*position->getTimeInSamples(), 96000);
    EXPECT_EQ (*position->getTimeInSeconds(), 2.0);
    EXPECT_EQ (position->getFrameRate()->getType(), juce::AudioPlayHead::fps2997drop);
    EXPECT_TRUE (position->getIsRecording());
    // The test never set the playing flag, so the host's false replaces the true that a new head
    // starts with.
    EXPECT_FALSE (position->getIsPlaying());
    // The host time is dropped even though the host gave one.
    EXPECT_FALSE (position->getHostTimeNs().hasValue());

    // The next host position without ppq continues from the ppq copied last.
    info = {};
    info.setBpm (133.0);
    host.position = info;
    head.copyFrom (&host);
    EXPECT_EQ (head.getPpqPosition(), 17.5);
}

TEST (CustomPlayHead, CopyFromNothingChangesNothing)
{
    CustomPlayHead head;
    // Moves the head off its starting values first, so that a reset to the defaults would show up
    // as a change.
    head.setBpm (140.0f);
    head.advance (256, 48000.0f);
    const auto before = *head.getPosition();

    SparseHost silentHost; // returns no position
    head.copyFrom (&silentHost);
    head.copyFrom (nullptr);
    EXPECT_EQ (*head.getPosition(), before);
}

TEST (CustomPlayHead, SetBpmHoldsUntilTheHostGivesATempo)
{
    CustomPlayHead head;
    head.setBpm (140.0f);
    EXPECT_EQ (head.getBpm(), 140.0);
    EXPECT_EQ (*head.getPosition()->getBpm(), 140.0);

    head.advance (44100, 44100.0f); // one second at 140 BPM
    // 140 / 60 is about 2.333 quarter notes.
    EXPECT_NEAR (head.getPpqPosition(), 140.0 / 60.0, 1.0e-4);

    plovix::test::FakePlayHead host;
    host.bpm = 100.0;
    head.copyFrom (&host);
    EXPECT_EQ (head.getBpm(), 100.0);
}

// The metronome sets the tempo on the message thread while the audio thread copies the host's
// position every block; a host that gives no tempo keeps the one set, so none may be lost.
TEST (CustomPlayHeadConcurrency, ATempoSetWhileTheAudioThreadCopiesIsNeverLost)
{
    CustomPlayHead head;
    SparseHost host;
    juce::AudioPlayHead::PositionInfo info; // playing, with a ppq position but no tempo
    info.setPpqPosition (1.0);
    host.position = info;

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        while (! stop.load())
            head.copyFrom (&host);
    });

    for (int i = 0; i < 20000; ++i)
    {
        // Whole numbers from 60 to 259 are exact in a float, and two rounds in a row never use the
        // same tempo, so a value left over from the round before cannot pass.
        const auto bpm = (float) (60 + i % 200);
        head.setBpm (bpm);
        ASSERT_EQ (head.getBpm(), bpm) << i;
        ASSERT_EQ (*head.getPosition()->getBpm(), bpm) << i;
    }
    stop = true;
    // The copying thread must have ended before the last copyFrom(), so that this call runs alone
    // and shows what remains once both sides are quiet.
    audio.join();

    head.copyFrom (&host);
    // 19999 % 200 is 199, so the tempo left standing is 259.
    EXPECT_EQ (head.getBpm(), (double) (60 + 19999 % 200));
}
