#include "kelvjuce/gui/BarMeter.h"

#include "WidgetTestSupport.h"

namespace
{

using kelvjuce::BarMeter;
using widgettest::WidgetWindow;

const juce::Colour unlit (0xff202020), litColour (0xff30e030);

/** The reverb panel's input meter: two bars of 31 segments over a 32 x 206 picture. */
class BarMeterTest : public ::testing::Test
{
protected:
    BarMeterTest()
    {
        meter.setBounds (0, 0, 32, 206);
        meter.addBar ({ 4, 202 }, { 12, -6 }, { 0, -6 }, 31, { 0, 0, 16, 16 });
        meter.addBar ({ 28, 202 }, { -12, -6 }, { 0, -6 }, 31, { 16, 0, 16, 16 });
        meter.setClock ([this] { return nowMs; });
    }

    /** True when the pixel shows the lit picture. */
    bool isLit (const juce::Image& image, int x, int y) const    { return image.getPixelAt (x, y) == litColour; }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::Image background = widgettest::solidImage (32, 206, unlit);
    juce::Image lit = widgettest::solidImage (32, 206, litColour);
    BarMeter meter { "inMeter", &background, {}, &lit, {} };
    double nowMs = 1000.0;
};

TEST_F (BarMeterTest, LitRegionFollowsTheSegmentsAndTheLamp)
{
    const struct { float level; int segments; juce::Rectangle<int> left, right; } cases[] = {
        { 0.0f,  0,  {}, {} },
        { 0.5f,  16, { 4, 106, 12, 96 }, { 16, 106, 12, 96 } },      // 15.5 rounds to the even 16
        { 0.5f / 31.0f * 1.0f, 0, {}, {} },                           // half a segment rounds to the even 0
        { 1.5f / 31.0f, 2, { 4, 190, 12, 12 }, { 16, 190, 12, 12 } }, // one and a half rounds to 2
        { 0.99f, 31, { 4, 16, 12, 186 }, { 16, 16, 12, 186 } },       // all segments, lamp still off
        { 1.0f,  31, { 0, 0, 16, 202 }, { 16, 0, 16, 202 } },
        { 7.0f,  31, { 0, 0, 16, 202 }, { 16, 0, 16, 202 } },
    };

    for (const auto& c : cases)
    {
        meter.setLevels (c.level, c.level);
        EXPECT_EQ (meter.getLitSegments (0), c.segments) << c.level;
        EXPECT_EQ (meter.getLitRectangle (0), c.left) << c.level;
        EXPECT_EQ (meter.getLitRectangle (1), c.right) << c.level;
    }
}

TEST_F (BarMeterTest, PaintsTheLitPictureOnlyInsideTheLitRegion)
{
    meter.setLevels (1.0f, 0.5f);
    const auto image = widgettest::paintToImage (meter);

    // left bar at full scale: segments and lamp, the whole 16 x 202 column
    EXPECT_TRUE (isLit (image, 0, 0));
    EXPECT_TRUE (isLit (image, 15, 201));
    EXPECT_FALSE (isLit (image, 8, 203));

    // right bar at half scale: 16 segments, lamp off
    EXPECT_TRUE (isLit (image, 16, 106));
    EXPECT_TRUE (isLit (image, 27, 201));
    EXPECT_FALSE (isLit (image, 16, 105));
    EXPECT_FALSE (isLit (image, 28, 150));
    EXPECT_FALSE (isLit (image, 20, 2));
    EXPECT_EQ (image.getPixelAt (30, 100), unlit);
}

TEST_F (BarMeterTest, WithoutALitPictureOnlyTheBackgroundShows)
{
    BarMeter bare ("bare", &background, {}, nullptr, {});
    bare.setBounds (0, 0, 32, 206);
    bare.addBar ({ 4, 202 }, { 12, -6 }, { 0, -6 }, 31, { 0, 0, 16, 16 });
    bare.setLevels (1.0f, 1.0f);
    EXPECT_EQ (widgettest::paintToImage (bare).getPixelAt (8, 100), unlit);
    EXPECT_TRUE (bare.isOpaque());
}

TEST_F (BarMeterTest, LevelsFallAtTheDecayRateAndRiseAtOnce)
{
    meter.setDecayRate (0.67f);
    meter.setLevels (1.0f, 1.0f);

    nowMs += 500.0;
    meter.setLevels (0.0f, 0.8f);
    EXPECT_NEAR (meter.getLevel (0), 0.665f, 1e-6f);
    EXPECT_FLOAT_EQ (meter.getLevel (1), 0.8f);      // a higher input than the decayed level wins

    nowMs += 100.0;
    meter.setLevels (-5.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR (meter.getLevel (0), 0.598f, 1e-6f); // a negative input never pulls below the decay
    EXPECT_NEAR (meter.getLevel (1), 0.733f, 1e-6f); // NaN counts as 0

    nowMs += 10000.0;
    meter.setLevels (0.0f, 0.0f);
    EXPECT_EQ (meter.getLevel (0), 0.0f);
}

TEST_F (BarMeterTest, WithoutDecayTheMeterFollowsItsInputClamped)
{
    for (const auto level : { 0.9f, 0.1f, 1.5f, -0.5f, 0.3f })
    {
        meter.setLevels (level, level);
        EXPECT_EQ (meter.getLevel (0), juce::jlimit (0.0f, 1.0f, level));
    }
}

TEST_F (BarMeterTest, RepaintsOnlyWhenASegmentOrALampChanges)
{
    auto& repaints = widgettest::countRepaints (meter);
    const auto requestsAfter = [&] (float first, float second)
    {
        repaints.take();
        meter.setLevels (first, second);
        return repaints.take();
    };

    EXPECT_EQ (requestsAfter (0.5f, 0.0f), 1);        // bar 0 only
    EXPECT_EQ (requestsAfter (0.505f, 0.0f), 0);      // still 16 segments
    EXPECT_EQ (requestsAfter (0.505f, 0.2f), 1);      // bar 1 only
    EXPECT_EQ (requestsAfter (0.505f, 0.99f), 1);     // 31 segments
    EXPECT_EQ (requestsAfter (0.505f, 1.0f), 1);      // the same segments, lamp on
    EXPECT_EQ (requestsAfter (0.505f, 3.0f), 0);
    EXPECT_EQ (requestsAfter (0.505f, 0.995f), 1);    // lamp off again
}

} // namespace
