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

/** The type (index in algorithmModules, engine/AlgorithmModules.h) of an algorithm's module id. */
constexpr int32_t algorithmTypeOf (ModuleId moduleId) noexcept  { return moduleId - kFirstAlgorithmModuleId; }
