#pragma once

#include "engine/AudioBlock.h"
#include "engine/Biquad.h"
#include "engine/DelayLine.h"
#include "engine/algorithms/MultiTapLine.h"

#include <cstdint>

/** Direct sound and early reflections of one sound source of the Source reverb.

    The source block is coloured, written into a tap line and read back by two
    direct taps and an early and a late group of taps per side, taken from the
    room's tables and moved and weighted by the source's distance and radial
    position. Each early group passes one all-pass, each late group two.

    Tap positions are samples at the internal rate: a room's geometry is given in
    samples and is not scaled by the sample rate. Block size 32, no latency; the
    tail is that of the tap line (at most about 19000 samples) and the all-passes.
    reset clears the tap line, the all-passes and the colour filter's state.

    Single-threaded: the owner calls every operation from the thread that runs
    it at the moment (the audio thread while audio runs). Only construction allocates.
*/
class SourceEarlyReflections
{
public:
    /** Builds the lines; space 0, centred, start 0, stop 1, decrease 0.3; then prepare (44100, 1). */
    SourceEarlyReflections() noexcept;

    /** Adopts the internal rate and the number of outputs (1 or 2); rebuilds everything derived. */
    void prepare (float sampleRate, int32_t numOutputs) noexcept;

    /** Selects a room 0..9 (clamped) and rebuilds taps, all-passes and colour. */
    void setSpace (int32_t spaceIndex) noexcept;

    /** Adopts a new number of outputs without a rate change; rebuilds the taps when it differs. */
    void setNumOutputs (int32_t numOutputs) noexcept;

    /** Radial position -1..1 (left..right), distance -1..1 (near..far), the
        reflection window start and stop (0..1 of each table's span) and the
        weakening 0..1 of the direct and early taps; rebuilds the taps. */
    void setTapParameters (float radial, float distance, float windowStart, float windowStop, float decrease) noexcept;

    /** Low and high colour -1..1; redesigns the colour filter. */
    void setColour (float lowColour, float highColour) noexcept;

    /** Clears the tap line, the all-passes and the colour filter's state. */
    void reset() noexcept;

    /** Colours the source block in place, writes it into the tap line and adds
        this source's taps to outputs[0] (and outputs[1] with two outputs); scratch
        is working space. Audio thread. */
    void process (AudioBlock* outputs, AudioBlock& source, AudioBlock& scratch) noexcept;

    /** first.process, then second.process, with the two colour filters run as one
        interleaved pair (the same results). Audio thread. */
    static void processPair (SourceEarlyReflections& first, AudioBlock& firstSource,
                             SourceEarlyReflections& second, AudioBlock& secondSource,
                             AudioBlock* outputs, AudioBlock& scratch) noexcept;

    /** Derives the direct taps and the windowed early and late groups. */
    void buildTaps() noexcept;

    /** Designs the colour filter from the room's corners and the colour settings. */
    void updateColour() noexcept;

    struct Tap
    {
        int32_t position;
        float gain;
    };

    static constexpr int32_t maxEarlyTaps = 16;
    static constexpr int32_t maxLateTaps = 12;

    /** Derived taps of one side (0 left, 1 right), for inspection. */
    const Tap* getDirectTaps (int32_t side) const noexcept      { return directTaps[side & 1]; }
    const Tap* getEarlyTaps (int32_t side) const noexcept       { return earlyTaps[side & 1]; }
    const Tap* getLateTaps (int32_t side) const noexcept        { return lateTaps[side & 1]; }
    int32_t getNumEarlyTaps (int32_t side) const noexcept       { return numEarlyTaps[side & 1]; }
    int32_t getNumLateTaps (int32_t side) const noexcept        { return numLateTaps[side & 1]; }

    /** Calls visit (DelayLine&) for each of its delay lines, in the order they are built. */
    template <typename Visit>
    void forEachDelayLine (Visit&& visit)
    {
        visitDelayLines (visit, tapLine, earlyAllpass, lateFirstAllpass, lateSecondAllpass);
    }

private:
    /** The tap line, read by whole groups of fixed taps. */
    /** sum[i] += gain x the sample written `position` samples before sample i of the
        block last written, for each tap in order. */
    void addTaps (float* sum, const Tap* taps, int32_t count) const noexcept;

    /** sum = the taps' sum, from silence. */
    void writeTaps (float* sum, const Tap* taps, int32_t count) const noexcept;

    /** process after the colour filter. */
    void processColoured (AudioBlock* outputs, const AudioBlock& source, AudioBlock& scratch) noexcept;

    void applySpace() noexcept;

    float sampleRate = 0.0f;
    int32_t numOutputs = 1;
    int32_t space = 0;

    MultiTapLine tapLine { 32768 };
    DelayLine earlyAllpass[2] { DelayLine (2048), DelayLine (2048) };      // E1, E2
    DelayLine lateFirstAllpass[2] { DelayLine (2048), DelayLine (2048) };  // L1, R1
    DelayLine lateSecondAllpass[2] { DelayLine (2048), DelayLine (2048) }; // L2, R2
    Biquad colour;

    float radial = 0.0f, distance = 0.0f;
    float windowStart = 0.0f, windowStop = 1.0f, decrease = 0.3f;
    float lowColour = 0.0f, highColour = 0.0f;

    Tap directTaps[2][2] {};
    Tap earlyTaps[2][maxEarlyTaps] {};
    Tap lateTaps[2][maxLateTaps] {};
    int32_t numEarlyTaps[2] {};
    int32_t numLateTaps[2] {};
};
