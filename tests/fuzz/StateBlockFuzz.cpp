// A state block from outside (host state, preset content), read by a real processor
// that holds the default sound with one edit to undo: a refused block changes neither
// the sound nor the undo history; an accepted one is written, read and written again
// to the same bytes.
#include "FuzzSupport.h"

#include "core/ProAudioProcessorImpl.h"

#include <cstdlib>

namespace
{
    ProAudioProcessorImpl* processor = nullptr;
    juce::MemoryBlock defaultState;

    juce::MemoryBlock stateOf (ProAudioProcessorImpl& p)
    {
        juce::MemoryBlock block;
        p.writeState (block, 2);
        return block;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // the shared resources live in a temporary home with no factory presets
    const auto home = fuzzsupport::makeScratchFolder ("state-block-fuzz");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    setenv ("SORVANE_COMMON_DATA_DIR", home.getChildFile ("common").getFullPathName().toRawUTF8(), 1);

    fuzzsupport::initialiseJuce();
    processor = new ProAudioProcessorImpl();
    defaultState = stateOf (*processor);

    // how the default sound's seed is made: SORVANE_FUZZ_SAVE_DEFAULT_STATE=FILE
    if (const char* path = std::getenv ("SORVANE_FUZZ_SAVE_DEFAULT_STATE"))
        juce::File (path).replaceWithData (defaultState.getData(), defaultState.getSize());

    fuzzsupport::shutdownAtExit ([] { delete processor; processor = nullptr; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzsupport::deliverMessagesNowAndThen();

    auto& core = processor->getCore();
    FUZZ_CHECK (processor->readState (defaultState.getData(), (int) defaultState.getSize(), 2));
    FUZZ_CHECK (core.performSetParameterNormalValue (0, "wet_level", 0.25f));

    const auto before = stateOf (*processor);
    const auto undoBefore = core.getUndoManager().getUndoDescription();
    FUZZ_CHECK (core.canUndo() && ! core.canRedo());

    if (! processor->readState (data, (int) size, 2))
    {
        FUZZ_CHECK (fuzzsupport::sameBytes (stateOf (*processor), before));
        FUZZ_CHECK (core.canUndo() && ! core.canRedo());
        FUZZ_CHECK (core.getUndoManager().getUndoDescription() == undoBefore);
        return 0;
    }

    const auto written = stateOf (*processor);
    FUZZ_CHECK (processor->readState (written.getData(), (int) written.getSize(), 2));
    FUZZ_CHECK (fuzzsupport::sameBytes (stateOf (*processor), written));
    return 0;
}
