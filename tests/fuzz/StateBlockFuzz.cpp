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
    juce::MemoryBlock defaultState;          // the default sound
    juce::MemoryBlock editedState;           // the default sound after the one edit
    juce::String editDescription;

    juce::MemoryBlock stateOf (ProAudioProcessorImpl& p)
    {
        juce::MemoryBlock block;
        p.writeState (block, 2);
        return block;
    }

    /** The edit each input meets, so that an undo history is there to keep. */
    void makeTheEdit()
    {
        auto& core = processor->getCore();
        FUZZ_CHECK (core.performSetParameterNormalValue (0, "wet_level", 0.25f));
        FUZZ_CHECK (core.canUndo() && ! core.canRedo());
    }

    /** The start of every input: the default sound with the one edit to undo. A refused
        input has just been seen to leave exactly that (sound, undo and redo), so only an
        accepted one needs it made again. */
    void startFromTheEditedDefault()
    {
        FUZZ_CHECK (processor->readState (defaultState.getData(), (int) defaultState.getSize(), 2));
        FUZZ_CHECK (! processor->getCore().canUndo());
        makeTheEdit();
    }

    bool startAgain = false;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // the shared resources live in folders of the run's own with no factory presets
    fuzzsupport::useScratchProductFolders ("state-block-fuzz");

    fuzzsupport::initialiseJuce();
    processor = new ProAudioProcessorImpl();
    defaultState = stateOf (*processor);

    // the state every input starts from, made at start-up: the classes of everything the
    // target holds at exit then have their (JUCE) leak counters made before the clean-up
    // is handed over, so the counters outlive it
    makeTheEdit();
    editedState = stateOf (*processor);
    editDescription = processor->getCore().getUndoManager().getUndoDescription();
    startFromTheEditedDefault();
    FUZZ_CHECK (fuzzsupport::sameBytes (stateOf (*processor), editedState));

    // how the default sound's seed is made: SORVANE_FUZZ_SAVE_DEFAULT_STATE=FILE
    if (const char* path = std::getenv ("SORVANE_FUZZ_SAVE_DEFAULT_STATE"))
        juce::File (path).replaceWithData (defaultState.getData(), defaultState.getSize());

    fuzzsupport::shutdownAtExit ([] { delete processor; processor = nullptr; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const fuzzsupport::DeliverMessagesOnReturn deliverMessages;

    auto& core = processor->getCore();

    if (startAgain)
        startFromTheEditedDefault();

    if (! processor->readState (data, (int) size, 2))
    {
        FUZZ_CHECK (fuzzsupport::sameBytes (stateOf (*processor), editedState));
        FUZZ_CHECK (core.canUndo() && ! core.canRedo());
        FUZZ_CHECK (core.getUndoManager().getUndoDescription() == editDescription);
        startAgain = false;
        return 0;
    }

    const auto written = stateOf (*processor);
    FUZZ_CHECK (processor->readState (written.getData(), (int) written.getSize(), 2));
    FUZZ_CHECK (fuzzsupport::sameBytes (stateOf (*processor), written));
    startAgain = true;
    return 0;
}
