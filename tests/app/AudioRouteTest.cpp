// The whole audio callback below the device, as the program builds it: a device of a
// routed type (RoutedDeviceType) under JUCE's device manager, the finished-output
// callback, the player and a processor that queues its MIDI for the message thread.
// Driven from a thread of its own while MIDI arrives on another and the message thread
// dispatches, it takes no lock and allocates nothing.
#include "app/FinishedOutputCallback.h"
#include "app/RealtimeProcessorPlayer.h"
#include "app/RoutedDeviceType.h"
#include "tests/app/RouteProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    // Both the block size the device reports and the length of the test signal's buffers, so a
    // block played with the default frame count fits them exactly.
    constexpr int numFrames = 256;
    constexpr double sampleRateHz = 48000.0;

    /** A stereo device that plays when a test calls its callback. */
    class DrivenDevice : public juce::AudioIODevice
    {
    public:
        DrivenDevice() : juce::AudioIODevice ("driven", "Driven") {}

        juce::StringArray getOutputChannelNames() override     { return { "1", "2" }; }
        juce::StringArray getInputChannelNames() override      { return { "1", "2" }; }
        juce::Array<double> getAvailableSampleRates() override { return { sampleRateHz }; }
        juce::Array<int> getAvailableBufferSizes() override    { return { numFrames }; }
        int getDefaultBufferSize() override                    { return numFrames; }

        // The asked rate and block size are ignored, as the device has just one of each. The
        // channel masks are kept to be reported as the active channels, and the empty string
        // returned is JUCE's sign of success.
        juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
        {
            inputs = ins;
            outputs = outs;
            opened = true;
            return {};
        }

        void close() override                                  { opened = false; }
        bool isOpen() override                                 { return opened; }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            // The callback is prepared before it is stored: once stored, another thread's play()
            // can call it at any moment.
            newCallback->audioDeviceAboutToStart (this);
            callback.store (newCallback);
        }

        void stop() override
        {
            // The exchange makes a second stop do nothing, so audioDeviceStopped is told once per
            // start. It does not wait for a block under way, so a thread that plays blocks has to
            // be joined before the device is closed.
            if (auto* old = callback.exchange (nullptr))
                old->audioDeviceStopped();
        }

        bool isPlaying() override                              { return callback.load() != nullptr; }
        juce::String getLastError() override                   { return {}; }
        int getCurrentBufferSizeSamples() override             { return numFrames; }
        double getCurrentSampleRate() override                 { return sampleRateHz; }
        int getCurrentBitDepth() override                      { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return outputs; }
        juce::BigInteger getActiveInputChannels() const override  { return inputs; }
        int getOutputLatencyInSamples() override               { return 0; }
        int getInputLatencyInSamples() override                { return 0; }

        std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };

    private:
        juce::BigInteger inputs, outputs;
        bool opened = false;
    };

    // A device type with a single device name for both directions. It remembers the device it
    // created last, which lets a test reach the driven device beneath the routed one.
    class DrivenType : public juce::AudioIODeviceType
    {
    public:
        DrivenType() : juce::AudioIODeviceType ("Driven") {}

        void scanForDevices() override                          {}
        juce::StringArray getDeviceNames (bool) const override  { return { "driven" }; }
        int getDefaultDeviceIndex (bool) const override         { return 0; }
        int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d == made ? 0 : -1; }
        bool hasSeparateInputsAndOutputs() const override       { return false; }

        juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
        {
            // The caller owns the device, as JUCE's createDevice has it; the pointer kept here is
            // only for looking and must not be used once the device is closed.
            made = new DrivenDevice();
            return made;
        }

        DrivenDevice* made = nullptr;
    };

    /** The program's route under a device manager whose one device type is routed. */
    struct Route
    {
        Route()
        {
            // Only the unique_ptr is moved from, not the object it points to, so the raw pointer
            // in driven stays good while type is null from here on.
            manager.addAudioDeviceType (std::make_unique<RoutedDeviceType> (std::move (type), route));
            player.setProcessor (&processor);
            // Two inputs, two outputs, no saved setup, and falling back to a default device is
            // allowed. This creates and starts the device, so the processor is set before it; an
            // empty string means no error.
            EXPECT_EQ (manager.initialise (2, 2, nullptr, true), juce::String());
            device = driven->made;
        }

        ~Route()
        {
            // The device is closed first, so no callback is running into the player when its
            // processor is taken away and the members are destroyed.
            manager.closeAudioDevice();
            player.setProcessor (nullptr);
        }

        /** One block of the device, as its audio thread gives it. */
        void play (const float* const* inputs, float* const* outputs, int frames = numFrames)
        {
            // Loaded once, so the pointer that was checked is the one called. Before a start or
            // after a stop the block is skipped and the outputs stay as they were.
            if (auto* callback = device->callback.load())
                callback->audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, frames, {});
        }

        // Dispatches messages in slices of 5 ms until the condition holds or 10 s have passed, so
        // it must be called on the message thread. The condition is asked once more at the end, so
        // one that came true in the last slice still counts.
        template <typename Condition>
        static bool runLoopUntil (Condition condition)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;

            while (! condition() && juce::Time::getMillisecondCounter() < deadline)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            return condition();
        }

        // The order of these members matters. JUCE is initialised first and shut down last, and
        // route comes after the callback, the manager and the flag it is built from.
        juce::ScopedJuceInitialiser_GUI juceInit;
        RouteProcessor processor;
        RealtimeProcessorPlayer player;
        FinishedOutputCallback finishedOutput { player };
        std::atomic<bool> feedsManager { false };
        juce::AudioDeviceManager manager;
        const RoutedDevice::Route route { finishedOutput, manager.getAudioCallbackLock(), feedsManager };
        std::unique_ptr<DrivenType> type = std::make_unique<DrivenType>();
        // Taken while type still owns the object; the constructor's body then moves type away.
        DrivenType* driven = type.get();
        DrivenDevice* device = nullptr;
    };

    // One block of input, given to both channels, with room for the output. The pointer arrays
    // point into the object's own vectors, so a copy would still point at the original's samples.
    struct Signal
    {
        Signal()
        {
            // The offset keeps the first sample from being zero: it is 0.01, so 0.005 is expected
            // from the processor, and an output left at its initial zero is noticed even there.
            for (int i = 0; i < numFrames; ++i)
                input[(size_t) i] = 0.25f * std::sin (0.05f * (float) i) + 0.01f;
        }

        std::vector<float> input = std::vector<float> ((size_t) numFrames);
        std::vector<float> left = std::vector<float> ((size_t) numFrames), right = std::vector<float> ((size_t) numFrames);
        const float* inputs[2] = { input.data(), input.data() };
        float* outputs[2] = { left.data(), right.data() };
    };
}

// Three threads work at once: one plays blocks and counts what happens inside them, one sends
// MIDI, and the test's own dispatches messages. The results are compared after the first two have
// been joined.
TEST (AudioRoute, TheDeviceCallbackTakesNoLockAndAllocatesNothingWhileMidiFlows)
{
    Route route;
    ASSERT_NE (route.device, nullptr);
    ASSERT_NE (route.device->callback.load(), nullptr) << "the routed device did not start";
    const auto messageThread = std::this_thread::get_id();

    constexpr int blocks = 3000, midiMessages = 2000;
    std::atomic<long> locks { 0 }, allocations { 0 }, wrongOutput { 0 };
    std::atomic<bool> audioDone { false }, midiDone { false };
    std::atomic<int> blocksPlayed { 0 };

    std::thread audio ([&]
    {
        Signal signal;

        // until the MIDI has all been sent, then a few blocks more to take the last of it
        for (int b = 0, after = 0; b < blocks || after < 4; ++b)
        {
            // Counted before the block is played, so four whole blocks start after the end of the
            // MIDI was seen, even when that comes later than block 3000.
            if (midiDone)
                ++after;

            blocksPlayed = b + 1;

            {
                // The counters live only around the device's callback, so the comparing of samples
                // below is not measured.
                const LockCounter lockCounter;
                const AllocationCounter allocationCounter;
                route.play (signal.inputs, signal.outputs);
                locks += lockCounter.count();
                allocations += allocationCounter.count();
            }

            // Halving a float of this size is exact, so the samples can be compared without a
            // tolerance.
            for (int i = 0; i < numFrames; ++i)
                if (signal.left[(size_t) i] != 0.5f * signal.input[(size_t) i])
                    ++wrongOutput;
        }

        audioDone = true;
    });

    // the MIDI thread, as the device manager calls the player
    std::thread midi ([&]
    {
        for (int n = 0; n < midiMessages; ++n)
        {
            // The number n can be read back from the message: 17 gives channel 2, controller 17,
            // value 1, and the last, 1999, gives channel 16, controller 79, value 124. The value
            // never reaches 128 here, so channel and value together are different for each n.
            route.player.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1 + n % 16, n % 120, (n / 16) % 128));

            if (n % 16 == 0)
                std::this_thread::yield();
        }

        midiDone = true;
    });

    // the message thread dispatches meanwhile
    EXPECT_TRUE (Route::runLoopUntil ([&] { return audioDone.load(); }));
    // The wait above is an EXPECT, not an ASSERT, because leaving the test with unjoined threads
    // would end the whole process.
    audio.join();
    midi.join();
    // The last messages may still be queued for this thread when the others have ended, so the
    // loop is run on until they have arrived.
    ASSERT_TRUE (Route::runLoopUntil ([&] { return route.processor.received.size() >= (size_t) midiMessages; }))
        << route.processor.received.size() << " of " << midiMessages << " MIDI messages arrived";

    for (int n = 0; n < midiMessages; ++n)
    {
        const auto& m = route.processor.received[(size_t) n];
        ASSERT_TRUE (m.isController() && m.getChannel() == 1 + n % 16 && m.getControllerNumber() == n % 120
                     && m.getControllerValue() == (n / 16) % 128) << "message " << n << " out of order";
    }

    // The wait ended at this number or more, so a message delivered twice at the end would show
    // only here.
    EXPECT_EQ (route.processor.received.size(), (size_t) midiMessages);
    EXPECT_EQ (route.player.getNumDroppedMidiEvents(), 0u);
    EXPECT_EQ (route.processor.getNumDroppedMidiEvents(), 0u);
    // The processor must have run exactly once for each block of the device, none skipped or
    // doubled.
    EXPECT_EQ (route.processor.blocks.load(), blocksPlayed.load());
    EXPECT_EQ (wrongOutput.load(), 0) << "samples that were not the processed input";

    // Where the counter cannot see every allocator, a count of zero would prove nothing, so it is
    // not checked; the locks below are treated alike.
    if (AllocationCounter::seesEveryAllocator)
    {
        EXPECT_EQ (allocations.load(), 0) << "allocations in the device's callback";
    }

    if (LockCounter::seesEveryLock)
    {
        EXPECT_EQ (locks.load(), 0) << "locks taken in the device's callback";
    }

    // preparing and releasing never ran on the audio thread
    route.manager.closeAudioDevice();
    // Without these two checks the loops below would pass on empty lists.
    ASSERT_FALSE (route.processor.preparedOn.empty());
    ASSERT_FALSE (route.processor.releasedOn.empty());

    for (auto id : route.processor.preparedOn)
        EXPECT_EQ (id, messageThread);

    for (auto id : route.processor.releasedOn)
        EXPECT_EQ (id, messageThread);
}

// The audio thread plays without pause while the processor is detached and attached again 20
// times. The processor's own block count must stand still between the two, though the device's
// count goes on.
TEST (AudioRoute, ADetachedProcessorIsNeverPlayedAgainOnceDetachingReturns)
{
    Route route;
    ASSERT_NE (route.device->callback.load(), nullptr);
    std::atomic<bool> stop { false };
    std::atomic<int> blocksPlayed { 0 };

    std::thread audio ([&]
    {
        Signal signal;

        while (! stop)
        {
            route.play (signal.inputs, signal.outputs);
            ++blocksPlayed;
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const int before = blocksPlayed.load();
        // Waits for three more finished blocks, so from a count of 10 until 13, to be sure that
        // the audio thread is running before the detach.
        ASSERT_TRUE (Route::runLoopUntil ([&] { return blocksPlayed.load() > before + 2; }));

        ASSERT_TRUE (route.player.setProcessor (nullptr));
        // Read as soon as detaching has returned; from here any rise means that the processor was
        // still played.
        const int afterDetach = route.processor.blocks.load();
        const int playedAtDetach = blocksPlayed.load();
        // The first of these three blocks may have begun before the detach returned, but the later
        // ones began after it and would reveal a processor still in use.
        ASSERT_TRUE (Route::runLoopUntil ([&] { return blocksPlayed.load() > playedAtDetach + 2; }));
        EXPECT_EQ (route.processor.blocks.load(), afterDetach) << "the audio thread played a detached processor";

        ASSERT_TRUE (route.player.setProcessor (&route.processor));
    }

    stop = true;
    audio.join();
}

TEST (AudioRoute, WhileTheSettingsDialogIsShownTheManagerGetsItsLevelAndTestTone)
{
    Route route;
    ASSERT_NE (route.device->callback.load(), nullptr);
    // JUCE measures the level only while somebody holds the getter, so it is fetched before any
    // block is played.
    auto level = route.manager.getInputLevelGetter();
    Signal signal;

    // not shown: nothing of the manager's runs
    route.manager.playTestSound();

    for (int b = 0; b < 8; ++b)
        route.play (signal.inputs, signal.outputs);

    // The input was not silent, so a level of zero shows that the manager was not given the
    // blocks.
    EXPECT_EQ (level->getCurrentLevel(), 0.0);

    for (int i = 0; i < numFrames; ++i)
        ASSERT_EQ (signal.left[(size_t) i], 0.5f * signal.input[(size_t) i]);

    // shown: the input level rises, and the tone is added to the route's output
    route.feedsManager = true;
    route.manager.playTestSound();
    bool toneHeard = false;

    // 200 blocks of 256 frames are 51200 frames, a little over one second at 48 kHz.
    for (int b = 0; b < 200; ++b)
    {
        route.play (signal.inputs, signal.outputs);

        // Once true it stays true: a single sample more than 0.001 away from the halved input is
        // enough.
        for (int i = 0; i < numFrames; ++i)
            toneHeard = toneHeard || std::abs (signal.left[(size_t) i] - 0.5f * signal.input[(size_t) i]) > 1.0e-3f;
    }

    EXPECT_GT (level->getCurrentLevel(), 0.0);
    EXPECT_TRUE (toneHeard);
}
