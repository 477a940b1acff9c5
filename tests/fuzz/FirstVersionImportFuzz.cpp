// A first-version preset file from outside, converted by the importer: either nothing, or
// a record the program's store takes into a slot, whose content a real processor reads,
// and whose every value is finite and inside the range of its engine row.
#include "FuzzSupport.h"

#include "core/Preset.h"
#include "core/ProAudioProcessorImpl.h"
#include "core/ProductConstants.h"
#include "core/SharedRes.h"
#include "core/Sorvane1PresetImporter.h"
#include "core/StateBlock.h"
#include "kelvjuce/EngineBoolParameter.h"
#include "kelvjuce/EngineContinuousParameter.h"
#include "kelvjuce/EngineDiscreteParameter.h"
#include "kelvjuce/EngineSyncableParameter.h"
#include "kelvjuce/PresetManager.h"
#include "kelvjuce/XmlHelpers.h"

#include <cmath>
#include <cstdlib>

namespace
{
    namespace FloatSelector = kelvjuce::FloatSelector;
    namespace IntSelector = kelvjuce::IntSelector;

    ProAudioProcessorImpl* processor = nullptr;
    kelvjuce::PresetManager* presetStore = nullptr;
    Sorvane1PresetImporter* importer = nullptr;
    Preset* tables = nullptr;   // only its engine's parameter tables are read

    int readInt (const kelvjuce::Parameter& p, int selector)
    {
        int result = -1;
        FUZZ_CHECK (p.getIntValue (selector, result));
        return result;
    }

    float readFloat (const kelvjuce::Parameter& p, int selector)
    {
        float result = 0.0f;
        FUZZ_CHECK (p.getFloatValue (selector, result));
        return result;
    }

    /** A user value is finite and one of its engine row's: inside the row's range (the
        row's clamp leaves it alone), or one of the two ends as the row gives them (a
        logarithmic row with end stops has 0 and 1000 there, a decibel row with an off
        position -1000). */
    void checkInsideRow (int moduleId, int engineIndex, float userValue)
    {
        int32_t numRows = 0;
        const auto* table = tables->getEngine().getParameterTable (moduleId, numRows);
        FUZZ_CHECK (table != nullptr && engineIndex >= 0 && engineIndex < numRows);
        FUZZ_CHECK (std::isfinite (userValue));

        const auto& row = table[engineIndex];
        auto clamped = userValue;
        const auto normalised = row.userToNormal (&clamped);
        FUZZ_CHECK (clamped == userValue || userValue == row.normalToUser (0.0f) || userValue == row.normalToUser (1.0f));
        FUZZ_CHECK (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f);
    }

    /** Every value of every effect the content names, as the content holds it (read
        against the catalogue, before a sound applies and clamps it). */
    void checkContentValues (const juce::MemoryBlock& content)
    {
        const auto document = StateBlock::read (content.getData(), (int) content.getSize());
        FUZZ_CHECK (document != nullptr);

        const auto& catalog = *SharedRes::getInstance()->getCatalog();
        int effects = 0;

        for (auto* element = document->getFirstChildElement(); element != nullptr; element = element->getNextElement())
        {
            if (! kelvjuce::xml::hasTag (*element, "effect"))
                continue;

            const auto effect = kelvjuce::Effect::fromPresetXml (*element, catalog);
            FUZZ_CHECK (effect != nullptr);
            const auto moduleId = moduleIdForSlot (effectSlotIndex (effect->getId()));
            FUZZ_CHECK (moduleId >= 0);
            ++effects;

            for (int i = 0; i < effect->getNumParameters(); ++i)
            {
                const auto& p = *effect->getParameter (i);

                switch (p.getTypeId())
                {
                    case kelvjuce::EngineContinuousParameter::typeId:
                        checkInsideRow (moduleId, readInt (p, IntSelector::engineIndex), readFloat (p, FloatSelector::currentUser));
                        break;

                    case kelvjuce::EngineSyncableParameter::typeId:
                        checkInsideRow (moduleId, readInt (p, IntSelector::syncedEngineIndex), readFloat (p, FloatSelector::syncedCurrentUser));
                        checkInsideRow (moduleId, readInt (p, IntSelector::unsyncedEngineIndex), readFloat (p, FloatSelector::unsyncedCurrentUser));
                        break;

                    case kelvjuce::EngineDiscreteParameter::typeId:
                    {
                        const auto index = readInt (p, IntSelector::currentIndex);
                        FUZZ_CHECK (index >= 0 && index < readInt (p, IntSelector::numPositions));
                        break;
                    }

                    case kelvjuce::EngineBoolParameter::typeId:
                        break;

                    default:
                        FUZZ_CHECK (! "a parameter of an unknown kind");
                }
            }
        }

        FUZZ_CHECK (effects == numEffectSlots);
    }

    /** Imports one text and checks the record; false when the importer returned none. */
    bool importAndCheck (const uint8_t* data, size_t size)
    {
        const auto document = fuzzsupport::parseOutsideXml (data, size);

        if (document == nullptr)
            return false;

        // a preset file passes its name, a preset of a bank document the empty text
        const juce::String name (size % 2 == 0 ? "Old preset" : "");
        auto record = importer->importPreset (*document, name, 0);

        if (record == nullptr)
            return false;

        FUZZ_CHECK (presetStore->storePresetFromXml (0, 0, *record, {}));
        FUZZ_CHECK (presetStore->getPresetName (0, 0) == (name.isNotEmpty() ? name : juce::String ("Imported preset")));

        juce::MemoryBlock content;
        FUZZ_CHECK (presetStore->getPresetContent (0, 0, content));
        FUZZ_CHECK (processor->readState (content.getData(), (int) content.getSize(), 2));
        checkContentValues (content);
        return true;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // the shared resources (catalogue, the processor's store) live in folders of the run's own
    fuzzsupport::useScratchProductFolders ("first-version-import-fuzz");

    fuzzsupport::initialiseJuce();
    processor = new ProAudioProcessorImpl();

    const auto& catalog = *SharedRes::getInstance()->getCatalog();
    importer = new Sorvane1PresetImporter (catalog);
    tables = new Preset (catalog);

    // the records go into the program's own store (its content check included)
    presetStore = SharedRes::getInstance()->getPresetManager();
    FUZZ_CHECK (presetStore != nullptr && presetStore->isOpen());
    FUZZ_CHECK (presetStore->insertBank (0, "Imported"));

    // one document through the whole path before the clean-up is handed over, so that
    // what every input makes has been made once at start-up
    const char* const emptyHall = "<preset product=\"SORVANE\" preset_version=\"2\" algorithm=\"HALL\"/>";
    FUZZ_CHECK (importAndCheck (reinterpret_cast<const uint8_t*> (emptyHall), std::strlen (emptyHall)));

    fuzzsupport::shutdownAtExit ([]
    {
        presetStore = nullptr;
        delete tables;
        tables = nullptr;
        delete importer;
        importer = nullptr;
        delete processor;
        processor = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const fuzzsupport::DeliverMessagesOnReturn deliverMessages;
    importAndCheck (data, size);
    return 0;
}
