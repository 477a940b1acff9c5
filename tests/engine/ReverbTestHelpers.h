#pragma once

// Measurement helpers for the reverb algorithm tests: running an algorithm through
// its module interface on given or seeded inputs, Schroeder decay times (whole
// band or filtered), the engine's host-to-internal rate mapping, and the checks
// every algorithm shares (its table, "reset really clears", one input feeding
// both sides, finite and decaying output at extreme settings, the band decays the
// Low and High multipliers move).

#include "engine/AudioBlock.h"
#include "engine/Biquad.h"
#include "engine/DspModule.h"
#include "engine/ParameterDescriptor.h"
#include "engine/algorithms/EarlyReflectionNetwork.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace reverbtest
{
    /** Output of an algorithm, one vector per channel. */
    struct StereoSignal
    {
        std::vector<float> left, right;
    };

    /** Runs numBlocks blocks; the input block b is made by fillInput (b, left, right). */
    template <typename FillInput>
    StereoSignal run (DspModule& module, int numBlocks, FillInput&& fillInput)
    {
        StereoSignal out;
        out.left.reserve ((size_t) numBlocks * kBlockSize);
        out.right.reserve ((size_t) numBlocks * kBlockSize);

        AudioBlock inputs[2], outputs[2];

        for (int b = 0; b < numBlocks; ++b)
        {
            inputs[0] = AudioBlock();
            inputs[1] = AudioBlock();
            fillInput (b, inputs[0], inputs[1]);
            module.process (outputs, inputs, 0);

            for (int i = 0; i < kBlockSize; ++i)
            {
                out.left.push_back (outputs[0][i]);
                out.right.push_back (outputs[1][i]);
            }
        }

        return out;
    }

    /** The response to a unit impulse at sample 0 of both inputs (or the left only). */
    inline StereoSignal impulseResponse (DspModule& module, int numBlocks, bool leftOnly = false)
    {
        return run (module, numBlocks, [leftOnly] (int b, AudioBlock& l, AudioBlock& r)
        {
            if (b == 0)
            {
                l[0] = 1.0f;
                r[0] = leftOnly ? 0.0f : 1.0f;
            }
        });
    }

    /** The response to a seeded white-noise burst of burstBlocks blocks in both inputs. */
    inline StereoSignal burstResponse (DspModule& module, int numBlocks, int burstBlocks, uint32_t seed = 1)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        return run (module, numBlocks, [&] (int b, AudioBlock& l, AudioBlock& r)
        {
            if (b < burstBlocks)
                for (int i = 0; i < kBlockSize; ++i)
                {
                    l[i] = noise (generator);
                    r[i] = noise (generator);
                }
        });
    }

    /** Runs blocks of silence without resetting, so smoothed gains, fades and LFOs move on. */
    inline void runSilence (DspModule& module, int numBlocks)
    {
        run (module, numBlocks, [] (int, AudioBlock&, AudioBlock&) {});
    }

    /** Runs silent blocks so that smoothed gains reach their targets (the snap to 0
        takes about 170 blocks), then resets the module. */
    inline void settle (DspModule& module, int numBlocks = 200)
    {
        runSilence (module, numBlocks);
        module.reset();
    }

    /** Enough silent blocks for a resize fade at the highest internal rate (0.2 s)
        and for the smoothed gains to snap onto their targets. */
    constexpr int resizeFadeSettleBlocks = 1200;

    /** Settles through a whole resize fade, then resets the module. */
    inline void settleAndReset (DspModule& module)
    {
        settle (module, resizeFadeSettleBlocks);
    }

    /** Sets an algorithm to deliver its wet signal only, as the engine runs it. */
    template <typename Algorithm>
    void setWetOnly (Algorithm& algorithm)
    {
        algorithm.setParameter (Algorithm::wetParameter, 100.0f, 0);
        algorithm.setParameter (Algorithm::dryParameter, 0.0f, 0);
    }

    /** An algorithm prepared at `rate` and set to wet only (its gains still gliding
        onto their targets: settle it before measuring). */
    template <typename Algorithm>
    std::unique_ptr<Algorithm> makeWetOnly (float rate, int32_t numInputs = 2, int32_t numOutputs = 2)
    {
        auto algorithm = std::make_unique<Algorithm> (0);
        algorithm->prepare (rate, numInputs, numOutputs);
        setWetOnly (*algorithm);
        return algorithm;
    }

    /** Largest magnitude over [start, end) samples of both channels. */
    inline float peak (const StereoSignal& s, size_t start = 0, size_t end = SIZE_MAX)
    {
        float result = 0.0f;
        end = std::min (end, s.left.size());

        for (size_t i = start; i < end; ++i)
            result = std::max ({ result, std::fabs (s.left[i]), std::fabs (s.right[i]) });

        return result;
    }

    /** Index of the first sample whose magnitude exceeds threshold, or -1. */
    inline int firstArrival (const std::vector<float>& signal, float threshold = 1.0e-6f)
    {
        for (size_t i = 0; i < signal.size(); ++i)
            if (std::fabs (signal[i]) > threshold)
                return (int) i;

        return -1;
    }

    /** True when every sample is finite. */
    inline bool allFinite (const StereoSignal& s)
    {
        for (const auto* channel : { &s.left, &s.right })
            for (auto v : *channel)
                if (! std::isfinite (v))
                    return false;

        return true;
    }

    /** Energy of both channels over [start, end) samples. */
    inline double energy (const StereoSignal& s, size_t start, size_t end)
    {
        double sum = 0.0;
        end = std::min (end, s.left.size());

        for (size_t i = start; i < end; ++i)
            sum += (double) s.left[i] * (double) s.left[i] + (double) s.right[i] * (double) s.right[i];

        return sum;
    }

    /** Filters a signal through a biquad designed at the given rate. */
    template <typename Design>
    std::vector<float> filtered (const std::vector<float>& signal, float rate, Design&& design)
    {
        Biquad filter;
        filter.sampleRate = rate;
        design (filter);

        std::vector<float> out (signal.size());
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        for (size_t i = 0; i < signal.size(); ++i)
        {
            const float x = signal[i];
            const float y = filter.b0 * x + filter.b1 * x1 + filter.b2 * x2 + filter.a1 * y1 + filter.a2 * y2;
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            out[i] = y;
        }

        return out;
    }

    /** T60 in seconds by Schroeder backward integration of both channels' squared
        responses (their energies summed), from the least-squares slope of the
        integral between fromDb and toDb, extrapolated to 60 dB; -1 when the curve
        never falls to toDb. A later range leaves out early reflections and build-up. */
    inline double schroederDecaySecondsBetween (const std::vector<float>& left, const std::vector<float>& right,
                                                double rate, double fromDb, double toDb)
    {
        const size_t n = left.size();
        std::vector<double> curve (n + 1, 0.0);

        for (size_t i = n; i-- > 0;)
            curve[i] = curve[i + 1] + (double) left[i] * (double) left[i] + (double) right[i] * (double) right[i];

        if (curve[0] <= 0.0)
            return -1.0;

        double sumT = 0, sumY = 0, sumTT = 0, sumTY = 0;
        int count = 0;
        bool reachedEnd = false;

        for (size_t i = 0; i < n; ++i)
        {
            const double db = 10.0 * std::log10 (curve[i] / curve[0] + 1.0e-300);

            if (db > fromDb)
                continue;

            if (db < toDb)
            {
                reachedEnd = true;
                break;
            }

            const double t = (double) i / rate;
            sumT += t; sumY += db; sumTT += t * t; sumTY += t * db;
            ++count;
        }

        if (! reachedEnd || count < 2)
            return -1.0;

        const double slope = (count * sumTY - sumT * sumY) / (count * sumTT - sumT * sumT);
        return slope < 0.0 ? -60.0 / slope : -1.0;
    }

    inline double schroederDecaySecondsBetween (const StereoSignal& response, double rate, double fromDb, double toDb)
    {
        return schroederDecaySecondsBetween (response.left, response.right, rate, fromDb, toDb);
    }

    /** Decay time (s) fitted between -5 and -25 dB of the Schroeder integral. */
    inline double schroederDecaySeconds (const std::vector<float>& left, const std::vector<float>& right, double rate)
    {
        return schroederDecaySecondsBetween (left, right, rate, -5.0, -25.0);
    }

    inline double schroederDecaySeconds (const StereoSignal& s, double rate)
    {
        return schroederDecaySeconds (s.left, s.right, rate);
    }

    /** Decay time of the response filtered to a band by `design` (a Biquad design). */
    template <typename Design>
    double bandDecaySeconds (const StereoSignal& s, float rate, Design&& design)
    {
        return schroederDecaySeconds (filtered (s.left, rate, design), filtered (s.right, rate, design), (double) rate);
    }

    /** The decay time (s) of an impulse response at 44100 Hz of make()'s algorithm
        with Time at each of `times` seconds, rendered for lengthFactor times that
        Time plus extraSeconds. */
    template <typename Make>
    std::vector<double> decayTimesOverTime (Make&& make, const std::vector<float>& times, float lengthFactor,
                                            float extraSeconds)
    {
        std::vector<double> t60;

        for (const float seconds : times)
        {
            auto algorithm = make();
            using Algorithm = std::remove_reference_t<decltype (*algorithm)>;
            algorithm->setParameter (Algorithm::timeParameter, seconds, 0);
            const auto ir = impulseResponse (*algorithm, (int) (44100.0f * lengthFactor * seconds + 44100.0f * extraSeconds) / 32);
            t60.push_back (schroederDecaySeconds (ir, 44100.0));
        }

        return t60;
    }

    /** Decay times (s) of a response's low and high bands. */
    struct BandDecays
    {
        double low, high;
    };

    /** The band decays of an algorithm at 44100 Hz with Time 1.5 s and its Low and
        High multipliers set: numBlocks of its impulse response, low-passed at
        lowBandHz and high-passed at highBandHz (Q 1.42). */
    template <typename Algorithm>
    BandDecays multiplierBandDecays (Algorithm& algorithm, float low, float high, int numBlocks,
                                     float lowBandHz, float highBandHz)
    {
        algorithm.setParameter (Algorithm::timeParameter, 1.5f, 0);
        algorithm.setParameter (Algorithm::lowParameter, low, 0);
        algorithm.setParameter (Algorithm::highParameter, high, 0);
        const auto ir = impulseResponse (algorithm, numBlocks);

        return { bandDecaySeconds (ir, 44100.0f, [lowBandHz] (Biquad& f) { f.designLowPass (lowBandHz, 1.42f); }),
                 bandDecaySeconds (ir, 44100.0f, [highBandHz] (Biquad& f) { f.designHighPass (highBandHz, 1.42f); }) };
    }

    /** Feeds the two inputs (missing samples are silence) and records numSamples of output. */
    inline StereoSignal render (DspModule& module, const std::vector<float>& inLeft,
                                const std::vector<float>& inRight, size_t numSamples)
    {
        const auto numBlocks = (int) ((numSamples + kBlockSize - 1) / kBlockSize);
        auto out = run (module, numBlocks, [&] (int b, AudioBlock& l, AudioBlock& r)
        {
            for (int i = 0; i < kBlockSize; ++i)
            {
                const auto n = (size_t) b * kBlockSize + (size_t) i;
                l[i] = n < inLeft.size() ? inLeft[n] : 0.0f;
                r[i] = n < inRight.size() ? inRight[n] : 0.0f;
            }
        });

        out.left.resize (numSamples);
        out.right.resize (numSamples);
        return out;
    }

    /** A unit impulse at sample `at`. */
    inline std::vector<float> impulseAt (size_t at = 0)
    {
        std::vector<float> x (at + 1, 0.0f);
        x[at] = 1.0f;
        return x;
    }

    /** Seeded white noise in -amplitude..amplitude. */
    inline std::vector<float> seededNoise (size_t numSamples, uint32_t seed, float amplitude = 0.5f)
    {
        return testsupport::seededNoise (numSamples, seed, amplitude);
    }

    /** The first numSamples of a designed section's impulse response. */
    inline std::vector<float> sectionImpulseResponse (Biquad filter, size_t numSamples)
    {
        filter.resetState();
        std::vector<float> h (numSamples + kBlockSize, 0.0f);
        h[0] = 1.0f;

        for (size_t start = 0; start < numSamples; start += kBlockSize)
            filter.processInPlace (h.data() + start);

        h.resize (numSamples);
        return h;
    }

    /** The first numSamples of the room band-pass's impulse response (the input
        filter of Room and Inverse). */
    inline std::vector<float> roomBandPassResponse (float rate, float lowHz, float highHz, size_t numSamples)
    {
        Biquad filter;
        filter.sampleRate = rate;
        designRoomBandPass (filter, lowHz, highHz);
        return sectionImpulseResponse (filter, numSamples);
    }

    /** A tap of an early or output pattern: its position (samples at the reference
        size) and its gain. */
    struct Tap
    {
        float position;
        float gain;
    };

    /** Adds h, delayed to `arrival` and scaled by gain, into a predicted response. */
    inline void addArrival (std::vector<double>& expected, const std::vector<float>& h, int arrival, double gain)
    {
        for (size_t n = (size_t) arrival; n < expected.size(); ++n)
            expected[n] += gain * (double) h[n - (size_t) arrival];
    }

    /** The rate the engine runs its algorithms at for a host rate: halved from
        88200 Hz, quartered from 176400 Hz. */
    inline float internalRateForHostRate (float hostRate)
    {
        if (hostRate >= 176400.0f)
            return hostRate / 4.0f;

        if (hostRate >= 88200.0f)
            return hostRate / 2.0f;

        return hostRate;
    }

    /** Host rates from the lowest the product accepts to the highest, including the
        rates just below each decimation step (the highest internal rates). */
    inline const std::vector<float>& hostRateGrid()
    {
        static const std::vector<float> rates { 11025.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f,
                                                88199.0f, 96000.0f, 176399.0f, 192000.0f };
        return rates;
    }

    /** The internal rates the host rate grid reaches, each once (rates within 1 Hz,
        which the algorithms treat alike, are taken once). */
    inline std::vector<float> internalRateGrid()
    {
        std::vector<float> rates;

        for (float hostRate : hostRateGrid())
        {
            const float rate = internalRateForHostRate (hostRate);

            if (std::none_of (rates.begin(), rates.end(), [rate] (float r) { return std::fabs (r - rate) <= 1.0f; }))
                rates.push_back (rate);
        }

        return rates;
    }

    //==============================================================================
    /** One row an algorithm's parameter table must hold. */
    struct ExpectedRow
    {
        const char* name;
        const char* unit;       // null where the row has no unit
        int32_t taper;
        float minimum, maximum;
    };

    /** Expects the table to hold the expected rows in order, each with its reserved field 0. */
    template <typename Table, size_t numRows>
    void expectParameterRows (const Table& table, const ExpectedRow (&expected)[numRows])
    {
        ASSERT_EQ (std::size (table), numRows);

        for (size_t i = 0; i < numRows; ++i)
        {
            const auto& row = table[i];
            SCOPED_TRACE (expected[i].name);
            EXPECT_STREQ (row.name, expected[i].name);

            if (expected[i].unit == nullptr)
                EXPECT_EQ (row.unit, nullptr);
            else
                EXPECT_STREQ (row.unit, expected[i].unit);

            EXPECT_EQ (row.taper, expected[i].taper);
            EXPECT_EQ (row.minimum, expected[i].minimum);
            EXPECT_EQ (row.maximum, expected[i].maximum);
            EXPECT_EQ (row.reserved, 0);
        }
    }

    /** Expects the module to return and record `table` with rowCount rows and the
        reserved fields every algorithm fills (4, 1, 0); returns whether the
        returned table matched. */
    template <typename Table>
    bool expectTableInfo (const DspModule& module, const Table& reportedTable, int32_t rowCount)
    {
        const auto* table = std::data (reportedTable);
        ParameterTableInfo info;
        const auto* reported = module.getParameterTable (info);
        EXPECT_EQ (reported, table);
        EXPECT_EQ (info.table, table);
        EXPECT_EQ (info.rowCount, rowCount);
        EXPECT_EQ (info.reservedA, 4);
        EXPECT_EQ (info.reservedB, 1);
        EXPECT_EQ (info.reservedC, 0);
        return reported == table;
    }

    //==============================================================================
    /** Expects two renders to be the same sample for sample. */
    inline void expectSameSignal (const StereoSignal& a, const StereoSignal& b)
    {
        EXPECT_EQ (a.left, b.left);
        EXPECT_EQ (a.right, b.right);
    }

    /** "Reset really clears": `used` hears `dirty` while `fresh` hears as much silence
        (so their LFOs and fades stay in step), both are reset, and then both must
        answer `probe` (numSamples of output) alike. */
    inline void expectResetReallyClears (DspModule& used, DspModule& fresh, const StereoSignal& dirty,
                                         const StereoSignal& probe, size_t numSamples)
    {
        render (used, dirty.left, dirty.right, dirty.left.size());
        render (fresh, {}, {}, dirty.left.size());
        used.reset();
        fresh.reset();

        const auto a = render (used, probe.left, probe.right, numSamples);
        const auto b = render (fresh, probe.left, probe.right, numSamples);
        expectSameSignal (a, b);
    }

    /** Expects a module prepared with one input to answer `input` exactly as one
        prepared with two answers it in both. */
    inline void expectOneInputFeedsBothSides (DspModule& mono, DspModule& stereo,
                                              const std::vector<float>& input, size_t numSamples)
    {
        const auto a = render (mono, input, {}, numSamples);
        const auto b = render (stereo, input, input, numSamples);
        expectSameSignal (a, b);
    }

    /** "Reset really clears" for an algorithm whose taps sweep: two at 48000 Hz with
        Wander full, settled through a resize fade; they run the same number of
        blocks, so their LFOs stay in step, and one of them hears a second of seeded
        noise first. Both must then answer two impulses alike. */
    template <typename Algorithm>
    void expectResetReallyClearsAtFullWander (uint32_t noiseSeed)
    {
        auto used = makeWetOnly<Algorithm> (48000.0f);
        auto fresh = makeWetOnly<Algorithm> (48000.0f);
        used->setParameter (Algorithm::wanderParameter, 100.0f, 0);
        fresh->setParameter (Algorithm::wanderParameter, 100.0f, 0);
        settleAndReset (*used);
        settleAndReset (*fresh);

        const auto input = seededNoise (48000, noiseSeed);
        expectResetReallyClears (*used, *fresh, { input, input }, { impulseAt(), impulseAt (100) }, 48000);
    }

    /** expectOneInputFeedsBothSides at 44100 Hz for an algorithm settled through a
        resize fade, on 20000 samples of seeded noise. */
    template <typename Algorithm>
    void expectOneInputFeedsBothSidesSettled (uint32_t noiseSeed, size_t numSamples)
    {
        auto mono = makeWetOnly<Algorithm> (44100.0f, 1);
        auto stereo = makeWetOnly<Algorithm> (44100.0f, 2);
        settleAndReset (*mono);
        settleAndReset (*stereo);
        expectOneInputFeedsBothSides (*mono, *stereo, seededNoise (20000, noiseSeed), numSamples);
    }

    //==============================================================================
    /** Normalised writes that take an algorithm to one corner of its settings. */
    struct Corner
    {
        const char* name;
        std::vector<std::pair<int32_t, float>> normalised;
    };

    /** The corner with all numRows rows at one normalised end. */
    inline Corner allRowsAt (const char* name, int32_t numRows, float normalised)
    {
        Corner corner { name, {} };

        for (int32_t i = 0; i < numRows; ++i)
            corner.normalised.push_back ({ i, normalised });

        return corner;
    }

    /** The corners every algorithm meets (all rows at their minimum, all at their
        maximum), then its own, then its defaults. */
    inline std::vector<Corner> cornersAround (int32_t numRows, const std::vector<Corner>& own)
    {
        std::vector<Corner> corners { allRowsAt ("all minimum", numRows, 0.0f), allRowsAt ("all maximum", numRows, 1.0f) };
        corners.insert (corners.end(), own.begin(), own.end());
        corners.push_back ({ "defaults", {} });
        return corners;
    }

    /** Writes a corner's settings. */
    inline void applyCorner (DspModule& module, const Corner& corner)
    {
        for (const auto& [index, value] : corner.normalised)
            module.setParameterNormalised (index, value, 0);
    }

    /** Writes a corner's settings, then sets the algorithm back to wet only (the
        corners at the row ends move the gains too). */
    template <typename Algorithm>
    void applyCornerWetOnly (Algorithm& algorithm, const Corner& corner)
    {
        applyCorner (algorithm, corner);
        setWetOnly (algorithm);
    }

    /** The makeAtCorner of expectFiniteAndDecayingAtEveryRate for an algorithm
        whose sizes fade: wet only at the corner, settled through the fade. */
    template <typename Algorithm>
    std::unique_ptr<Algorithm> makeAtCornerSettled (float rate, const Corner& corner)
    {
        auto algorithm = makeWetOnly<Algorithm> (rate);
        applyCornerWetOnly (*algorithm, corner);
        settleAndReset (*algorithm);
        return algorithm;
    }

    /** At every internal rate and corner, a burst of burstSeconds (the start of
        `noise`, in both inputs) and tailSeconds more must render finite output that
        is heard, and whose last window (as long as the burst) holds less than
        tailFraction of the loudest window's energy. makeAtCorner (rate, corner)
        returns the algorithm prepared at the rate, set to the corner and settled. */
    template <typename MakeAtCorner>
    void expectFiniteAndDecayingAtEveryRate (MakeAtCorner&& makeAtCorner, const std::vector<Corner>& corners,
                                             const std::vector<float>& noise, float burstSeconds,
                                             float tailSeconds, double tailFraction)
    {
        // the host rates 11025 .. 192000 Hz, as the internal rates they run the algorithm at
        for (float rate : internalRateGrid())
        {
            for (const auto& corner : corners)
            {
                SCOPED_TRACE (std::string (corner.name) + " at " + std::to_string ((int) rate) + " Hz");
                auto module = makeAtCorner (rate, corner);

                const auto inputLength = (size_t) (burstSeconds * rate);
                const std::vector<float> burst (noise.begin(), noise.begin() + (long) inputLength);
                const auto window = (size_t) (burstSeconds * rate);
                const auto out = render (*module, burst, burst, inputLength + (size_t) (tailSeconds * rate));

                ASSERT_TRUE (allFinite (out));

                const auto total = out.left.size();
                double loudest = 0.0;
                for (size_t start = 0; start + window <= total; start += window)
                    loudest = std::max (loudest, energy (out, start, start + window));

                EXPECT_GT (loudest, 0.0);
                EXPECT_LT (energy (out, total - window, total), tailFraction * loudest);
            }
        }
    }

    //==============================================================================
    /** One normalised write. */
    struct RowSetting
    {
        int32_t index;
        float normalised;
    };

    /** Each end of each row on its own (leaving out the gain rows, measured elsewhere,
        and the ends the constructor already holds, which every case starts from),
        then all settings rows at their low ends and at their high ends (leaving out
        the predelay sync switch as well). */
    template <typename Algorithm, typename IsConstructorValue>
    std::vector<std::vector<RowSetting>> rowEndCases (IsConstructorValue&& isConstructorValue)
    {
        using P = typename Algorithm::Parameter;
        auto isGain = [] (int32_t i) { return i == P::wetParameter || i == P::dryParameter || i == P::mixOffsetParameter; };
        std::vector<std::vector<RowSetting>> cases;

        for (int32_t i = 0; i < Algorithm::numParameterRows; ++i)
        {
            if (isGain (i))
                continue;

            for (const auto end : { 0.0f, 1.0f })
                if (! isConstructorValue (i, end))
                    cases.push_back ({ { i, end } });
        }

        std::vector<RowSetting> allLow, allHigh;

        for (int32_t i = 0; i < Algorithm::numParameterRows; ++i)
        {
            if (isGain (i) || i == P::predelaySyncParameter)
                continue;

            allLow.push_back ({ i, 0.0f });
            allHigh.push_back ({ i, 1.0f });
        }

        cases.push_back (allLow);
        cases.push_back (allHigh);
        return cases;
    }

    /** At 11025, 44100, 48000 and 88200 Hz and for each case: after settleTenths
        tenths of a second of silence (fades and glides settle), an 8-block noise
        burst must render finite output below 8 that loses energy from the third
        second to the sixth (or falls below noiseFloorEnergy). make (rate) returns
        the algorithm prepared, wet only and settled. A long predelay with full
        feedback keeps feeding the tank for a few seconds, so the two windows lie
        well after the burst. */
    template <typename Make>
    void expectFiniteAndDecayingAtRowEnds (Make&& make, const std::vector<std::vector<RowSetting>>& cases,
                                           int settleTenths, double noiseFloorEnergy)
    {
        for (const auto rate : { 11025.0f, 44100.0f, 48000.0f, 88200.0f })
        {
            for (const auto& settings : cases)
            {
                auto module = make (rate);

                for (const auto& s : settings)
                    module->setParameterNormalised (s.index, s.normalised, 0);

                const int blocksPerSecond = (int) (rate / 32.0f);
                runSilence (*module, blocksPerSecond * settleTenths / 10);

                const auto out = burstResponse (*module, blocksPerSecond * 6 + 8, 8);
                const auto second = (size_t) blocksPerSecond * 32;
                const auto early = energy (out, 256 + 2 * second, 256 + 3 * second);
                const auto late = energy (out, 256 + 5 * second, 256 + 6 * second);

                const auto label = ::testing::Message() << "rate " << rate << ", first row " << settings[0].index
                                                        << " at " << settings[0].normalised << ", " << settings.size() << " rows";
                ASSERT_TRUE (allFinite (out)) << label;
                EXPECT_TRUE (late < 0.9 * early || late < noiseFloorEnergy) << label << ": " << early << " then " << late;
                EXPECT_LT (peak (out, 256), 8.0f) << label;
            }
        }
    }
}
