/*
 * Fills a 32-sample block with ones, noise or silence, as kind selects.
 */
#include "engine/AudioBlock.h"

#include "engine/EngineStatics.h"

void AudioBlock::fill (int kind, NoiseGenerator* noise) noexcept
{
    for (int i = 0; i < kBlockSize; ++i)
        samples[i] = kind == 1 ? 1.0f : (kind == 2 && noise != nullptr ? noise->next() : 0.0f);
}
