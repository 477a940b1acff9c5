#pragma once

// Measurement helpers for the reverb algorithm tests: impulse responses, Schroeder
// decay times, band-limited decays and finite-and-decaying checks.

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

    /** Runs silent blocks so that smoothed gains reach their targets (the snap to 0
        takes about 170 blocks), then resets the module. */
    inline void settle (DspModule& module, int numBlocks = 200)
    {
        run (module, numBlocks, [] (int, AudioBlock&, AudioBlock&) {});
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

    /** Decay time (s) by Schroeder backward integration of the squared response,
        from the slope of the energy decay curve between -5 and -25 dB; -1 when the
        curve never falls that far. The channels' energies are summed. */
    inline double schroederDecaySeconds (const std::vector<float>& left, const std::vector<float>& right, double rate)
    {
        const size_t n = left.size();
        std::vector<double> curve (n + 1, 0.0);

        for (size_t i = n; i-- > 0;)
            curve[i] = curve[i + 1] + (double) left[i] * (double) left[i] + (double) right[i] * (double) right[i];

        if (curve[0] <= 0.0)
            return -1.0;

        // Least-squares slope of the dB curve between the two levels.
        double sumT = 0, sumY = 0, sumTT = 0, sumTY = 0;
        int count = 0;
        bool reachedEnd = false;

        for (size_t i = 0; i < n; ++i)
        {
            const double db = 10.0 * std::log10 (curve[i] / curve[0] + 1.0e-300);

            if (db > -5.0)
                continue;

            if (db < -25.0)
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
}
