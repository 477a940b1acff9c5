// The program's JACK device type against a stand-in server (FakeJackServer) that the tests
// slow down, stop and restart: calls into the library never hold the message thread past
// the limits of the server's period, a slow server of long periods opens and stays open,
// a device whose server stops or quits is lost, and nothing of an old client is touched
// once a new one is opened.
#include "app/JackDeviceType.h"

#include "tests/app/FakeJackServer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    /** The device manager's side: counts what it is told. */
    struct CountingCallback : public juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                               const juce::AudioIODeviceCallbackContext&) override    { ++blocks; }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override    { ++starts; }
        void audioDeviceStopped() override                              { ++stops; }

        std::atomic<int> blocks { 0 }, starts { 0 }, stops { 0 };
    };

    class JackDeviceTypeTest : public ::testing::Test
    {
    protected:
        JackDeviceTypeTest()
            : type (std::make_unique<JackDeviceType> (library, [this] (int) { return server.answer(); }))
        {
        }

        ~JackDeviceTypeTest() override
        {
            server.goOn();
            device = nullptr;
            type = nullptr;
            // What was left to the worker ends before the server goes.
            runUntil ([] { return ! AudioLibraryWorker::isAudioLibraryStuck(); });
        }

        /** Runs the message loop until the condition holds, at most a generous time. */
        template <typename Condition>
        static bool runUntil (Condition&& condition, int timeoutMs = 15000)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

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
            server.goOn();
            return runUntil ([] { return ! AudioLibraryWorker::isAudioLibraryStuck(); });
        }

        /** Makes, opens and starts a device on "system" into callback: the error, or nothing. */
        juce::String startDevice()
        {
            type->scanForDevices();
            device.reset (dynamic_cast<JackDevice*> (type->createDevice ("system", "system")));

            if (device == nullptr)
                return "no device made";

            juce::BigInteger both;
            both.setRange (0, 2, true);
            const auto error = device->open (both, both, 48000.0, 512);

            if (error.isNotEmpty())
                return error;

            device->start (&callback);
            return device->isPlaying() ? juce::String() : "not playing";
        }

        /** True once the callback has had count more blocks. */
        bool getsAudio (int count = 3)
        {
            const int before = callback.blocks;
            return runUntil ([&] { return callback.blocks >= before + count; });
        }

        juce::ScopedJuceInitialiser_GUI juce;
        FakeJackServer server;
        const JackLibrary library = FakeJackServer::table();
        std::unique_ptr<JackDeviceType> type;
        CountingCallback callback;
        std::unique_ptr<JackDevice> device;
    };

    TEST_F (JackDeviceTypeTest, aSlowServerOfLongPeriodsOpensAndStaysOpen)
    {
        struct Row { int cycleMs, bufferSizeFrames, sampleRateHz, callMs; };

        // Opening and closing take 1.5 and 3 times a fixed second; a period of 1024 ms is
        // 8192 frames at 8000 Hz.
        for (const auto row : { Row { 5, 256, 48000, 100 }, Row { 370, 8192, 22050, 1500 },
                                Row { 1024, 8192, 8000, 1500 }, Row { 1024, 8192, 8000, 3000 } })
        {
            SCOPED_TRACE ("a cycle of " + std::to_string (row.cycleMs) + " ms, calls of " + std::to_string (row.callMs) + " ms");
            server.cycleMs = row.cycleMs;
            server.bufferSizeFrames = row.bufferSizeFrames;
            server.sampleRateHz = row.sampleRateHz;
            server.openDelayMs = row.callMs;
            server.closeDelayMs = row.callMs;

            ASSERT_EQ (startDevice(), juce::String());
            EXPECT_EQ (device->getCurrentBufferSizeSamples(), row.bufferSizeFrames);
            EXPECT_EQ (device->getCurrentSampleRate(), (double) row.sampleRateHz);

            // A limit under two cycles drops the device whenever the watch looks late in one.
            EXPECT_GE (device->getLimits().silenceTimeoutMs, 2 * row.cycleMs) << "the silence limit does not follow the period";

            // Three whole cycles and a half: a device dropped for silence would be by then.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (1500, 7 * row.cycleMs / 2));
            EXPECT_TRUE (device->isPlaying());
            EXPECT_EQ (callback.stops, 0);
            EXPECT_GE (callback.blocks, 3);

            device = nullptr;
            EXPECT_FALSE (AudioLibraryWorker::isAudioLibraryStuck()) << "the close was not given the period's time";
            ASSERT_TRUE (runUntil ([&] { return server.numClientsOpen() == 0; }));
            callback.stops = 0;
            callback.blocks = 0;
        }
    }

    TEST_F (JackDeviceTypeTest, aServerThatRestartsWhileCallsWaitMeetsNoOldClientOnceANewOneIsOpened)
    {
        ASSERT_EQ (startDevice(), juce::String());
        ASSERT_TRUE (getsAudio());

        // The server stops under the playing device: no cycles, and its calls wait.
        server.stop();
        ASSERT_TRUE (runUntil ([&] { return callback.stops == 1; })) << "the silent device was never given up";
        EXPECT_FALSE (device->isPlaying());

        // Closing and deleting it do not wait: the close waits on the worker.
        device->close();
        device = nullptr;
        EXPECT_TRUE (server.isStillStopped()) << "closing the device waited for the server";
        EXPECT_TRUE (AudioLibraryWorker::isAudioLibraryStuck());

        // While the close waits, no new device is made, and no scan waits.
        type->scanForDevices();
        EXPECT_EQ (type->createDevice ("system", "system"), nullptr);
        EXPECT_TRUE (server.isStillStopped());

        // A new server: the old client's close goes on first; then a new client opens.
        server.restart();
        ASSERT_TRUE (runUntil ([] { return ! AudioLibraryWorker::isAudioLibraryStuck(); }));
        ASSERT_TRUE (runUntil ([&] { return startDevice().isEmpty(); })) << "no device on the new server";
        ASSERT_TRUE (getsAudio());
        device = nullptr;

        const auto calls = server.calls();
        const auto newOpen = std::find_if (calls.begin(), calls.end(), [] (const auto& call) { return call.client == 2 && call.what == "open"; });
        ASSERT_NE (newOpen, calls.end());
        EXPECT_TRUE (std::any_of (calls.begin(), newOpen, [] (const auto& call) { return call.client == 1 && call.what == "close"; }))
            << "the old client was not closed before the new one was opened";

        for (auto call = newOpen; call != calls.end(); ++call)
            EXPECT_NE (call->client, 1) << "\"" << call->what << "\" on the old client after the new one was opened";

        EXPECT_EQ (server.numCallsAfterClose(), 0);
        EXPECT_EQ (server.numClientsOpen(), 0);
    }

    TEST_F (JackDeviceTypeTest, aDeviceWhoseServerQuitsIsLostAtOnceAndItsClientOnlyClosed)
    {
        server.cycleMs = 200;
        ASSERT_EQ (startDevice(), juce::String());
        ASSERT_TRUE (getsAudio (1));

        // Told by the library, well before any silence limit.
        const auto quitAtMs = juce::Time::getMillisecondCounter();
        server.restart();
        ASSERT_TRUE (runUntil ([&] { return callback.stops == 1; }));
        EXPECT_LT (juce::Time::getMillisecondCounter() - quitAtMs, (juce::uint32) JackLimits::floorMs);
        EXPECT_FALSE (device->isPlaying());

        device = nullptr;
        const auto calls = server.calls();
        EXPECT_EQ (calls.back().what, "close");
        EXPECT_EQ (std::count_if (calls.begin(), calls.end(), [] (const auto& call) { return call.what == "deactivate"; }), 0)
            << "a client whose server quit was deactivated";
    }

    TEST_F (JackDeviceTypeTest, aStoppedDeviceRunsItsCallbackNoMore)
    {
        ASSERT_EQ (startDevice(), juce::String());
        ASSERT_TRUE (getsAudio());

        // The callback that was stopped is told once, when no block of it runs any more,
        // and gets no block after it was told.
        struct StopWatch : public CountingCallback
        {
            void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut, int numSamples,
                                                   const juce::AudioIODeviceCallbackContext& context) override
            {
                isInside = true;

                if (hasStopped)
                    ++blocksAfterStop;

                std::this_thread::sleep_for (std::chrono::milliseconds (3));
                CountingCallback::audioDeviceIOCallbackWithContext (in, numIn, out, numOut, numSamples, context);
                isInside = false;
            }

            void audioDeviceStopped() override
            {
                if (isInside)
                    ++blocksAfterStop;

                hasStopped = true;
                CountingCallback::audioDeviceStopped();
            }

            std::atomic<bool> hasStopped { false }, isInside { false };
            std::atomic<int> blocksAfterStop { 0 };
        };

        for (int round = 0; round < 20; ++round)
        {
            StopWatch watched;
            device->start (&watched);
            runUntil ([&] { return watched.blocks > 0; });
            device->start (&callback);
            EXPECT_EQ (watched.stops, 1);
            const int cyclesBefore = (int) server.cycles;
            runUntil ([&] { return server.cycles > cyclesBefore + 3; });
            EXPECT_EQ (watched.blocksAfterStop, 0) << "a block ran in a callback after it was told it stopped";
        }
    }

    TEST_F (JackDeviceTypeTest, callsTheServerDoesNotAnswerFailAndTheTypeGoesWithoutWaiting)
    {
        type->scanForDevices();
        ASSERT_EQ (type->getDeviceNames (false), juce::StringArray ("system"));

        // A probe that got no answer in time keeps the last lists.
        server.probeAnswers = false;
        type->scanForDevices();
        EXPECT_EQ (type->getDeviceNames (false), juce::StringArray ("system"));
        EXPECT_EQ (type->createDevice ("system", "system"), nullptr);
        server.probeAnswers = true;

        // Opening with the server stopped: an error, a closed device that does not play.
        device.reset (dynamic_cast<JackDevice*> (type->createDevice ("system", "system")));
        ASSERT_NE (device, nullptr);
        server.stop();
        juce::BigInteger both;
        both.setRange (0, 2, true);
        EXPECT_EQ (device->open (both, both, 48000.0, 512), JackDevice::noAnswerError);
        EXPECT_FALSE (device->isOpen());
        device->start (&callback);
        EXPECT_FALSE (device->isPlaying());
        EXPECT_EQ (callback.starts, 0);
        device = nullptr;
        type = nullptr;
        EXPECT_TRUE (server.isStillStopped()) << "a call waited for the server";
        EXPECT_TRUE (AudioLibraryWorker::isAudioLibraryStuck()) << "quitting would not know the library is stuck";
        EXPECT_FALSE (AudioLibraryWorker::hasAudioLibraryStoppedAnswering());

        // The client the late open made is closed once the server goes on.
        ASSERT_TRUE (serverGoesOn());
        EXPECT_EQ (server.numClientsOpen(), 0);

        // A server that answers that it is not there clears the lists.
        type = std::make_unique<JackDeviceType> (library, [this] (int) { return server.answer(); });
        server.isRunning = false;
        type->scanForDevices();
        EXPECT_TRUE (type->getDeviceNames (false).isEmpty());
    }

    TEST_F (JackDeviceTypeTest, anAnswerThatCameLateFillsTheListsAndTellsTheListeners)
    {
        struct Told : juce::AudioIODeviceType::Listener
        {
            void audioDeviceListChanged() override      { ++times; }
            int times = 0;
        } told;

        std::atomic<int> questions { 0 };
        type = std::make_unique<JackDeviceType> (library, [&] (int) { ++questions; return server.answer(); });
        type->addListener (&told);

        // The first question is not answered in time (a child slow to start): no lists yet.
        server.probeAnswers = false;
        type->scanForDevices();
        EXPECT_TRUE (type->getDeviceNames (false).isEmpty());

        // Its answer comes: the lists fill and the listeners (the device manager, and so
        // a dialog showing the lists) are told, without anyone asking.
        server.probeAnswers = true;
        EXPECT_TRUE (runUntil ([&] { return told.times > 0; }, 5000)) << "a late answer was never told";
        EXPECT_EQ (type->getDeviceNames (false), juce::StringArray ("system"));

        // A server that answers that it is not there is not asked again by itself: looking
        // costs a process.
        server.isRunning = false;
        type->scanForDevices();
        const int asked = questions;
        runUntil ([] { return false; }, 1000);
        EXPECT_EQ (questions, asked) << "the type went on asking a server that said it is not there";
        type->removeListener (&told);
    }

    TEST_F (JackDeviceTypeTest, theProgramsOwnClientsAreNotDevices)
    {
        for (const auto* name : { "SORVANE 2", "SORVANE 2-01", "SORVANE 2 probe", "SORVANE 2 probe-02" })
            EXPECT_TRUE (JackDeviceType::isOwnClientName (name)) << name;

        for (const auto* name : { "system", "SORVANE 2-x", "SORVANE 22", "SORVANE 2-" })
            EXPECT_FALSE (JackDeviceType::isOwnClientName (name)) << name;
    }
}
