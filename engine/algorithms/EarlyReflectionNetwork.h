#pragma once

#include "engine/AudioBlock.h"
#include "engine/BlockOps.h"
#include "engine/DelayLine.h"
#include "engine/Lfo.h"

#include <cstdint>

class Biquad;

/** One table of fixed early taps: reference positions (samples at 44100 Hz and
    scale 1) and gains. The first numModulated taps are swept by the LFOs. */
struct EarlyTapTable
{
    static constexpr int32_t maximumTaps = 10;

    int32_t numTaps;
    int32_t numModulated;       // 2 for the tables into the left sum (u, v), 1 into the right (-u)
    float positions[maximumTaps];
    float gains[maximumTaps];
};

/** The four tables of one algorithm: from the left early line into the left and
    right sums, then from the right early line. */
struct EarlyTapLayout
{
    EarlyTapTable leftToLeft, leftToRight, rightToLeft, rightToRight;
    int32_t tapOffsetSamples;   // added to every scaled position
};

/** The early half shared by the Room and Inverse algorithms. Per side, a
    predelay line and two diffusing all-passes feed an early line, which four tap
    tables read into a left and a right sum; three taps of each line glide with
    two block-rate sine LFOs (rates 0.9 r and 1.1 r), cubic-interpolated.

    Block size 32. Lines are allocated once by the constructor, at capacities that
    hold every length reachable up to an 88200 Hz internal rate. reset() clears the
    lines and the glide positions; the LFO phases run on. All operations after
    construction belong to the audio thread, or to the owner while audio does not run.
*/
class EarlyReflectionNetwork
{
public:
    /** Allocates the lines; the predelay lines hold predelayCapacity samples. */
    EarlyReflectionNetwork (const EarlyTapLayout& layout, int32_t predelayCapacity) noexcept;

    /** Adopts the internal rate for the LFOs (their block rate is rate / 32). */
    void setSampleRate (float sampleRate) noexcept;

    /** Sets every length and tap from the length scale x (rate / 44100 times the
        size factor): all-passes int (224 x), int (369 x), int (194 x), int (304 x),
        early lines int (8000 x), taps int (p x) + the layout's offset. */
    void setLengthScale (float scale) noexcept;

    /** All-pass coefficients from "Diffusion" (normalised): -0.725 D and -0.64 D. */
    void setDiffusion (float diffusion) noexcept;

    /** LFO rates 0.9 r and 1.1 r (Hz), and the sweep depth in samples. */
    void setModulation (float rateHz, int32_t depthSamples) noexcept;

    /** Sets both predelay lines to this many samples (limited by their capacity). */
    void setPredelaySamples (int32_t samples) noexcept;

    /** Clears every line and puts the swept taps back to position 0. */
    void reset() noexcept;

    /** Advances both LFOs by one block; call once per block before readTaps. */
    void advanceModulators() noexcept;

    /** Runs one side's block through its predelay and all-passes into its early
        line (side 0 left, 1 right); the block is used as scratch. */
    void writeSide (int32_t side, float* block) noexcept;

    /** Reads one early line's taps into the two sums. Side 0 starts both sums
        with its last tap; side 1 adds to them. Call after writeSide. */
    void readTaps (int32_t side, float* leftSum, float* rightSum) noexcept;

    /** One whole block: each input, scaled by gain and passed through
        prefilter (side, block) in place, runs through writeSide; the modulators
        advance and both lines' taps are read into the two sums (overwritten).
        scratch is working space. */
    template <typename Prefilter>
    void process (const float* inLeft, const float* inRight, float gain, float* leftSum, float* rightSum,
                  float* scratch, Prefilter&& prefilter) noexcept
    {
        copyScaledBlock (scratch, inLeft, gain);
        prefilter (0, scratch);
        writeSide (0, scratch);

        advanceModulators();
        readTaps (0, leftSum, rightSum);

        copyScaledBlock (scratch, inRight, gain);
        prefilter (1, scratch);
        writeSide (1, scratch);
        readTaps (1, leftSum, rightSum);
    }

    int32_t getPredelaySamples() const noexcept         { return predelay[0].getLength(); }
    int32_t getEarlyLineLength() const noexcept         { return early[0].getLength(); }
    int32_t getAllpassLength (int32_t side, int32_t stage) const noexcept { return allpass[side][stage].getLength(); }
    int32_t getModulationDepth() const noexcept         { return depthSamples; }

    /** The delay in samples of tap k of a table (0 leftToLeft, 1 leftToRight,
        2 rightToLeft, 3 rightToRight) at the present scale. */
    int32_t getTapDelay (int32_t table, int32_t tap) const noexcept { return tapDelays[table][tap]; }

    /** Capacities of the all-passes and the early lines: at an 88200 Hz internal rate
        (x up to 4) they reach int (369 x) and int (8000 x) samples, and the farthest
        early tap, swept and interpolated, about 22200. */
    static constexpr int32_t allpassCapacity = 16384;
    static constexpr int32_t earlyLineCapacity = 32768;

    /** Calls visit (DelayLine&) for each of its delay lines, in the order they are built. */
    template <typename Visit>
    void forEachDelayLine (Visit&& visit)
    {
        visitDelayLines (visit, predelay, allpass, early);
    }

private:
    static constexpr int32_t numTables = 4;
    static constexpr int32_t numSweptTaps = 6;

    const EarlyTapTable& tableAt (int32_t table) const noexcept;
    void readTable (int32_t table, const DelayLine& line, float* sum, bool startsSum,
                    int32_t firstSweptIndex) noexcept;

    const EarlyTapLayout& layout;
    DelayLine predelay[2];
    DelayLine allpass[2][2];
    DelayLine early[2];
    Lfo lfo[2];

    int32_t tapDelays[numTables][EarlyTapTable::maximumTaps] = {};
    int32_t sweptPositions[numSweptTaps] = {};  // 16.16 samples, per swept tap
    float sweepValues[numTables][2] = {};       // this block's LFO value per swept tap
    int32_t depthSamples = 0;
};

/** The input band-pass of Room and Inverse, unity in the pass band:
    (wH s) / (s^2 + (wL + wH) s + wL wH), wL = 6.283 lowHz, wH = 6.283 x the
    pre-warped highHz, mapped at the section's sample rate. Both corners are first
    limited to 0.45 of that rate, where the pre-warp would otherwise run away. */
void designRoomBandPass (Biquad& filter, float lowHz, float highHz) noexcept;
