// The JACK device's whole process callback, run by the stand-in server's own thread, takes
// no lock and allocates nothing, cycle after cycle, while the message thread starts and
// stops its callback; and so does the whole road the program builds on it (the routed
// device under JUCE's device manager, the finished output, the player and a processor
// queueing its MIDI) while MIDI arrives and the message thread dispatches it. The counters
// replace the heap's and the lock functions' entry points for this binary alone.
#include "app/FinishedOutputCallback.h"
#include "app/JackDeviceType.h"
#include "app/RealtimeProcessorPlayer.h"
#include "app/RoutedDeviceType.h"
#include "tests/app/RouteProcessor.h"

#include "tests/app/FakeJackServer.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    /** Copies the inputs to the outputs, as a lock-free player would. */
    struct PassThrough : public juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int i = 0; i < numOutputs; ++i)
                juce::FloatVectorOperations::copy (outputs[i], inputs[juce::jmin (i, numInputs - 1)], numSamples);

            blocks.fetch_add (1);
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        std::atomic<int> blocks { 0 };
    };

    /** What the server's thread did in each process cycle: the allocations and locks of the
        whole callback, counted there. */
    struct CountedCycles
    {
        explicit CountedCycles (FakeJackServer& server)
        {
            server.aroundProcess = [this] (const std::function<void()>& process)
            {
                const AllocationCounter allocationCounter;
                const LockCounter lockCounter;
                process();
                allocations += allocationCounter.count();
                locks += lockCounter.count();
                ++counted;
            };
        }

        std::atomic<long> allocations { 0 }, locks { 0 }, counted { 0 };
    };

    TEST (JackProcessCallback, takesNoLockAndAllocatesNothingFromTheServersThread)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        FakeJackServer server;
        const auto library = FakeJackServer::table();
        CountedCycles cycles (server);
        auto& allocations = cycles.allocations;
        auto& locks = cycles.locks;
        auto& counted = cycles.counted;

        JackDeviceType type (library, [&] (int) { return server.answer(); });
        type.scanForDevices();
        std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", "system"));
        ASSERT_NE (device, nullptr);
        juce::BigInteger both;
        both.setRange (0, 2, true);
        ASSERT_EQ (device->open (both, both, 48000.0, 512), juce::String());

        // Cycles with no callback, with one, and across the swaps between them.
        PassThrough first, second;

        for (auto* callback : { &first, &second, static_cast<PassThrough*> (nullptr), &first })
        {
            const auto before = counted.load();

            if (callback != nullptr)
                device->start (callback);
            else
                device->stop();

            while (counted.load() < before + 20)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        device = nullptr;
        EXPECT_GT (first.blocks + second.blocks, 0);

        if (AllocationCounter::seesEveryAllocator)
        {
            EXPECT_EQ (allocations, 0) << "the process callback allocated";
        }

        if (LockCounter::seesEveryLock)
        {
            EXPECT_EQ (locks, 0) << "the process callback took a lock";
        }
    }

    TEST (JackProcessCallback, theProgramsWholeRoadTakesNoLockAndAllocatesNothingFromTheServersThread)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        FakeJackServer server;
        const auto library = FakeJackServer::table();
        CountedCycles cycles (server);
        auto& allocations = cycles.allocations;
        auto& locks = cycles.locks;
        auto& counted = cycles.counted;

        // the program's road, as its device manager builds it
        RouteProcessor processor;
        RealtimeProcessorPlayer player;
        FinishedOutputCallback finishedOutput { player };
        std::atomic<bool> feedsManager { false };
        juce::AudioDeviceManager manager;
        const RoutedDevice::Route route { finishedOutput, manager.getAudioCallbackLock(), feedsManager };
        manager.addAudioDeviceType (std::make_unique<RoutedDeviceType> (
            std::make_unique<JackDeviceType> (library, [&] (int) { return server.answer(); }), route));
        player.setProcessor (&processor);
        ASSERT_EQ (manager.initialise (2, 2, nullptr, true), juce::String());
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

        // MIDI from a thread of its own, as from an input, while the message thread dispatches
        constexpr int numMessages = 500;
        std::thread midiInput ([&]
        {
            for (int i = 0; i < numMessages; ++i)
            {
                player.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 31, i % 128));
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        while ((processor.received.size() < (size_t) numMessages || counted.load() < 50)
               && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        midiInput.join();
        manager.closeAudioDevice();
        player.setProcessor (nullptr);

        EXPECT_EQ (processor.received.size(), (size_t) numMessages) << "the MIDI did not all reach the processor";
        EXPECT_GE (counted.load(), 50) << "the server ran too few cycles";
        EXPECT_GT (processor.blocks.load(), 0);

        if (AllocationCounter::seesEveryAllocator)
        {
            EXPECT_EQ (allocations, 0) << "the road below the server's process callback allocated";
        }

        if (LockCounter::seesEveryLock)
        {
            EXPECT_EQ (locks, 0) << "the road below the server's process callback took a lock";
        }
    }
}
