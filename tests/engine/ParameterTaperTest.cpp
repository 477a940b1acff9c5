/*
 * Checks the conversions between a normalised position in 0..1 and a user value, taper by taper,
 * and then what a DspModule does by default. Tables pin chosen points in each direction. A sweep
 * then feeds the result of normalToUser back into userToNormal, which catches the two directions
 * drifting apart. The module checks run on one instance whose enable flag and reset count carry
 * over from step to step, so their order matters.
 */
#include "engine/DspModule.h"
#include "engine/ParameterDescriptor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Only the taper and its limits vary between cases; the other fields are the same for every
    // row.
    ParameterDescriptor row (int32_t taper, float minimum, float maximum)
    {
        return { taper, minimum, maximum, 0, "Test", nullptr };
    }

    struct ToUserCase { int32_t taper; float minimum, maximum, normalised, user; };
    // clamped is what the caller's variable must hold after the call, normalised is the returned
    // position.
    struct ToNormalCase { int32_t taper; float minimum, maximum, user, clamped, normalised; };
}

TEST (ParameterTaper, NormalToUserByTaper)
{
    // Worked midpoints: with end stops, 0.2 * sqrt (100) = 2. Bipolar at 0.75 is halfway up the
    // positive side, 0.1 * sqrt (100) = 1. Reversed mirrors the logarithmic midpoint 10 within
    // 1..100, so 1 + 100 - 10 = 91.
    const ToUserCase cases[] = {
        { taperLinear, -10.0f, 10.0f, 0.25f, -5.0f },
        { 42, 0.0f, 100.0f, 0.5f, 50.0f },                          // unknown taper: linear
        { taperLogarithmic, 0.001f, 1.0f, 0.5f, 0.0316228f },        // "Atk time"
        { taperLogarithmic, 0.001f, 1.0f, 1.0f, 1.0f },
        { taperInteger, 0.0f, 10.0f, 0.25f, 3.0f },                  // 2.5 rounds away from zero
        { taperInteger, 0.0f, 10.0f, 0.24f, 2.0f },
        { taperInteger, -10.0f, 10.0f, 0.375f, -3.0f },              // -2.5 likewise
        { taperDecibelsWithOff, -40.0f, 12.0f, 0.0f, kDecibelsOff },  // "In Level"
        { taperDecibelsWithOff, -40.0f, 12.0f, 1.0f, 12.0f },
        { taperLogarithmicWithEndStops, 0.2f, 20.0f, 0.0f, 0.0f },   // "P1 Q"
        { taperLogarithmicWithEndStops, 0.2f, 20.0f, 1.0f, kEndStopHigh },
        { taperLogarithmicWithEndStops, 0.2f, 20.0f, 0.5f, 2.0f },
        { taperBipolarLogarithmic, 0.1f, 10.0f, 0.5f, 0.0f },
        { taperBipolarLogarithmic, 0.1f, 10.0f, 1.0f, 10.0f },
        { taperBipolarLogarithmic, 0.1f, 10.0f, 0.0f, -10.0f },
        { taperBipolarLogarithmic, 0.1f, 10.0f, 0.75f, 1.0f },
        { taperReversedLogarithmic, 1.0f, 100.0f, 0.0f, 1.0f },
        { taperReversedLogarithmic, 1.0f, 100.0f, 1.0f, 100.0f },
        { taperReversedLogarithmic, 1.0f, 100.0f, 0.5f, 91.0f },
        { taperMultiplierAroundOne, 0.05f, 2.5f, 0.0f, 0.05f },
        { taperMultiplierAroundOne, 0.05f, 2.5f, 0.5f, 1.0f },
        { taperMultiplierAroundOne, 0.05f, 2.5f, 1.0f, 2.5f },
    };

    // The tolerance is relative above magnitude 1 and absolute below it: 9.1e-4 for 91, but 1e-5
    // for 0.0316.
    for (const auto& c : cases)
        EXPECT_NEAR (row (c.taper, c.minimum, c.maximum).normalToUser (c.normalised), c.user,
                     1.0e-5f * std::fmax (1.0f, std::fabs (c.user)))
            << "taper " << c.taper << " x " << c.normalised;
}

TEST (ParameterTaper, UserToNormalClampsInPlace)
{
    // The position and the value written back can disagree: -60 dB gives position 0 yet stays -60,
    // while an end stop value is pulled to the nearest limit, 0 becoming 0.2.
    const ToNormalCase cases[] = {
        { taperDecibelsWithOff, -40.0f, 12.0f, -60.0f, -60.0f, 0.0f },    // no lower clamp
        { taperDecibelsWithOff, -40.0f, 12.0f, kDecibelsOff, kDecibelsOff, 0.0f },
        { taperDecibelsWithOff, -40.0f, 12.0f, 20.0f, 12.0f, 1.0f },
        { taperLogarithmicWithEndStops, 0.2f, 20.0f, 0.0f, 0.2f, 0.0f },
        { taperLogarithmicWithEndStops, 0.2f, 20.0f, kEndStopHigh, 20.0f, 1.0f },
        { taperLogarithmic, 0.001f, 1.0f, 0.0316228f, 0.0316228f, 0.5f },
        { taperLinear, 0.0f, 10.0f, -1.0f, 0.0f, 0.0f },
        { taperInteger, 0.0f, 10.0f, 3.0f, 3.0f, 0.3f },
        { taperBipolarLogarithmic, 0.1f, 10.0f, 0.05f, 0.05f, 0.5f },      // inside +-min
        { taperBipolarLogarithmic, 0.1f, 10.0f, -20.0f, -10.0f, 0.0f },
        { taperBipolarLogarithmic, 0.1f, 10.0f, 1.0f, 1.0f, 0.75f },
        { taperReversedLogarithmic, 1.0f, 100.0f, 91.0f, 91.0f, 0.5f },
        { taperMultiplierAroundOne, 0.05f, 2.5f, 1.0f, 1.0f, 0.5f },
        { taperMultiplierAroundOne, 0.05f, 2.5f, 0.01f, 0.05f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // userToNormal writes through its pointer, so it gets a copy and the const case keeps the
        // original for the failure message.
        float v = c.user;
        const float x = row (c.taper, c.minimum, c.maximum).userToNormal (&v);
        EXPECT_FLOAT_EQ (v, c.clamped) << "taper " << c.taper << " v " << c.user;
        EXPECT_NEAR (x, c.normalised, 1.0e-5f) << "taper " << c.taper << " v " << c.user;
    }
}

TEST (ParameterTaper, EveryTaperRoundTripsAndIsMonotonic)
{
    // taperInteger is absent because rounding repeats values, which the strict comparison below
    // would reject: over 0..10, positions 0.01 and 0.02 both give 0.
    const ParameterDescriptor rows[] = {
        row (taperLinear, -24.0f, 24.0f),
        row (taperLogarithmic, 20.0f, 20000.0f),
        row (taperDecibelsWithOff, -40.0f, 12.0f),
        row (taperLogarithmicWithEndStops, 0.2f, 20.0f),
        row (taperBipolarLogarithmic, 0.1f, 10.0f),
        row (taperReversedLogarithmic, 1.0f, 100.0f),
        row (taperMultiplierAroundOne, 0.05f, 2.5f),
    };

    for (const auto& r : rows)
    {
        float previous = -1.0e30f;

        // the end points are left out: there the tapers with stops jump by design
        for (int i = 1; i < 100; ++i)
        {
            const float x = (float) i / 100.0f;
            float v = r.normalToUser (x);
            EXPECT_GT (v, previous) << "taper " << r.taper << " x " << x;
            // Saved before userToNormal, which may clamp v in place.
            previous = v;

            EXPECT_NEAR (r.userToNormal (&v), x, 2.0e-5f) << "taper " << r.taper << " x " << x;
        }
    }

    // integer rows land on whole numbers and round-trip them exactly
    const ParameterDescriptor integer = row (taperInteger, 0.0f, 10.0f);

    for (int n = 0; n <= 10; ++n)
    {
        float v = (float) n;
        // Exact equality holds because rounding absorbs the float error of the division: 3 becomes
        // about 0.3 and returns as 3.
        EXPECT_EQ (integer.normalToUser (integer.userToNormal (&v)), (float) n);
    }

    // positions outside 0..1 never reach an undefined conversion
    EXPECT_EQ (integer.normalToUser (1.0e30f), 2147483520.0f);
    // NaN has no nearest limit and gives 0, whereas the huge position above stops at 2147483520,
    // the largest float below 2^31.
    EXPECT_EQ (integer.normalToUser (std::nanf ("")), 0.0f);
}

namespace
{
    // Counts resets, the one effect of setEnabled that the getters don't show.
    struct CountingModule final : DspModule
    {
        int resets = 0;
        void reset() noexcept override      { ++resets; }
        float setParameterNormalised (int32_t, float, int32_t) noexcept override { return 0.0f; }
        void process (AudioBlock*, const AudioBlock*, int32_t) noexcept override {}
    };
}

TEST (DspModule, BaseBehaviour)
{
    CountingModule m;
    EXPECT_EQ (m.isEnabled(), 1);
    EXPECT_EQ (m.getFlags(), 0);
    // The base answers -1 here, not the 0 that the override of setParameterNormalised returns.
    EXPECT_EQ (m.setParameter (0, 1.0f, 0), -1.0f);
    EXPECT_EQ (m.getMeterLevel (0), 0.0f);

    ParameterTableInfo info;
    EXPECT_EQ (m.getParameterTable (info), nullptr);

    m.setEnabled (1);
    EXPECT_EQ (m.resets, 0);        // unchanged flag: no reset
    // Going from 1 to 0 is a change and resets once; repeating the 0 below must leave the count at
    // 1.
    m.setEnabled (0);
    EXPECT_EQ (m.resets, 1);
    EXPECT_EQ (m.isEnabled(), 0);
    m.setEnabled (0);
    EXPECT_EQ (m.resets, 1);

    m.setFlags (5);
    EXPECT_EQ (m.getFlags(), 5);
}
