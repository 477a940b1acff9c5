#pragma once

#include "engine/DspModule.h"

/** Placeholder until the algorithm is built: passes silence. */
class SourceReverb : public DspModule
{
public:
    SourceReverb() noexcept {}
    ~SourceReverb() override = default;

    static constexpr int32_t numParameterRows = 25;

    /** Dry-path gains the engine applies in place of its own dry pans. */
    float getDryGainLeftToLeft() const noexcept   { return 0.0f; }
    float getDryGainLeftToRight() const noexcept  { return 0.0f; }
    float getDryGainRightToLeft() const noexcept  { return 0.0f; }
    float getDryGainRightToRight() const noexcept { return 0.0f; }

    void reset() noexcept override {}
    float setParameterNormalised (int32_t, float, int32_t) noexcept override { return 0.0f; }
    void process (AudioBlock* outputs, const AudioBlock*, int32_t) noexcept override
    {
        outputs[0] = AudioBlock();
        outputs[1] = AudioBlock();
    }
};
