#pragma once

#include "engine/AlgorithmMemory.h"
#include "engine/AlgorithmModules.h"
#include "engine/AudioBlock.h"
#include "engine/BlockFifo.h"
#include "engine/DecimationStage.h"
#include "engine/DryGainGlide.h"
#include "engine/EngineControls.h"
#include "engine/EngineStatics.h"
#include "engine/GainRamp.h"
#include "engine/ModuleId.h"
#include "engine/ParameterDescriptor.h"
#include "engine/PeakMeter.h"
#include "engine/ReverbGate.h"
#include "engine/WetFilterChain.h"
#include "engine/algorithms/AlgorithmCommon.h"

#include <array>
#include <cstdint>
#include <memory>

class Biquad;
class DspModule;
class SourceReverb;

/** The whole real-time stereo reverb: seven algorithms with a 150 ms out / 150 ms in
    crossfade between them, an input gate on the wet signal, a fixed tone filter and
    a two-band equaliser on the wet signal, input, dry and wet levels with dry and wet
    pans, and four peak meters. Where the Source algorithm places the dry signal
    itself, the dry glides to and from its placement rather than stepping.

    Everything inside runs in 32-frame blocks. Calls whose frame count is a multiple
    of 32 are processed block-exactly with no latency; from the first call of any
    other size on, a block FIFO takes over for good and delays the output by 32
    frames. From 88200 Hz the algorithm runs at half the host rate, from 176400 Hz at
    a quarter, which delays the wet signal only.

    Threads: process and setTempo belong to the audio thread; prepare and reset run
    while the audio thread is stopped; the parameter operations, selectReverb and
    getMeterLevel may run on a control thread at the same time as process. A control
    write stores single values (relaxed atomics); whatever is derived from several of
    them (EQ coefficients, gate steps, the reset of a newly selected algorithm) is
    applied by the audio thread at the start of its next block. Only the constructor
    allocates; nothing takes a lock.
*/
class ReverbEngine : public EngineParameterRows
{
public:
    /** Builds every module and buffer, then prepares for 44100 Hz, 2 in, 2 out. Allocates. */
    ReverbEngine();
    ~ReverbEngine();

    ReverbEngine (const ReverbEngine&) = delete;
    ReverbEngine& operator= (const ReverbEngine&) = delete;

    //==============================================================================
    /** Adopts a host rate (Hz) and channel counts (clamped to 0..2); does nothing when
        all three are unchanged, and refuses a rate that is not finite and positive or
        is above 768 kHz. Re-prepares the algorithms and re-derives the tone filter, the
        equaliser and the gate's steps for the new rate. Returns hasAllMemory(), whatever
        it did. Not while process runs; allocates nothing. */
    bool prepare (float sampleRate, int32_t numInputs, int32_t numOutputs) noexcept;

    /** False when the heap refused some of the memory the constructor asked for (a delay
        line, the FIFO or the decimation buffers): the wet output is then silence, as a
        line without its memory would sound wrong, and the dry signal passes as set (without
        the FIFO's queues, which every call's input passes through, the output is silence). */
    bool hasAllMemory() const noexcept              { return allMemory; }

    /** Silences every state and queues 32 frames of silence for the FIFO; back to
        direct mode. Not while process runs. */
    void reset() noexcept;

    /** Reads numFrames frames from each input channel and writes as many to each output
        channel; inputs and outputs may be the same buffers. The input of a call (of up to
        BlockFifo::maxSliceFrames frames; longer calls go slice by slice) is taken in before
        the outputs are touched, and they are silenced before the first block runs, so that
        while the call runs they hold finished output or silence, never the input. Every
        sample written is finite. A missing or null input is silence, a missing output is
        not written. Any call length. Audio thread. */
    void process (float* const* outputs, const float* const* inputs, int32_t numFrames) noexcept;

    /** Peak of meter 0 input left, 1 input right, 2 output left, 3 output right since the
        last read, in dB (-10000 below 1e-4), and clears it; other indices return 0. Any thread. */
    float getMeterLevel (int32_t index) noexcept;

    /** The pan law: centre (0.5) gives (1, 1), 0 gives (1, 0), 1 gives (0, 1). Pure. */
    static void panGains (float pan, float& leftGain, float& rightGain) noexcept
    {
        leftGain = pan < 0.5f ? 1.0f : 2.0f - 2.0f * pan;
        rightGain = pan < 0.5f ? 2.0f * pan : 1.0f;
    }

    /** The four dry gains of the engine's pans (input L to left, L to right, R to
        left, R to right) for a dry level (linear) and the two dry pans. Pure. */
    static void dryPanGains (float dryGain, float leftPan, float rightPan, float* gains) noexcept
    {
        float l, r;
        panGains (leftPan, l, r);
        gains[0] = l * dryGain;
        gains[1] = r * dryGain;
        panGains (rightPan, l, r);
        gains[2] = l * dryGain;
        gains[3] = r * dryGain;
    }

    //==============================================================================
    /** Writes a user value to row engineIndex of a module and returns its normalised
        value; with onlyConvert nonzero only converts. An unknown module or row, or a
        non-finite value, changes nothing and returns 0. Control thread. */
    float setParameter (int32_t moduleId, int32_t engineIndex, float userValue, int32_t onlyConvert) noexcept;

    /** Writes a normalised value (0..1) to row engineIndex of a module and returns its
        user value; with onlyConvert nonzero only converts. Refusals as setParameter. */
    float setParameterNormalised (int32_t moduleId, int32_t engineIndex, float normalised, int32_t onlyConvert) noexcept;

    /** Crossfades to the algorithm of a module id 20..26; other ids do nothing. Control thread. */
    void selectReverb (int32_t moduleId) noexcept;

    /** Crossfades to algorithm type 0 Hall .. 6 Source; other types do nothing. Control thread. */
    void selectAlgorithm (int32_t type) noexcept;

    /** Adopts a host tempo in BPM for the synced gate times and the algorithms; a tempo
        that is unchanged, not finite or not positive is ignored. Audio thread. */
    void setTempo (float bpm) noexcept;

    /** The parameter table of a module id with the number of rows the engine accepts
        for it, or null (and 0 rows) for an unknown id or an algorithm without a table. */
    const ParameterDescriptor* getParameterTable (int32_t moduleId, int32_t& numRows) const noexcept;

    //==============================================================================
    float getSampleRate() const noexcept            { return sampleRate; }
    float getInternalSampleRate() const noexcept    { return sampleRate / (float) decimation.getFactor(); }
    int32_t getNumInputs() const noexcept           { return numInputs; }
    int32_t getNumOutputs() const noexcept          { return numOutputs; }
    int32_t getDecimationFactor() const noexcept    { return decimation.getFactor(); }
    bool isDirectMode() const noexcept              { return directMode; }

    /** Frames by which the output lags the input: 0 in direct mode, 32 through the FIFO. */
    int32_t getLatencyFrames() const noexcept       { return directMode ? 0 : kBlockSize; }

    /** Crossfade gain 0..1 and state (0 idle, 1 fading out, 2 fading in). Audio thread. */
    float getCrossfadeGain() const noexcept         { return crossfade.getGain(); }
    int32_t getCrossfadeState() const noexcept      { return crossfade.getState(); }

    /** The type of the algorithm being heard (-1 before the first switch) and of the one selected last. Audio thread. */
    int32_t getCurrentAlgorithmType() const noexcept    { return typeOf (currentAlgorithm); }
    int32_t getTargetAlgorithmType() const noexcept     { return typeOf (targetAlgorithm); }

    /** The algorithm object of a type 0..6, or null. */
    DspModule* getAlgorithm (int32_t type) const noexcept;

    /** True once every line of algorithm `type` (0..6) has been cleared ahead of its
        next selection and not written since (for inspection between blocks). */
    bool isClearedAhead (int32_t type) const noexcept;

    float getTempo() const noexcept                 { return controls.getTempo(); }

    /** The gate and the left or right section of EQ band 0 or 1, for inspection. Audio thread. */
    const ReverbGate& getGate() const noexcept      { return gate; }
    const Biquad& getEqSection (int32_t band, int32_t channel) const noexcept;

private:
    DspModule* algorithmForParameter (int32_t moduleId, int32_t engineIndex) const noexcept;
    int32_t typeOf (const DspModule* algorithm) const noexcept;
    void applyPendingChanges() noexcept;
    /** Resets a newly selected algorithm and starts the fade to it. */
    __attribute__ ((noinline)) void selectTarget (int32_t selected) noexcept;
    /** One block of the input the FIFO holds (null is silence) into ioBlocks->outputs. */
    void processAudioBlock (const float* hostLeft, const float* hostRight) noexcept;
    void processWet() noexcept;
    void switchToTarget() noexcept;
    /** One block's share of the running warming pass. */
    void warmStep() noexcept;
    /** One block's share of clearing ahead, once some slot has been faded out. */
    void clearAheadStep() noexcept;
    void mix (const float* wetGains) noexcept;
    /** Silences the algorithm being heard and every filter of the wet path. */
    void clearWetStates() noexcept;

    //==============================================================================
    float sampleRate = 0.0f;
    bool allMemory = false;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;

    std::array<AlgorithmSlot, kNumAlgorithms> slots;    // by type, in the order of algorithmModules
    SourceReverb* source = nullptr;                     // Source's module, which places the dry signal itself
    DspModule* currentAlgorithm = nullptr;
    DspModule* targetAlgorithm = nullptr;
    ResizeFade crossfade;                               // fades the heard algorithm out, the selected one in
    CacheWarming warming;                               // before the midpoint of a switch
    bool clearingAhead = false;                         // some slot's memory may still need clearing ahead

    EngineControls controls;
    ReverbGate gate;
    GainRamp gateRamp;
    DryGainGlide dryGlide;              // through the switches to and from Source, and its moved sources
    float movedSourceGlideFraction = 1.0f;
    WetFilterChain wetFilters;
    DecimationStage decimation;
    PeakMeter meters[4];

    AudioBlock inputBlocks[2];
    AudioBlock wetBlocks[2];
    std::unique_ptr<IoBlocks> ioBlocks;
    BlockFifo fifo;
    bool directMode = true;

    NoiseGenerator noiseGenerator;      // this engine's own sequence
    AudioBlock noise;                   // its first 32 values at -200 dB, added to every input block
};

#ifdef SORVANE_ENGINE_BLOCK_PROBE
/** Test builds only: probe (context) runs before every block a process call runs, while
    the call is under way, so that a test can look at the host's channels as a reader
    outside the call could at that moment. A null probe removes it. */
void setEngineBlockProbe (void (*probe) (void* context), void* context) noexcept;
#endif
