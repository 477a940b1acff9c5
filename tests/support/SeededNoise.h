#pragma once

// Reproducible noise for the engine's tests and benchmarks: plain C++, no test
// framework, so the benchmarks can use it too.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace testsupport
{

/** numSamples of white noise in -amplitude..amplitude, the same for the same seed. */
inline std::vector<float> seededNoise (size_t numSamples, uint32_t seed, float amplitude)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    std::vector<float> result (numSamples);

    for (auto& sample : result)
        sample = distribution (generator);

    return result;
}

} // namespace testsupport
