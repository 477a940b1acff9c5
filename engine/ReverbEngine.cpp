#include "engine/ReverbEngine.h"

#include "engine/BlockOps.h"
#include "engine/DelayLine.h"
#include "engine/EngineMix.h"
#include "engine/EngineStatics.h"
#include "engine/algorithms/SourceReverb.h"

#include <algorithm>
#include <cmath>

#if defined (__SSE__) || defined (__x86_64__) || defined (_M_X64)
 #include <xmmintrin.h>
 #define SORVANE_HAS_MXCSR 1
#endif

namespace
{
    // The highest host rate accepted: the algorithms size their lines in signed 32-bit
    // sample counts, which a rate far beyond this would overflow.
    constexpr float kMaxSampleRate = 768000.0f;

    // Each half of an algorithm switch lasts this long, whatever the rate.
    constexpr float kCrossfadeHalfSeconds = 0.15f;

    // A moved source's dry gains glide this long: about as long as the engine's own
    // smoothed pans take to settle, and short enough to follow a dragged marker.
    constexpr float kMovedSourceGlideSeconds = 0.025f;

    // An input level below this replaces the input by the anti-denormal noise.
    constexpr float kSilentInputGain = 1.0e-4f;

    // Delay memory cleared ahead per block, in samples (8 KB: well under a microsecond).
    constexpr int32_t kClearAheadSamplesPerBlock = 2048;

    // Meter peaks below this read as "no signal".
    constexpr float kMeterFloor = 1.0e-4f;
    constexpr float kMeterSilenceDb = -10000.0f;

    // Flushes denormals to zero (and treats denormal inputs as zero) for the
    // duration of one process call, restoring the caller's mode afterwards.
    struct ScopedFlushToZero
    {
       #if SORVANE_HAS_MXCSR
        ScopedFlushToZero() noexcept : saved (_mm_getcsr())   { _mm_setcsr (saved | 0x8040u); }
        ~ScopedFlushToZero() noexcept                         { _mm_setcsr (saved); }
        unsigned int saved;
       #endif
    };

   #ifdef SORVANE_ENGINE_BLOCK_PROBE
    void (*blockProbe) (void*) = nullptr;
    void* blockProbeContext = nullptr;
   #endif
}

#ifdef SORVANE_ENGINE_BLOCK_PROBE
void setEngineBlockProbe (void (*probe) (void* context), void* context) noexcept
{
    blockProbe = probe;
    blockProbeContext = context;
}
#endif

//==============================================================================
ReverbEngine::ReverbEngine()
{
    noise.fill (2, &noiseGenerator);
    scaleBlock (noise.data(), 1.0e-10f);

    // Each slot's module is built by its row, then lists its delay lines to the slot.
    for (int32_t type = 0; type < kNumAlgorithms; ++type)
        algorithmModules[type].build (slots[(size_t) type]);

    source = static_cast<SourceReverb*> (slots[(size_t) algorithmTypeOf (moduleIdSourceReverb)].module.get());
    targetAlgorithm = slots.front().module.get();
    ioBlocks = std::make_unique<IoBlocks>();

    allMemory = fifo.isAllocated() && decimation.hasBuffers();

    for (const auto& slot : slots)
        for (const DelayLine* line : slot.memory.lines)
            allMemory = allMemory && line->isAllocated();

    prepare (44100.0f, 2, 2);
    reset();
}

ReverbEngine::~ReverbEngine() = default;

//==============================================================================
bool ReverbEngine::prepare (float newSampleRate, int32_t newNumInputs, int32_t newNumOutputs) noexcept
{
    // Every step and coefficient divides by the rate, and the delay lengths grow with
    // it: an unusable rate keeps the present state.
    if (! std::isfinite (newSampleRate) || newSampleRate <= 0.0f || newSampleRate > kMaxSampleRate)
        return allMemory;

    // The engine keeps state for at most two channels each way.
    newNumInputs = std::clamp (newNumInputs, 0, 2);
    newNumOutputs = std::clamp (newNumOutputs, 0, 2);

    if (newSampleRate == sampleRate && newNumInputs == numInputs && newNumOutputs == numOutputs)
        return allMemory;

    sampleRate = newSampleRate;
    numInputs = newNumInputs;
    numOutputs = newNumOutputs;

    decimation.setFactor (DecimationStage::factorForRate (sampleRate));

    // Without any input channel the algorithms still see the (silent) left block.
    // Preparing writes no audio into the lines, so what was cleared ahead stays so.
    for (auto& slot : slots)
        slot.module->prepare (getInternalSampleRate(), std::max (numInputs, 1), 2);

    // Gate steps and EQ coefficients computed for the former rate would move every
    // time and corner frequency, so both are derived again from their settings.
    gate.setSampleRate (sampleRate);
    wetFilters.prepare (sampleRate);
    controls.redesignEq (wetFilters);
    crossfade.setFadeTime (kCrossfadeHalfSeconds, sampleRate);
    movedSourceGlideFraction = (float) kBlockSize / (kMovedSourceGlideSeconds * sampleRate);
    return allMemory;
}

void ReverbEngine::reset() noexcept
{
    gate.reset();

    for (auto& slot : slots)
    {
        slot.module->reset();
        slot.memory.stopClearing();
    }

    clearingAhead = false;
    wetFilters.resetState();

    for (auto& meter : meters)
        meter.clear();

    decimation.reset();
    gateRamp.reset();

    for (auto& block : ioBlocks->outputs)
        clearBlock (block.data());

    for (auto& block : ioBlocks->inputs)
        clearBlock (block.data());

    fifo.reset();
    directMode = true;
}

//==============================================================================
void ReverbEngine::process (float* const* outputs, const float* const* inputs, int32_t numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    // Without its queues the engine has nowhere to take the input: silence rather
    // than whatever the output channels hold.
    if (! fifo.isAllocated())
    {
        BlockFifo::clearOutputs (outputs, numOutputs, numFrames);
        return;
    }

    ScopedFlushToZero flushToZero;

    // Whole blocks run directly until the first call of another size; from then on
    // the FIFO takes every call.
    directMode = directMode && fifo.isDrained() && numFrames % kBlockSize == 0;
    fifo.process (outputs, inputs, numFrames, numInputs, numOutputs, ioBlocks->outputs, directMode,
                  [this] (const float* left, const float* right) { processAudioBlock (left, right); });
}

void ReverbEngine::processAudioBlock (const float* hostLeft, const float* hostRight) noexcept
{
   #ifdef SORVANE_ENGINE_BLOCK_PROBE
    if (blockProbe != nullptr)
        blockProbe (blockProbeContext);
   #endif

    applyPendingChanges();

    // input level and the anti-denormal noise; one input channel feeds both sides
    const float inGain = controls.nextInLevel();

    if (inGain >= kSilentInputGain)
    {
        levelInput (inputBlocks[0].data(), hostLeft, noise.data(), inGain);
        levelInput (inputBlocks[1].data(), numInputs >= 2 ? hostRight : hostLeft, noise.data(), inGain);
    }
    else
    {
        copyBlock (inputBlocks[0].data(), noise.data());
        copyBlock (inputBlocks[1].data(), noise.data());
    }

    meters[0].raise (blockPeak (inputBlocks[0].data()));
    meters[1].raise (blockPeak (inputBlocks[1].data()));

    // the gate detector runs every block; the algorithm switch happens at the fade's midpoint
    float gateGain = 0.0f;
    gate.computeGain (inputBlocks, gateGain);
    bool switched = false;
    crossfade.advance ([this, &switched] { switchToTarget(); switched = true; });

    processWet();

    // wet gain, gated unless the Source algorithm is heard (it gates nothing)
    const float wetGain = crossfade.getGain() * controls.nextWetLevel();
    alignas (16) float constantGain[kBlockSize];
    const float* wetGains = constantGain;

    if (! controls.isGateOn() || currentAlgorithm == source)
        std::fill (constantGain, constantGain + kBlockSize, wetGain);
    else
        wetGains = gateRamp.rampTo (wetGain * gateGain).data();

    mix (wetGains);

    // (not in the block that first runs the new algorithm, the costliest of a switch;
    // most blocks have neither a pass to make nor memory to clear)
    if (! switched)
    {
        if (warming.isRunning())
            warmStep();

        if (clearingAhead)
            clearAheadStep();
    }
}

void ReverbEngine::switchToTarget() noexcept
{
    // The algorithm faded out is not heard again before its next selection resets it.
    if (const int32_t old = typeOf (currentAlgorithm); old >= 0 && currentAlgorithm != targetAlgorithm)
    {
        slots[(size_t) old].memory.startClearing();
        clearingAhead = true;
    }

    // The dry gains change hands back from Source to the engine's pans.
    if (currentAlgorithm == source && targetAlgorithm != source)
        dryGlide.returnToPans (crossfade.getStep());

    currentAlgorithm = targetAlgorithm;
}

void ReverbEngine::warmStep() noexcept
{
    warming.step (crossfade, &slots[(size_t) typeOf (targetAlgorithm)].memory);
}

void ReverbEngine::clearAheadStep() noexcept
{
    // One algorithm at a time, a few kilobytes per block; neither the one heard nor the
    // one selected (its reset comes at selection) is touched.
    bool anyLeft = false;

    for (auto& slot : slots)
    {
        if (! slot.memory.needsClearing())
            continue;

        if (slot.module.get() != currentAlgorithm && slot.module.get() != targetAlgorithm)
        {
            slot.memory.clearAheadStep (kClearAheadSamplesPerBlock);
            return;
        }

        anyLeft = true;
    }

    clearingAhead = anyLeft;
}

void ReverbEngine::processWet() noexcept
{
    // Tone and EQ follow the wet signal; a block at which the decimated algorithm does
    // not run takes its wet block from an earlier run and pre-filters its input in the
    // same pass. Before the first switch the input itself is the wet signal.
    const float* const input[2] = { inputBlocks[0].data(), inputBlocks[1].data() };
    float* const wet[2] = { wetBlocks[0].data(), wetBlocks[1].data() };
    DecimationStage::GatherPass pass;

    if (currentAlgorithm == nullptr)
    {
        wetFilters.process (input, wet);
    }
    else if (decimation.beginGatherPass (pass))
    {
        wetFilters.process (pass.wet, wet, input, pass);
        decimation.endGatherPass();
    }
    else
    {
        decimation.process (*currentAlgorithm, wetBlocks, inputBlocks);
        wetFilters.process (wet, wet);
    }

    // The input is always finite, but an extreme one can still overflow a state
    // inside; whatever has gone non-finite is cleared rather than heard for good.
    if (! (isBlockFinite (wetBlocks[0].data()) && isBlockFinite (wetBlocks[1].data())))
        clearWetStates();

    // A line without its memory has no delay: rather silence than a wrong reverb.
    if (! allMemory)
        for (auto& block : wetBlocks)
            clearBlock (block.data());
}

void ReverbEngine::mix (const float* wetGains) noexcept
{
    float* outLeft = ioBlocks->outputs[0].data();
    float* outRight = ioBlocks->outputs[1].data();
    const float* inLeft = inputBlocks[0].data();
    const float* inRight = inputBlocks[1].data();
    const float* wetLeft = wetBlocks[0].data();
    const float* wetRight = wetBlocks[1].data();
    const bool sourceHeard = currentAlgorithm == source;
    MixGains g;

    // (a single output is the left one: the right side is computed but never delivered)
    if (sourceHeard)
    {
        // the Source algorithm places the dry signal itself, and its wet is not panned;
        // with one input its right-input gains have nothing to carry
        const float sourceGains[DryGainGlide::numGains] = { source->getDryGainLeftToLeft(), source->getDryGainLeftToRight(),
                                                            source->getDryGainRightToLeft(), source->getDryGainRightToRight() };

        // (the pan gains of the last block come from the levels and pans it left)
        dryGlide.noteSourceGains (sourceGains, [this] (float* lastPanGains)
        {
            dryPanGains (controls.getDryLevel(), controls.getDryLeftPan(), controls.getDryRightPan(), lastPanGains);
        }, crossfade.getStep(), movedSourceGlideFraction);

        const float dry = controls.nextDryLevel();

        for (int k = 0; k < DryGainGlide::numGains; ++k)
            g.dry[k] = k < 2 || numInputs > 1 ? sourceGains[k] * dry : 0.0f;
    }
    else
    {
        panGains (controls.nextWetLeftPan(), g.wetLeft[0], g.wetLeft[1]);
        panGains (controls.nextWetRightPan(), g.wetRight[0], g.wetRight[1]);
        dryPanGains (controls.nextDryLevel(), controls.nextDryLeftPan(), controls.nextDryRightPan(), g.dry);
    }

    if (dryGlide.isGliding())
    {
        // both inputs' terms, whatever is heard: one input under Source glides its right-input gains to 0
        float start[DryGainGlide::numGains];
        dryGlide.advance (g.dry, start, g.dry);

        if (sourceHeard)
            mixOutputs<true, true, true> (outLeft, outRight, wetLeft, wetRight, inLeft, inRight, wetGains, g, start);
        else
            mixOutputs<false, true, true> (outLeft, outRight, wetLeft, wetRight, inLeft, inRight, wetGains, g, start);
    }
    else if (! sourceHeard)
    {
        mixOutputs<false, true> (outLeft, outRight, wetLeft, wetRight, inLeft, inRight, wetGains, g);
    }
    else
    {
        dryGlide.follow (g.dry);

        if (numInputs > 1)
            mixOutputs<true, true> (outLeft, outRight, wetLeft, wetRight, inLeft, inRight, wetGains, g);
        else
            mixOutputs<true, false> (outLeft, outRight, wetLeft, wetRight, inLeft, inRight, wetGains, g);
    }

    meters[2].raise (blockPeak (outLeft));
    meters[3].raise (blockPeak (numOutputs > 1 ? outRight : outLeft));
}

void ReverbEngine::clearWetStates() noexcept
{
    if (currentAlgorithm != nullptr)
        currentAlgorithm->reset();

    decimation.reset();
    wetFilters.resetState();

    for (auto& block : wetBlocks)
        clearBlock (block.data());
}

void ReverbEngine::applyPendingChanges() noexcept
{
    const int32_t selected = controls.applyPending (gate, wetFilters);

    if (selected >= 0)
        selectTarget (selected);
}

void ReverbEngine::selectTarget (int32_t selected) noexcept
{
    // The new algorithm starts from silence; the one being heard fades out first.
    targetAlgorithm = slots[(size_t) std::clamp (selected, 0, kNumAlgorithms - 1)].module.get();

    if (targetAlgorithm != currentAlgorithm)
    {
        // Lines already cleared ahead are not cleared again. The reset writes all over
        // a module object last touched long ago: its cache lines are asked for at once,
        // rather than one miss after another.
        AlgorithmMemory& memory = slots[(size_t) typeOf (targetAlgorithm)].memory;
        memory.prefetchObject();
        targetAlgorithm->reset();
        memory.stopClearing();
        crossfade.begin();
        warming.begin (memory);
    }
}

//==============================================================================
float ReverbEngine::getMeterLevel (int32_t index) noexcept
{
    if (index < 0 || index > 3)
        return 0.0f;

    const float peak = meters[index].readAndClear();
    return peak < kMeterFloor ? kMeterSilenceDb : 20.0f * std::log10 (peak);
}

//==============================================================================
float ReverbEngine::setParameter (int32_t moduleId, int32_t engineIndex, float userValue, int32_t onlyConvert) noexcept
{
    // A row outside the module's table or a value that is not a number is refused.
    if (! std::isfinite (userValue))
        return 0.0f;

    if (DspModule* algorithm = algorithmForParameter (moduleId, engineIndex))
        return algorithm->setParameter (engineIndex, userValue, onlyConvert);

    const ParameterDescriptor* const row = EngineControls::getRow (moduleId, engineIndex);

    if (row == nullptr)
        return 0.0f;

    const float normalised = row->userToNormal (&userValue);

    if (onlyConvert == 0)
        controls.set (moduleId, engineIndex, userValue, normalised);

    return normalised;
}

float ReverbEngine::setParameterNormalised (int32_t moduleId, int32_t engineIndex, float normalised,
                                            int32_t onlyConvert) noexcept
{
    if (! std::isfinite (normalised))
        return 0.0f;

    // Positions outside 0..1 would reach the integer tapers' float-to-int conversion.
    normalised = std::clamp (normalised, 0.0f, 1.0f);

    if (DspModule* algorithm = algorithmForParameter (moduleId, engineIndex))
        return algorithm->setParameterNormalised (engineIndex, normalised, onlyConvert);

    const ParameterDescriptor* const row = EngineControls::getRow (moduleId, engineIndex);

    if (row == nullptr)
        return 0.0f;

    const float userValue = row->normalToUser (normalised);

    if (onlyConvert == 0)
        setParameter (moduleId, engineIndex, userValue, 0);

    return userValue;
}

const ParameterDescriptor* ReverbEngine::getParameterTable (int32_t moduleId, int32_t& numRows) const noexcept
{
    const int32_t type = moduleId - kFirstAlgorithmModuleId;

    if (type < 0 || type >= kNumAlgorithms)
        return EngineControls::getTable (moduleId, numRows);

    ParameterTableInfo info;
    numRows = slots[(size_t) type].numRows;
    return slots[(size_t) type].module->getParameterTable (info);
}

DspModule* ReverbEngine::algorithmForParameter (int32_t moduleId, int32_t engineIndex) const noexcept
{
    const int32_t type = moduleId - kFirstAlgorithmModuleId;

    if (type < 0 || type >= kNumAlgorithms || engineIndex < 0 || engineIndex >= slots[(size_t) type].numRows)
        return nullptr;

    return slots[(size_t) type].module.get();
}

//==============================================================================
void ReverbEngine::selectReverb (int32_t moduleId) noexcept
{
    selectAlgorithm (moduleId - kFirstAlgorithmModuleId);
}

void ReverbEngine::selectAlgorithm (int32_t type) noexcept
{
    // The audio thread resets the new algorithm and starts the fade at its next block.
    if (type >= 0 && type < kNumAlgorithms)
        controls.requestAlgorithm (type);
}

void ReverbEngine::setTempo (float bpm) noexcept
{
    if (! controls.setTempo (bpm))
        return;

    for (auto& slot : slots)
        slot.module->setTempo (bpm);
}

//==============================================================================
int32_t ReverbEngine::typeOf (const DspModule* algorithm) const noexcept
{
    for (int32_t type = 0; type < kNumAlgorithms; ++type)
        if (algorithm != nullptr && slots[(size_t) type].module.get() == algorithm)
            return type;

    return -1;
}

DspModule* ReverbEngine::getAlgorithm (int32_t type) const noexcept
{
    return type >= 0 && type < kNumAlgorithms ? slots[(size_t) type].module.get() : nullptr;
}

bool ReverbEngine::isClearedAhead (int32_t type) const noexcept
{
    if (type < 0 || type >= kNumAlgorithms)
        return false;

    return slots[(size_t) type].memory.isClearedAhead();
}

const Biquad& ReverbEngine::getEqSection (int32_t band, int32_t channel) const noexcept
{
    return wetFilters.getEqSection (std::clamp (band, 0, 1), std::clamp (channel, 0, 1));
}
