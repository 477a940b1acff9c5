/*
 * Checks both directions between parameter values and their text. The formatting tests start with
 * plain numbers, go on to numbers scaled with "k" or "m", and end with formatParameterText, which
 * picks the form by unit. The parsing tests feed typed text to parseParameterText, which gives an
 * optional float, empty where the text holds no value. The last test joins the two: what is shown,
 * typed back, must give the value again within the rounding of the display.
 */
#include "kelvjuce/ValueText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>

namespace
{

TEST (ValueText, SignificantDigitsAreNineAndLocaleFree)
{
    // The float nearest 0.01 is about 0.009999999776 as a double, so nine significant digits show
    // the difference that fewer would hide.
    EXPECT_EQ (kelvjuce::formatSignificant ((double) 0.01f), "0.00999999978");
    EXPECT_EQ (kelvjuce::formatSignificant (2.0), "2");
    EXPECT_EQ (kelvjuce::formatSignificant (-10.0), "-10");
    EXPECT_EQ (kelvjuce::formatSignificant ((double) 0.1f), "0.100000001");
    EXPECT_EQ (kelvjuce::formatSignificant (1500.0), "1500");
    EXPECT_EQ (kelvjuce::formatSignificant (0.0), "0");

    // a locale with a decimal comma must not change the text
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr)
    {
        // setlocale gives null where this locale is not installed, and then these checks are
        // skipped.
        EXPECT_EQ (kelvjuce::formatSignificant (0.25), "0.25");
        EXPECT_EQ (kelvjuce::formatFixedDecimals (0.25, 2), "0.25");
        // The locale belongs to the whole process, so it has to be put back before other tests
        // run.
        std::setlocale (LC_NUMERIC, "C");
    }
}

TEST (ValueText, FixedDecimalsRoundHalfAwayFromZero)
{
    // 1.125 is exact in binary and so a true tie: rounding half to even, as printf usually does,
    // would give 1.12.
    EXPECT_EQ (kelvjuce::formatFixedDecimals (1.125, 2), "1.13");
    EXPECT_EQ (kelvjuce::formatFixedDecimals (0.125, 2), "0.13");
    EXPECT_EQ (kelvjuce::formatFixedDecimals (-1.125, 2), "-1.13");
    EXPECT_EQ (kelvjuce::formatFixedDecimals (2.5, 1), "2.5");
    EXPECT_EQ (kelvjuce::formatFixedDecimals (0.05, 1), "0.1");
    // The carry runs through all digits and adds one in front, while the two decimals stay.
    EXPECT_EQ (kelvjuce::formatFixedDecimals (9.996, 2), "10.00");
    EXPECT_EQ (kelvjuce::formatFixedDecimals (0.0, 3), "0.000");
}

TEST (ValueText, WholeNumbersRoundHalfToEven)
{
    // 100.5 and 101.5 are exact ties and go to the even neighbour, 100 and 102. This differs from
    // formatFixedDecimals, which would take 100.5 away from zero.
    EXPECT_EQ (kelvjuce::formatWholeNumber (100.5), "100");
    EXPECT_EQ (kelvjuce::formatWholeNumber (101.5), "102");
    EXPECT_EQ (kelvjuce::formatWholeNumber (440.0), "440");
    EXPECT_EQ (kelvjuce::formatWholeNumber (-2.6), "-3");
}

struct PrefixCase
{
    float value;
    // allowKilo permits "k" from 1000 up, allowMilli permits "m" below 1. With both false the
    // number is written unscaled, as 1500 in the rows below.
    bool allowKilo, allowMilli;
    // Written in place of the minus sign: -3.5 gives "neg3.50" with "neg", and "3.50" with an
    // empty prefix, which drops the sign altogether.
    const char* negativePrefix;
    const char* expected;
};

class FormatNumberWithPrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P (FormatNumberWithPrefix, ScalesAndRounds)
{
    const auto& c = GetParam();
    EXPECT_EQ (kelvjuce::formatNumberWithPrefix (c.value, c.allowKilo, c.allowMilli, c.negativePrefix),
               juce::String (c.expected)) << c.value;
}

// After scaling, a size below 10 gets two decimals, below 100 one, and from there none: 12000
// becomes 12.0 k and 0.25 becomes 250 m. Unscaled numbers below 1 get three. The scale is chosen
// before rounding, so 999.9 stays without "k" and rounds to "1000". Zero is "0.0" whatever the
// flags, and negative zero gets no sign.
INSTANTIATE_TEST_SUITE_P (Cases, FormatNumberWithPrefix, ::testing::Values (
    PrefixCase { 0.0f, true, true, "-", "0.0" },
    PrefixCase { -0.0f, false, false, "-", "0.0" },
    PrefixCase { -2500.0f, true, false, "-", "-2.50 k" },
    PrefixCase { 999.9f, true, true, "", "1000" },
    PrefixCase { 0.0004f, false, true, "", "0.40 m" },
    PrefixCase { 12000.0f, true, true, "", "12.0 k" },
    PrefixCase { 1500.0f, false, false, "", "1500" },
    PrefixCase { 0.005f, true, true, "", "5.00 m" },
    PrefixCase { 0.05f, true, true, "", "50.0 m" },
    PrefixCase { 0.25f, true, true, "", "250 m" },
    PrefixCase { 0.25f, false, false, "", "0.250" },
    PrefixCase { 2.0f, true, true, "", "2.00" },
    PrefixCase { 50.0f, false, false, "", "50.0" },
    PrefixCase { -3.5f, false, false, "neg", "neg3.50" },
    PrefixCase { -3.5f, false, false, "", "3.50" }));

struct ParameterTextCase
{
    // user is the number shown. normalised matters at the ends of its range for the units that
    // begin with "Q", where a word replaces the number: with "Qxl", 0 gives "L-Shelf" and 1 gives
    // "HPF".
    float normalised, user;
    const char* unit;
    bool withUnit;
    const char* expected;
};

class FormatParameterText : public ::testing::TestWithParam<ParameterTextCase> {};

TEST_P (FormatParameterText, FollowsTheUnit)
{
    const auto& c = GetParam();
    EXPECT_EQ (kelvjuce::formatParameterText (c.normalised, c.user, c.unit, c.withUnit), juce::String (c.expected))
        << c.user << " " << c.unit;
}

// Leaving out the unit also turns scaling off, since a bare "1.50" for 1500 Hz would mislead: it
// reads "1500", and 0.25 s reads "0.250". The "Q" units keep two decimals even below 1, so 0.7 is
// "0.70". Levels in dB have one decimal, and -1000 stands for minus infinity, written "-oo"
// without a unit even when one is asked for.
INSTANTIATE_TEST_SUITE_P (Cases, FormatParameterText, ::testing::Values (
    ParameterTextCase { 0.5f, 1500.0f, "Hz", true, "1.50 kHz" },
    ParameterTextCase { 0.5f, 12000.0f, "Hz", true, "12.0 kHz" },
    ParameterTextCase { 0.5f, 440.0f, "Hz", true, "440 Hz" },
    ParameterTextCase { 0.5f, 0.0f, "Hz", true, "0.0 Hz" },
    ParameterTextCase { 0.5f, 0.005f, "s", true, "5.00 ms" },
    ParameterTextCase { 0.5f, 0.05f, "s", true, "50.0 ms" },
    ParameterTextCase { 0.5f, 0.25f, "s", true, "250 ms" },
    ParameterTextCase { 0.5f, 0.01f, "s", true, "10.0 ms" },
    ParameterTextCase { 0.5f, 2.0f, "s", true, "2.00 s" },
    ParameterTextCase { 0.5f, 1500.0f, "Hz", false, "1500" },
    ParameterTextCase { 0.5f, 0.25f, "s", false, "0.250" },
    ParameterTextCase { 0.0f, 0.7f, "Qs", true, "Shelf" },
    ParameterTextCase { 0.3f, 0.7f, "Qs", true, "0.70" },
    ParameterTextCase { 0.0f, 1.0f, "Qxl", true, "L-Shelf" },
    ParameterTextCase { 1.0f, 1.0f, "Qxl", true, "HPF" },
    ParameterTextCase { 0.5f, 1.125f, "Qxl", true, "1.13" },
    ParameterTextCase { 0.0f, 1.0f, "Qxh", false, "H-Shelf" },
    ParameterTextCase { 1.0f, 1.0f, "Qxh", false, "LPF" },
    ParameterTextCase { 0.5f, 2.0f, "Qxh", true, "2.00" },
    ParameterTextCase { 0.0f, -1000.0f, "dB", true, "-oo" },
    ParameterTextCase { 0.0f, -1000.0f, "dB", false, "-oo" },
    ParameterTextCase { 0.5f, -10.0f, "dB", true, "-10.0 dB" },
    ParameterTextCase { 0.5f, 0.0f, "dB", true, "0.0 dB" },
    ParameterTextCase { 0.5f, -10.0f, "dB", false, "-10.0" },
    ParameterTextCase { 0.5f, 50.0f, "%", true, "50.0 %" },
    ParameterTextCase { 0.5f, 100.0f, "%", true, "100 %" },
    ParameterTextCase { 0.5f, 1.0f, "x", true, "1.00 x" },
    ParameterTextCase { 0.5f, -3.5f, "", true, "-3.50" },
    ParameterTextCase { 0.5f, 1500.0f, "%", true, "1500 %" },
    ParameterTextCase { 0.5f, 2.0f, "hz", true, "2.00 hz" }));

TEST (ValueText, TypedUnitsAndMultipliersWinOverTheShownOnes)
{
    // A bare number counts in the parameter's own unit, so "4" in "s" is 4 seconds. The unit or
    // multiplier next to the number wins over whatever follows: "4000ms s" is 4000 * 0.001 = 4,
    // and the last "s" changes nothing. "-oo" gives the same -1000 that formatParameterText writes
    // that way.
    const struct { const char* text; const char* unit; float value; } cases[] = {
        // the manual's examples, and each typed form on its own
        { "10ms", "s", 0.01f }, { "2k", "Hz", 2000.0f }, { "-3.5 dB", "dB", -3.5f }, { "-OO", "dB", -1000.0f },
        { "4000ms", "s", 4.0f }, { "4000 ms", "s", 4.0f }, { "4s", "s", 4.0f }, { "4 S", "s", 4.0f }, { "4", "s", 4.0f },
        { "2000", "Hz", 2000.0f }, { "2 kHz", "Hz", 2000.0f }, { "2K", "Hz", 2000.0f }, { "2000hz", "Hz", 2000.0f },
        { "-6", "dB", -6.0f }, { "-6 dB", "dB", -6.0f }, { "-6db", "dB", -6.0f }, { " -oo dB ", "dB", -1000.0f },
        // what was typed before a unit that stayed in the field counts, the rest does not
        { "4000ms s", "s", 4.0f }, { "4s ms", "s", 4.0f }, { "2k kHz", "Hz", 2000.0f }, { "2000 Hz kHz", "Hz", 2000.0f },
        { "-6 dB dB", "dB", -6.0f }, { "250 ms", "s", 0.25f }, { "0.25 s ms", "s", 0.25f },
        // micro, typed as the sign, the Greek letter or "u"
        { "500 \xc2\xb5s", "s", 0.0005f }, { "500\xce\xbcs", "s", 0.0005f }, { "500us", "s", 0.0005f }, { "500 u", "s", 0.0005f },
        // a comma is the decimal point where there is none
        { "2,5", "s", 2.5f }, { "2,5 s", "s", 2.5f }, { "-1,5 dB", "dB", -1.5f }, { "1,5k", "Hz", 1500.0f },
        // other units; "m" is milli only in lower case
        { "50 %", "%", 50.0f }, { "3m", "%", 0.003f }, { "5K", "", 5000.0f }, { "1.5x", "x", 1.5f }, { "+.5", "x", 0.5f },
    };

    for (const auto& c : cases)
    {
        // fromUTF8 is needed for the micro signs: juce::String's constructor from a plain char
        // pointer expects ASCII.
        const auto value = kelvjuce::parseParameterText (juce::String::fromUTF8 (c.text), c.unit);
        // Reading an empty optional is undefined, so a failed parse has to end the test before the
        // next line.
        ASSERT_TRUE (value.has_value()) << "'" << c.text << "' in " << c.unit;
        // Scaling by a multiplier may miss the literal's last bit, so the comparison allows a few
        // units in the last place.
        EXPECT_FLOAT_EQ (*value, c.value) << "'" << c.text << "' in " << c.unit;
    }
}

// Doubtful text is refused rather than read in part. A comma counts as the decimal point just once
// and only without a real point, so "2,5,0" and "1,000.5" both fail instead of giving 2.5 or 1. A
// known unit of another quantity, as "4 Hz" for seconds, fails too. 1e999 is beyond a float's
// largest value, about 3.4e38, and must not turn into infinity.
TEST (ValueText, TextThatHoldsNoValueGivesNone)
{
    // None of these is a value, so none moves one: an empty field once set 0, unity gain for a level in dB.
    const struct { const char* text; const char* unit; } cases[] = {
        // no number
        { "", "dB" }, { "   ", "dB" }, { "abc", "dB" }, { "s", "s" }, { "s s", "s" }, { "k", "Hz" }, { "-", "dB" },
        { ".", "s" }, { "- 6", "dB" }, { "\xe2\x88\x92\x36", "dB" },
        // minus infinity only as "-oo" and only for dB
        { "-\xe2\x88\x9e", "dB" }, { "-oo", "db" }, { "-oo", "s" }, { "-inf", "dB" }, { "nan", "s" },
        // a unit or multiplier the parser does not know
        { "10M", "s" }, { "500 ns", "s" }, { "2 MHz", "Hz" }, { "4 Hz", "s" }, { "4sec", "s" }, { "3 mm", "s" },
        { "5 dBu", "dB" }, { "5x", "" }, { "1,000.5", "Hz" }, { "2,5,0", "s" },
        // a number a float cannot hold
        { "1e999", "Hz" }, { "-1e999", "dB" },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (kelvjuce::parseParameterText (juce::String::fromUTF8 (c.text), c.unit).has_value())
            << "'" << c.text << "' in " << c.unit;
}

TEST (ValueText, EveryShownTextReadsBackAsItsValue)
{
    // What a display shows, typed back, is the value shown: within the display's three
    // significant figures, or its last decimal (one for dB, three below 1 unscaled).
    const char* const units[] = { "Hz", "s", "dB", "%", "x", "" };
    // The values lie on both sides of the points where the form changes: 0.999 and 1 for milli,
    // 999 and 1500 for kilo. Negative ones make sure the sign survives scaling.
    const float values[] = { 0.0004f, 0.005f, 0.05f, 0.25f, 0.999f, 1.0f, 2.0f, 44.0f, 440.0f, 999.0f, 1500.0f, 12000.0f, -6.0f, -0.25f };

    for (const auto* unit : units)
        for (const auto value : values)
            for (const auto withUnit : { true, false })
            {
                const auto text = kelvjuce::formatParameterText (0.5f, value, unit, withUnit);
                // Half a unit of the last decimal is the most that rounding can take: 0.05 with
                // one decimal, 0.0005 with three. The small excess absorbs float error. In dB,
                // -0.25 lies midway between two tenths and is off by the full 0.05.
                const auto lastDecimal = juce::String (unit) == "dB" ? 0.051f : 0.00051f;
                const auto typed = kelvjuce::parseParameterText (text, unit);
                ASSERT_TRUE (typed.has_value()) << "'" << text << "' in " << unit;
                // The larger bound applies. Three significant figures lose at most half a percent,
                // so one percent covers 1500 or 12000, while small numbers need the fixed bound:
                // 0.0004 s without its unit shows as "0.000", reads back as 0 and is off by
                // 0.0004, within 0.00051.
                EXPECT_NEAR (*typed, value, std::max (std::abs (value) * 0.01f, lastDecimal))
                    << "'" << text << "' in " << unit;
            }
}

} // namespace
