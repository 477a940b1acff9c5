#pragma once

// Helpers beyond ReverbTestHelpers.h for measuring algorithms through their module
// interface: rendering given input signals, seeded noise, Schroeder decay over a
// chosen range of the integral, and the engine's host-to-internal rate mapping.

#include "ReverbTestHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace reverbtest
{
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

    /** Runs blocks of silence without resetting, so smoothed gains, fades and LFOs move on. */
    inline void runSilence (DspModule& module, int numBlocks)
    {
        run (module, numBlocks, [] (int, AudioBlock&, AudioBlock&) {});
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

    /** T60 in seconds from the Schroeder integral of both channels, fitted between
        fromDb and toDb of the integral and extrapolated to 60 dB; -1 when the curve
        never falls to toDb. A later range leaves out early reflections and build-up. */
    inline double schroederDecaySecondsBetween (const StereoSignal& response, double rate,
                                                double fromDb, double toDb)
    {
        const auto n = response.left.size();
        std::vector<double> integral (n + 1, 0.0);

        for (size_t i = n; i-- > 0;)
        {
            const double l = response.left[i], r = response.right[i];
            integral[i] = integral[i + 1] + l * l + r * r;
        }

        if (integral[0] <= 0.0)
            return -1.0;

        double sumT = 0, sumL = 0, sumTT = 0, sumTL = 0;
        int count = 0;
        bool reachedEnd = false;

        for (size_t i = 0; i < n; ++i)
        {
            const double levelDb = 10.0 * std::log10 (integral[i] / integral[0] + 1.0e-300);

            if (levelDb > fromDb)
                continue;

            if (levelDb < toDb)
            {
                reachedEnd = true;
                break;
            }

            const double t = (double) i / rate;
            sumT += t; sumL += levelDb; sumTT += t * t; sumTL += t * levelDb;
            ++count;
        }

        if (! reachedEnd || count < 2)
            return -1.0;

        const double slope = (count * sumTL - sumT * sumL) / (count * sumTT - sumT * sumT);
        return slope < 0.0 ? -60.0 / slope : -1.0;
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
