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
#include <cfloat>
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

    // The highest host rate accepted: the algorithms size their lines in signed 32-bit
    // sample counts, which a rate far beyond this would overflow.
    constexpr float kMaxSampleRate = 768000.0f;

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
    // Every step and coefficient divides by the rate, and the delay lengths grow with
    // it: an unusable rate keeps the present state.
    if (! isFiniteValue (newSampleRate) || newSampleRate <= 0.0f || newSampleRate > kMaxSampleRate)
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

namespace
{
    /** A sample that is not a finite number counts as silence. */
    inline float finiteOrZero (float x) noexcept    { return std::fabs (x) <= FLT_MAX ? x : 0.0f; }

    /** Host channel plus the anti-denormal noise, times the input level: the same
        sums and products as adding the noise into a block and scaling it. A null
        channel is silence (0 + noise). A non-finite host sample counts as 0, and a
        level that carries a sample beyond the float range makes it 0, so nothing
        past this point ever sees a non-finite input. */
    void levelInput (float* destination, const float* host, const float* noise, float gain) noexcept
    {
        if (host == nullptr)
        {
            for (int i = 0; i < kBlockSize; i += 4)
            {
                float r[4];
                for (int j = 0; j < 4; ++j) r[j] = (0.0f + noise[i + j]) * gain;
                for (int j = 0; j < 4; ++j) destination[i + j] = r[j];
            }

            return;
        }

        for (int i = 0; i < kBlockSize; i += 4)
        {
            float r[4];
            for (int j = 0; j < 4; ++j) r[j] = finiteOrZero ((finiteOrZero (host[i + j]) + noise[i + j]) * gain);
            for (int j = 0; j < 4; ++j) destination[i + j] = r[j];
        }
    }

    /** The gains of the final mix. Pan mix: out = ((wetL a + wetR b) + inL c) + inR d
        per side. Source mix: out = wet + inL c (+ inR d). */
    struct MixGains
    {
        float wetLeft[2], wetRight[2], dryLeft[2], dryRight[2];    // [to left, to right]
    };

    /** Wet gain (per sample), then the mix of both outputs in one pass, summed in
        the order of the separate scale and add-scaled passes. */
    template <bool sourceMix, bool rightDry>
    void mixOutputs (float* outLeft, float* outRight, const float* wetLeft, const float* wetRight,
                     const float* inLeft, const float* inRight, const float* wetGain, const MixGains& g) noexcept
    {
        for (int i = 0; i < kBlockSize; i += 4)
        {
            float l[4], r[4];

            for (int j = 0; j < 4; ++j)
            {
                const float wl = wetLeft[i + j] * wetGain[i + j];
                const float wr = wetRight[i + j] * wetGain[i + j];

                if (sourceMix)
                {
                    l[j] = wl + inLeft[i + j] * g.dryLeft[0];
                    r[j] = wr + inLeft[i + j] * g.dryLeft[1];
                }
                else
                {
                    l[j] = (wl * g.wetLeft[0] + wr * g.wetRight[0]) + inLeft[i + j] * g.dryLeft[0];
                    r[j] = (wl * g.wetLeft[1] + wr * g.wetRight[1]) + inLeft[i + j] * g.dryLeft[1];
                }

                if (rightDry)
                {
                    l[j] = l[j] + inRight[i + j] * g.dryRight[0];
                    r[j] = r[j] + inRight[i + j] * g.dryRight[1];
                }
            }

            for (int j = 0; j < 4; ++j) outLeft[i + j] = l[j];
            for (int j = 0; j < 4; ++j) outRight[i + j] = r[j];
        }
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
    const float* host[2];

    for (int c = 0; c < 2; ++c)
        host[c] = (inputs != nullptr && c < numInputs) ? inputs[c] : nullptr;

    for (int32_t offset = 0; offset < numFrames; offset += kBlockSize)
    {
        processAudioBlock (host[0] != nullptr ? host[0] + offset : nullptr,
                           host[1] != nullptr ? host[1] + offset : nullptr);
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
        processAudioBlock (fifos[0].get() + consumed, fifos[1].get() + consumed);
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

    /** The blocks of one wet-filter pass: source into destination (the same blocks or
        not) and, for a block that only gathers, the decimation's pre-filter work on input. */
    struct WetFilterJob
    {
        const float* source[2];
        float* destination[2];
        const float* input[2];
        const DecimationStage::GatherPass* pass;
    };

   #if defined (__SSE2__)
    // The left and right chains run in the two low lanes of one vector: each lane
    // computes the scalar difference equation with the same operations in the same
    // order, so the results are those of the filters run one by one. The upper two
    // lanes carry zeros.
    inline __m128 lanePair (float left, float right) noexcept   { return _mm_setr_ps (left, right, 0.0f, 0.0f); }
    inline float laneOf (__m128 v, int lane) noexcept           { float f[4]; _mm_storeu_ps (f, v); return f[lane]; }

    /** One section's difference equation for both sides, as Biquad::process computes it. */
    struct SectionPair
    {
        SectionPair (const Biquad& l, const Biquad& r) noexcept
            : c0 (lanePair (l.b0, r.b0)), c1 (lanePair (l.b1, r.b1)), c2 (lanePair (l.b2, r.b2)),
              d1 (lanePair (l.a1, r.a1)), d2 (lanePair (l.a2, r.a2)),
              xa (lanePair (l.x1, r.x1)), xb (lanePair (l.x2, r.x2)),
              ya (lanePair (l.y1, r.y1)), yb (lanePair (l.y2, r.y2)) {}

        __m128 next (__m128 x) noexcept
        {
            const __m128 y = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (c0, x), _mm_mul_ps (c1, xa)),
                                                                 _mm_mul_ps (c2, xb)),
                                                     _mm_mul_ps (d1, ya)),
                                         _mm_mul_ps (d2, yb));
            xb = xa; xa = x;
            yb = ya; ya = y;
            return y;
        }

        void store (Biquad& l, Biquad& r) const noexcept
        {
            l.x1 = laneOf (xa, 0); l.x2 = laneOf (xb, 0); l.y1 = laneOf (ya, 0); l.y2 = laneOf (yb, 0);
            r.x1 = laneOf (xa, 1); r.x2 = laneOf (xb, 1); r.y1 = laneOf (ya, 1); r.y2 = laneOf (yb, 1);
        }

        const __m128 c0, c1, c2, d1, d2;
        __m128 xa, xb, ya, yb;
    };

    inline __m128 pairAt (const float* pairs) noexcept
    {
        return _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (pairs));
    }

    inline void storePair (float* pairs, __m128 v) noexcept
    {
        _mm_storel_pi (reinterpret_cast<__m64*> (pairs), v);
    }

    /** Two 32-sample blocks as 32 (left, right) pairs. */
    inline void interleave (float* pairs, const float* left, const float* right) noexcept
    {
        for (int i = 0; i < kBlockSize; i += 4)
        {
            const __m128 l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
            _mm_storeu_ps (pairs + 2 * i, _mm_unpacklo_ps (l, r));
            _mm_storeu_ps (pairs + 2 * i + 4, _mm_unpackhi_ps (l, r));
        }
    }

    inline void deinterleave (float* left, float* right, const float* pairs) noexcept
    {
        for (int i = 0; i < kBlockSize; i += 4)
        {
            const __m128 a = _mm_loadu_ps (pairs + 2 * i), b = _mm_loadu_ps (pairs + 2 * i + 4);
            _mm_storeu_ps (left + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (right + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
        }
    }

    /** A coefficient of the left and the right filter, repeated for two pairs. */
    inline __m128 twoPairs (float left, float right) noexcept   { return _mm_setr_ps (left, right, left, right); }

    /** The input terms of a section over 32 interleaved pairs, 4-wide: u = b0 x + b1 x1 + b2 x2,
        where x holds the two older pairs (x2, then x1) before the block's pairs. */
    inline void sectionInputTerms (float* u, const float* x, const Biquad& l, const Biquad& r) noexcept
    {
        const __m128 c0 = twoPairs (l.b0, r.b0), c1 = twoPairs (l.b1, r.b1), c2 = twoPairs (l.b2, r.b2);

        for (int k = 0; k < 2 * kBlockSize; k += 4)
            _mm_storeu_ps (u + k, _mm_add_ps (_mm_add_ps (_mm_mul_ps (c0, _mm_loadu_ps (x + 4 + k)),
                                                          _mm_mul_ps (c1, _mm_loadu_ps (x + 2 + k))),
                                              _mm_mul_ps (c2, _mm_loadu_ps (x + k))));
    }

    /** The tone filter's input terms likewise: u = b0 x + b1 x1, x1 being the pair before the block's. */
    inline void toneInputTerms (float* u, const float* x, const FirstOrderFilter& l, const FirstOrderFilter& r) noexcept
    {
        const __m128 c0 = twoPairs (l.b0, r.b0), c1 = twoPairs (l.b1, r.b1);

        for (int k = 0; k < 2 * kBlockSize; k += 4)
            _mm_storeu_ps (u + k, _mm_add_ps (_mm_mul_ps (c0, _mm_loadu_ps (x + 2 + k)),
                                              _mm_mul_ps (c1, _mm_loadu_ps (x + k))));
    }

    /** Tone filter and the active EQ sections of both sides in one pass; the three
        recursions of a side are independent chains across samples, so they overlap.
        With gather, the decimation's pre-filters run on the input in the same loop.
        The input terms of the first filter of each chain are formed beforehand for
        the whole block; every output is still summed in the scalar order
        b0 x + b1 x1 (+ b2 x2) + a1 y1 (+ a2 y2). */
    template <bool band1, bool band2, bool gather>
    void filterWetChain (const WetFilterJob& job, FirstOrderFilter* tone, Biquad (&eq)[2][2]) noexcept
    {
        const DecimationStage::GatherPass* const pass = job.pass;

        // tone: input pairs after the last input pair, then the input terms
        alignas (16) float toneIn[2 + 2 * kBlockSize];
        alignas (16) float toneTerms[2 * kBlockSize];
        alignas (16) float out[2 * kBlockSize];
        toneIn[0] = tone[0].x1;
        toneIn[1] = tone[1].x1;
        interleave (toneIn + 2, job.source[0], job.source[1]);
        toneInputTerms (toneTerms, toneIn, tone[0], tone[1]);

        // pre-filter: the two older input pairs, the block, then the input terms
        alignas (16) float preIn[4 + 2 * kBlockSize];
        alignas (16) float preTerms[2 * kBlockSize];
        alignas (16) float preOut[2 * kBlockSize];
        Biquad& preL = gather ? *pass->preFilters[0] : eq[0][0];
        Biquad& preR = gather ? *pass->preFilters[1] : eq[0][1];

        if (gather)
        {
            preIn[0] = preL.x2; preIn[1] = preR.x2;
            preIn[2] = preL.x1; preIn[3] = preR.x1;
            interleave (preIn + 4, job.input[0], job.input[1]);
            sectionInputTerms (preTerms, preIn, preL, preR);
        }

        const __m128 toneD1 = lanePair (tone[0].a1, tone[1].a1);
        __m128 toneY = lanePair (tone[0].y1, tone[1].y1);
        const __m128 preD1 = lanePair (preL.a1, preR.a1), preD2 = lanePair (preL.a2, preR.a2);
        __m128 preYa = lanePair (preL.y1, preR.y1), preYb = lanePair (preL.y2, preR.y2);
        SectionPair s1 (eq[0][0], eq[0][1]), s2 (eq[1][0], eq[1][1]);

        for (int i = 0; i < kBlockSize; ++i)
        {
            if (gather)
            {
                const __m128 x = _mm_add_ps (_mm_add_ps (pairAt (preTerms + 2 * i), _mm_mul_ps (preD1, preYa)),
                                             _mm_mul_ps (preD2, preYb));
                preYb = preYa;
                preYa = x;
                storePair (preOut + 2 * i, x);
            }

            toneY = _mm_add_ps (pairAt (toneTerms + 2 * i), _mm_mul_ps (toneD1, toneY));
            __m128 y = toneY;

            if (band1) y = s1.next (y);
            if (band2) y = s2.next (y);

            storePair (out + 2 * i, y);
        }

        deinterleave (job.destination[0], job.destination[1], out);

        constexpr int last = 2 * kBlockSize;
        tone[0].x1 = toneIn[last];
        tone[1].x1 = toneIn[last + 1];
        tone[0].y1 = laneOf (toneY, 0);
        tone[1].y1 = laneOf (toneY, 1);

        if (band1) s1.store (eq[0][0], eq[0][1]);
        if (band2) s2.store (eq[1][0], eq[1][1]);

        if (gather)
        {
            deinterleave (pass->filtered[0], pass->filtered[1], preOut);
            preL.x1 = preIn[last + 2]; preR.x1 = preIn[last + 3];
            preL.x2 = preIn[last];     preR.x2 = preIn[last + 1];
            preL.y1 = laneOf (preYa, 0); preR.y1 = laneOf (preYa, 1);
            preL.y2 = laneOf (preYb, 0); preR.y2 = laneOf (preYb, 1);
        }
    }
   #else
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
    template <bool band1, bool band2, bool gather>
    void filterWetChain (const WetFilterJob& job, FirstOrderFilter* tone, Biquad (&eq)[2][2]) noexcept
    {
        if (gather)
            Biquad::processPair (*job.pass->preFilters[0], job.pass->filtered[0], job.input[0],
                                 *job.pass->preFilters[1], job.pass->filtered[1], job.input[1]);

        float* left = job.destination[0];
        float* right = job.destination[1];
        ToneState toneL (tone[0]), toneR (tone[1]);
        SectionState b1L (eq[0][0]), b1R (eq[0][1]), b2L (eq[1][0]), b2R (eq[1][1]);

        for (int i = 0; i < kBlockSize; ++i)
        {
            float l = toneL.next (job.source[0][i]);
            float r = toneR.next (job.source[1][i]);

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
   #endif

    /** Tone filter, then the two EQ bands, over one job; with gather, also the
        decimation's pre-filter pass of a block that only gathers. */
    template <bool gather>
    void filterWet (const WetFilterJob& job, FirstOrderFilter* wetTone, Biquad (&eqSections)[2][2]) noexcept
    {
        // A unity section passes its block unchanged; it only needs the state it would have had.
        const bool band1 = ! (isUnity (eqSections[0][0]) && isUnity (eqSections[0][1]));
        const bool band2 = ! (isUnity (eqSections[1][0]) && isUnity (eqSections[1][1]));

        if (band1 && band2)  filterWetChain<true, true, gather> (job, wetTone, eqSections);
        else if (band1)      filterWetChain<true, false, gather> (job, wetTone, eqSections);
        else if (band2)      filterWetChain<false, true, gather> (job, wetTone, eqSections);
        else                 filterWetChain<false, false, gather> (job, wetTone, eqSections);

        for (int band = 0; band < 2; ++band)
        {
            if (band == 0 ? ! band1 : ! band2)
            {
                passThroughState (eqSections[band][0], job.destination[0]);
                passThroughState (eqSections[band][1], job.destination[1]);
            }
        }
    }
}

//==============================================================================
void ReverbEngine::processAudioBlock (const float* hostLeft, const float* hostRight) noexcept
{
    applyPendingChanges();

    const int32_t nIn = numInputs;
    const int32_t nOut = numOutputs;
    const float* const noiseBlock = noise->data();

    // input level and the anti-denormal noise; one input channel feeds both sides
    const float inGain = smoothed[smoothInLevel].next();

    if (inGain >= kSilentInputGain)
    {
        levelInput (inputBlocks[0].data(), hostLeft, noiseBlock, inGain);
        levelInput (inputBlocks[1].data(), nIn >= 2 ? hostRight : hostLeft, noiseBlock, inGain);
    }
    else
    {
        copyBlock (inputBlocks[0].data(), noiseBlock);
        copyBlock (inputBlocks[1].data(), noiseBlock);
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

    // wet signal, then tone and EQ; a block at which the decimated algorithm does not
    // run takes its wet block from an earlier run and pre-filters its input in the
    // same pass
    WetFilterJob job { { wetBlocks[0].data(), wetBlocks[1].data() }, { wetBlocks[0].data(), wetBlocks[1].data() },
                       { inputBlocks[0].data(), inputBlocks[1].data() }, nullptr };
    DecimationStage::GatherPass pass;

    if (currentAlgorithm == nullptr)
    {
        job.source[0] = inputBlocks[0].data();
        job.source[1] = inputBlocks[1].data();
        filterWet<false> (job, wetTone, eqSections);
    }
    else if (decimation.beginGatherPass (pass))
    {
        job.source[0] = pass.wet[0];
        job.source[1] = pass.wet[1];
        job.pass = &pass;
        filterWet<true> (job, wetTone, eqSections);
        decimation.endGatherPass();
    }
    else
    {
        decimation.process (*currentAlgorithm, wetBlocks, inputBlocks);
        filterWet<false> (job, wetTone, eqSections);
    }

    // The input is always finite, but an extreme one can still overflow a state
    // inside; whatever has gone non-finite is cleared rather than heard for good.
    if (! (isBlockFinite (wetBlocks[0].data()) && isBlockFinite (wetBlocks[1].data())))
        clearWetStates();

    // wet gain, gated unless the Source algorithm is heard
    const bool sourceHeard = currentAlgorithm == source.get();
    const float wetGain = crossfadeGain * smoothed[smoothWetLevel].next();
    alignas (16) float constantGain[kBlockSize];
    const float* wetGains = constantGain;

    if (gateOn.load (std::memory_order_relaxed) == 0 || sourceHeard)
        std::fill (constantGain, constantGain + kBlockSize, wetGain);
    else
        wetGains = gateRamp.rampTo (wetGain * gateGain).data();

    // mix
    float* outLeft = ioBlocks->outputs[0].data();
    float* outRight = ioBlocks->outputs[1].data();
    const float* inLeft = inputBlocks[0].data();
    const float* inRight = inputBlocks[1].data();
    const float* wetLeft = wetBlocks[0].data();
    const float* wetRight = wetBlocks[1].data();
    MixGains g;

    // (a single output is the left one: the right side is computed but never delivered)
    if (sourceHeard)
    {
        // the Source algorithm places the dry signal itself
        const float dry = smoothed[smoothDryLevel].next();
        g.dryLeft[0] = source->getDryGainLeftToLeft() * dry;
        g.dryLeft[1] = source->getDryGainLeftToRight() * dry;
        g.dryRight[0] = source->getDryGainRightToLeft() * dry;
        g.dryRight[1] = source->getDryGainRightToRight() * dry;

        if (nIn > 1)
            mixOutputs<true, true> (outLeft, outRight, wetLeft, wetRight, inLeft, inRight, wetGains, g);
        else
            mixOutputs<true, false> (outLeft, outRight, wetLeft, wetRight, inLeft, inRight, wetGains, g);
    }
    else
    {
        panGains (smoothed[smoothWetLeftPan].next(), g.wetLeft[0], g.wetLeft[1]);
        panGains (smoothed[smoothWetRightPan].next(), g.wetRight[0], g.wetRight[1]);

        const float dry = smoothed[smoothDryLevel].next();
        float l, r;
        panGains (smoothed[smoothDryLeftPan].next(), l, r);
        g.dryLeft[0] = l * dry;
        g.dryLeft[1] = r * dry;
        panGains (smoothed[smoothDryRightPan].next(), l, r);
        g.dryRight[0] = l * dry;
        g.dryRight[1] = r * dry;

        mixOutputs<false, true> (outLeft, outRight, wetLeft, wetRight, inLeft, inRight, wetGains, g);
    }

    meters[2].raise (blockPeak (outLeft));
    meters[3].raise (blockPeak (nOut > 1 ? outRight : outLeft));
}

void ReverbEngine::clearWetStates() noexcept
{
    if (currentAlgorithm != nullptr)
        currentAlgorithm->reset();

    decimation.reset();

    for (auto& band : eqSections)
        for (auto& section : band)
            section.resetState();

    for (auto& tone : wetTone)
        tone.resetState();

    for (auto& block : wetBlocks)
        clearBlock (block.data());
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
