#pragma once

// Measurement helpers for the reverb algorithm tests: running an algorithm through
// its module interface on given or seeded inputs, Schroeder decay times (whole
// band or filtered), finite-and-decaying checks and the engine's host-to-internal
// rate mapping.

#include "engine/AudioBlock.h"
#include "engine/Biquad.h"
#include "engine/DspModule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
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
        return schroederDecaySeconds (filtered (s.left, rate, design), filtered (s.right, rate, design), rate);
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
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
        std::vector<float> result (numSamples);

        for (auto& sample : result)
            sample = distribution (generator);

        return result;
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
}
