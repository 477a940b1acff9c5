// A preset record from outside, stored into a slot of a real store: a refused record
// changes nothing; an accepted one reads back with the record's name, flag and content.
#include "FuzzSupport.h"

#include "kelvjuce/PresetManager.h"

namespace
{
    kelvjuce::PresetManager* store = nullptr;
    juce::String startSnapshots[2];     // of the empty slot 0 and the filled slot 1
    const juce::MemoryBlock filledContent ("VC2!filled", 10);

    /** The bank's record and the slot's content: the part of the store a record can reach. */
    juce::String snapshot (int slot)
    {
        juce::String text;

        if (auto bank = store->createBankXml (0))
            text << bank->toString();

        juce::MemoryBlock content;
        if (store->getPresetContent (0, slot, content))
            text << content.toBase64Encoding();

        return text << store->getNumBanks();
    }

    /** Slot 0 back to empty, slot 1 back to its preset. */
    void restoreSlot (int slot)
    {
        if (slot == 0)
            FUZZ_CHECK (store->clearPreset (0, 0));
        else
            FUZZ_CHECK (store->storePreset (0, 1, "Filled", 3, &filledContent));
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseJuce();
    store = new kelvjuce::PresetManager ("SORVANE 2");
    FUZZ_CHECK (store->open (fuzzsupport::makeScratchFolder ("preset-record-fuzz").getChildFile ("presets.db")));
    FUZZ_CHECK (store->insertBank (0, "Fuzz"));

    // slot 1 holds a preset, so a refused record is also seen to keep a filled slot
    FUZZ_CHECK (store->storePreset (0, 1, "Filled", 3, &filledContent));

    // every input meets the same store: after an accepted record both slots go back
    for (int slot = 0; slot < 2; ++slot)
        startSnapshots[slot] = snapshot (slot);

    FUZZ_CHECK (store->storePreset (0, 0, "Stored", 1, &filledContent));
    restoreSlot (0);
    FUZZ_CHECK (snapshot (0) == startSnapshots[0]);
    fuzzsupport::shutdownAtExit ([] { delete store; store = nullptr; });
    return 0;
}

namespace
{
    void checkPresetRecord (juce::XmlElement& record, size_t size)
    {
        const int slot = (int) (size % 2);   // the empty slot 0 or the filled slot 1
        auto copy = std::make_unique<juce::XmlElement> (record);

        juce::String expectedName;
        int expectedFlag = 0;
        juce::MemoryBlock expectedContent;
        const bool readable = store->parsePresetXml (*copy, &expectedName, &expectedFlag, &expectedContent, "Converted");

        const bool stored = store->storePresetFromXml (0, slot, record, "Converted").wasDone();

        if (! stored)
        {
            FUZZ_CHECK (snapshot (slot) == startSnapshots[slot]);
            return;
        }

        FUZZ_CHECK (readable);
        FUZZ_CHECK (store->getPresetName (0, slot) == expectedName);
        FUZZ_CHECK (store->getPresetFlag (0, slot) == expectedFlag);

        juce::MemoryBlock content;
        const bool filled = store->getPresetContent (0, slot, content).wasDone();
        FUZZ_CHECK (filled ? fuzzsupport::sameBytes (content, expectedContent) : expectedContent.isEmpty());

        // and the slot's record, written out, is read back the same way
        if (auto written = store->createPresetXml (0, slot))
        {
            juce::String name;
            int flag = 0;
            juce::MemoryBlock again;
            FUZZ_CHECK (store->parsePresetXml (*written, &name, &flag, &again, {}));
            FUZZ_CHECK (name == expectedName && flag == expectedFlag && fuzzsupport::sameBytes (again, content));
        }

        restoreSlot (slot);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return fuzzsupport::checkOutsideRecord (data, size, checkPresetRecord);
}
