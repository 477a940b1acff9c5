// A bank record from outside, inserted into a real store: either nothing changes, or one
// new bank of 128 slots holds presets that all come from the record, and the database
// stays sound.
#include "FuzzSupport.h"

#include "kelvjuce/PresetManager.h"
#include "kelvjuce/XmlHelpers.h"

#include <sqlite3.h>

namespace
{
    kelvjuce::PresetManager* store = nullptr;
    juce::File databaseFile;
    juce::String startBanks;    // every input meets this store: an inserted bank is deleted again

    // Reads the file through a second, read-only connection and joins the result rows, one per
    // line. If the open fails the text stays empty, so the caller's comparison with "ok" fails
    // too.
    juce::String integrityCheck()
    {
        sqlite3* db = nullptr;
        juce::String result;

        if (sqlite3_open_v2 (databaseFile.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            sqlite3_exec (db, "PRAGMA integrity_check", [] (void* target, int, char** values, char**)
            {
                *static_cast<juce::String*> (target) << (values[0] != nullptr ? values[0] : "NULL") << "\n";
                // Zero lets sqlite3_exec go on to the next row; any other value would stop it and
                // lose later messages.
                return 0;
            }, &result, nullptr);

        // Also needed after a failed open, which can still leave a handle to release; closing null
        // does nothing.
        sqlite3_close (db);
        return result.trim();
    }

    // Joins the XML of the banks in index order, so one string comparison covers the whole store.
    juce::String describeBanks()
    {
        juce::String text;

        for (int b = 0; b < store->getNumBanks(); ++b)
            if (auto bank = store->createBankXml (b))
                text << bank->toString();

        return text;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseJuce();
    store = new kelvjuce::PresetManager ("SORVANE 2");
    databaseFile = fuzzsupport::makeScratchFolder ("bank-record-fuzz").getChildFile ("presets.db");
    FUZZ_CHECK (store->open (databaseFile));
    FUZZ_CHECK (store->insertBank (0, "Kept"));
    const juce::MemoryBlock content ("VC2!kept", 8);
    FUZZ_CHECK (store->storePreset (0, 5, "Kept preset", 1, &content));
    // Taken after the bank and its preset are stored, since each later input is compared with this
    // text.
    startBanks = describeBanks();
    fuzzsupport::shutdownAtExit ([] { delete store; store = nullptr; });
    return 0;
}

namespace
{
    void checkBankRecord (juce::XmlElement& record, size_t)
    {
        // Copied before the insert, so the slots are later compared with the record as it arrived,
        // whatever the insert does to its argument.
        const juce::XmlElement original (record);
        FUZZ_CHECK (store->getNumBanks() == 1);

        store->insertBankFromXml (-1, record);

        // An unchanged count means the record was refused, and then the text of the store must be
        // unchanged as well.
        if (store->getNumBanks() == 1)
        {
            FUZZ_CHECK (describeBanks() == startBanks);
            return;
        }

        FUZZ_CHECK (store->getNumBanks() == 2);
        FUZZ_CHECK (store->getNumPresets (1) == kelvjuce::PresetManager::slotsPerFixedBank);

        // the bank before it is untouched
        FUZZ_CHECK (store->createBankXml (0)->toString() == startBanks);

        // every filled slot holds a preset the record offered at that index
        for (int slot = 0; slot < store->getNumPresets (1); ++slot)
        {
            // An empty slot passes, even if the record offered something at that index: the check
            // asks where stored presets came from, not whether each offered one was kept.
            if (store->isPresetEmpty (1, slot))
                continue;

            juce::MemoryBlock content;
            FUZZ_CHECK (store->getPresetContent (1, slot, content));
            bool offered = false;

            // Several children may carry the same index, so the search goes on until one of them
            // matches; which one the store chose does not matter.
            for (auto* child = original.getFirstChildElement(); child != nullptr && ! offered; child = child->getNextElement())
            {
                if (! kelvjuce::xml::hasTag (*child, "preset") || ! kelvjuce::xml::hasAttribute (*child, "index")
                     || kelvjuce::xml::getInt (*child, "index") != slot)
                    continue;

                juce::XmlElement candidate (*child);
                juce::String name;
                int flag = 0;
                juce::MemoryBlock candidateContent;

                // Name, flag and content must all agree within one child; a mix taken from two
                // children fails.
                if (store->parsePresetXml (candidate, &name, &flag, &candidateContent, {}))
                    offered = name == store->getPresetName (1, slot) && flag == store->getPresetFlag (1, slot)
                           && fuzzsupport::sameBytes (candidateContent, content);
            }

            FUZZ_CHECK (offered);
        }

        FUZZ_CHECK (integrityCheck() == "ok");
        // Brings the store back to the one kept bank, which the count check at the start of the
        // next input relies on.
        FUZZ_CHECK (store->deleteBank (1));
    }
}

// Runs many times in one process, so the store opened in LLVMFuzzerInitialize carries over from
// input to input.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return fuzzsupport::checkOutsideRecord (data, size, checkBankRecord);
}
