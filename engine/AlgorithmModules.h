#pragma once

#include "engine/AlgorithmMemory.h"
#include "engine/DelayLine.h"
#include "engine/DspModule.h"
#include "engine/ModuleId.h"
#include "engine/algorithms/HallReverb.h"
#include "engine/algorithms/InverseReverb.h"
#include "engine/algorithms/PlateReverb.h"
#include "engine/algorithms/RoomReverb.h"
#include "engine/algorithms/SourceReverb.h"
#include "engine/algorithms/SpacesReverb.h"

#include <cstdint>
#include <memory>
#include <utility>

/** One algorithm as the engine holds it: its module, the rows the engine accepts for
    it (the whole table; Spaces and Source report fewer rows than they hold), and its
    memory, warmed before it is heard and cleared ahead once it is no longer heard.
*/
struct AlgorithmSlot
{
    std::unique_ptr<DspModule> module;
    int32_t numRows = 0;
    AlgorithmMemory memory;
};

namespace algorithmBuild
{
    /** Takes a built module into a slot, with its row count and its delay lines. */
    template <typename Algorithm>
    void adopt (AlgorithmSlot& slot, std::unique_ptr<Algorithm> module)
    {
        module->forEachDelayLine ([&slot] (DelayLine& line) { slot.memory.lines.push_back (&line); });
        slot.memory.object = module.get();
        slot.memory.objectBytes = sizeof (Algorithm);
        slot.numRows = Algorithm::numParameterRows;
        slot.module = std::move (module);
    }

    /** A classic algorithm as the engine runs it: wet alone, the engine mixes the dry. */
    template <typename Algorithm>
    void wetOnly (AlgorithmSlot& slot)
    {
        auto algorithm = std::make_unique<Algorithm> (0);
        algorithm->setParameter (Algorithm::mixRows.wet, 100.0f, 0);
        algorithm->setParameter (Algorithm::mixRows.dry, 0.0f, 0);
        adopt (slot, std::move (algorithm));
    }

    /** An algorithm built with one constructor argument (Spaces' size). */
    template <typename Algorithm, int32_t argument>
    void withArgument (AlgorithmSlot& slot)     { adopt (slot, std::make_unique<Algorithm> (argument)); }

    /** An algorithm built as it stands. */
    template <typename Algorithm>
    void plain (AlgorithmSlot& slot)            { adopt (slot, std::make_unique<Algorithm>()); }
}

/** One reverb algorithm: the module id that selects it, the short name reports
    (benchmarks, cost tables) give it, the catalogue entry of its slot, the name the
    algorithm selector shows (in capitals), and how the engine builds it (allocates).
*/
struct AlgorithmModule
{
    ModuleId moduleId;
    const char* reportName;
    const char* catalogueId;
    const char* selectorName;
    void (*build) (AlgorithmSlot&);
};

/** The reverb algorithms in type order (type = index). */
inline constexpr AlgorithmModule algorithmModules[] = {
    { moduleIdHall,         "Hall",        "TA_HALL",         "Hall",         algorithmBuild::wetOnly<HallReverb> },
    { moduleIdPlate,        "Plate",       "TA_PLATE",        "Plate",        algorithmBuild::wetOnly<PlateReverb> },
    { moduleIdRoom,         "Room",        "TA_ROOM",         "Room",         algorithmBuild::wetOnly<RoomReverb> },
    { moduleIdInverse,      "Inverse",     "TA_INVERSE",      "Inverse",      algorithmBuild::wetOnly<InverseReverb> },
    { moduleIdSpacesSmall,  "SpacesSmall", "TA_SPACES_SMALL", "Spaces Small", algorithmBuild::withArgument<SpacesReverb, 0> },
    { moduleIdSpacesLarge,  "SpacesLarge", "TA_SPACES_LARGE", "Spaces Large", algorithmBuild::withArgument<SpacesReverb, 1> },
    { moduleIdSourceReverb, "Source",      "TA_SOURCE_REV",   "Source",       algorithmBuild::plain<SourceReverb> }
};

/** Number of reverb algorithms the engine holds. */
constexpr int32_t kNumAlgorithms = (int32_t) (sizeof (algorithmModules) / sizeof (algorithmModules[0]));

namespace algorithmModulesDetail
{
    constexpr bool algorithmIdsFollowTheirTypes() noexcept
    {
        for (int32_t type = 0; type < kNumAlgorithms; ++type)
            if (algorithmModules[type].moduleId != kFirstAlgorithmModuleId + type)
                return false;

        return true;
    }
}

static_assert (algorithmModulesDetail::algorithmIdsFollowTheirTypes(), "an algorithm's module id is the first id plus its type");
