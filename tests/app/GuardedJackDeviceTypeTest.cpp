// The guarded JACK device type against a stand-in for JUCE's JACK type whose every call
// that would reach the server waits at a gate the test holds closed, as JACK's calls wait
// while the server process is stopped: no call may hold the message thread for that, a
// playing device that stops getting audio counts as lost, and what the library holds is
// let go of once the gate opens.
#include "app/GuardedJackDeviceType.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
    using namespace std::chrono_literals;

    /** The stand-in library's server: its calls wait here while it is stopped. A gate left
        closed for long opens by itself, so a call that waits at it (the fault) fails its test
        instead of hanging it. */
    class ServerGate
    {
    public:
        ServerGate()
        {
            safety = std::thread ([this]
            {
                std::unique_lock<std::mutex> hold (lock);

                while (! isEnding)
                {
                    changed.wait_for (hold, 50ms);

                    if (isStopped && std::chrono::steady_clock::now() - stoppedAt > safetyOpenAfter)
                    {
                        isStopped = false;
                        wasForcedOpen = true;
                        changed.notify_all();
                    }
                }
            });
        }

        ~ServerGate()
        {
            {
                const std::lock_guard<std::mutex> hold (lock);
                isEnding = true;
                isStopped = false;
                changed.notify_all();
            }

            safety.join();
        }

        void stop()
        {
            const std::lock_guard<std::mutex> hold (lock);
            isStopped = true;
            stoppedAt = std::chrono::steady_clock::now();
        }

        void goOn()
        {
            const std::lock_guard<std::mutex> hold (lock);
            isStopped = false;
            changed.notify_all();
        }

        /** Waits while the server is stopped. Any thread. */
        void pass()
        {
            std::unique_lock<std::mutex> hold (lock);
            changed.wait (hold, [this] { return ! isStopped; });
        }

        /** True while stopped, and never opened by the safety since: a call that returns
            while this holds did not wait for the server. */
        bool isStillStopped()
        {
            const std::lock_guard<std::mutex> hold (lock);
            return isStopped && ! wasForcedOpen;
        }

    private:
        static constexpr auto safetyOpenAfter = 20s;

        std::mutex lock;
        std::condition_variable changed;
        bool isStopped = false, wasForcedOpen = false, isEnding = false;
        std::chrono::steady_clock::time_point stoppedAt;
        std::thread safety;
    };

    /** What the stand-in library shares with the test. */
    struct FakeLibrary
    {
        ServerGate server;
        std::atomic<bool> serverRuns { true };
        std::atomic<bool> probeWaits { true };        // the probe waits for a stopped server too
        std::atomic<int> devicesAlive { 0 };
        std::atomic<bool> connected { true };         // the device's ports are connected
        juce::StringArray clients { "system" };       // read on the worker only while the test waits

        JackServerProbe::Answer ask()
        {
            if (probeWaits)
                server.pass();

            return { serverRuns.load(), false };
        }
    };

    /** JUCE's JACK device as far as the guard sees it: construction, open, close and deletion
        wait for the server, start and stop do not; process() is the server's cycle. */
    class FakeDevice : public juce::AudioIODevice
    {
    public:
        explicit FakeDevice (std::shared_ptr<FakeLibrary> libraryToUse)
            : juce::AudioIODevice ("system", "JACK"), library (std::move (libraryToUse))
        {
            library->server.pass();
            ++library->devicesAlive;
        }

        ~FakeDevice() override
        {
            close();
            library->server.pass();
            --library->devicesAlive;
        }

        juce::StringArray getOutputChannelNames() override      { return { "playback_1", "playback_2" }; }
        juce::StringArray getInputChannelNames() override       { return { "capture_1", "capture_2" }; }
        juce::Array<double> getAvailableSampleRates() override  { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override     { return { 512 }; }
        int getDefaultBufferSize() override                     { return 512; }
        int getCurrentBufferSizeSamples() override              { return 512; }
        double getCurrentSampleRate() override                  { return 48000.0; }
        int getCurrentBitDepth() override                       { return 32; }
        juce::String getLastError() override                    { return {}; }
        int getOutputLatencyInSamples() override                { return 0; }
        int getInputLatencyInSamples() override                 { return 0; }
        bool isOpen() override                                  { return deviceIsOpen.load(); }

        juce::BigInteger getActiveOutputChannels() const override   { return channels(); }
        juce::BigInteger getActiveInputChannels() const override    { return channels(); }

        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
        {
            close();
            library->server.pass();
            deviceIsOpen = true;
            return {};
        }

        void close() override
        {
            stop();

            if (deviceIsOpen.exchange (false))
                library->server.pass();
        }

        // As JUCE's: the new callback is told first, then swapped in, then the old one told.
        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (newCallback != nullptr)
                newCallback->audioDeviceAboutToStart (this);

            juce::AudioIODeviceCallback* old = nullptr;

            {
                const std::lock_guard<std::mutex> hold (callbackLock);
                old = std::exchange (callback, newCallback);
            }

            if (old != nullptr)
                old->audioDeviceStopped();
        }

        void stop() override    { start (nullptr); }

        bool isPlaying() override
        {
            const std::lock_guard<std::mutex> hold (callbackLock);
            return callback != nullptr;
        }

        /** One cycle of the server: the callback plays one block. */
        void process()
        {
            float left[16] {}, right[16] {};
            float* outputs[] { left, right };
            const std::lock_guard<std::mutex> hold (callbackLock);

            if (callback != nullptr && library->connected)
                callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 16, {});

            ++cycles;
        }

        std::atomic<int> cycles { 0 };

    private:
        juce::BigInteger channels() const
        {
            juce::BigInteger active;

            if (library->connected)
                active.setRange (0, 2, true);

            return active;
        }

        std::shared_ptr<FakeLibrary> library;
        std::atomic<bool> deviceIsOpen { false };
        std::mutex callbackLock;
        juce::AudioIODeviceCallback* callback = nullptr;
    };

    class FakeJackType : public juce::AudioIODeviceType
    {
    public:
        explicit FakeJackType (std::shared_ptr<FakeLibrary> libraryToUse)
            : juce::AudioIODeviceType ("JACK"), library (std::move (libraryToUse)) {}

        void scanForDevices() override
        {
            library->server.pass();
            names = library->clients;
        }

        juce::StringArray getDeviceNames (bool) const override              { return names; }
        int getDefaultDeviceIndex (bool) const override                     { return 0; }
        int getIndexOfDevice (juce::AudioIODevice*, bool) const override    { return -1; }
        bool hasSeparateInputsAndOutputs() const override                   { return true; }

        juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
        {
            auto* device = new FakeDevice (library);
            lastDevice = device;
            return device;
        }

        /** The last device made (the worker wrote it while the test waited). */
        std::atomic<FakeDevice*> lastDevice { nullptr };

    private:
        std::shared_ptr<FakeLibrary> library;
        juce::StringArray names;
    };

    /** The device manager's side: counts what it is told. */
    struct CountingCallback : public juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                               const juce::AudioIODeviceCallbackContext&) override    { ++blocks; }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override    { ++starts; }
        void audioDeviceStopped() override                              { ++stops; }

        std::atomic<int> blocks { 0 }, starts { 0 }, stops { 0 };
    };

    /** The server's process thread: one cycle of the device every few milliseconds while
        it runs. */
    class ProcessThread
    {
    public:
        explicit ProcessThread (FakeDevice& deviceToRun)
            : device (deviceToRun), thread ([this] { while (! shouldEnd) { device.process(); std::this_thread::sleep_for (2ms); } }) {}

        ~ProcessThread()    { shouldEnd = true; thread.join(); }

    private:
        FakeDevice& device;
        std::atomic<bool> shouldEnd { false };
        std::thread thread;
    };

    class GuardedJackDeviceTypeTest : public ::testing::Test
    {
    protected:
        static constexpr int callTimeoutMs = 200;
        static constexpr int silenceTimeoutMs = 300;

        GuardedJackDeviceTypeTest()
        {
            auto standIn = std::make_unique<FakeJackType> (library);
            fakeType = standIn.get();
            type = std::make_unique<GuardedJackDeviceType> (std::move (standIn), [lib = library] { return lib->ask(); },
                                                            GuardedJackDeviceType::Limits { callTimeoutMs, silenceTimeoutMs });
        }

        ~GuardedJackDeviceTypeTest() override
        {
            library->server.goOn();
            device = nullptr;
            type = nullptr;
        }

        /** Runs the message loop until the condition holds, at most a generous time. */
        template <typename Condition>
        static bool runUntil (Condition&& condition)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;

            while (! condition())
            {
                if (juce::Time::getMillisecondCounter() > deadline)
                    return false;

                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            }

            return true;
        }

        /** The server goes on: the worker lets go of all it was left, and is no longer stuck. */
        bool serverGoesOn()
        {
            library->server.goOn();
            return runUntil ([] { return ! AudioLibraryWorker::isAudioLibraryStuck(); });
        }

        /** Makes, opens and starts a device on the scanned "system", into callback; fake is
            the library's device in it. */
        bool startDevice()
        {
            type->scanForDevices();
            device.reset (type->createDevice ("system", "system"));
            fake = fakeType->lastDevice.load();

            if (device == nullptr || fake == nullptr)
                return false;

            juce::BigInteger both;
            both.setRange (0, 2, true);
            EXPECT_EQ (device->open (both, both, 48000.0, 512), juce::String());
            device->start (&callback);
            return device->isPlaying();
        }

        /** True once the callback has had some more audio. */
        bool getsAudio()
        {
            const int before = callback.blocks;
            return runUntil ([&] { return callback.blocks > before + 10; });
        }

        juce::ScopedJuceInitialiser_GUI juce;
        std::shared_ptr<FakeLibrary> library = std::make_shared<FakeLibrary>();
        FakeJackType* fakeType = nullptr;
        std::unique_ptr<GuardedJackDeviceType> type;
        CountingCallback callback;
        std::unique_ptr<juce::AudioIODevice> device;
        FakeDevice* fake = nullptr;
    };

    TEST_F (GuardedJackDeviceTypeTest, aScanTheServerDoesNotAnswerReturnsAndKeepsTheLastLists)
    {
        type->scanForDevices();
        ASSERT_EQ (type->getDeviceNames (false), juce::StringArray ("system"));

        library->server.stop();
        type->scanForDevices();
        EXPECT_TRUE (library->server.isStillStopped()) << "the scan waited for the server";
        EXPECT_TRUE (AudioLibraryWorker::isAudioLibraryStuck());
        EXPECT_EQ (type->getDeviceNames (false), juce::StringArray ("system"));
        EXPECT_EQ (type->getDeviceNames (true), juce::StringArray ("system"));

        // While the library is stuck, nothing more is asked of it.
        EXPECT_EQ (type->createDevice ("system", "system"), nullptr);
        type->scanForDevices();
        EXPECT_TRUE (library->server.isStillStopped()) << "a call waited for the stuck library";

        ASSERT_TRUE (serverGoesOn());

        // A server that answers that it is not there clears the lists; one that is there again fills them.
        library->serverRuns = false;
        type->scanForDevices();
        EXPECT_TRUE (type->getDeviceNames (false).isEmpty());
        library->serverRuns = true;
        type->scanForDevices();
        EXPECT_EQ (type->getDeviceNames (false), juce::StringArray ("system"));
        device.reset (type->createDevice ("system", "system"));
        EXPECT_NE (device, nullptr);
    }

    TEST_F (GuardedJackDeviceTypeTest, aDeviceWhoseServerStopsWhilePlayingIsLostAndLetGoOfWithoutWaiting)
    {
        ASSERT_TRUE (startDevice());

        {
            ProcessThread server (*fake);
            ASSERT_TRUE (getsAudio());

            // Playing with callbacks coming, it stays playing.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * silenceTimeoutMs);
            EXPECT_TRUE (device->isPlaying());
            EXPECT_EQ (callback.stops, 0);
        }

        // The server stops: no more cycles, and its calls wait.
        library->server.stop();
        ASSERT_TRUE (runUntil ([&] { return callback.stops == 1; })) << "the silent device was never given up";
        EXPECT_FALSE (device->isPlaying());

        device->close();
        device = nullptr;
        EXPECT_TRUE (library->server.isStillStopped()) << "closing or deleting the device waited for the server";
        EXPECT_TRUE (AudioLibraryWorker::isAudioLibraryStuck());
        EXPECT_EQ (callback.stops, 1);

        ASSERT_TRUE (serverGoesOn());
        EXPECT_EQ (library->devicesAlive, 0) << "the library's device was not deleted once the server went on";
    }

    TEST_F (GuardedJackDeviceTypeTest, aDeviceLetGoOfWhileTheLibraryIsStuckPassesOnNoMoreAudio)
    {
        ASSERT_TRUE (startDevice());

        {
            ProcessThread server (*fake);
            ASSERT_TRUE (getsAudio());

            // The worker is held by a scan, so the library's device, still playing, waits its turn.
            library->server.stop();
            type->scanForDevices();
            ASSERT_TRUE (AudioLibraryWorker::isAudioLibraryStuck());
            device->stop();
            device = nullptr;
            EXPECT_EQ (library->devicesAlive, 1);

            const int blocksBefore = callback.blocks;
            const int cyclesBefore = fake->cycles;
            ASSERT_TRUE (runUntil ([&] { return fake->cycles > cyclesBefore + 10; }));
            EXPECT_EQ (callback.blocks, blocksBefore) << "audio reached a callback after its device was deleted";
        }

        ASSERT_TRUE (serverGoesOn());
        EXPECT_EQ (library->devicesAlive, 0);
    }

    TEST_F (GuardedJackDeviceTypeTest, aPlayingDeviceWithNoPortConnectedIsNotLost)
    {
        ASSERT_TRUE (startDevice());
        library->connected = false;

        // JUCE's device calls back only while a port is connected: silence is no loss then.
        ProcessThread server (*fake);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * silenceTimeoutMs);
        EXPECT_TRUE (device->isPlaying());
        EXPECT_EQ (callback.stops, 0);

        // Connected again, it plays on.
        library->connected = true;
        EXPECT_TRUE (getsAudio());
        EXPECT_TRUE (device->isPlaying());
    }

    TEST_F (GuardedJackDeviceTypeTest, callsTheServerDoesNotAnswerFailAndTheirDeviceIsLetGoOfLater)
    {
        type->scanForDevices();

        // Making a device after the probe answered: no device, and the one made late is
        // deleted where it was made.
        library->probeWaits = false;
        library->server.stop();
        EXPECT_EQ (type->createDevice ("system", "system"), nullptr);
        EXPECT_TRUE (library->server.isStillStopped());
        ASSERT_TRUE (serverGoesOn());
        EXPECT_EQ (library->devicesAlive, 0);

        // Opening one: an error, a closed device that does not play.
        device.reset (type->createDevice ("system", "system"));
        ASSERT_NE (device, nullptr);
        library->server.stop();
        juce::BigInteger both;
        both.setRange (0, 2, true);
        EXPECT_EQ (device->open (both, both, 48000.0, 512), GuardedJackDeviceType::noAnswerError);
        EXPECT_FALSE (device->isOpen());
        device->start (&callback);
        EXPECT_FALSE (device->isPlaying());
        EXPECT_EQ (callback.starts, 0);
        device = nullptr;
        EXPECT_TRUE (library->server.isStillStopped()) << "a call waited for the server";
        ASSERT_TRUE (serverGoesOn());
        EXPECT_EQ (library->devicesAlive, 0);
    }

    TEST_F (GuardedJackDeviceTypeTest, theTypeGoesWithoutWaitingForAStuckLibrary)
    {
        ASSERT_TRUE (startDevice());

        library->server.stop();
        device = nullptr;
        type = nullptr;
        EXPECT_TRUE (library->server.isStillStopped()) << "the type's end waited for the server";
        EXPECT_TRUE (AudioLibraryWorker::isAudioLibraryStuck()) << "quitting would not know the library is stuck";

        // The worker, left on its own, lets go of the device once the server goes on.
        ASSERT_TRUE (serverGoesOn());
        EXPECT_EQ (library->devicesAlive, 0);
    }
}
