// The processor tested as the strictest plug-in validators test one: a real
// ProAudioProcessorImpl with its shared resources in a temporary home (the built factory
// presets seeded), driven as a host drives it.
#include "core/ProAudioProcessorImpl.h"
#include "core/ProductConstants.h"
#include "core/SharedRes.h"
#include "kelvjuce/PresetManager.h"
#include "tests/core/SharedResFixture.h"
#include "ui/EditorComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <locale>
#include <random>
#include <thread>

namespace
{

// Pushes noise bursts and silence through processors and examines the samples, parameter values
// and state bytes that come back. The parameterised tests run once for each reverb slot from
// firstReverbSlot to lastReverbSlot; the others run once on the fixture's processor. Audio goes
// from makeInput through processRange, which cuts the host blocks, and findBadSample then scans
// the result. The state tests write with stateOf, read the bytes back and write again, so two
// writes are compared. The fixture seeds the factory presets before it builds the processor, and
// the tests that call processBlock prepare the processor first.
constexpr double gridRates[] = { 11025, 22050, 44100, 48000, 88200, 96000, 176400, 192000 };
constexpr int gridBlockSizes[] = { 1, 7, 32, 64, 511, 512, 1024, 4096 };

/** What a host must never receive: NaN, infinity or a subnormal number. */
bool isBadSample (float x) noexcept
{
    // Zero has a class of its own, FP_ZERO, so digital silence passes; a decaying tail that sinks
    // below about 1.2e-38 without reaching zero is caught as subnormal.
    const auto kind = std::fpclassify (x);
    return kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL;
}

/** The first bad sample of a buffer as text, or the empty text. */
juce::String findBadSample (const juce::AudioBuffer<float>& buffer)
{
    // The scan finishes channel 0 before it looks at channel 1, so the frame reported is the
    // earliest within its channel and not always the earliest in time.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (isBadSample (buffer.getSample (ch, i)))
                return "channel " + juce::String (ch) + " frame " + juce::String (i) + ": " + juce::String (buffer.getSample (ch, i));

    return {};
}

/** Seeded noise bursts at -6 dBFS separated by silence, both channels. */
juce::AudioBuffer<float> makeInput (int numFrames, uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    juce::AudioBuffer<float> input (2, numFrames);

    for (int i = 0; i < numFrames; ++i)
    {
        // The pattern repeats after 6144 frames: noise in frames 0 to 2047, silence in 2048 to
        // 6143, noise again from 6144. The long gaps let reverb tails decay towards the subnormal
        // range, and the next burst hits a decayed engine. An input of 2048 frames or fewer is
        // noise throughout.
        const bool burst = (i / 2048) % 3 == 0;
        // Both channels draw in turn from one generator, so left and right differ, yet the same
        // seed and length give the same signal. Silent frames draw nothing.
        input.setSample (0, i, burst ? noise (random) : 0.0f);
        input.setSample (1, i, burst ? noise (random) : 0.0f);
    }

    return input;
}

class ProcessorValidation : public sharedrestest::SharedResFixture
{
protected:
    ProcessorValidation()
    {
        // The preset database has to be in place before the processor and the shared resources are
        // used, since the tests take their factory sounds from bank 0.
        juce::File (SORVANE_BUILD_DATA_DIR).getChildFile ("factory-presets.db").copyFileTo (factoryFile());
        processor = std::make_unique<ProAudioProcessorImpl>();
    }

    ~ProcessorValidation() override
    {
        // The processor is destroyed here, before the base fixture's destructor runs.
        processor = nullptr;
    }

    static juce::MemoryBlock stateOf (ProAudioProcessorImpl& p)
    {
        juce::MemoryBlock block;
        p.writeState (block, kelvjuce::ProAudioProcessor::hostStatePurpose);
        return block;
    }

    /** Runs frames [start, start + numFrames) of the input through the processor in place
        of the output buffer, in one call. */
    static void processRange (ProAudioProcessorImpl& p, const juce::AudioBuffer<float>& input,
                              juce::AudioBuffer<float>& output, int start, int numFrames)
    {
        // The block is exactly numFrames long, so numFrames is the block size the processor sees.
        // It works on this copy, which leaves the input intact for a second run. start indexes
        // input and output alike: both need two channels and at least start + numFrames frames.
        juce::AudioBuffer<float> block (2, numFrames);
        block.copyFrom (0, 0, input, 0, start, numFrames);
        block.copyFrom (1, 0, input, 1, start, numFrames);
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
        output.copyFrom (0, start, block, 0, 0, numFrames);
        output.copyFrom (1, start, block, 1, 0, numFrames);
    }

    /** The factory bank's filled slots. */
    std::vector<int> factorySlots()
    {
        auto& store = *SharedRes::getInstance()->getPresetManager();
        std::vector<int> slots;

        // Empty slots are skipped, so the result holds slot numbers that may have gaps; use them
        // as slot numbers and not as positions in the list.
        for (int slot = 0; slot < store.getNumPresets (0); ++slot)
            if (! store.isPresetEmpty (0, slot))
                slots.push_back (slot);

        return slots;
    }

    std::unique_ptr<ProAudioProcessorImpl> processor;
};

class EveryReverb : public ProcessorValidation, public ::testing::WithParamInterface<int> {};

//==============================================================================
TEST_P (EveryReverb, RateAndBlockSizeGridGivesOnlyNormalSamples)
{
    ASSERT_TRUE (processor->getCore().performSetReverbSlot (GetParam()));

    for (const double rate : gridRates)
    {
        for (const int blockSize : gridBlockSizes)
        {
            // One processor is prepared again for each of the 64 pairs of rate and size, with no
            // release between, so whatever an earlier pair left behind must not spoil the next.
            processor->prepareToPlay (rate, blockSize);
            // At least four full blocks: 8192 frames for sizes up to 1024, 16384 for 4096. Sizes
            // that don't divide the length end on a short block, such as 16 frames after sixteen
            // blocks of 511.
            const int numFrames = std::max (8192, 4 * blockSize);
            const auto input = makeInput (numFrames, (uint32_t) (rate + blockSize));
            juce::AudioBuffer<float> output (2, numFrames);

            for (int start = 0; start < numFrames; start += blockSize)
                processRange (*processor, input, output, start, std::min (blockSize, numFrames - start));

            const auto bad = findBadSample (output);
            ASSERT_TRUE (bad.isEmpty()) << rate << " Hz, blocks of " << blockSize << ": " << bad;
        }
    }
}

TEST_P (EveryReverb, HostParametersAutomatedInSubBlocksAtAndBeyondTheirEnds)
{
    ASSERT_TRUE (processor->getCore().performSetReverbSlot (GetParam()));
    processor->prepareToPlay (48000.0, 512);

    // The ends come first, then values outside the range, then huge and non-finite ones. The
    // closing 0 and 1 show that normal automation still works afterwards, and leave each parameter
    // at its top while the next is swept.
    const float values[] = { 0.0f, 1.0f, -0.5f, 1.5f, -1.0e30f, 1.0e30f,
                             std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 0.0f, 1.0f };
    // Each value is held for 8 blocks of 32 frames, so a parameter takes 11 * 256 = 2816 frames.
    // start runs on across all parameters and uses up the input exactly, which is why the
    // parameter count is asserted before the loop.
    const auto input = makeInput (32 * (int) std::size (values) * ProAudioProcessorImpl::numHostParameters * 8, 7);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    auto& parameters = processor->getParameters();
    ASSERT_EQ (parameters.size(), ProAudioProcessorImpl::numHostParameters);
    int start = 0;

    for (int index = 0; index < parameters.size(); ++index)
    {
        auto* parameter = parameters[index];
        parameter->beginChangeGesture();

        for (const float value : values)
        {
            parameter->setValue (value);

            for (int k = 0; k < 8; ++k, start += 32)
                processRange (*processor, input, output, start, 32);

            const float now = processor->getHostParameterValue (index);
            // The test doesn't prescribe what an out-of-range or NaN value turns into, just that
            // the value read back is finite and within 0..1.
            ASSERT_TRUE (std::isfinite (now) && now >= 0.0f && now <= 1.0f) << "parameter " << index << " after " << value;
        }

        parameter->endChangeGesture();
    }

    // The frame in the message leads back to the cause: frame 3100 is parameter 3100 / 2816 = 1,
    // and the remaining 284 / 256 = 1 picks the second value, 1.0.
    const auto bad = findBadSample (output);
    EXPECT_TRUE (bad.isEmpty()) << bad;
}

TEST_P (EveryReverb, RandomBlockSplitsGiveTheOutputOfFixedBlocks)
{
    const uint32_t seed = 1000u + (uint32_t) GetParam();
    // The seed follows from the reverb slot, so a failing split pattern repeats on the next run.
    std::printf ("block split seed %u\n", seed);
    std::mt19937 random (seed);

    ProAudioProcessorImpl other;
    const int numFrames = 3 * 44100;
    const auto input = makeInput (numFrames, seed);
    juce::AudioBuffer<float> fixed (2, numFrames), split (2, numFrames);

    // Both processors get the same slot, rate and block size before any audio; a difference in
    // setup would show up as a difference in sound.
    for (auto* p : { processor.get(), &other })
    {
        ASSERT_TRUE (p->getCore().performSetReverbSlot (GetParam()));
        p->prepareToPlay (44100.0, 512);
    }

    // The 32-frame FIFO that blocks of other sizes need delays the output by 32 frames
    // of silence, which run through the engine before the input does. The fixed run is
    // given the same 32 frames ahead of its input, so both runs see one timeline (smoothing,
    // crossfades, modulation); each engine's own noise generator starts alike.
    const int latency = 32;
    {
        juce::AudioBuffer<float> silence (2, latency), ignored (2, latency);
        silence.clear();
        processRange (*processor, silence, ignored, 0, latency);
    }

    for (int start = 0; start < numFrames; start += 512)
        processRange (*processor, input, fixed, start, std::min (512, numFrames - start));

    // the first call is not a multiple of 32 frames: the FIFO takes over at once
    std::uniform_int_distribution<int> sizes (1, 8192);
    // 1 + 2k is odd, from 1 to 401, so it can't be a multiple of 32. The sizes drawn later reach
    // 8192, sixteen times the 512 announced to prepareToPlay.
    int size = 1 + 2 * std::uniform_int_distribution<int> (0, 200) (random);

    // start advances by the size just processed before the next one is drawn; the other order
    // would leave gaps or overlaps in the input.
    for (int start = 0; start < numFrames; start += size, size = sizes (random))
        processRange (other, input, split, start, std::min (size, numFrames - start));

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < latency; ++i)
            ASSERT_LT (std::abs (split.getSample (ch, i)), 1.0e-9f) << "channel " << ch << " frame " << i;

        // The floats must match exactly: frame 32 of the split run equals frame 0 of the fixed
        // run, and so on. The last 32 fixed frames have no partner in the split output, hence the
        // loop's bound.
        for (int i = 0; i + latency < numFrames; ++i)
            ASSERT_EQ (split.getSample (ch, i + latency), fixed.getSample (ch, i)) << "channel " << ch << " frame " << i << ", seed " << seed;
    }
}

// Range excludes its end, so the + 1 brings in lastReverbSlot itself.
INSTANTIATE_TEST_SUITE_P (Reverbs, EveryReverb, ::testing::Range (firstReverbSlot, lastReverbSlot + 1));

//==============================================================================
TEST_F (ProcessorValidation, StateRoundTripsByteExactForTheDefaultSoundAndEveryFactoryPreset)
{
    {
        const auto written = stateOf (*processor);
        ProAudioProcessorImpl fresh;
        ASSERT_TRUE (fresh.readState (written.getData(), (int) written.getSize(), kelvjuce::ProAudioProcessor::hostStatePurpose));
        // fresh has never held another sound, so equal bytes mean that everything writeState
        // stores was carried by the block itself.
        EXPECT_EQ (stateOf (fresh), written) << "default sound";
    }

    auto& store = *SharedRes::getInstance()->getPresetManager();
    const auto slots = factorySlots();
    // Guards against a missing or nearly empty factory bank, with which the loop below would pass
    // having tested little or nothing.
    ASSERT_GE (slots.size(), 7u);

    for (const int slot : slots)
    {
        juce::MemoryBlock content;
        ASSERT_TRUE (store.getPresetContent (0, slot, content));
        ASSERT_TRUE (processor->readState (content.getData(), (int) content.getSize(), kelvjuce::ProAudioProcessor::hostStatePurpose));
        // The comparison starts from what the processor writes after loading the preset, not from
        // the stored content, which needn't be byte for byte the same.
        const auto written = stateOf (*processor);

        ProAudioProcessorImpl fresh;
        ASSERT_TRUE (fresh.readState (written.getData(), (int) written.getSize(), kelvjuce::ProAudioProcessor::hostStatePurpose));
        EXPECT_EQ (stateOf (fresh), written) << store.getPresetName (0, slot);
    }
}

TEST_F (ProcessorValidation, EditorComesAndGoesWhileAudioRuns)
{
    ProAudioProcessorImpl::setEditorFactory (&EditorComponent::createForProcessor);
    processor->prepareToPlay (44100.0, 256);

    juce::CriticalSection playerLock;
    std::atomic<bool> stop { false }, allNormal { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        const auto input = makeInput (256, 3);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            // processBlock overwrites its buffer, so the noise is put back before each call;
            // otherwise the output would be fed in again.
            buffer.makeCopyOf (input);
            {
                const juce::ScopedLock sl (playerLock);
                processor->processBlock (buffer, midi);
            }

            // The audio thread just records the result in an atomic; the expectations are checked
            // on the test's thread after the join.
            if (findBadSample (buffer).isNotEmpty())
                allNormal = false;

            ++blocks;
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
        deliverMessages (60);   // meter timer and refreshes run against the live audio
        editor = nullptr;
        // Messages still queued when the editor closed are delivered now, with the editor gone and
        // the audio still running.
        deliverMessages (5);
    }

    stop = true;
    // The thread uses the processor and this function's locals by reference, so it must end before
    // they go out of scope.
    audio.join();
    ProAudioProcessorImpl::setEditorFactory (nullptr);

    EXPECT_TRUE (allNormal.load());
    // Shows that the audio thread really ran alongside the editors, as a stalled one would leave
    // allNormal true.
    EXPECT_GT (blocks.load(), 20);
}

/** Switches the C and C++ locales for its lifetime. */
struct ScopedLocale
{
    explicit ScopedLocale (const char* name)
        : previousC (std::setlocale (LC_ALL, nullptr)), previousCpp (std::locale())
    {
        ok = std::setlocale (LC_ALL, name) != nullptr;

        // std::locale throws for a name it doesn't know, so the C++ side is switched only after
        // the C library has accepted the name. On failure both locales stay as they were and ok
        // remains false.
        if (ok)
            std::locale::global (std::locale (name));
    }

    ~ScopedLocale()
    {
        std::setlocale (LC_ALL, previousC.c_str());
        std::locale::global (previousCpp);
    }

    std::string previousC;
    std::locale previousCpp;
    bool ok = false;
};

TEST_F (ProcessorValidation, RecordsAndSoundsRoundTripUnderACommaDecimalLocale)
{
    auto& store = *SharedRes::getInstance()->getPresetManager();
    const auto slots = factorySlots();
    ASSERT_FALSE (slots.empty());

    // what the sounds write under the C locale
    std::map<int, juce::MemoryBlock> writtenInC;

    for (const int slot : slots)
    {
        juce::MemoryBlock content;
        ASSERT_TRUE (store.getPresetContent (0, slot, content));
        ASSERT_TRUE (processor->readState (content.getData(), (int) content.getSize(), kelvjuce::ProAudioProcessor::hostStatePurpose));
        // These reference bytes have to be written before the locale changes below.
        writtenInC[slot] = stateOf (*processor);
    }

    // Lives to the end of the test, so the former locale returns even when an assertion leaves
    // early.
    const ScopedLocale german ("de_DE.UTF-8");
    ASSERT_TRUE (german.ok) << "the de_DE.UTF-8 locale is missing (scripts/setup installs it)";
    // Proves that the comma is in force; with a decimal point the remaining checks would pass
    // without testing anything.
    ASSERT_EQ (std::localeconv()->decimal_point[0], ',');

    // sounds
    for (const int slot : slots)
    {
        const auto& block = writtenInC[slot];
        ASSERT_TRUE (processor->readState (block.getData(), (int) block.getSize(), kelvjuce::ProAudioProcessor::hostStatePurpose));
        // Reading and writing both happen under the comma here, while the reference comes from the
        // earlier locale. A number printed as 0,5 instead of 0.5, or read only up to its point,
        // would break the match.
        EXPECT_EQ (stateOf (*processor), block) << store.getPresetName (0, slot);
    }

    // preset records, exported as text and imported into a new bank
    ASSERT_TRUE (store.insertBank (-1, "Imported"));
    // Taken after the insertion, as the new bank is expected at the end.
    const int importBank = store.getNumBanks() - 1;

    for (const int slot : slots)
    {
        const auto exported = store.createPresetXml (0, slot)->toString();
        auto imported = juce::parseXML (exported);
        ASSERT_NE (imported, nullptr);
        // Each record goes into the slot number it came from, so the two exports can be compared
        // as whole texts.
        ASSERT_TRUE (store.storePresetFromXml (importBank, slot, *imported, {}));
        EXPECT_EQ (store.createPresetXml (importBank, slot)->toString(), exported);
    }

    // the bank record
    const auto exportedBank = store.createBankXml (0)->toString();
    auto importedBank = juce::parseXML (exportedBank);
    ASSERT_NE (importedBank, nullptr);
    ASSERT_TRUE (store.insertBankFromXml (-1, *importedBank));
    // The count is read again because this import adds another bank behind "Imported".
    EXPECT_EQ (store.createBankXml (store.getNumBanks() - 1)->toString(), exportedBank);
}

} // namespace
