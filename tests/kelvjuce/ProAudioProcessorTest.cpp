/*
 * Checks how a processor base class hands parameter changes and MIDI from other threads to its
 * virtual methods on the message thread. The test thread is the message thread, so what a worker
 * queues waits until a helper runs the message loop; a test can therefore fill a queue first and
 * then watch it empty. A test subclass writes what it receives into a recorder outside itself, and
 * its hooks let a test act from inside a handler. Futures and counters check that queueing does
 * not wait, lock or allocate. Other tests cover fixed answers, host state and host parameters.
 */
#include "kelvjuce/ProAudioProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"
#include "tests/support/MessageDelivery.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

namespace
{

struct Received
{
    int index;
    float value;
    bool onMessageThread;
};

// Kept apart from the processor so that it can be read after the processor is deleted. It has no
// lock, because the handlers that fill it are expected on the message thread, where the tests read
// it too.
struct Recorder
{
    std::vector<Received> parameters;
    std::vector<juce::MidiMessage> midi;
    std::vector<int> statePurposes;
};

class TestProcessor final : public kelvjuce::ProAudioProcessor
{
public:
    // The 3 is the number of host parameters and has to match the size of the value array below.
    explicit TestProcessor (Recorder& r) : ProAudioProcessor ("Test Processor", 3), recorder (r) {}

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    bool readState (const void*, int, int purpose) override
    {
        recorder.statePurposes.push_back (purpose);
        return true;
    }

    void writeState (juce::MemoryBlock& destination, int purpose) override
    {
        recorder.statePurposes.push_back (purpose);
        // Replaces the block instead of appending, so it holds "st" however often a state is
        // written to it.
        destination.replaceAll ("st", 2);
    }

    void handleMidiMessage (const juce::MidiMessage& message) override
    {
        // Recorded before the hook runs, so anything the hook queues shows up behind this message.
        recorder.midi.push_back (message);

        if (onMidi)
            onMidi();
    }

    void setParameterOnMessageThread (int index, float value) override
    {
        // The index is recorded as it came but limited for the array, so a wrong one appears in a
        // comparison instead of writing past the three values.
        recorder.parameters.push_back ({ index, value, juce::MessageManager::existsAndIsCurrentThread() });
        values[(size_t) juce::jlimit (0, 2, index)] = value;

        if (onParameter)
            onParameter();
    }

    void setModified (bool) override {}
    bool isModified() override { return false; }
    void setPresetName (const juce::String&) override {}
    juce::String getPresetName() override { return {}; }

    juce::String getHostParameterName (int index) override { return "Param " + juce::String (index); }
    float getHostParameterValue (int index) override { return values[(size_t) index]; }
    juce::String getHostParameterText (int index) override { return juce::String (values[(size_t) index], 2); }
    bool isHostParameterMeta (int) override { return true; }

    // Empty unless a test sets them. They run inside the handlers, which lets a test try whether
    // another thread can queue at that very moment.
    std::function<void()> onMidi, onParameter;

private:
    Recorder& recorder;
    std::array<float, 3> values {};
};

juce::MidiBuffer controllerAt (int controller, int position)
{
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage::controllerEvent (1, controller, 64), position);
    return buffer;
}

class ProAudioProcessorTest : public ::testing::Test
{
protected:
    /** Runs the message loop until the condition holds or two seconds pass. */
    template <typename Condition>
    bool runLoopUntil (Condition condition)
    {
        // Short slices of 5 ms let the condition be checked between deliveries. It is asked once
        // more at the end, so a change made in the last slice still counts.
        const auto deadline = juce::Time::getMillisecondCounter() + 2000;

        while (! condition() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        return condition();
    }

    // Used mainly to show that nothing more arrives: there is no condition to wait for, so the
    // loop runs for a fixed time and messages still posted are delivered after it.
    void drainMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        testsupport::deliverPostedMessages();
    }

    // The order matters: members are destroyed in reverse, so the processor goes first, while the
    // recorder it refers to and the JUCE message system still exist.
    juce::ScopedJuceInitialiser_GUI juceInit;
    Recorder recorder;
    std::unique_ptr<TestProcessor> processor = std::make_unique<TestProcessor> (recorder);
};

TEST_F (ProAudioProcessorTest, FixedAnswersOfTheProcessorInterface)
{
    EXPECT_EQ (processor->getName(), "Test Processor");
    EXPECT_EQ (processor->getNumPrograms(), 0);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_TRUE (processor->getProgramName (0).isEmpty());
    EXPECT_EQ (processor->getInputChannelName (0), "Input 0");
    EXPECT_EQ (processor->getOutputChannelName (1), "Output 1");
    EXPECT_TRUE (processor->isInputChannelStereoPair (0));
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());

    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_TRUE (processor->getBus (true, 0)->isEnabled());
    EXPECT_TRUE (processor->getBus (false, 0)->isEnabled());
    EXPECT_EQ (processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
}

TEST_F (ProAudioProcessorTest, HostStateAlwaysUsesPurposeTwo)
{
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    processor->setStateInformation (block.getData(), (int) block.getSize());
    processor->getCurrentProgramStateInformation (block);

    // Saving the state, loading it and saving the current program's state give one entry each, all
    // with the same purpose.
    EXPECT_EQ (recorder.statePurposes, (std::vector<int> { 2, 2, 2 }));
    EXPECT_EQ (block.toString(), "st");
}

TEST_F (ProAudioProcessorTest, EditorPropertiesAreCaseSensitive)
{
    processor->getEditorProperties().setValue ("lsb", 4);
    EXPECT_EQ (processor->getEditorProperties().getIntValue ("lsb"), 4);
    EXPECT_FALSE (processor->getEditorProperties().containsKey ("LSB"));
}

TEST_F (ProAudioProcessorTest, HostParametersAnswerThroughTheProcessor)
{
    const auto& parameters = processor->getParameters();
    ASSERT_EQ (parameters.size(), 3);

    // Called on the message thread, so the value has already reached the processor when the next
    // line reads it back.
    parameters.getUnchecked (1)->setValue (0.75f);
    EXPECT_FLOAT_EQ (parameters.getUnchecked (1)->getValue(), 0.75f);
    EXPECT_EQ (parameters.getUnchecked (2)->getName (100), "Param 2");
    EXPECT_EQ (parameters.getUnchecked (2)->getName (3), "Par");
    // The text belongs to the current value, 0.75, and not to the 0.0 passed in, because the
    // processor's callback is given an index and no value.
    EXPECT_EQ (parameters.getUnchecked (1)->getText (0.0f, 100), "0.75");
    EXPECT_TRUE (parameters.getUnchecked (0)->isMetaParameter());
    // The text is read as a number and limited to the host's range of 0 to 1, so 7 gives 1.
    EXPECT_FLOAT_EQ (parameters.getUnchecked (0)->getValueForText ("7"), 1.0f);
}

TEST_F (ProAudioProcessorTest, SetOnMessageThreadArrivesBeforeReturningAndQueuesNothing)
{
    processor->setParameter (1, 0.5f);

    ASSERT_EQ (recorder.parameters.size(), 1u);
    EXPECT_EQ (recorder.parameters[0].index, 1);
    EXPECT_FLOAT_EQ (recorder.parameters[0].value, 0.5f);

    // A second entry after the loop has run would mean that the change was queued as well as
    // delivered directly.
    drainMessages();
    EXPECT_EQ (recorder.parameters.size(), 1u);
}

TEST_F (ProAudioProcessorTest, HostValuesAreClampedAndNonFiniteOnesDropped)
{
    struct Case { float in; bool kept; float out; };
    // Finite values are limited to the range 0 to 1, so -0.5 arrives as 0 and 1.5 as 1. Infinity
    // is not limited in this way but dropped, as is NaN, so neither reaches the handler.
    const Case cases[] = {
        { 0.25f, true, 0.25f },
        { -0.5f, true, 0.0f },
        { 1.5f, true, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), false, 0.0f },
        { std::numeric_limits<float>::infinity(), false, 0.0f },
        { -std::numeric_limits<float>::infinity(), false, 0.0f },
    };

    for (const auto& c : cases)
    {
        // Both ways in must follow the same rules: the direct call on the message thread and the
        // queue behind a worker's call.
        for (const bool fromWorker : { false, true })
        {
            recorder.parameters.clear();

            if (fromWorker)
                std::thread ([&] { processor->setParameter (0, c.in); }).join();
            else
                processor->setParameter (0, c.in);

            drainMessages();
            SCOPED_TRACE (juce::String (c.in).toStdString() + (fromWorker ? " worker" : " message"));
            ASSERT_EQ (recorder.parameters.size(), c.kept ? 1u : 0u);

            if (c.kept)
            {
                EXPECT_EQ (recorder.parameters[0].value, c.out);
            }
        }
    }
}

TEST_F (ProAudioProcessorTest, WorkerChangesArriveLaterInOrderOnTheMessageThread)
{
    std::thread ([&] {
        processor->setParameter (0, 0.1f);
        processor->setParameter (2, 0.2f);
        processor->setParameter (0, 0.3f);
    }).join();

    // The worker has finished but the loop has not run since, so an entry here would mean that the
    // handler was called on the worker.
    EXPECT_TRUE (recorder.parameters.empty());

    ASSERT_TRUE (runLoopUntil ([&] { return recorder.parameters.size() == 3; }));
    // Parameter 0 is set twice and both changes must arrive: the queue does not reduce them to the
    // latest value.
    const Received expected[] = { { 0, 0.1f, true }, { 2, 0.2f, true }, { 0, 0.3f, true } };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (recorder.parameters[i].index, expected[i].index);
        EXPECT_FLOAT_EQ (recorder.parameters[i].value, expected[i].value);
        EXPECT_TRUE (recorder.parameters[i].onMessageThread);
    }
}

TEST_F (ProAudioProcessorTest, WorkerStreamUnderARunningLoopKeepsOrder)
{
    constexpr int numChanges = 300;
    std::atomic<bool> done { false };

    std::thread worker ([&] {
        for (int i = 0; i < numChanges; ++i)
        {
            processor->getParameters().getUnchecked (1)->setValue ((float) i / numChanges);

            // The short pauses stretch the stream, so changes are also queued while the loop is
            // handing over earlier ones.
            if (i % 16 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        done = true;
    });

    const bool arrived = runLoopUntil ([&] { return done && recorder.parameters.size() == (size_t) numChanges; });
    // Joined before the assertion, which may leave the test early: destroying a thread that is
    // still joinable ends the program.
    worker.join();
    ASSERT_TRUE (arrived);

    for (int i = 0; i < numChanges; ++i)
    {
        EXPECT_FLOAT_EQ (recorder.parameters[(size_t) i].value, (float) i / numChanges);
        EXPECT_TRUE (recorder.parameters[(size_t) i].onMessageThread);
    }
}

TEST_F (ProAudioProcessorTest, QueueingNeverWaitsOnTheParameterHandler)
{
    // Starts as deferred, so a handler that never ran cannot pass for a successful wait.
    std::future_status workerStatus = std::future_status::deferred;
    bool once = true;

    processor->onParameter = [&] {
        // The exchange returns the old value, so the first call goes on and the second, caused by
        // the change queued below, returns at once instead of queueing again.
        if (! std::exchange (once, false))
            return;

        // The message thread is inside the handler while another thread queues a change. If the
        // hand-off held a lock during the callback that queueing needs too, the wait would time
        // out.
        auto queued = std::async (std::launch::async, [&] { processor->queueParameterChange (2, 0.9f); });
        workerStatus = queued.wait_for (std::chrono::seconds (2));
    };

    // Sent from a worker so that the change takes the queue and the handler is called from the
    // hand-off, not directly.
    std::thread ([&] { processor->setParameter (1, 0.4f); }).join();
    ASSERT_TRUE (runLoopUntil ([&] { return recorder.parameters.size() == 2; }));

    EXPECT_EQ (workerStatus, std::future_status::ready);
    EXPECT_EQ (recorder.parameters[1].index, 2);
}

TEST_F (ProAudioProcessorTest, NotifyingHostReachesTheHandOffAndTheListeners)
{
    struct Listener final : juce::AudioProcessorListener
    {
        // The record type is reused for convenience; its thread flag is a constant here and is not
        // checked.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.push_back ({ index, value, true }); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<Received> changes;
    } listener;

    processor->addListener (&listener);
    processor->setParameterNotifyingHost (2, 0.6f);
    processor->setParameterNotifyingHost (7, 0.6f); // no such host parameter
    // The listener is local and goes away before the processor, so it has to be removed first.
    // Index 7 must have reached neither it nor the handler, hence the single entry in both lists
    // below.
    processor->removeListener (&listener);

    ASSERT_EQ (recorder.parameters.size(), 1u);
    EXPECT_EQ (recorder.parameters[0].index, 2);
    ASSERT_EQ (listener.changes.size(), 1u);
    EXPECT_EQ (listener.changes[0].index, 2);
    EXPECT_FLOAT_EQ (listener.changes[0].value, 0.6f);
}

TEST_F (ProAudioProcessorTest, MidiPositionsRunOnAcrossBlocksUntilDispatched)
{
    // Two blocks of 512 (the second after an empty one, which must not count) are queued
    // from another thread before the message thread runs.
    std::thread audio ([&] {
        auto first = controllerAt (31, 10);
        juce::MidiBuffer empty;
        auto second = controllerAt (91, 5);
        processor->queueMidi (first, 512);
        processor->queueMidi (empty, 512);
        processor->queueMidi (second, 512);
    });
    audio.join();

    ASSERT_TRUE (runLoopUntil ([&] { return recorder.midi.size() == 2; }));
    EXPECT_EQ (recorder.midi[0].getControllerNumber(), 31);
    EXPECT_EQ (recorder.midi[0].getTimeStamp(), 10.0);
    EXPECT_EQ (recorder.midi[1].getControllerNumber(), 91);
    // The first block's 512 samples plus position 5 give 517. Counting the empty block as well
    // would give 1029.
    EXPECT_EQ (recorder.midi[1].getTimeStamp(), 517.0);

    // After dispatching, a block's events start from its own positions again.
    std::thread ([&] { auto next = controllerAt (32, 7); processor->queueMidi (next, 512); }).join();
    ASSERT_TRUE (runLoopUntil ([&] { return recorder.midi.size() == 3; }));
    // An offset that ran on from the two earlier blocks would give 2 * 512 + 7 = 1031 instead.
    EXPECT_EQ (recorder.midi[2].getTimeStamp(), 7.0);
}

TEST_F (ProAudioProcessorTest, MidiAfterTheLoopWentIdleStillArrives)
{
    // The message thread wakes only when MIDI was queued: each block queued after the
    // last one was handed over, and after the loop has had nothing to do, wakes it again.
    for (int round = 0; round < 3; ++round)
    {
        drainMessages();
        std::thread ([&] { auto block = controllerAt (40 + round, round); processor->queueMidi (block, 256); }).join();

        // The recorder keeps the earlier rounds, so the expected count grows by one each time. A
        // missed wake-up lets the wait run out, and the message names the round.
        ASSERT_TRUE (runLoopUntil ([&] { return recorder.midi.size() == (size_t) round + 1; })) << "round " << round;
        EXPECT_EQ (recorder.midi.back().getControllerNumber(), 40 + round);
        EXPECT_EQ (recorder.midi.back().getTimeStamp(), (double) round);
    }
}

TEST_F (ProAudioProcessorTest, MidiOutsideTheBlockAndEmptyBlocksAreIgnored)
{
    juce::MidiBuffer empty;
    processor->queueMidi (empty, 512);

    // Position 600 lies outside a block of 512 samples. A MIDI buffer sorts by position, so the
    // valid event at 3 stands before it although it is added later.
    auto late = controllerAt (33, 600);
    late.addEvent (juce::MidiMessage::controllerEvent (1, 34, 1), 3);
    processor->queueMidi (late, 512);

    // The MIDI updater hands the event over; nothing more may follow it.
    ASSERT_TRUE (runLoopUntil ([&] { return ! recorder.midi.empty(); }));
    drainMessages();
    ASSERT_EQ (recorder.midi.size(), 1u);
    EXPECT_EQ (recorder.midi[0].getControllerNumber(), 34);
}

TEST_F (ProAudioProcessorTest, AudioThreadNeverWaitsOnMidiHandlingAndOrderHolds)
{
    std::future_status audioStatus = std::future_status::deferred;
    bool once = true;

    processor->onMidi = [&] {
        if (! std::exchange (once, false))
            return;

        // Plays the audio thread queueing its next block while the message thread is still busy
        // with the first event. The wait is limited, so a lock held during handling shows as a
        // timeout.
        auto queued = std::async (std::launch::async, [&] { auto b = controllerAt (36, 2); processor->queueMidi (b, 64); });
        audioStatus = queued.wait_for (std::chrono::seconds (2));
    };

    std::thread ([&] {
        auto block = controllerAt (35, 1);
        block.addEvent (juce::MidiMessage::controllerEvent (1, 37, 5), 1);
        processor->queueMidi (block, 64);
    }).join();

    ASSERT_TRUE (runLoopUntil ([&] { return recorder.midi.size() == 3; }));
    EXPECT_EQ (audioStatus, std::future_status::ready);

    // Same position: in the order added; then the block queued during dispatching.
    EXPECT_EQ (recorder.midi[0].getControllerNumber(), 35);
    EXPECT_EQ (recorder.midi[1].getControllerNumber(), 37);
    EXPECT_EQ (recorder.midi[2].getControllerNumber(), 36);
    // The position is 2 and not 64 + 2 = 66, because the first block had already been taken from
    // the queue when this one came in.
    EXPECT_EQ (recorder.midi[2].getTimeStamp(), 2.0);
}

TEST_F (ProAudioProcessorTest, QueueingMidiNeitherLocksNorAllocatesAndAFullQueueDropsOnlyTheNewest)
{
    // Far more than the queue holds, queued before the message thread runs: the first
    // ones arrive in order, whole, and the rest are counted as dropped.
    constexpr int blocks = 400, perBlock = 64, total = blocks * perBlock;
    long allocations = 0, locks = 0;

    std::thread ([&] {
        juce::MidiBuffer block;
        block.ensureSize (4096);

        for (int b = 0; b < blocks; ++b)
        {
            block.clear();

            for (int i = 0; i < perBlock; ++i)
            {
                const int n = b * perBlock + i;
                // Channel, controller and value follow from the running number, so each event can
                // be checked later. Number 2000 is at position 16 of block 31: channel 1,
                // controller 80, value 125, and time stamp 31 * 512 + 16 = 15888. Controllers stay
                // below 120, where MIDI's channel mode messages begin.
                block.addEvent (juce::MidiMessage::controllerEvent (1 + n % 16, n % 120, (n / 16) % 128), i);
            }

            // The counters live just around the call, so building the block is not counted. The
            // sums can be plain variables because the thread is joined before they are read.
            const AllocationCounter allocationCounter;
            const LockCounter lockCounter;
            processor->queueMidi (block, 512);
            allocations += allocationCounter.count();
            locks += lockCounter.count();
        }
    }).join();

    const auto dropped = processor->getNumDroppedMidiEvents();
    // The message thread is held in join() while all 25600 events are queued, so it cannot make
    // room in the meantime. Without any drop the test would say nothing about a full queue.
    ASSERT_GT (dropped, 0u);
    const auto kept = (size_t) total - (size_t) dropped;
    ASSERT_TRUE (runLoopUntil ([&] { return recorder.midi.size() >= kept; }));
    drainMessages();
    ASSERT_EQ (recorder.midi.size(), kept);

    // Checking the numbers from 0 without a gap shows that the dropped events were the newest: one
    // lost in between would shift all later events against their expected number.
    for (size_t n = 0; n < kept; ++n)
    {
        const auto& m = recorder.midi[n];
        ASSERT_TRUE (m.isController());
        ASSERT_EQ (m.getChannel(), 1 + (int) n % 16) << "event " << n;
        ASSERT_EQ (m.getControllerNumber(), (int) n % 120) << "event " << n;
        ASSERT_EQ (m.getControllerValue(), ((int) n / 16) % 128) << "event " << n;
        ASSERT_EQ (m.getTimeStamp(), (double) (512 * ((int) n / perBlock) + (int) n % perBlock)) << "event " << n;
    }

    EXPECT_EQ (allocations, 0);

    // A count of 0 means something only where the counter can see every lock, so it is not
    // compared elsewhere.
    if (LockCounter::seesEveryLock)
    {
        EXPECT_EQ (locks, 0);
    }
}

TEST_F (ProAudioProcessorTest, DeletingTheProcessorDropsEverythingQueued)
{
    std::thread ([&] {
        processor->setParameter (0, 0.5f);
        auto block = controllerAt (31, 0);
        processor->queueMidi (block, 32);
    }).join();

    // Deleted while a parameter change and a MIDI event are still waiting. Running the loop
    // afterwards shows that wake-ups posted before no longer lead to a call; the recorder outlives
    // the processor and can still be read.
    processor.reset();
    drainMessages();

    EXPECT_TRUE (recorder.parameters.empty());
    EXPECT_TRUE (recorder.midi.empty());
}

} // namespace
