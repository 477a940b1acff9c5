/*
 * Reads the sounds out of the built factory database and checks that they differ, cover the
 * reverbs, ring and decay, and that a first start takes them over. readFactorySounds() copies the
 * database into a temporary folder and turns each filled slot into a name and an XML document. The
 * first two tests load each document into a new Preset, so no sound affects the next. The last one
 * puts a copy where the shared resources expect it and starts them.
 */
#include "CoreTestSupport.h"
#include "SharedResFixture.h"

#include "core/StateBlock.h"

#include <cmath>
#include <set>

using sharedrestest::SharedResFixture;

namespace
{

juce::File builtFactoryFile()
{
    return juce::File (SORVANE_BUILD_DATA_DIR).getChildFile ("factory-presets.db");
}

struct FactorySound
{
    juce::String name;
    // Held just as StateBlock::read returned it; the first test asserts that it is not null before
    // using it.
    std::unique_ptr<juce::XmlElement> document;
};

/** The sounds of the built factory database's first bank, read from a private copy. */
std::vector<FactorySound> readFactorySounds (juce::String& bankName)
{
    // Declared before the store, so the store is destroyed first and the folder is removed only
    // afterwards.
    const testsupport::TemporaryFolder folder;
    const auto copy = folder.getChildFile ("factory-copy.db");
    EXPECT_TRUE (builtFactoryFile().copyFileTo (copy));

    kelvjuce::PresetManager store (productName);
    EXPECT_TRUE (store.open (copy));
    EXPECT_EQ (store.getNumBanks(), 1);

    bankName = store.getBankName (0);
    std::vector<FactorySound> sounds;

    for (int slot = 0; slot < kelvjuce::PresetManager::slotsPerFixedBank; ++slot)
    {
        juce::MemoryBlock content;

        // Empty slots are skipped, so a position in the result need not be the slot number.
        if (store.getPresetContent (0, slot, content))
            sounds.push_back ({ store.getPresetName (0, slot), StateBlock::read (content.getData(), (int) content.getSize()) });
    }

    return sounds;
}

/** Mean square of both output channels over a range of frames. */
double meanSquare (const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    return 0.5 * (coretest::meanSquare (buffer, 0, start, numFrames) + coretest::meanSquare (buffer, 1, start, numFrames));
}

struct FactoryPresetsTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
};

//==============================================================================
TEST_F (FactoryPresetsTest, FactoryBankHoldsDistinctSoundsOfEveryAlgorithm)
{
    juce::String bankName;
    const auto sounds = readFactorySounds (bankName);

    EXPECT_EQ (bankName, "Factory");
    EXPECT_GE (sounds.size(), 16u);

    std::set<int> reverbSlots;
    std::set<juce::String> names, documents;
    // The document of a Preset nobody has edited; a factory sound equal to it would be a slot that
    // was never given a sound.
    const auto defaultDocument = Preset (coretest::getCatalog()).createXml()->toString();

    for (const auto& sound : sounds)
    {
        SCOPED_TRACE (sound.name);
        ASSERT_NE (sound.document, nullptr);

        Preset preset (coretest::getCatalog());
        ASSERT_TRUE (preset.loadFromXml (sound.document.get(), true));

        reverbSlots.insert (preset.getReverbSlot());
        names.insert (sound.name);
        // Written again from the loaded Preset and not taken from the database, so two stored
        // documents that load as the same sound count as one.
        documents.insert (preset.createXml()->toString());
        EXPECT_NE (preset.createXml()->toString(), defaultDocument);
    }

    // Slots 3 to 9 are the reverbs, and each has to be used by at least one sound.
    EXPECT_EQ (reverbSlots, (std::set<int> { 3, 4, 5, 6, 7, 8, 9 }));
    // A set drops duplicates, so equal sizes mean that no name, and below no sound, occurs twice.
    EXPECT_EQ (names.size(), sounds.size());
    EXPECT_EQ (documents.size(), sounds.size());
}

TEST_F (FactoryPresetsTest, EverySoundRingsAfterABurstAndDecays)
{
    constexpr double sampleRate = 44100.0;
    constexpr int burstStart = (int) (0.5 * sampleRate);    // after the fade into the algorithm
    constexpr int burstFrames = 441;                        // 10 ms of noise
    constexpr int burstEnd = burstStart + burstFrames;
    constexpr int totalFrames = (int) (3.5 * sampleRate);
    constexpr int blockFrames = 512;

    juce::String bankName;
    const auto sounds = readFactorySounds (bankName);

    for (const auto& sound : sounds)
    {
        SCOPED_TRACE (sound.name);
        Preset preset (coretest::getCatalog());
        ASSERT_TRUE (preset.loadFromXml (sound.document.get(), true));
        preset.prepare ((float) sampleRate, 2, 2);

        juce::AudioBuffer<float> buffer (2, totalFrames);
        buffer.clear();
        // The fixed seed gives each sound the same noise, so the test repeats exactly. The samples
        // lie between -0.5 and 0.5.
        juce::Random random (42);

        for (int i = burstStart; i < burstEnd; ++i)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

        for (int start = 0; start < totalFrames; start += blockFrames)
        {
            // The last block is shorter: 301 * 512 = 154112 of the 154350 frames leaves 238.
            const int numFrames = std::min (blockFrames, totalFrames - start);
            // The same pointers serve as input and output, so the sound replaces the burst in the
            // buffer.
            float* channels[] = { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
            preset.process (channels, channels, numFrames);
        }

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < totalFrames; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << "frame " << i;

        // After the burst only the reverb sounds: clearly there at first, much weaker at the end.
        const double early = meanSquare (buffer, burstEnd, (int) (0.4 * sampleRate));
        // The last 0.2 s, from 3.3 s on, is compared with the 0.4 s right after the burst. Both
        // are means per frame, so the different lengths do not matter.
        const double late = meanSquare (buffer, totalFrames - (int) (0.2 * sampleRate), (int) (0.2 * sampleRate));

        EXPECT_GT (early, 1.0e-5);
        EXPECT_LT (late, 0.5 * early);
    }
}

//==============================================================================
TEST_F (SharedResFixture, FirstStartSeedsTheBuiltFactoryBank)
{
    // The copy has to be in place before start(), which fills the preset store from it.
    ASSERT_TRUE (builtFactoryFile().copyFileTo (factoryFile()));

    auto& shared = start();
    const auto& store = *shared.getPresetManager();

    EXPECT_TRUE (prompts.empty());
    ASSERT_EQ (store.getNumBanks(), 1);
    EXPECT_EQ (store.getBankName (0), "Factory");
    EXPECT_EQ (store.getPresetName (0, 0), "Concert Hall");
    EXPECT_GE (store.getNumPresets (0), 16);
}

} // namespace
