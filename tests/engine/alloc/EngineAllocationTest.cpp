/*
 * Runs the reverb engine while counters watch for heap allocations and locks, and fails if
 * processing, parameter writes, algorithm switches or a repeated prepare cause an allocation. Host
 * buffers and the engine are built before the counters start, the work happens inside a nested
 * scope, and the counts are copied out before that scope ends. A last test shows that the
 * allocation counter does react, without which a count of zero would prove nothing.
 */
#include "engine/ReverbEngine.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

//==============================================================================
namespace
{
    /** Host buffers large enough for the longest call, with seeded noise in. */
    struct HostBuffers
    {
        explicit HostBuffers (size_t frames)
            : inLeft (frames), inRight (frames), outLeft (frames), outRight (frames)
        {
            // The fixed seed gives the same noise on each run, so a failure can be repeated.
            std::mt19937 generator (17);
            std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

            for (size_t i = 0; i < frames; ++i)
            {
                inLeft[i] = dist (generator);
                inRight[i] = dist (generator);
            }
        }

        // The caller keeps frames within the size given to the constructor, as nothing is checked
        // here. Zero is passed on to the engine as it is.
        void process (ReverbEngine& engine, int32_t frames)
        {
            // The pointer arrays live on the stack, so the harness adds no allocation of its own
            // to the count.
            const float* inputs[2] = { inLeft.data(), inRight.data() };
            float* outputs[2] = { outLeft.data(), outRight.data() };
            engine.process (outputs, inputs, frames);
        }

        /** About `seconds` of audio in calls of `callFrames`. */
        void run (ReverbEngine& engine, int32_t callFrames, float seconds)
        {
            // The cast rounds down and the added one makes up for it, so at least one call is
            // made. At 48000 Hz, 0.35 seconds in calls of 512 gives 32.8, hence 33 calls or 16896
            // frames.
            const int calls = (int) (seconds * engine.getSampleRate() / (float) callFrames) + 1;

            for (int c = 0; c < calls; ++c)
                process (engine, callFrames);
        }

        std::vector<float> inLeft, inRight, outLeft, outRight;
    };

    // Only modules listed here are reached by writeEveryRow, so a new one has to be added by hand.
    constexpr int32_t engineModuleIds[] = { moduleIdMaster, moduleIdGate, moduleIdEq,
                                            moduleIdHall, moduleIdPlate, moduleIdRoom, moduleIdInverse,
                                            moduleIdSpacesSmall, moduleIdSpacesLarge, moduleIdSourceReverb };

    void writeEveryRow (ReverbEngine& engine, float normalised)
    {
        for (const int32_t moduleId : engineModuleIds)
        {
            // Filled in by getParameterTable through a reference; the returned table itself is not
            // needed.
            int32_t rows = 0;
            engine.getParameterTable (moduleId, rows);

            for (int32_t row = 0; row < rows; ++row)
                engine.setParameterNormalised (moduleId, row, normalised, 0);
        }
    }

    /** Levels that keep signal flowing through every path. */
    void setAudibleMaster (ReverbEngine& engine)
    {
        // Rows up to and including masterWetLevel get 0, the later ones 0.5.
        for (int32_t row = 0; row < ReverbEngine::numMasterParameters; ++row)
            engine.setParameter (moduleIdMaster, row, row <= ReverbEngine::masterWetLevel ? 0.0f : 0.5f, 0);

        engine.setParameter (moduleIdGate, ReverbEngine::gateSwitch, 1.0f, 0);
        engine.setParameter (moduleIdEq, ReverbEngine::eqSwitch, 1.0f, 0);
    }
}

//==============================================================================
TEST (EngineAllocation, ProcessAllocatesNothingAndTakesNoLockAcrossSwitchesParameterWritesAndCallSizes)
{
    auto engine = std::make_unique<ReverbEngine>();
    engine->prepare (48000.0f, 2, 2);
    // Sized for the longest call below, 40000 frames, and built before the counters because its
    // four vectors allocate.
    HostBuffers host (40000);
    long allocations = 0, locks = 0;

    {
        LockCounter lockCounter;
        AllocationCounter counter;
        setAudibleMaster (*engine);

        // direct path: every algorithm in turn, each switch run through its whole fade
        for (int32_t type = 0; type < kNumAlgorithms; ++type)
        {
            engine->selectReverb (kFirstAlgorithmModuleId + type);
            host.run (*engine, 512, 0.35f);
        }

        // parameter writes of every row at both ends and in between, and tempo changes
        for (const float normalised : { 0.0f, 0.37f, 1.0f, 0.5f })
        {
            writeEveryRow (*engine, normalised);
            // The sweep has just overwritten the master levels and the gate and equaliser
            // switches, so they are restored before audio runs.
            setAudibleMaster (*engine);
            host.run (*engine, 256, 0.05f);
        }

        engine->setTempo (90.0f);
        host.run (*engine, 512, 0.05f);
        engine->setTempo (140.0f);

        // FIFO path: odd sizes, zero, one frame, and calls longer than the FIFO
        for (const int32_t frames : { 37, 1, 0, 31, 33, 64, 1000, 30000, 24544, 5, 40000 })
            host.process (*engine, frames);

        for (int32_t type = kNumAlgorithms - 1; type >= 0; --type)
        {
            engine->selectReverb (kFirstAlgorithmModuleId + type);
            host.run (*engine, 37, 0.35f);
        }

        // Read while both counters are still alive; the expectations come after the scope, so
        // whatever the test framework allocates stays out of the count.
        allocations = counter.count();
        locks = lockCounter.count();
    }

    EXPECT_EQ (allocations, 0);

    // On a build where some locks go unseen, a zero would say little, so the check is skipped
    // there.
    if (LockCounter::seesEveryLock)
    {
        EXPECT_EQ (locks, 0);
    }
}

TEST (EngineAllocation, PrepareAtAnyRateAllocatesNothing)
{
    auto engine = std::make_unique<ReverbEngine>();
    HostBuffers host (4096);
    long allocations = 0;

    {
        AllocationCounter counter;
        setAudibleMaster (*engine);
        engine->selectReverb (moduleIdHall);

        // The rates jump both up and down, so buffers sized for one rate also meet larger and
        // smaller needs.
        for (const float rate : { 96000.0f, 192000.0f, 11025.0f, 176400.0f, 88200.0f, 44100.0f, 48000.0f })
        {
            engine->prepare (rate, 2, 2);
            host.run (*engine, 512, 0.05f);
            engine->prepare (rate, 1, 1);
            host.run (*engine, 96, 0.02f);
        }

        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0);
}

TEST (EngineAllocation, TheCounterSeesAllocations)
{
    long allocations = 0;

    {
        AllocationCounter counter;
        auto engine = std::make_unique<ReverbEngine>();
        allocations = counter.count();
    }

    EXPECT_GT (allocations, 0);
}
