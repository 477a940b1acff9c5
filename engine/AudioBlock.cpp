#include "engine/AudioBlock.h"

#include "engine/EngineStatics.h"

void AudioBlock::fill (int kind) noexcept
{
    for (int i = 0; i < kBlockSize; ++i)
        samples[i] = kind == 1 ? 1.0f : (kind == 2 ? nextNoiseValue() : 0.0f);
}
