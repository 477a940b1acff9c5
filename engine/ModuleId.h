#pragma once

#include <cstdint>

/** The number under which the engine addresses a module's parameter table.

    The master, gate and EQ modules are implemented by ReverbEngine itself; the
    algorithm ids are 20 plus the algorithm's type as ReverbEngine::selectAlgorithm
    takes it.
*/
enum ModuleId : int32_t
{
    moduleIdMaster = 10,
    moduleIdGate = 11,
    moduleIdEq = 12,

    moduleIdHall = 20,
    moduleIdPlate = 21,
    moduleIdRoom = 22,
    moduleIdInverse = 23,
    moduleIdSpacesSmall = 24,
    moduleIdSpacesLarge = 25,
    moduleIdSourceReverb = 26
};

/** Module id of algorithm type 0; an algorithm's type is its id less this. */
constexpr int32_t kFirstAlgorithmModuleId = moduleIdHall;

/** The type (index in algorithmModules) of an algorithm's module id. */
constexpr int32_t algorithmTypeOf (ModuleId moduleId) noexcept  { return moduleId - kFirstAlgorithmModuleId; }

/** One reverb algorithm: the module id that selects it and the short name reports
    (benchmarks, cost tables) give it. */
struct AlgorithmModule
{
    ModuleId moduleId;
    const char* reportName;
};

/** The reverb algorithms in type order (type = index). */
constexpr AlgorithmModule algorithmModules[] = {
    { moduleIdHall, "Hall" },
    { moduleIdPlate, "Plate" },
    { moduleIdRoom, "Room" },
    { moduleIdInverse, "Inverse" },
    { moduleIdSpacesSmall, "SpacesSmall" },
    { moduleIdSpacesLarge, "SpacesLarge" },
    { moduleIdSourceReverb, "Source" }
};

/** Number of reverb algorithms the engine holds (types 0..6). */
constexpr int32_t kNumAlgorithms = (int32_t) (sizeof (algorithmModules) / sizeof (algorithmModules[0]));

namespace moduleIdDetail
{
    constexpr bool algorithmIdsFollowTheirTypes() noexcept
    {
        for (int32_t type = 0; type < kNumAlgorithms; ++type)
            if (algorithmModules[type].moduleId != kFirstAlgorithmModuleId + type)
                return false;

        return true;
    }
}

static_assert (moduleIdDetail::algorithmIdsFollowTheirTypes(), "an algorithm's module id is the first id plus its type");
