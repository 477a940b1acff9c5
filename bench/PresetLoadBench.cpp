#include "core/ProAudioProcessorImpl.h"
#include "core/SharedRes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{

/** A processor with its shared resources in a temporary home (no factory presets), and a
    store holding one bank whose slot 0 is a sound unlike the default one. */
struct LoadSetting
{
    LoadSetting()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("sorvane-load-bench-" + juce::Uuid().toString()))
    {
        root.getChildFile ("home").createDirectory();
        root.getChildFile ("common").createDirectory();
        setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        setenv ("SORVANE_COMMON_DATA_DIR", root.getChildFile ("common").getFullPathName().toRawUTF8(), 1);

        processor = std::make_unique<ProAudioProcessorImpl>();
        store = SharedRes::getInstance()->getPresetManager();

        auto& core = processor->getCore();
        core.performSetReverbSlot (slotPlate);
        core.performSetParameterNormalValue (slotPlate, "time", 0.8f);
        core.performSetParameterNormalValue (slotGate, "threshold", 0.3f);

        juce::MemoryBlock content;
        processor->writeState (content, kelvjuce::ProAudioProcessor::presetContentPurpose);
        store->insertBank (-1, "Bench");
        store->storePreset (0, 0, "Plate", 0, &content);
    }

    ~LoadSetting()
    {
        processor = nullptr;
        root.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::File root;
    std::unique_ptr<ProAudioProcessorImpl> processor;
    kelvjuce::PresetManager* store = nullptr;
};

LoadSetting& getSetting()
{
    static LoadSetting setting;
    return setting;
}

// What the preset panel does for a double-click: the slot's content from the store into the
// processor, which rebuilds the sound and hands every value to the engine.
void BM_LoadPresetFromStoreIntoProcessor (benchmark::State& state)
{
    auto& setting = getSetting();
    auto& processor = *setting.processor;

    for (auto _ : state)
    {
        juce::MemoryBlock content;
        const bool loaded = setting.store->getPresetContent (0, 0, content)
                         && processor.readState (content.getData(), (int) content.getSize(),
                                                 kelvjuce::ProAudioProcessor::presetContentPurpose);
        processor.setModified (false);
        processor.setPresetName (setting.store->getPresetName (0, 0));

        if (! loaded)
            state.SkipWithError ("the preset did not load");

        benchmark::DoNotOptimize (content.getData());
    }
}
BENCHMARK (BM_LoadPresetFromStoreIntoProcessor)->Unit (benchmark::kMillisecond);

// The processor's part alone: a state block read into the sound.
void BM_ReadStateIntoProcessor (benchmark::State& state)
{
    auto& processor = *getSetting().processor;
    juce::MemoryBlock content;
    processor.writeState (content, kelvjuce::ProAudioProcessor::presetContentPurpose);

    for (auto _ : state)
        benchmark::DoNotOptimize (processor.readState (content.getData(), (int) content.getSize(),
                                                       kelvjuce::ProAudioProcessor::presetContentPurpose));
}
BENCHMARK (BM_ReadStateIntoProcessor)->Unit (benchmark::kMillisecond);

} // namespace
