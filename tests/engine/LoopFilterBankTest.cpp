#include "engine/algorithms/LoopFilterBank.h"

#include <gtest/gtest.h>

#include <random>

TEST (LoopFilterBank, EveryLoopMatchesItsOwnBiquadPair)
{
    // Two resonant sections; each loop of the bank must give exactly what a pair of
    // Biquads with the same coefficients gives, block after block.
    Biquad first, second;
    first.sampleRate = second.sampleRate = 48000.0f;
    first.designBilinear (1.0, 300.0, 4.0e6, 1.0, 900.0, 2.5e7);
    second.designBilinear (0.0, 2.0e4, 1.0e8, 1.0, 3.0e3, 4.0e7);

    for (int32_t numLoops : { 1, 4, 7, 8 })
    {
        SCOPED_TRACE (numLoops);
        LoopFilterBank bank;
        bank.setCoefficients (first, second);
        bank.resetState();

        Biquad references[LoopFilterBank::maxLoops][2];
        AudioBlock loops[LoopFilterBank::maxLoops], expected[LoopFilterBank::maxLoops];
        std::mt19937 random ((unsigned) numLoops);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);

        for (auto& r : references)
        {
            r[0].copyCoefficients (first);
            r[1].copyCoefficients (second);
        }

        for (int block = 0; block < 50; ++block)
        {
            for (int32_t loop = 0; loop < numLoops; ++loop)
            {
                for (int i = 0; i < kBlockSize; ++i)
                    loops[loop][i] = expected[loop][i] = block < 5 ? value (random) : 0.0f;

                references[loop][0].processInPlace (expected[loop].data());
                references[loop][1].processInPlace (expected[loop].data());
            }

            bank.process (loops, numLoops);

            for (int32_t loop = 0; loop < numLoops; ++loop)
                for (int i = 0; i < kBlockSize; ++i)
                    ASSERT_EQ (loops[loop][i], expected[loop][i]) << "block " << block << " loop " << loop;
        }

        // Reset really clears: silence in, silence out.
        bank.resetState();

        for (int32_t loop = 0; loop < numLoops; ++loop)
            loops[loop] = AudioBlock();

        bank.process (loops, numLoops);

        for (int32_t loop = 0; loop < numLoops; ++loop)
            for (int i = 0; i < kBlockSize; ++i)
                ASSERT_EQ (loops[loop][i], 0.0f);
    }
}
