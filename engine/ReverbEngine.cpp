#include "engine/ReverbEngine.h"

#include "engine/BlockOps.h"
#include "engine/EngineStatics.h"
#include "engine/algorithms/HallReverb.h"
#include "engine/algorithms/InverseReverb.h"
#include "engine/algorithms/PlateReverb.h"
#include "engine/algorithms/RoomReverb.h"
#include "engine/algorithms/SourceReverb.h"
#include "engine/algorithms/SpacesReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined (__SSE__) || defined (__x86_64__) || defined (_M_X64)
 #include <xmmintrin.h>
 #define SORVANE_HAS_MXCSR 1
#endif

namespace
{
    // Frames each input FIFO holds; one FIFO-path slice may add at most this less
    // the 32 frames that can still be queued from the previous call.
    constexpr int32_t kFifoFrames = 24576;
    constexpr int32_t kMaxFifoSliceFrames = kFifoFrames - kBlockSize;

    // Each half of an algorithm switch lasts this long, whatever the rate.
    constexpr float kCrossfadeHalfSeconds = 0.15f;

    // An input level below this replaces the input by the anti-denormal noise.
    constexpr float kSilentInputGain = 1.0e-4f;

    // Meter peaks below this read as "no signal".
    constexpr float kMeterFloor = 1.0e-4f;
    constexpr float kMeterSilenceDb = -10000.0f;

    // The fixed high-frequency shelf on the wet signal.
    constexpr float kWetToneCornerHz = 2800.0f;
    constexpr float kWetToneGain = 0.74f;

    // EQ Q values at (or beyond) the ends of the Q rows turn a band into a shelf or a cut.
    constexpr float kShelfBelowQ = 0.20001f;
    constexpr float kCutAboveQ = 19.99999f;
    constexpr float kShelfQ = 0.7f;
    constexpr float kCutDamping = 1.42f;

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

    bool isFiniteValue (float v) noexcept   { return std::isfinite (v); }

    float levelGainFor (float userDb, float normalised) noexcept
    {
        return normalised == 0.0f ? 0.0f : std::pow (10.0f, userDb / 20.0f);
    }
}

//==============================================================================
const ParameterDescriptor ReverbEngine::masterParameters[numMasterParameters] =
{
    { taperDecibelsWithOff, -40.0f, 12.0f, 0, "In Level",  nullptr },
    { taperDecibelsWithOff, -40.0f, 12.0f, 0, "Dry Level", nullptr },
    { taperDecibelsWithOff, -40.0f, 12.0f, 0, "Wet Level", nullptr },
    { taperLinear,          0.0f,   1.0f,  0, "Dry L pan", nullptr },
    { taperLinear,          0.0f,   1.0f,  0, "Dry R pan", nullptr },
    { taperLinear,          0.0f,   1.0f,  0, "Wet L pan", nullptr },
    { taperLinear,          0.0f,   1.0f,  0, "Wet R pan", nullptr }
};

const ParameterDescriptor ReverbEngine::gateParameters[numGateParameters] =
{
    { taperInteger,     0.0f,   1.0f,  0, "Gate",          nullptr },
    { taperLinear,      -60.0f, 12.0f, 0, "Threshold",     nullptr },
    { taperLogarithmic, 0.001f, 1.0f,  0, "Atk time",      nullptr },
    { taperLogarithmic, 0.01f,  2.0f,  0, "Rel time",      nullptr },
    { taperLogarithmic, 0.001f, 1.0f,  0, "Hld time",      nullptr },
    { taperInteger,     0.0f,   1.0f,  0, "Shape",         nullptr },
    { taperLinear,      0.0f,   100.0f, 0, "Slope",        nullptr },
    { taperInteger,     0.0f,   1.0f,  0, "Rel time Sync", nullptr },
    { taperInteger,     0.0f,   10.0f, 0, "Rel time BPM",  nullptr },
    { taperInteger,     0.0f,   1.0f,  0, "Hld time Sync", nullptr },
    { taperInteger,     0.0f,   10.0f, 0, "Hld time BPM",  nullptr }
};

const ParameterDescriptor ReverbEngine::eqParameters[numEqParameters] =
{
    { taperInteger,                 0.0f,   1.0f,     0, "EQ",      nullptr },
    { taperLinear,                  -18.0f, 18.0f,    0, "P1 Gain", nullptr },
    { taperLogarithmic,             40.0f,  20000.0f, 0, "P1 Freq", nullptr },
    { taperLogarithmicWithEndStops, 0.2f,   20.0f,    0, "P1 Q",    nullptr },
    { taperLinear,                  -18.0f, 18.0f,    0, "P2 Gain", nullptr },
    { taperLogarithmic,             40.0f,  20000.0f, 0, "P2 Freq", nullptr },
    { taperLogarithmicWithEndStops, 0.2f,   20.0f,    0, "P2 Q",    nullptr }
};

const float ReverbEngine::noteLengthsBeats[numNoteLengths] =
{
    0.125f, 0.1875f, 0.25f, 0.375f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f
};

const ParameterDescriptor* ReverbEngine::getParameterTable (int32_t moduleId, int32_t& numRows) const noexcept
{
    switch (moduleId)
    {
        case moduleIdMaster:  numRows = numMasterParameters; return masterParameters;
        case moduleIdGate:    numRows = numGateParameters;   return gateParameters;
        case moduleIdEq:      numRows = numEqParameters;     return eqParameters;
        default: break;
    }

    if (moduleId >= kFirstAlgorithmModuleId && moduleId < kFirstAlgorithmModuleId + kNumAlgorithms)
    {
        const int32_t type = moduleId - kFirstAlgorithmModuleId;
        ParameterTableInfo info;
        numRows = algorithmRows[type];
        return algorithms[type]->getParameterTable (info);
    }

    numRows = 0;
    return nullptr;
}

//==============================================================================
ReverbEngine::ReverbEngine()
{
    noise = &getAntiDenormalNoise();

    for (auto& band : eqSections)
        for (auto& section : band)
        {
            section.resetState();
            section.setUnity();
        }

    // The classic algorithms deliver their wet signal alone: the engine mixes dry and wet.
    room = std::make_unique<RoomReverb> (0);
    room->setParameter (5, 100.0f, 0);
    room->setParameter (11, 0.0f, 0);
    hall = std::make_unique<HallReverb> (0);
    hall->setParameter (5, 100.0f, 0);
    hall->setParameter (17, 0.0f, 0);
    plate = std::make_unique<PlateReverb> (0);
    plate->setParameter (5, 100.0f, 0);
    plate->setParameter (11, 0.0f, 0);
    inverse = std::make_unique<InverseReverb> (0);
    inverse->setParameter (3, 100.0f, 0);
    inverse->setParameter (8, 0.0f, 0);
    spacesSmall = std::make_unique<SpacesReverb> (0);
    spacesLarge = std::make_unique<SpacesReverb> (1);
    source = std::make_unique<SourceReverb>();

    DspModule* const byType[kNumAlgorithms] = { hall.get(), plate.get(), room.get(), inverse.get(),
                                                spacesSmall.get(), spacesLarge.get(), source.get() };

    // Row counts of the whole tables (Spaces and Source report fewer rows than they hold).
    const int32_t rowsByType[kNumAlgorithms] = { HallReverb::numParameterRows, PlateReverb::numParameterRows,
                                                 RoomReverb::numParameterRows, InverseReverb::numParameterRows,
                                                 SpacesReverb::numParameterRows, SpacesReverb::numParameterRows,
                                                 SourceReverb::numParameterRows };

    for (int32_t type = 0; type < kNumAlgorithms; ++type)
    {
        algorithms[type] = byType[type];
        algorithmRows[type] = rowsByType[type];
    }

    currentAlgorithm = nullptr;
    targetAlgorithm = hall.get();

    const float defaultEq[2][3] = { { 0.0f, 400.0f, 1.0f }, { 0.0f, 4000.0f, 1.0f } };

    for (int band = 0; band < 2; ++band)
    {
        eqGainDb[band].store (defaultEq[band][0], std::memory_order_relaxed);
        eqFrequencyHz[band].store (defaultEq[band][1], std::memory_order_relaxed);
        eqQ[band].store (defaultEq[band][2], std::memory_order_relaxed);
    }

    fifos[0] = allocateZeroedFloats ((size_t) kFifoFrames);
    fifos[1] = allocateZeroedFloats ((size_t) kFifoFrames);
    ioBlocks = std::make_unique<IoBlocks>();

    sampleRate = 0.0f;
    prepare (44100.0f, 2, 2);
    reset();
}

ReverbEngine::~ReverbEngine()
{
    inverse.reset();
    plate.reset();
    hall.reset();
    room.reset();
    spacesLarge.reset();
    spacesSmall.reset();
    source.reset();
}

//==============================================================================
void ReverbEngine::prepare (float newSampleRate, int32_t newNumInputs, int32_t newNumOutputs) noexcept
{
    // Every step and coefficient divides by the rate: an unusable rate keeps the present state.
    if (! isFiniteValue (newSampleRate) || newSampleRate <= 0.0f)
        return;

    // The engine keeps state for at most two channels each way.
    newNumInputs = std::clamp (newNumInputs, 0, 2);
    newNumOutputs = std::clamp (newNumOutputs, 0, 2);

    if (newSampleRate == sampleRate && newNumInputs == numInputs && newNumOutputs == numOutputs)
        return;

    sampleRate = newSampleRate;
    numInputs = newNumInputs;
    numOutputs = newNumOutputs;

    decimation.setFactor (DecimationStage::factorForRate (sampleRate));
    const float internalRate = getInternalSampleRate();

    // Without any input channel the algorithms still see the (silent) left block.
    const int32_t algorithmInputs = std::max (numInputs, 1);

    for (auto* algorithm : { (DspModule*) room.get(), (DspModule*) hall.get(), (DspModule*) plate.get(),
                             (DspModule*) inverse.get(), (DspModule*) spacesSmall.get(),
                             (DspModule*) spacesLarge.get(), (DspModule*) source.get() })
        algorithm->prepare (internalRate, algorithmInputs, 2);

    // Gate steps and EQ coefficients computed for the former rate would move every
    // time and corner frequency, so both are derived again from their settings.
    gate.setSampleRate (sampleRate);

    for (auto& band : eqSections)
        for (auto& section : band)
            section.sampleRate = sampleRate;

    updateEqBand1();
    updateEqBand2();

    crossfadeStep = (float) kBlockSize / (sampleRate * kCrossfadeHalfSeconds);

    wetTone[0].sampleRate = sampleRate;
    wetTone[0].designHighShelf (kWetToneCornerHz, kWetToneGain);
    wetTone[1].copyCoefficients (wetTone[0]);
}

void ReverbEngine::reset() noexcept
{
    gate.reset();

    for (auto* algorithm : { (DspModule*) room.get(), (DspModule*) hall.get(), (DspModule*) plate.get(),
                             (DspModule*) inverse.get(), (DspModule*) spacesSmall.get(),
                             (DspModule*) spacesLarge.get(), (DspModule*) source.get() })
        algorithm->reset();

    for (auto& band : eqSections)
        for (auto& section : band)
            section.resetState();

    for (auto& tone : wetTone)
        tone.resetState();

    for (auto& meter : meters)
        meter.clear();

    decimation.reset();
    gateRamp.reset();

    for (int c = 0; c < 2; ++c)
    {
        clearBlock (ioBlocks->outputs[c].data());
        clearBlock (ioBlocks->inputs[c].data());

        if (fifos[c] != nullptr)
            std::memset (fifos[c].get(), 0, sizeof (float) * (size_t) kFifoFrames);
    }

    // 32 frames of silence are queued: the first block the FIFO path processes.
    fifoPending = 0;
    fifoFill = kBlockSize;
    directMode = 1;
}

//==============================================================================
void ReverbEngine::process (float* const* outputs, const float* const* inputs, int32_t numFrames) noexcept
{
    if (numFrames <= 0 || ioBlocks == nullptr || fifos[0] == nullptr || fifos[1] == nullptr)
        return;

    ScopedFlushToZero flushToZero;

    if (fifoPending == 0 && directMode != 0 && numFrames % kBlockSize == 0)
    {
        processDirect (outputs, inputs, numFrames);
        return;
    }

    directMode = 0;

    // A call longer than the FIFO is taken in slices; the FIFO's output does not
    // depend on how the frames are split into calls.
    const float* slicedInputs[2];
    float* slicedOutputs[2];

    for (int32_t offset = 0; offset < numFrames; offset += kMaxFifoSliceFrames)
    {
        for (int c = 0; c < 2; ++c)
        {
            const float* in = (inputs != nullptr && c < numInputs) ? inputs[c] : nullptr;
            float* out = (outputs != nullptr && c < numOutputs) ? outputs[c] : nullptr;
            slicedInputs[c] = in != nullptr ? in + offset : nullptr;
            slicedOutputs[c] = out != nullptr ? out + offset : nullptr;
        }

        processFifo (slicedOutputs, slicedInputs, std::min (kMaxFifoSliceFrames, numFrames - offset));
    }
}

void ReverbEngine::readHostInputs (const float* const* inputs, int32_t offset, int32_t numFrames) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        float* block = ioBlocks->inputs[c].data();
        const float* in = (inputs != nullptr && c < numInputs) ? inputs[c] : nullptr;

        if (in != nullptr)
            std::memcpy (block, in + offset, sizeof (float) * (size_t) numFrames);
        else
            clearBlock (block);

        addBlock (block, noise->data());
    }
}

void ReverbEngine::writeHostOutputs (float* const* outputs, int32_t offset, int32_t firstFrame,
                                     int32_t numFrames) const noexcept
{
    if (outputs == nullptr)
        return;

    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            std::memcpy (outputs[c] + offset, ioBlocks->outputs[c].data() + firstFrame,
                         sizeof (float) * (size_t) numFrames);
}

void ReverbEngine::processDirect (float* const* outputs, const float* const* inputs, int32_t numFrames) noexcept
{
    for (int32_t offset = 0; offset < numFrames; offset += kBlockSize)
    {
        readHostInputs (inputs, offset, kBlockSize);
        processAudioBlock (ioBlocks->outputs, ioBlocks->inputs);
        writeHostOutputs (outputs, offset, 0, kBlockSize);
    }
}

void ReverbEngine::processFifo (float* const* outputs, const float* const* inputs, int32_t numFrames) noexcept
{
    // Read once: fill + pending = 32 between calls, so fill <= 32 here.
    int32_t fill = std::clamp (fifoFill, 0, kBlockSize);
    const int32_t pending = std::clamp (fifoPending, 0, kBlockSize);
    numFrames = std::min (numFrames, kFifoFrames - fill);

    // append the new input
    for (int c = 0; c < 2; ++c)
    {
        float* fifo = fifos[c].get() + fill;

        if (inputs[c] != nullptr)
            std::memcpy (fifo, inputs[c], sizeof (float) * (size_t) numFrames);
        else
            std::memset (fifo, 0, sizeof (float) * (size_t) numFrames);
    }

    fill += numFrames;

    // deliver the tail of the last output block
    const int32_t tailFrames = std::min (pending, numFrames);

    if (tailFrames > 0)
        writeHostOutputs (outputs, 0, kBlockSize - pending, tailFrames);

    // process whole blocks until the call's outputs are covered
    int32_t position = tailFrames;
    int32_t consumed = 0;
    bool ranBlock = false;

    while (position < numFrames && consumed + kBlockSize <= fill)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* block = ioBlocks->inputs[c].data();
            std::memcpy (block, fifos[c].get() + consumed, sizeof (float) * (size_t) kBlockSize);
            addBlock (block, noise->data());
        }

        processAudioBlock (ioBlocks->outputs, ioBlocks->inputs);
        writeHostOutputs (outputs, position, 0, std::min (kBlockSize, numFrames - position));

        position += kBlockSize;
        consumed += kBlockSize;
        ranBlock = true;
    }

    fifoPending = ranBlock ? position - numFrames : pending - tailFrames;
    fill -= consumed;

    for (int c = 0; c < 2; ++c)
        std::memmove (fifos[c].get(), fifos[c].get() + consumed, sizeof (float) * (size_t) fill);

    fifoFill = fill;
}

//==============================================================================
void ReverbEngine::processAudioBlock (AudioBlock* outputs, const AudioBlock* inputs) noexcept
{
    applyPendingChanges();

    const int32_t nIn = numInputs;
    const int32_t nOut = numOutputs;

    // input level; one input channel feeds both sides
    const float inGain = smoothed[smoothInLevel].next();
    const AudioBlock& hostRight = nIn >= 2 ? inputs[1] : inputs[0];

    if (inGain >= kSilentInputGain)
    {
        copyScaledBlock (inputBlocks[0].data(), inputs[0].data(), inGain);
        copyScaledBlock (inputBlocks[1].data(), hostRight.data(), inGain);
    }
    else
    {
        copyBlock (inputBlocks[0].data(), noise->data());
        copyBlock (inputBlocks[1].data(), noise->data());
    }

    meters[0].raise (blockPeak (inputBlocks[0].data()));
    meters[1].raise (blockPeak (inputBlocks[1].data()));

    // gate detector, every block
    float gateGain = 0.0f;
    gate.computeGain (inputBlocks, gateGain);

    // crossfade
    if (crossfadeState == 1)
    {
        crossfadeGain -= crossfadeStep;

        if (crossfadeGain < 0.0f)
        {
            crossfadeGain = 0.0f;
            currentAlgorithm = targetAlgorithm;
            crossfadeState = 2;
        }
    }
    else if (crossfadeState == 2)
    {
        crossfadeGain += crossfadeStep;

        if (crossfadeGain > 1.0f)
        {
            crossfadeGain = 1.0f;
            crossfadeState = 0;
        }
    }

    // wet signal
    if (currentAlgorithm == nullptr)
    {
        copyBlock (wetBlocks[0].data(), inputBlocks[0].data());
        copyBlock (wetBlocks[1].data(), inputBlocks[1].data());
    }
    else
    {
        decimation.process (*currentAlgorithm, wetBlocks, inputBlocks);
    }

    // tone, then EQ
    filterWet();

    // wet gain, gated unless the Source algorithm is heard
    const bool sourceHeard = currentAlgorithm == source.get();
    const float wetGain = crossfadeGain * smoothed[smoothWetLevel].next();

    if (gateOn.load (std::memory_order_relaxed) == 0 || sourceHeard)
    {
        scaleBlock (wetBlocks[0].data(), wetGain);
        scaleBlock (wetBlocks[1].data(), wetGain);
    }
    else
    {
        const AudioBlock& ramp = gateRamp.rampTo (wetGain * gateGain);
        multiplyBlock (wetBlocks[0].data(), ramp.data());
        multiplyBlock (wetBlocks[1].data(), ramp.data());
    }

    // mix
    float* outLeft = outputs[0].data();
    float* outRight = outputs[1].data();
    const float* inLeft = inputBlocks[0].data();
    const float* inRight = inputBlocks[1].data();
    const float* wetLeft = wetBlocks[0].data();
    const float* wetRight = wetBlocks[1].data();

    if (sourceHeard)
    {
        // the Source algorithm places the dry signal itself
        const float dry = smoothed[smoothDryLevel].next();

        mixBlock (outLeft, wetLeft, inLeft, source->getDryGainLeftToLeft() * dry);

        if (nOut > 1)
            mixBlock (outRight, wetRight, inLeft, source->getDryGainLeftToRight() * dry);

        if (nIn > 1)
        {
            addScaledBlock (outLeft, inRight, source->getDryGainRightToLeft() * dry);

            if (nOut > 1)
                addScaledBlock (outRight, inRight, source->getDryGainRightToRight() * dry);
        }
    }
    else
    {
        float l, r;
        panGains (smoothed[smoothWetLeftPan].next(), l, r);
        copyScaledBlock (outLeft, wetLeft, l);

        if (nOut > 1)
            copyScaledBlock (outRight, wetLeft, r);

        panGains (smoothed[smoothWetRightPan].next(), l, r);
        addScaledBlock (outLeft, wetRight, l);

        if (nOut > 1)
            addScaledBlock (outRight, wetRight, r);

        const float dry = smoothed[smoothDryLevel].next();

        panGains (smoothed[smoothDryLeftPan].next(), l, r);
        addScaledBlock (outLeft, inLeft, l * dry);

        if (nOut > 1)
            addScaledBlock (outRight, inLeft, r * dry);

        panGains (smoothed[smoothDryRightPan].next(), l, r);
        addScaledBlock (outLeft, inRight, l * dry);

        if (nOut > 1)
            addScaledBlock (outRight, inRight, r * dry);
    }

    meters[2].raise (blockPeak (outLeft));
    meters[3].raise (blockPeak (nOut > 1 ? outRight : outLeft));
}

namespace
{
    bool isUnity (const Biquad& b) noexcept
    {
        return b.b0 == 1.0f && b.b1 == 0.0f && b.b2 == 0.0f && b.a1 == 0.0f && b.a2 == 0.0f;
    }

    /** The state a unity section would hold after passing this block unchanged. */
    void passThroughState (Biquad& b, const float* block) noexcept
    {
        b.x1 = b.y1 = block[kBlockSize - 1];
        b.x2 = b.y2 = block[kBlockSize - 2];
    }

    /** One section's difference equation, exactly as Biquad::process computes it. */
    struct SectionState
    {
        explicit SectionState (const Biquad& b) noexcept
            : c0 (b.b0), c1 (b.b1), c2 (b.b2), d1 (b.a1), d2 (b.a2), xa (b.x1), xb (b.x2), ya (b.y1), yb (b.y2) {}

        float next (float x) noexcept
        {
            const float y = c0 * x + c1 * xa + c2 * xb + d1 * ya + d2 * yb;
            xb = xa; xa = x;
            yb = ya; ya = y;
            return y;
        }

        void store (Biquad& b) const noexcept   { b.x1 = xa; b.x2 = xb; b.y1 = ya; b.y2 = yb; }

        const float c0, c1, c2, d1, d2;
        float xa, xb, ya, yb;
    };

    /** The tone filter's difference equation, exactly as FirstOrderFilter::process computes it. */
    struct ToneState
    {
        explicit ToneState (const FirstOrderFilter& f) noexcept : c0 (f.b0), c1 (f.b1), d1 (f.a1), xa (f.x1), ya (f.y1) {}

        float next (float x) noexcept
        {
            const float y = c0 * x + c1 * xa + d1 * ya;
            xa = x;
            ya = y;
            return y;
        }

        void store (FirstOrderFilter& f) const noexcept  { f.x1 = xa; f.y1 = ya; }

        const float c0, c1, d1;
        float xa, ya;
    };

    /** Tone filter and the active EQ sections of both sides in one pass: the six
        recursions are independent chains, so running them side by side keeps the
        processor busy where one section alone waits on its own feedback. The results
        equal running the filters one after the other. */
    template <bool band1, bool band2>
    void filterWetChain (float* left, float* right, FirstOrderFilter* tone, Biquad (&eq)[2][2]) noexcept
    {
        ToneState toneL (tone[0]), toneR (tone[1]);
        SectionState b1L (eq[0][0]), b1R (eq[0][1]), b2L (eq[1][0]), b2R (eq[1][1]);

        for (int i = 0; i < kBlockSize; ++i)
        {
            float l = toneL.next (left[i]);
            float r = toneR.next (right[i]);

            if (band1) { l = b1L.next (l); r = b1R.next (r); }
            if (band2) { l = b2L.next (l); r = b2R.next (r); }

            left[i] = l;
            right[i] = r;
        }

        toneL.store (tone[0]);
        toneR.store (tone[1]);

        if (band1) { b1L.store (eq[0][0]); b1R.store (eq[0][1]); }
        if (band2) { b2L.store (eq[1][0]); b2R.store (eq[1][1]); }
    }
}

void ReverbEngine::filterWet() noexcept
{
    float* left = wetBlocks[0].data();
    float* right = wetBlocks[1].data();

    // A unity section passes its block unchanged; it only needs the state it would have had.
    const bool band1 = ! (isUnity (eqSections[0][0]) && isUnity (eqSections[0][1]));
    const bool band2 = ! (isUnity (eqSections[1][0]) && isUnity (eqSections[1][1]));

    if (band1 && band2)  filterWetChain<true, true> (left, right, wetTone, eqSections);
    else if (band1)      filterWetChain<true, false> (left, right, wetTone, eqSections);
    else if (band2)      filterWetChain<false, true> (left, right, wetTone, eqSections);
    else                 filterWetChain<false, false> (left, right, wetTone, eqSections);

    for (int band = 0; band < 2; ++band)
    {
        if (band == 0 ? ! band1 : ! band2)
        {
            passThroughState (eqSections[band][0], left);
            passThroughState (eqSections[band][1], right);
        }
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

void ReverbEngine::panGains (float pan, float& leftGain, float& rightGain) noexcept
{
    if (pan < 0.5f)
    {
        leftGain = 1.0f;
        rightGain = 2.0f * pan;
    }
    else
    {
        leftGain = 2.0f - 2.0f * pan;
        rightGain = 1.0f;
    }
}

//==============================================================================
float ReverbEngine::setParameter (int32_t moduleId, int32_t engineIndex, float userValue, int32_t onlyConvert) noexcept
{
    // A row outside the module's table or a value that is not a number is refused.
    if (! isFiniteValue (userValue))
        return 0.0f;

    if (DspModule* algorithm = algorithmForParameter (moduleId, engineIndex))
        return algorithm->setParameter (engineIndex, userValue, onlyConvert);

    const ParameterDescriptor* const table = engineTableRow (moduleId, engineIndex);

    if (table == nullptr)
        return 0.0f;

    const float normalised = table->userToNormal (&userValue);

    if (onlyConvert == 0)
        applyEngineParameter (moduleId, engineIndex, userValue, normalised);

    return normalised;
}

float ReverbEngine::setParameterNormalised (int32_t moduleId, int32_t engineIndex, float normalised,
                                            int32_t onlyConvert) noexcept
{
    if (! isFiniteValue (normalised))
        return 0.0f;

    // Positions outside 0..1 would reach the integer tapers' float-to-int conversion.
    normalised = std::clamp (normalised, 0.0f, 1.0f);

    if (DspModule* algorithm = algorithmForParameter (moduleId, engineIndex))
        return algorithm->setParameterNormalised (engineIndex, normalised, onlyConvert);

    const ParameterDescriptor* const table = engineTableRow (moduleId, engineIndex);

    if (table == nullptr)
        return 0.0f;

    const float userValue = table->normalToUser (normalised);

    if (onlyConvert == 0)
        setParameter (moduleId, engineIndex, userValue, 0);

    return userValue;
}

DspModule* ReverbEngine::algorithmForParameter (int32_t moduleId, int32_t engineIndex) const noexcept
{
    if (moduleId < kFirstAlgorithmModuleId || moduleId >= kFirstAlgorithmModuleId + kNumAlgorithms)
        return nullptr;

    const int32_t type = moduleId - kFirstAlgorithmModuleId;
    return engineIndex >= 0 && engineIndex < algorithmRows[type] ? algorithms[type] : nullptr;
}

const ParameterDescriptor* ReverbEngine::engineTableRow (int32_t moduleId, int32_t engineIndex) const noexcept
{
    if (moduleId < moduleIdMaster || moduleId > moduleIdEq)
        return nullptr;

    int32_t numRows = 0;
    const ParameterDescriptor* const table = getParameterTable (moduleId, numRows);
    return engineIndex >= 0 && engineIndex < numRows ? table + engineIndex : nullptr;
}

void ReverbEngine::applyEngineParameter (int32_t moduleId, int32_t engineIndex, float v, float x) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    if (moduleId == moduleIdMaster)
    {
        static constexpr SmoothedIndex targets[numMasterParameters] =
            { smoothInLevel, smoothDryLevel, smoothWetLevel,
              smoothDryLeftPan, smoothDryRightPan, smoothWetLeftPan, smoothWetRightPan };

        const bool isLevel = engineIndex <= masterWetLevel;
        smoothed[targets[engineIndex]].setTarget (isLevel ? levelGainFor (v, x) : v);
        return;
    }

    if (moduleId == moduleIdGate)
    {
        // Position rows hold clamped whole numbers; the note lengths are indexed by them.
        const auto noteFor = [] (float position) { return noteLengthsBeats[std::clamp ((int32_t) position, 0, numNoteLengths - 1)]; };

        switch (engineIndex)
        {
            case gateSwitch:       gateOn.store ((int32_t) v, relaxed); break;
            case gateThreshold:    gateThresholdDb.store (v, relaxed);      markPending (pendingGateLevels); break;
            case gateAttackTime:   gateAttackSeconds.store (v, relaxed);    markPending (pendingGateAttack); break;
            case gateReleaseTime:  releaseTimeSeconds.store (v, relaxed);   markPending (pendingGateRelease); break;
            case gateHoldTime:     holdTimeSeconds.store (v, relaxed);      markPending (pendingGateHold); break;
            case gateShape:        gateShapeValue.store ((int32_t) v, relaxed); markPending (pendingGateCurve); break;
            case gateSlope:        gateSlopeValue.store (x, relaxed);       markPending (pendingGateCurve); break;
            case gateReleaseSync:  releaseSync.store ((int32_t) v, relaxed); markPending (pendingGateRelease); break;
            case gateReleaseNote:  releaseNoteBeats.store (noteFor (v), relaxed); markPending (pendingGateRelease); break;
            case gateHoldSync:     holdSync.store ((int32_t) v, relaxed);   markPending (pendingGateHold); break;
            case gateHoldNote:     holdNoteBeats.store (noteFor (v), relaxed); markPending (pendingGateHold); break;
            default: break;
        }

        return;
    }

    if (moduleId == moduleIdEq)
    {
        switch (engineIndex)
        {
            case eqSwitch:         eqOn.store ((int32_t) v, relaxed); markPending (pendingEqBand1 | pendingEqBand2); break;
            case eqBand1Gain:      eqGainDb[0].store (v, relaxed);      markPending (pendingEqBand1); break;
            case eqBand1Frequency: eqFrequencyHz[0].store (v, relaxed); markPending (pendingEqBand1); break;
            case eqBand1Q:         eqQ[0].store (v, relaxed);           markPending (pendingEqBand1); break;
            case eqBand2Gain:      eqGainDb[1].store (v, relaxed);      markPending (pendingEqBand2); break;
            case eqBand2Frequency: eqFrequencyHz[1].store (v, relaxed); markPending (pendingEqBand2); break;
            case eqBand2Q:         eqQ[1].store (v, relaxed);           markPending (pendingEqBand2); break;
            default: break;
        }
    }
}

void ReverbEngine::markPending (uint32_t changes) noexcept
{
    pendingChanges.request (changes);
}

void ReverbEngine::applyPendingChanges() noexcept
{
    const uint32_t changes = pendingChanges.take();

    if (changes == 0)
        return;

    constexpr auto relaxed = std::memory_order_relaxed;

    if ((changes & pendingSelection) != 0)
    {
        targetAlgorithm = algorithms[std::clamp (requestedAlgorithm.load (relaxed), 0, kNumAlgorithms - 1)];

        // The new algorithm starts from silence; the one being heard fades out first.
        if (targetAlgorithm != currentAlgorithm)
        {
            targetAlgorithm->reset();
            crossfadeState = 1;
        }
    }

    if ((changes & pendingGateLevels) != 0)
    {
        gate.setThreshold (gateThresholdDb.load (relaxed));
        gate.updateThresholds();
    }

    if ((changes & pendingGateCurve) != 0)
    {
        gate.setShape (gateShapeValue.load (relaxed));
        gate.setSlope (gateSlopeValue.load (relaxed));
        gate.updateReleaseCurve();
    }

    // The attack goes first: a hold set in the same block includes the new attack.
    if ((changes & pendingGateAttack) != 0)   gate.setAttackTime (gateAttackSeconds.load (relaxed));
    if ((changes & pendingGateRelease) != 0)  updateGateReleaseTime();
    if ((changes & pendingGateHold) != 0)     updateGateHoldTime();
    if ((changes & pendingEqBand1) != 0)      updateEqBand1();
    if ((changes & pendingEqBand2) != 0)      updateEqBand2();
}

void ReverbEngine::updateEqBand (int32_t band) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    Biquad& left = eqSections[band][0];

    if (eqOn.load (relaxed) == 0)
    {
        left.setUnity();
    }
    else
    {
        const float gainDb = eqGainDb[band].load (relaxed);
        const float frequencyHz = eqFrequencyHz[band].load (relaxed);
        const float q = eqQ[band].load (relaxed);

        // The ends of the Q range: band 1 becomes a low shelf or a low cut, band 2 a
        // high shelf or a high cut.
        if (q < kShelfBelowQ)
        {
            if (band == 0) left.designLowShelf (gainDb, frequencyHz, kShelfQ, kShelfQ);
            else           left.designHighShelf (gainDb, frequencyHz, kShelfQ, kShelfQ);
        }
        else if (q <= kCutAboveQ)
        {
            left.designPeak (gainDb, frequencyHz, q);
        }
        else
        {
            if (band == 0) left.designHighPass (frequencyHz, kCutDamping);
            else           left.designLowPass (frequencyHz, kCutDamping);
        }
    }

    eqSections[band][1].copyCoefficients (left);
}

void ReverbEngine::updateEqBand1() noexcept  { updateEqBand (0); }
void ReverbEngine::updateEqBand2() noexcept  { updateEqBand (1); }

float ReverbEngine::syncedGateTime (float noteBeats, const ParameterDescriptor& row) const noexcept
{
    // A synced time is bounded by its position row (0..10 s), not by the plain time row.
    const float seconds = noteBeats * 60.0f / tempo.load (std::memory_order_relaxed);
    return std::clamp (seconds, row.minimum, row.maximum);
}

void ReverbEngine::updateGateReleaseTime() noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    if (releaseSync.load (relaxed) == 0)
        gate.setReleaseTime (releaseTimeSeconds.load (relaxed));
    else
        gate.setReleaseTime (syncedGateTime (releaseNoteBeats.load (relaxed), gateParameters[gateReleaseNote]));
}

void ReverbEngine::updateGateHoldTime() noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    if (holdSync.load (relaxed) == 0)
        gate.setHoldTime (holdTimeSeconds.load (relaxed));
    else
        gate.setHoldTime (syncedGateTime (holdNoteBeats.load (relaxed), gateParameters[gateHoldNote]));
}

//==============================================================================
void ReverbEngine::selectReverb (int32_t moduleId) noexcept
{
    if (moduleId >= kFirstAlgorithmModuleId && moduleId < kFirstAlgorithmModuleId + kNumAlgorithms)
        selectAlgorithm (moduleId - kFirstAlgorithmModuleId);
}

void ReverbEngine::selectAlgorithm (int32_t type) noexcept
{
    if (type < 0 || type >= kNumAlgorithms)
        return;

    // The audio thread resets the new algorithm and starts the fade at its next block.
    requestedAlgorithm.store (type, std::memory_order_relaxed);
    markPending (pendingSelection);
}

void ReverbEngine::setTempo (float bpm) noexcept
{
    // Synced times divide by the tempo.
    if (! isFiniteValue (bpm) || bpm <= 0.0f || bpm == tempo.load (std::memory_order_relaxed))
        return;

    tempo.store (bpm, std::memory_order_relaxed);
    markPending (pendingGateRelease | pendingGateHold);

    for (auto* algorithm : algorithms)
        algorithm->setTempo (bpm);
}

//==============================================================================
int32_t ReverbEngine::getCurrentAlgorithmType() const noexcept
{
    for (int32_t type = 0; type < kNumAlgorithms; ++type)
        if (algorithms[type] == currentAlgorithm)
            return type;

    return -1;
}

int32_t ReverbEngine::getTargetAlgorithmType() const noexcept
{
    for (int32_t type = 0; type < kNumAlgorithms; ++type)
        if (algorithms[type] == targetAlgorithm)
            return type;

    return -1;
}

DspModule* ReverbEngine::getAlgorithm (int32_t type) const noexcept
{
    return type >= 0 && type < kNumAlgorithms ? algorithms[type] : nullptr;
}

const Biquad& ReverbEngine::getEqSection (int32_t band, int32_t channel) const noexcept
{
    return eqSections[std::clamp (band, 0, 1)][std::clamp (channel, 0, 1)];
}
