#pragma once

#include "engine/DspModule.h"

/** Placeholder until the algorithm is built: passes silence. */
class RoomReverb : public DspModule
{
public:
    explicit RoomReverb (int32_t /*mixOffsetMode*/) noexcept {}
    ~RoomReverb() override = default;

    static constexpr int32_t numParameterRows = 15;

    void reset() noexcept override {}
    float setParameterNormalised (int32_t, float, int32_t) noexcept override { return 0.0f; }
    void process (AudioBlock* outputs, const AudioBlock*, int32_t) noexcept override
    {
        outputs[0] = AudioBlock();
        outputs[1] = AudioBlock();
    }
};
