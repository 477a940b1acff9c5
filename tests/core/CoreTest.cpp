/*
 * Drives a Core through its public calls and checks the edits, their undo steps, the messages
 * posted to views, preset loading, preparation, host tempo and the rendered audio. The fixture
 * registers a MessageLog with the Core, so a test makes its edits, calls takeMessages() to run the
 * message loop, and compares the returned strings with the expected ones. Taking messages empties
 * the log, so those caused by setup steps have to be taken before the ones under test.
 * numUndoSteps() walks the real history and throws away its messages, so a message check has to
 * come before it.
 */
#include "CoreTestSupport.h"

#include "core/Core.h"
#include "kelvjuce/ProAudioProcessor.h"
#include "tests/support/BareProcessor.h"

#include <gtest/gtest.h>

using coretest::getCatalog;

namespace
{

/** A Core with its messages collected. */
struct CoreFixture : ::testing::Test
{
    CoreFixture()
    {
        core.addActionListener (&log);
        // Drops whatever construction posted, so that each test starts with an empty log.
        takeMessages();
    }

    ~CoreFixture() override
    {
        core.removeActionListener (&log);
    }

    /** Delivers what was posted so far and returns it, clearing the log. */
    juce::StringArray takeMessages (int milliseconds = 20)
    {
        // Posted messages reach the log only while the message loop runs, so without this call the
        // log would miss the latest edits.
        coretest::deliverMessages (milliseconds);
        auto messages = log.messages;
        log.messages.clear();
        return messages;
    }

    // Counts the steps by undoing until nothing is left, then redoes the same number, which puts
    // the sound and the history back where they were. The limit of 1000 ends the loop if canUndo()
    // never turns false.
    int numUndoSteps()
    {
        int steps = 0;

        while (core.canUndo() && steps < 1000)
        {
            core.undo();
            ++steps;
        }

        for (int i = 0; i < steps; ++i)
            core.redo();

        // Discards the messages of the undos and redos above, together with any that were still
        // waiting when the method was called.
        takeMessages();
        return steps;
    }

    // The order of the members matters: they are destroyed in reverse, so the Core goes first,
    // then the log it reports to, and JUCE is shut down last.
    juce::ScopedJuceInitialiser_GUI juceInit;
    coretest::MessageLog log;
    Core core { getCatalog(), nullptr };
};

using Messages = juce::StringArray;

/** A play head that reports a fixed tempo and time signature. */
struct FixedPlayHead final : juce::AudioPlayHead
{
    // Reads the fields at each call, so a test can change the tempo or the signature between two
    // blocks.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { numerator, denominator });
        return info;
    }

    double bpm = 120.0;
    int numerator = 4, denominator = 4;
};

/** The least processor that can carry a play head. */
using PlayHeadCarrier = testsupport::BareProcessor;

} // namespace

//==============================================================================
TEST_F (CoreFixture, StartsPreparedAndRegistered)
{
    // The count is kept for the whole process, so the fixture's own Core gives a lower bound and
    // not an exact number.
    EXPECT_GE (Core::getNumLiveCores(), 1);
    EXPECT_EQ (core.getReverbSlot(), slotHall);
    EXPECT_EQ (core.getNumInputs(), 2);
    EXPECT_EQ (core.getNumOutputs(), 2);
    EXPECT_EQ (core.getSampleRate(), 44100.0f);
    EXPECT_FALSE (core.canUndo());

    // Compares with the count before, which holds however many other Cores are alive. The inner
    // block ends the second Core's life, so that its removal from the count is seen too.
    const int before = Core::getNumLiveCores();
    {
        Core another (getCatalog(), nullptr);
        EXPECT_EQ (Core::getNumLiveCores(), before + 1);
    }
    EXPECT_EQ (Core::getNumLiveCores(), before);
}

// Merging concerns the history alone: two edits of wet_level make one undo step but still post two
// messages.
TEST_F (CoreFixture, ValueEditsOfOneParameterMergeIntoOneStep)
{
    ASSERT_TRUE (core.performSetParameterNormalValue (slotMaster, "wet_level", 0.3f));
    ASSERT_TRUE (core.performSetParameterNormalValue (slotMaster, "wet_level", 0.4f));
    ASSERT_TRUE (core.performSetParameterNormalValue (slotMaster, "dry_level", 0.5f));

    // A message is its kind, the slot and the parameter name, joined by semicolons; the master
    // slot appears as 0.
    EXPECT_EQ (takeMessages(), (Messages { "pn;0;wet_level", "pn;0;wet_level", "pn;0;dry_level" }));
    // The edits to 0.3 and 0.4 form the first step, and the edit of dry_level, another parameter,
    // starts the second.
    EXPECT_EQ (numUndoSteps(), 2);

    const float dryDefault = core.getParameterDefaultNormalValue (slotMaster, "dry_level");
    ASSERT_TRUE (core.undo());
    // An undo posts the message of the value it restores first and "ur" after it.
    EXPECT_EQ (takeMessages(), (Messages { "pn;0;dry_level", "ur" }));
    EXPECT_EQ (core.getParameterNormalValue (slotMaster, "dry_level"), dryDefault);
    EXPECT_EQ (core.getParameterNormalValue (slotMaster, "wet_level"), 0.4f);

    ASSERT_TRUE (core.undo());
    // Undoing the merged step goes back to the value before its first edit; the 0.3 in between is
    // not a stop of its own.
    EXPECT_EQ (core.getParameterNormalValue (slotMaster, "wet_level"),
               core.getParameterDefaultNormalValue (slotMaster, "wet_level"));
    EXPECT_FALSE (core.undo());

    ASSERT_TRUE (core.redo());
    ASSERT_TRUE (core.redo());
    EXPECT_EQ (core.getParameterNormalValue (slotMaster, "wet_level"), 0.4f);
    EXPECT_EQ (core.getParameterNormalValue (slotMaster, "dry_level"), 0.5f);
    EXPECT_FALSE (core.redo());
    // The first pair belongs to the second undo above, whose messages had not been taken yet; the
    // two redos follow in the order of the edits.
    EXPECT_EQ (takeMessages(), (Messages { "pn;0;wet_level", "ur", "pn;0;wet_level", "ur", "pn;0;dry_level", "ur" }));
}

// Edits of one parameter merge whether they give a normal or a user value, so these three make a
// single step and one undo restores the value read at the start.
TEST_F (CoreFixture, UserAndNormalEditsShareTheMergeMemory)
{
    const float original = core.getParameterUserValue (slotHall, "time");

    core.performSetParameterNormalValue (slotHall, "time", 0.6f);
    core.performSetParameterUserValue (slotHall, "time", 3.0f);
    core.performSetParameterNormalValue (slotHall, "time", 0.2f);

    EXPECT_EQ (numUndoSteps(), 1);
    core.undo();
    EXPECT_EQ (core.getParameterUserValue (slotHall, "time"), original);
}

// A different kind of edit ends the merging. The second edit of wet_level therefore starts a third
// step, although it touches the same parameter as the first.
TEST_F (CoreFixture, AnotherKindOfEditSplitsTheStep)
{
    core.performSetParameterNormalValue (slotMaster, "wet_level", 0.3f);
    core.performSetParameterBoolValue (slotGate, "power", true);
    core.performSetParameterNormalValue (slotMaster, "wet_level", 0.4f);

    EXPECT_EQ (numUndoSteps(), 3);

    // Takes back the last edit alone: wet_level returns from 0.4 to 0.3 and the gate stays on.
    core.undo();
    EXPECT_EQ (core.getParameterNormalValue (slotMaster, "wet_level"), 0.3f);
    EXPECT_TRUE (core.getParameterBoolValue (slotGate, "power"));
}

TEST_F (CoreFixture, ALongStreamOfEditsStaysOneBoundedStep)
{
    const float original = core.getParameterNormalValue (slotMaster, "wet_level");

    for (int i = 0; i < 5000; ++i)
        core.performSetParameterNormalValue (slotMaster, "wet_level", (float) (i % 100) / 100.0f);

    // The stored size stays at 10 units, which is what JUCE counts by default for one action, so
    // the history does not grow with the length of a fader drag.
    EXPECT_EQ (core.getUndoManager().getNumberOfUnitsTakenUpByStoredCommands(), 10);
    EXPECT_EQ (numUndoSteps(), 1);

    core.undo();
    EXPECT_EQ (core.getParameterNormalValue (slotMaster, "wet_level"), original);
    core.redo();
    // The redo gives the last value of the stream: the final i is 4999, and 4999 % 100 = 99 makes
    // 0.99.
    EXPECT_EQ (core.getParameterNormalValue (slotMaster, "wet_level"), 0.99f);
}

TEST_F (CoreFixture, EveryPerformOperationPostsItsMessage)
{
    ASSERT_TRUE (core.performSetParameterUserValue (slotHall, "time", 3.5f));
    ASSERT_TRUE (core.performSetParameterBoolValue (slotGate, "power", true));
    ASSERT_TRUE (core.performSetParameterSynced (slotGate, "hold_time", true));
    ASSERT_TRUE (core.performSetReverbSlot (slotRoom));
    ASSERT_TRUE (core.performSetCurrentTab (2));

    // Messages about a parameter carry the slot and the name, while "cr" for the reverb slot and
    // "ct" for the tab carry nothing, so a receiver has to ask the Core for the new value.
    EXPECT_EQ (takeMessages(), (Messages { "pu;3;time", "pb;1;power", "ps;1;hold_time", "cr", "ct" }));
    EXPECT_EQ (core.getReverbSlot(), slotRoom);
    EXPECT_EQ (core.getCurrentTab(), 2);
    // Five edits of five different kinds, so none of them merges with its neighbour.
    EXPECT_EQ (numUndoSteps(), 5);

    for (int i = 0; i < 5; ++i)
        core.undo();

    // The undos run from the newest edit to the oldest, each posting the same message as the edit
    // it takes back, followed by "ur".
    EXPECT_EQ (takeMessages(), (Messages { "ct", "ur", "cr", "ur", "ps;1;hold_time", "ur", "pb;1;power", "ur", "pu;3;time", "ur" }));
    EXPECT_EQ (core.getReverbSlot(), slotHall);
    EXPECT_EQ (core.getCurrentTab(), 0);
    EXPECT_FALSE (core.isParameterSynced (slotGate, "hold_time"));
    EXPECT_FALSE (core.getParameterBoolValue (slotGate, "power"));
}

TEST_F (CoreFixture, BadEditsAreRefusedWithoutAStepOrAMessage)
{
    // NaN compares false with every bound, so a plain test for too low or too high would let it
    // through; it needs a case of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Slots run from 0 to 9, so -1 and 10 are the nearest numbers outside on either side.
    EXPECT_FALSE (core.performSetParameterNormalValue (-1, "wet_level", 0.5f));
    EXPECT_FALSE (core.performSetParameterNormalValue (10, "wet_level", 0.5f));
    // The name exists in another slot, but a parameter is looked up only in the slot given.
    EXPECT_FALSE (core.performSetParameterNormalValue (slotMaster, "time", 0.5f));
    EXPECT_FALSE (core.performSetParameterNormalValue (slotMaster, "wet_level", nan));
    EXPECT_FALSE (core.performSetParameterUserValue (slotHall, "no_such", 1.0f));
    // An edit must also fit the type of the parameter: an on/off parameter takes no user value,
    // and a level takes no on/off value.
    EXPECT_FALSE (core.performSetParameterUserValue (slotGate, "power", 1.0f));
    EXPECT_FALSE (core.performSetParameterBoolValue (slotMaster, "wet_level", true));
    EXPECT_FALSE (core.performSetParameterBoolValue (11, "power", true));
    EXPECT_FALSE (core.performSetParameterSynced (slotMaster, "wet_level", true));
    // The equaliser is an effect slot but not a reverb, so it cannot be selected as one.
    EXPECT_FALSE (core.performSetReverbSlot (slotEq));
    EXPECT_FALSE (core.performSetReverbSlot (10));

    // Checked once after all the calls: a single refused edit that left a step, the modified flag
    // or a message behind would fail here.
    EXPECT_FALSE (core.canUndo());
    EXPECT_FALSE (core.isModified());
    EXPECT_TRUE (takeMessages().isEmpty());
}

TEST_F (CoreFixture, ModifiedFlagAndNameAnnounceTheirOwnChanges)
{
    // Setting the flag to the value it already has returns false and posts nothing.
    EXPECT_FALSE (core.setModified (false));
    EXPECT_TRUE (takeMessages().isEmpty());

    core.performSetParameterNormalValue (slotMaster, "wet_level", 0.2f);
    EXPECT_TRUE (core.isModified());
    EXPECT_EQ (takeMessages(), (Messages { "pn;0;wet_level" }));      // no "cd"

    EXPECT_TRUE (core.setModified (false));
    EXPECT_TRUE (core.setPresetName ("Big Hall"));
    // The same name again is no change, while the next line differs only in case and counts as
    // one. That leaves two "cn" messages for three calls.
    EXPECT_FALSE (core.setPresetName ("Big Hall"));
    EXPECT_TRUE (core.setPresetName ("big hall"));
    EXPECT_EQ (takeMessages(), (Messages { "cd", "cn", "cn" }));
    EXPECT_EQ (core.getPresetName(), "big hall");
}

TEST_F (CoreFixture, LoadingReplacesTheSoundAndClearsTheHistory)
{
    // The document comes from a second Core, so the edits that make it do not enter the history of
    // the Core under test.
    Core source (getCatalog(), nullptr);
    source.performSetParameterNormalValue (slotMaster, "wet_level", 0.15f);
    source.performSetParameterNormalValue (slotPlate, "time", 0.8f);
    source.performSetReverbSlot (slotPlate);
    const auto document = source.createPresetXml();

    // Gives the Core an undo step and the modified flag, so that the checks after the load can
    // tell whether each was cleared or kept.
    core.performSetParameterNormalValue (slotEq, "eq1_gain", 0.9f);
    takeMessages();
    const float wetBefore = core.getParameterNormalValue (slotMaster, "wet_level");

    // preset content without the preference keeps the master section
    ASSERT_TRUE (core.loadPresetXml (document.get(), kelvjuce::ProAudioProcessor::presetContentPurpose));
    // A load posts one "cs" for the whole sound and no message for the single parameters.
    EXPECT_EQ (takeMessages(), (Messages { "cs" }));
    EXPECT_FALSE (core.canUndo());
    EXPECT_EQ (core.getReverbSlot(), slotPlate);
    EXPECT_EQ (core.getParameterNormalValue (slotMaster, "wet_level"), wetBefore);
    // The value has passed through the document, so a small tolerance is allowed.
    EXPECT_NEAR (core.getParameterNormalValue (slotPlate, "time"), 0.8f, 1.0e-6f);
    EXPECT_TRUE (core.isModified());        // loading leaves the flag to the caller

    // the host state always carries the master section
    ASSERT_TRUE (core.loadPresetXml (document.get(), kelvjuce::ProAudioProcessor::hostStatePurpose));
    EXPECT_NEAR (core.getParameterNormalValue (slotMaster, "wet_level"), 0.15f, 1.0e-6f);
}

TEST_F (CoreFixture, AFailedLoadKeepsTheHistoryAndPostsNothing)
{
    // Puts a step into the history, so that its loss through a failed load would show.
    core.performSetParameterNormalValue (slotMaster, "wet_level", 0.3f);
    takeMessages();

    auto document = core.createPresetXml();
    // The document was just made by the same Core, so the version is the only thing in it that can
    // cause the refusal.
    document->setAttribute ("version", 7);

    EXPECT_FALSE (core.loadPresetXml (document.get(), kelvjuce::ProAudioProcessor::hostStatePurpose));
    EXPECT_FALSE (core.loadPresetXml (nullptr, kelvjuce::ProAudioProcessor::hostStatePurpose));
    EXPECT_TRUE (core.canUndo());
    EXPECT_TRUE (takeMessages().isEmpty());
}

TEST_F (CoreFixture, PrepareActsOnlyOnAChange)
{
    // These rate and channel counts are the ones the Core starts with, so there is nothing to
    // announce.
    core.prepare (44100.0, 512, 2, 2);
    EXPECT_TRUE (takeMessages().isEmpty());

    core.prepare (48000.0, 512, 2, 2);
    // Only the block size differs from the call before, and that posts nothing: the two calls give
    // a single "cw", for the new rate.
    core.prepare (48000.0, 256, 2, 2);
    EXPECT_EQ (takeMessages(), (Messages { "cw" }));
    EXPECT_EQ (core.getPreset().getEngine().getSampleRate(), 48000.0f);

    // the engine holds two channels each way; the host's counts are kept for the views
    core.prepare (48000.0, 512, 8, 6);
    // The rate is still 48000, so a change of the channel counts is enough for the message.
    EXPECT_EQ (takeMessages(), (Messages { "cw" }));
    EXPECT_EQ (core.getNumInputs(), 8);
    EXPECT_EQ (core.getNumOutputs(), 6);
    EXPECT_EQ (core.getPreset().getEngine().getNumInputs(), 2);
    EXPECT_EQ (core.getPreset().getEngine().getNumOutputs(), 2);
}

TEST_F (CoreFixture, ANewHostTempoIsPassedOnAndAnnouncedOnce)
{
    FixedPlayHead playHead;
    PlayHeadCarrier carrier;
    carrier.setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (2, 64);

    // A float cannot hold 120.1 exactly, so the host's double differs from the stored tempo.
    // Comparing the two without narrowing first would find a change at each block and post "cb"
    // again and again.
    playHead.bpm = 120.1;

    for (int block = 0; block < 20; ++block)
    {
        buffer.clear();
        core.process (buffer, &carrier);
    }

    EXPECT_EQ (core.getTempo(), 120.1f);
    EXPECT_EQ (core.getPreset().getEngine().getTempo(), 120.1f);
    // Runs the loop longer than the usual 20 ms, which gives any repeated message time to arrive.
    EXPECT_EQ (takeMessages (150), (Messages { "cb" }));

    // a play head without a time signature is ignored
    playHead.bpm = 90.0;
    playHead.numerator = 0;
    playHead.denominator = 0;
    core.process (buffer, &carrier);
    // The new tempo of 90 is itself usable, but it comes with a signature of 0/0, so the whole
    // report is dropped.
    EXPECT_EQ (core.getTempo(), 120.1f);
    EXPECT_TRUE (takeMessages (150).isEmpty());

    carrier.setPlayHead (nullptr);
}

//==============================================================================
TEST_F (CoreFixture, AudioPathProducesTheSelectedReverb)
{
    constexpr int numFrames = 44100;

    // Hall, dry off, wet at full: an impulse gives a reverberant tail
    core.performSetParameterUserValue (slotMaster, "dry_level", -1000.0f);
    core.performSetParameterUserValue (slotMaster, "wet_level", 0.0f);

    // Selects a reverb and returns one second of its stereo response to an impulse. The renders
    // share one Core, so each starts with a reset and a run on silence to keep an earlier sound
    // out of the measurement.
    const auto renderImpulse = [this] (int reverbSlot)
    {
        core.performSetReverbSlot (reverbSlot);
        core.getPreset().getEngine().reset();

        // let the crossfade into the selected algorithm finish on silence
        juce::AudioBuffer<float> settle (2, 512);

        // 40 blocks of 512 frames are 20480 frames, or about 0.46 s at 44100 Hz.
        for (int i = 0; i < 40; ++i)
        {
            // process() writes its output into the buffer it reads from, so without clearing, each
            // block would feed the last output back in.
            settle.clear();
            core.process (settle, nullptr);
        }

        juce::AudioBuffer<float> buffer (2, numFrames);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);

        for (int offset = 0; offset < numFrames; offset += 512)
        {
            // This buffer only refers to the samples of the large one, so the result lands in
            // place without a copy. The last block is shorter: 86 * 512 = 44032 leaves 68 frames.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, offset, juce::jmin (512, numFrames - offset));
            core.process (block, nullptr);
        }

        return buffer;
    };

    const auto hall = renderImpulse (slotHall);
    // 4410 frames are 100 ms, so the early part covers 0..100 ms and the tail 100..500 ms.
    const double hallEarly = coretest::meanSquare (hall, 0, 0, 4410);
    const double hallTail = coretest::meanSquare (hall, 0, 4410, 4410 * 4);

    // a reverberant tail (about 0.1 of the impulse's energy over 100..500 ms) that decays
    // with the 2 s default decay time: some 18 dB between 0.1..0.3 s and 0.7..0.9 s
    EXPECT_GT (hallTail * 4410 * 4, 0.01);
    const double around200ms = coretest::meanSquare (hall, 0, 4410, 8820);
    // 30870 frames are 0.7 s and 8820 are 0.2 s. A fall of 18 dB is a ratio of about 0.016, so the
    // limit of 0.3 below leaves a wide margin, and the check against zero rules out a tail that
    // merely stops.
    const double around800ms = coretest::meanSquare (hall, 0, 30870, 8820);
    EXPECT_GT (around800ms, 0.0);
    EXPECT_LT (around800ms, 0.3 * around200ms);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numFrames; ++i)
            ASSERT_TRUE (std::isfinite (hall.getSample (c, i)));

    // another algorithm is another sound
    const auto plate = renderImpulse (slotPlate);
    // Sums the squared difference of the left channels. Per frame, it has to exceed a tenth of the
    // average of the two Hall levels measured above; identical sounds would give 0.
    double difference = 0.0;

    for (int i = 0; i < numFrames; ++i)
        difference += std::pow ((double) hall.getSample (0, i) - (double) plate.getSample (0, i), 2.0);

    EXPECT_GT (difference / numFrames, 0.1 * (hallEarly + hallTail) / 2.0);

    // with the wet level off only silence comes out
    core.performSetParameterUserValue (slotMaster, "wet_level", -1000.0f);
    const auto muted = renderImpulse (slotHall);
    // The first 2048 frames, about 46 ms, are left out of the measurement. A mean square of
    // 1.0e-12 lies 120 dB below full scale.
    EXPECT_LT (coretest::meanSquare (muted, 0, 2048, numFrames - 2048), 1.0e-12);
}

TEST_F (CoreFixture, ChannelsBeyondTheEngineAreSilencedAndMissingInputsReadAsSilence)
{
    // The dry signal has to be on for the later check that the input reaches channel 0.
    core.performSetParameterUserValue (slotMaster, "dry_level", 0.0f);

    // eight channels in and out: the engine takes two, the other six come out silent
    core.prepare (44100.0, 256, 8, 8);
    juce::AudioBuffer<float> wide (8, 256);

    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < 256; ++i)
            wide.setSample (c, i, 0.5f);

    core.process (wide, nullptr);

    // These channels went in holding 0.5, so an exact zero shows that they were cleared and not
    // just left alone.
    for (int c = 2; c < 8; ++c)
        EXPECT_EQ (wide.getMagnitude (c, 0, 256), 0.0f) << c;

    EXPECT_GT (wide.getMagnitude (0, 0, 256), 0.1f);     // the dry signal passes

    // no inputs: whatever the buffer held is not heard
    core.prepare (44100.0, 256, 0, 2);
    core.getPreset().getEngine().reset();
    juce::AudioBuffer<float> noInputs (2, 256);

    // The buffer is refilled before each block because process() overwrites it. After the loop it
    // holds the output of the eighth block, and that is what gets measured.
    for (int block = 0; block < 8; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                noInputs.setSample (c, i, 0.5f);

        core.process (noInputs, nullptr);
    }

    EXPECT_LT (noInputs.getMagnitude (0, 0, 256), 1.0e-4f);

    // a buffer with fewer channels than declared is still processed safely
    core.prepare (44100.0, 256, 2, 2);
    // One channel and 100 frames, where two channels and up to 256 frames were declared.
    juce::AudioBuffer<float> mono (1, 100);
    mono.clear();
    mono.setSample (0, 0, 1.0f);
    core.process (mono, nullptr);
    EXPECT_TRUE (std::isfinite (mono.getSample (0, 50)));
}
