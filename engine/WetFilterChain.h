#pragma once

#include "engine/AudioBlock.h"
#include "engine/Biquad.h"
#include "engine/DecimationStage.h"
#include "engine/FirstOrderFilter.h"

#include <cstdint>

/** The filters every wet block passes before the mix: a fixed high shelf (the wet
    signal's tone) and a two-band equaliser, left and right.

    The filters run one after the other, each over both sides at once (the two
    recursions interleaved), and on a host block at which a decimated algorithm only
    gathers, the decimator's pre-filters of that block run in the same call; every
    result is the one of running each side's filters on their own. A unity EQ
    section is skipped and given the state it would have had.
    Designs run where the owner excludes the audio thread (prepare) or on the audio
    thread itself; nothing allocates.
*/
class WetFilterChain
{
public:
    WetFilterChain() noexcept;

    /** Designs the tone shelf for a host rate and gives the EQ sections the rate;
        the EQ bands are designed again by the caller. */
    void prepare (float sampleRate) noexcept;

    /** Zeroes every filter state; the coefficients stay. */
    void resetState() noexcept;

    /** Designs EQ band 0 or 1 for both sides: unity when off; otherwise a peak, or at
        the ends of the Q range a shelf (Q below 0.2) or a cut (Q above 20) - band 0 a
        low shelf or high-pass, band 1 a high shelf or low-pass. */
    void designEqBand (int32_t band, bool on, float gainDb, float frequencyHz, float q) noexcept;

    const Biquad& getEqSection (int32_t band, int32_t channel) const noexcept   { return eq[band][channel]; }

    /** Filters the two source blocks into the destinations (which may be the sources). */
    void process (const float* const* source, float* const* destination) noexcept;

    /** As process, and runs the pass's pre-filters over input into the pass's blocks. */
    void process (const float* const* source, float* const* destination, const float* const* input,
                  const DecimationStage::GatherPass& pass) noexcept;

private:
    template <bool gather>
    void run (const float* const* source, float* const* destination, const float* const* input,
              const DecimationStage::GatherPass* pass) noexcept;

    FirstOrderFilter tone[2];
    Biquad eq[2][2];            // [band][left, right]
};
