/*
 * Times the main operations of a preset store on files on disk: opening, reading slots, saving
 * slots, importing a bank from XML and copying a bank between stores. Each benchmark first builds
 * its own TenBankFile, whose constructor fills a store with seeded content and closes it again,
 * then opens that file through a store of its own. Setup stays outside the timed loops, so only
 * the work inside them counts. The fixture must be declared before the stores that use its files,
 * so that they are destroyed before its folder is deleted.
 */
#include "kelvjuce/Base64.h"
#include "kelvjuce/PresetManager.h"

#include <benchmark/benchmark.h>

namespace
{

// About the size of a sound's state block (ten effects as one-line XML).
constexpr size_t contentBytes = 8192;
constexpr int numBanks = 10;
constexpr int slots = kelvjuce::PresetManager::slotsPerFixedBank;

// The seed alone decides the bytes, so a given slot holds the same content in every run.
juce::MemoryBlock makeContent (int seed)
{
    juce::Random random (seed);
    juce::MemoryBlock block (contentBytes);

    for (size_t i = 0; i < contentBytes; ++i)
        block[i] = (char) random.nextInt (256);

    return block;
}

/** A temporary folder holding a store of ten full banks, removed at the end. */
struct TenBankFile
{
    TenBankFile()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("preset-store-bench", "");
        folder.createDirectory();
        file = folder.getChildFile ("presets.db");

        // Local to the constructor, so this store is gone before a benchmark opens the same file.
        kelvjuce::PresetManager store ("SORVANE 2");
        store.open (file);

        // One bank import per bank: one transaction each.
        for (int bank = 0; bank < numBanks; ++bank)
        {
            juce::XmlElement record ("bank");
            record.setAttribute ("manager_format_version", 1);
            record.setAttribute ("name", "Bank " + juce::String (bank));
            record.setAttribute ("product_name", "SORVANE 2");

            for (int slot = 0; slot < slots; ++slot)
            {
                auto* preset = record.createNewChildElement ("preset");
                preset->setAttribute ("manager_format_version", 1);
                preset->setAttribute ("name", "Preset " + juce::String (slot));
                preset->setAttribute ("flag", 0);
                preset->setAttribute ("product_name", "SORVANE 2");
                // bank * slots + slot gives each slot a seed of its own, so no two presets share a
                // seed: bank 0 ends at slots - 1 and bank 1 starts at slots.
                preset->setAttribute ("content", kelvjuce::base64Encode (makeContent (bank * slots + slot)));
                preset->setAttribute ("index", slot);
            }

            store.insertBankFromXml (-1, record);
        }
    }

    ~TenBankFile() { folder.deleteRecursively(); }

    // Declared first so that it is destroyed last: JUCE stays initialised while the folder is
    // deleted and the other members go.
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::File folder, file;
};

void BM_OpenTenBanks (benchmark::State& state)
{
    TenBankFile data;

    for (auto _ : state)
    {
        // Built afresh in each iteration, so the store's construction and destruction are timed
        // along with open().
        kelvjuce::PresetManager store ("SORVANE 2");
        benchmark::DoNotOptimize (store.open (data.file));
    }
}

void BM_LoadEverySlotContent (benchmark::State& state)
{
    TenBankFile data;
    kelvjuce::PresetManager store ("SORVANE 2");
    store.open (data.file);
    juce::MemoryBlock content;

    for (auto _ : state)
        for (int bank = 0; bank < numBanks; ++bank)
            for (int slot = 0; slot < slots; ++slot)
                benchmark::DoNotOptimize (store.getPresetContent (bank, slot, content));

    state.SetItemsProcessed (state.iterations() * numBanks * slots);
}

void BM_Save128Slots (benchmark::State& state)
{
    TenBankFile data;
    kelvjuce::PresetManager store ("SORVANE 2");
    store.open (data.file);
    // Seed -1 is used by no stored preset, so the first pass replaces each slot's content with
    // different bytes; later passes write the same bytes again.
    const auto content = makeContent (-1);

    for (auto _ : state)
        for (int slot = 0; slot < slots; ++slot)
            benchmark::DoNotOptimize (store.setPresetContent (3, slot, content));

    state.SetItemsProcessed (state.iterations() * slots);
}

void BM_ImportBank (benchmark::State& state)
{
    TenBankFile data;
    kelvjuce::PresetManager store ("SORVANE 2");
    store.open (data.file);
    const auto record = store.createBankXml (0);

    for (auto _ : state)
    {
        // Each import gets its own deep copy of the record, and making that copy is part of the
        // measured time.
        auto copy = *record;
        benchmark::DoNotOptimize (store.insertBankFromXml (-1, copy));

        state.PauseTiming();
        // The fixture's banks are 0 to 9, so the imported one sits at index 10. Removing it
        // untimed keeps the store at ten banks for the next import.
        store.deleteBank (numBanks);
        state.ResumeTiming();
    }
}

void BM_CopyBankFromAnotherStore (benchmark::State& state)
{
    TenBankFile data;
    kelvjuce::PresetManager factory ("SORVANE 2");
    factory.open (data.file);

    kelvjuce::PresetManager user ("SORVANE 2");
    user.open (data.folder.getChildFile ("user.db"));
    user.insertBank (0, "User");

    int bank = 0;

    // The source bank cycles through 0 to 9 and wraps (the eleventh copy reads bank 0 again),
    // while the target index stays 0.
    for (auto _ : state)
        benchmark::DoNotOptimize (user.copyBankFrom (factory, bank++ % numBanks, 0));
}

} // namespace

BENCHMARK (BM_OpenTenBanks)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadEverySlotContent)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Save128Slots)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ImportBank)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CopyBankFromAnotherStore)->Unit (benchmark::kMillisecond);
