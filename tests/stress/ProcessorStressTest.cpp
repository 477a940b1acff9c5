// Threaded stress of the processor, as a host drives it: an audio thread re-prepares
// at random rates and channel counts (under one player lock with processBlock) and
// processes blocks of random sizes carrying random MIDI controllers; a second thread
// automates the eight host parameters with gestures, values out of range and non-finite
// ones included; the message thread loads presets (factory contents and corrupt blocks),
// switches algorithms, undoes and redoes. Built under ThreadSanitizer in its own build
// folder; in the other builds it also counts heap allocations inside processBlock.
//
// The seed is printed; SORVANE_STRESS_SEED replays a run (thread timing aside).
#include "core/PreferencesManager.h"
#include "core/ProAudioProcessorImpl.h"
#include "core/ProductConstants.h"
#include "core/SharedRes.h"
#include "kelvjuce/PresetManager.h"
#include "tests/core/SharedResFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <thread>

//==============================================================================
namespace
{
    // Heap allocations made inside processBlock after its first second of audio.
    std::atomic<long> allocationsInProcess { 0 };
    // Locks taken inside processBlock (the MIDI hand-over included).
    std::atomic<long> locksInProcess { 0 };
}

namespace
{

uint32_t stressSeed()
{
    if (const char* text = std::getenv ("SORVANE_STRESS_SEED"))
        return (uint32_t) std::strtoul (text, nullptr, 10);

    return 3u;
}

constexpr int audioBlocks = 1500;
constexpr int automationChanges = 6000;
constexpr int controllers[] = { 30, 31, 91, 32, 33, 34, 35, 36, 37, 1, 7, 38, 64, 120, 127 };

/** The host's transport: the audio thread changes its tempo now and then, odd tempos
    (none, zero, negative, huge) included. */
class StressPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeSignature (TimeSignature {});

        if (hasTempo)
            info.setBpm (bpm);

        return info;
    }

    template <typename Random>
    void change (Random& rng)
    {
        const double odd[] = { 0.0, -120.0, 1.0e9, std::numeric_limits<double>::quiet_NaN(), 1.0, 999.0 };
        const int pick = std::uniform_int_distribution<int> (0, 9) (rng);
        hasTempo = pick != 0;
        bpm = pick < 4 ? odd[(size_t) pick % std::size (odd)] : std::uniform_real_distribution<double> (40.0, 240.0) (rng);
    }

private:
    // audio thread only
    bool hasTempo = true;
    double bpm = 120.0;
};

/** One random MIDI event: mostly controllers (the mapped ones and others), on any channel,
    and now and then a note, a pitch bend or a program change. */
template <typename Random>
juce::MidiMessage randomMidiEvent (Random& rng)
{
    std::uniform_int_distribution<int> percent (0, 99), channel (1, 16), value (0, 127);
    const int kind = percent (rng);

    if (kind < 80)
        return juce::MidiMessage::controllerEvent (channel (rng), controllers[(size_t) percent (rng) % std::size (controllers)], value (rng));

    if (kind < 90)
        return juce::MidiMessage::noteOn (channel (rng), value (rng), (juce::uint8) value (rng));

    if (kind < 95)
        return juce::MidiMessage::pitchWheel (channel (rng), std::uniform_int_distribution<int> (0, 16383) (rng));

    return juce::MidiMessage::programChange (channel (rng), value (rng));
}

class ProcessorStress : public sharedrestest::SharedResFixture
{
protected:
    ProcessorStress()
    {
        juce::File (SORVANE_BUILD_DATA_DIR).getChildFile ("factory-presets.db").copyFileTo (factoryFile());
        processor = std::make_unique<ProAudioProcessorImpl>();
    }

    ~ProcessorStress() override   { processor = nullptr; }

    static juce::MemoryBlock stateOf (ProAudioProcessorImpl& p)
    {
        juce::MemoryBlock block;
        p.writeState (block, kelvjuce::ProAudioProcessor::hostStatePurpose);
        return block;
    }

    /** The eight host parameters read on another thread what the message thread reads
        from the Core: the value in 0..1 and the text. */
    static void expectHostThreadsReadTheCore (ProAudioProcessorImpl& p)
    {
        auto& parameters = p.getParameters();
        ASSERT_EQ (parameters.size(), ProAudioProcessorImpl::numHostParameters);
        std::vector<float> values;
        juce::StringArray texts;

        std::thread host ([&]
        {
            for (auto* parameter : parameters)
            {
                values.push_back (parameter->getValue());
                texts.add (parameter->getText (parameter->getValue(), 1024));
            }
        });
        host.join();

        for (int i = 0; i < parameters.size(); ++i)
        {
            const float value = parameters[i]->getValue();
            EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << "parameter " << i;
            EXPECT_EQ (values[(size_t) i], value) << "parameter " << i;
            EXPECT_EQ (texts[i], parameters[i]->getText (value, 1024)) << "parameter " << i;
        }
    }

    std::unique_ptr<ProAudioProcessorImpl> processor;
};

// A host reads parameter values and texts on threads of its own (automation lanes, a
// generic editor) while the message thread changes the sound: every kind of change
// reaches what such a thread reads, once the messages are delivered.
TEST_F (ProcessorStress, HostThreadsReadWhatTheCoreHoldsAfterEveryKindOfChange)
{
    auto& core = processor->getCore();
    auto* preferences = SharedRes::getInstance()->getPreferences();
    ASSERT_NE (preferences, nullptr);
    juce::MemoryBlock factoryContent;
    ASSERT_TRUE (SharedRes::getInstance()->getPresetManager()->getPresetContent (0, 1, factoryContent));

    std::atomic<bool> reading { true };
    std::thread host ([&]
    {
        auto& parameters = processor->getParameters();

        while (reading)
            for (auto* parameter : parameters)
                (void) parameter->getText (parameter->getValue(), 64);
    });

    auto fromAnotherThread = [this] (int index, float value)
    {
        std::thread ([&] { processor->getParameters()[index]->setValueNotifyingHost (value); }).join();
    };

    auto controller = [this] (int number, int value)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (5, number, value), 10);
        processor->processBlock (buffer, midi);
    };

    const std::pair<const char*, std::function<void()>> changes[] =
    {
        { "value set on the message thread", [&] { processor->getParameters()[0]->setValueNotifyingHost (0.25f); } },
        { "value queued by another thread",  [&] { fromAnotherThread (1, 0.75f); } },
        { "fader queued by another thread",  [&] { fromAnotherThread (2, 0.125f); } },
        { "wet by MIDI controller 91",       [&] { controller (91, 17); } },
        { "fader 2 by MIDI controller 33",   [&] { controller (33, 101); } },
        { "undo",                            [&] { core.undo(); } },
        { "redo",                            [&] { core.redo(); } },
        { "another reverb",                  [&] { core.performSetReverbSlot (core.getReverbSlot() == lastReverbSlot ? firstReverbSlot : core.getReverbSlot() + 1); } },
        { "fader 1 connected elsewhere",     [&] { preferences->setSmartFaderConnection (core.getReverbSlot(), 0, slotMaster, "in_level"); } },
        { "fader 1 disconnected",            [&] { preferences->setSmartFaderConnection (core.getReverbSlot(), 0, -1, {}); } },
        { "a factory preset loaded",         [&] { processor->readState (factoryContent.getData(), (int) factoryContent.getSize(), 2); } },
    };

    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE (what);
        change();
        deliverMessages (20);
        expectHostThreadsReadTheCore (*processor);
    }

    reading = false;
    host.join();
}

// A sample near the float range (finite, so not scrubbed as a NaN is) must not overflow
// the final mix into an infinity, at the loudest dry and wet and on every reverb.
TEST_F (ProcessorStress, InputNearTheFloatRangeNeverGivesAnInfiniteOutput)
{
    auto& core = processor->getCore();
    auto& parameters = processor->getParameters();
    const float extremes[] = { std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1.0e38f, -3.0e38f };

    for (int slot = firstReverbSlot; slot <= lastReverbSlot; ++slot)
    {
        SCOPED_TRACE (slot);
        core.performSetReverbSlot (slot);
        parameters[0]->setValueNotifyingHost (1.0f);
        parameters[1]->setValueNotifyingHost (1.0f);
        core.performSetParameterNormalValue (slotMaster, "in_level", 1.0f);
        deliverMessages (5);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int nonFinite = 0;

        for (int block = 0; block < 40; ++block)
        {
            buffer.clear();

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; i += 7)
                    buffer.setSample (ch, i, extremes[(size_t) (block + i + ch) % std::size (extremes)]);

            processor->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    nonFinite += std::isfinite (buffer.getSample (ch, i)) ? 0 : 1;
        }

        EXPECT_EQ (nonFinite, 0);
    }
}

// A view that stops its refresh while no audio flows asks the Core to hear of the next
// process call: audio that comes in bursts on its own thread, with the view asking in the
// gaps and in the middle of the bursts, never leaves a request unanswered.
TEST_F (ProcessorStress, EveryRequestForTheNextProcessCallIsAnsweredWhateverTheAudioDoes)
{
    auto& core = processor->getCore();
    processor->prepareToPlay (48000.0, 64);
    std::atomic<bool> ending { false };

    std::thread audio ([&, rng = std::mt19937 (stressSeed())] () mutable
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        while (! ending.load())
        {
            for (auto blocks = rng() % 4; blocks > 0; --blocks)
            {
                buffer.clear();
                processor->processBlock (buffer, midi);
            }

            std::this_thread::sleep_for (std::chrono::microseconds (rng() % 3000));
        }
    });

    int answered = 0, unanswered = 0;

    for (int round = 0; round < 300; ++round)
    {
        const auto calls = core.getNumProcessedCalls();
        bool called = false;
        core.callAfterNextProcessCall ([&called] { called = true; });

        // Audio that came meanwhile may have been missed: such a request is dropped.
        if (core.getNumProcessedCalls() != calls)
        {
            core.cancelCallAfterNextProcessCall();
            deliverMessages (1);
            continue;
        }

        const auto deadline = juce::Time::getMillisecondCounter() + 5000;

        while (! called && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        (called ? answered : unanswered)++;
    }

    ending.store (true);
    audio.join();
    core.cancelCallAfterNextProcessCall();

    EXPECT_EQ (unanswered, 0);
    EXPECT_GT (answered, 0);
}

TEST_F (ProcessorStress, AudioAutomationAndEditsTogether)
{
    const auto seed = stressSeed();
    std::printf ("processor stress seed %u (SORVANE_STRESS_SEED replays)\n", seed);

    // the factory contents to load, and corrupt versions of them
    std::vector<juce::MemoryBlock> contents;
    {
        auto& store = *SharedRes::getInstance()->getPresetManager();
        ASSERT_GT (store.getNumBanks(), 0);

        for (int slot = 0; slot < store.getNumPresets (0); ++slot)
        {
            juce::MemoryBlock content;

            if (store.getPresetContent (0, slot, content))
                contents.push_back (content);
        }

        ASSERT_FALSE (contents.empty());
    }

    juce::CriticalSection playerLock;
    std::atomic<bool> audioDone { false }, automationDone { false }, allFinite { true };
    std::atomic<int> nonFiniteBlock { -1 }, badReads { 0 };

    StressPlayHead playHead;
    processor->setPlayHead (&playHead);

    std::thread audio ([&, rng = std::mt19937 (seed)] () mutable
    {
        const float oddInput[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(), 1.0e-40f };
        std::uniform_real_distribution<double> rates (11025.0, 192000.0);
        std::uniform_int_distribution<int> sizes (1, 8192), percent (0, 99);
        juce::AudioBuffer<float> buffer (2, 8192);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        double secondsProcessed = 0.0, rate = 44100.0;

        for (int block = 0; block < audioBlocks; ++block)
        {
            const int numFrames = sizes (rng);

            if (block == 0 || percent (rng) < 3)
            {
                const juce::ScopedLock sl (playerLock);
                rate = block == 0 ? 44100.0 : rates (rng);
                const int channels = percent (rng) < 30 ? 1 : 2;
                processor->setPlayConfigDetails (channels, channels, rate, numFrames);
                processor->prepareToPlay (rate, numFrames);
            }

            const int numChannels = processor->getTotalNumOutputChannels();
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), numChannels, numFrames);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < numFrames; ++i)
                    view.setSample (ch, i, 0.5f * std::sin (0.01f * (float) i + (float) ch));

            // now and then a sample no input should carry
            if (percent (rng) < 2)
                view.setSample (percent (rng) % numChannels, sizes (rng) % numFrames, oddInput[(size_t) percent (rng) % std::size (oddInput)]);

            midi.clear();
            for (int n = percent (rng) % 4; --n >= 0;)
                midi.addEvent (randomMidiEvent (rng), sizes (rng) % numFrames);

            if (percent (rng) < 5)
                playHead.change (rng);

            {
                const juce::ScopedLock sl (playerLock);
                // (this stand-in for a player's lock, outside the call, is not the program's)
                LockCounter locks;
                AllocationCounter counter;
                processor->processBlock (view, midi);

                if (secondsProcessed > 1.0)
                    allocationsInProcess.fetch_add (counter.count(), std::memory_order_relaxed);

                locksInProcess.fetch_add (locks.count(), std::memory_order_relaxed);
            }

            secondsProcessed += numFrames / rate;

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < numFrames; ++i)
                    if (! std::isfinite (view.getSample (ch, i)))
                    {
                        allFinite = false;
                        nonFiniteBlock = block;
                    }
        }

        audioDone = true;
    });

    std::thread automation ([&, rng = std::mt19937 (seed + 1)] () mutable
    {
        const float odd[] = { -1.0f, 2.0f, -1.0e30f, 1.0e30f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.0f, 1.0f };
        std::uniform_int_distribution<int> index (0, ProAudioProcessorImpl::numHostParameters - 1), percent (0, 99);
        std::uniform_real_distribution<float> normal (0.0f, 1.0f);
        auto& parameters = processor->getParameters();

        for (int change = 0; change < automationChanges; ++change)
        {
            auto* parameter = parameters[index (rng)];
            parameter->beginChangeGesture();

            for (int n = 1 + percent (rng) % 8; --n >= 0;)
                parameter->setValueNotifyingHost (percent (rng) < 20 ? odd[(size_t) percent (rng) % std::size (odd)] : normal (rng));

            parameter->endChangeGesture();

            // as a host shows its automation lanes: values and texts read on this thread
            if (percent (rng) < 30)
            {
                const float shown = parameter->getValue();
                const auto text = parameter->getText (shown, 64);

                if (! (shown >= 0.0f && shown <= 1.0f) || text.length() > 64)
                    badReads++;
            }

            if (percent (rng) < 10)
                std::this_thread::yield();
        }

        automationDone = true;
    });

    // the message thread: loads, corrupt loads, algorithm switches, undo and redo
    std::mt19937 rng (seed + 2);
    std::uniform_int_distribution<int> percent (0, 99);
    auto& core = processor->getCore();

    while (! (audioDone && automationDone))
    {
        deliverMessages (2);

        // as the editor's meters and displays read them
        float meters[4] {};
        core.getMeterLevels (meters[0], meters[1], meters[2], meters[3]);
        (void) core.getSampleRate();
        (void) core.getTempo();

        const int action = percent (rng);
        auto block = contents[(size_t) percent (rng) % contents.size()];

        if (action < 30)
        {
            processor->readState (block.getData(), (int) block.getSize(), 1 + percent (rng) % 2);
        }
        else if (action < 45)
        {
            for (int n = 1 + percent (rng) % 8; --n >= 0;)
                block[(size_t) std::uniform_int_distribution<size_t> (0, block.getSize() - 1) (rng)] = (char) percent (rng);

            if (percent (rng) < 30)
                block.setSize ((size_t) percent (rng) * block.getSize() / 100);

            processor->readState (block.getData(), (int) block.getSize(), 2);
        }
        else if (action < 70)
        {
            core.performSetReverbSlot (firstReverbSlot + percent (rng) % (lastReverbSlot - firstReverbSlot + 1));
        }
        else if (action < 85)
        {
            core.undo();
        }
        else
        {
            core.redo();
        }
    }

    audio.join();
    processor->setPlayHead (nullptr);
    automation.join();
    deliverMessages (300);

    EXPECT_TRUE (allFinite.load()) << "first non-finite output in block " << nonFiniteBlock.load() << ", seed " << seed;

    EXPECT_EQ (badReads.load(), 0) << "host parameter values outside 0..1 or texts too long, seed " << seed;

    // the host parameters read what the Core holds, here and on a host's thread
    expectHostThreadsReadTheCore (*processor);

    const auto written = stateOf (*processor);
    ProAudioProcessorImpl fresh;
    ASSERT_TRUE (fresh.readState (written.getData(), (int) written.getSize(), kelvjuce::ProAudioProcessor::hostStatePurpose));
    const auto again = stateOf (fresh);
    EXPECT_TRUE (again.getSize() == written.getSize() && std::memcmp (again.getData(), written.getData(), again.getSize()) == 0);

    if (AllocationCounter::seesEveryAllocator)
    {
        EXPECT_EQ (allocationsInProcess.load(), 0) << "heap allocations inside processBlock after the first second of audio";
    }

    if (LockCounter::seesEveryLock)
    {
        EXPECT_EQ (locksInProcess.load(), 0) << "locks taken inside processBlock";
    }
}

} // namespace
