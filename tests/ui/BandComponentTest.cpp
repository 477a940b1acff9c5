/*
 * Drives a BandComponent with four bands through its public calls and made-up mouse events, then
 * checks what it reports, stores and draws. The fixture gives every test the same graph, with
 * levels at 0.5 and crossovers at 200, 2000 and 6000 Hz, plus a listener that records each call.
 * xOf and yOf turn frequencies and levels into the pixels the mouse events need, so they must
 * agree with the component's own mapping. Tests that need untouched defaults or listeners of their
 * own build a second component.
 */
#include "ui/BandComponent.h"

#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// One listener call of either kind, so a single vector keeps level and crossover calls in the
// order they came.
struct Change
{
    // True for crossoverChanged, false for bandLevelChanged: it decides whether index counts
    // crossovers or bands, and whether value is in Hz or a level from 0 to 1.
    bool crossover;
    int index;
    float value;
};

class RecordingListener : public BandComponentListener
{
public:
    void bandLevelChanged (BandComponent*, int band, float value) override        { changes.push_back ({ false, band, value }); }
    void crossoverChanged (BandComponent*, int crossover, float value) override   { changes.push_back ({ true, crossover, value }); }

    std::vector<Change> changes;
};

/** The graph as the Spaces "time" page builds it: 324 x 172, plot (8, 8, 308, 152). */
class BandComponentTest : public ::testing::Test
{
protected:
    BandComponentTest()
    {
        band.setXRange (20.0f, 20000.0f);
        band.setYRange (0.0f, 1.0f);
        band.setAxisLabels (true, 20.0f, 10.0f, 12.0f, "Hz");
        band.setAxisLabels (false, 0.5f, 1.0f, 0.0f, {});
        band.setValueSuffix (12.0f, 2, "x");
        band.setBounds (0, 0, 324, 172);

        for (int i = 0; i < 4; ++i)
            band.setBandLevel (i, 0.5f, false);

        band.setCrossover (0, 200.0f, false);
        band.setCrossover (1, 2000.0f, false);
        band.setCrossover (2, 6000.0f, false);
        // Joins after the set-up, whose setters pass false as well, so changes is empty when a
        // test body starts.
        band.addListener (&listener);
    }

    // The axis is logarithmic: 308 pixels span the three decades from 20 Hz. 200 Hz is one decade
    // up, so it lies at 8 + 308 / 3 = 110.67.
    static float xOf (float hz)            { return 8.0f + 308.0f * std::log (hz / 20.0f) / std::log (1000.0f); }
    // Pixels grow downwards: level 1 is the plot's top at y 8, level 0 its bottom at y 160, and
    // 0.5 gives 8 + 76 = 84.
    static float yOf (float level)         { return 8.0f + 152.0f * (1.0f - level); }

    // Declared before band, so JUCE's GUI side is up before the component is built and goes down
    // after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juceInit;
    BandComponent band { "pp;7;time", 4 };
    RecordingListener listener;
};

TEST_F (BandComponentTest, StartsWithFlatBandsAndQuarterCrossovers)
{
    BandComponent fresh ("fresh", 4);
    EXPECT_EQ (fresh.getNumBands(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (fresh.getBandLevel (i), 0.0f);

    // Each crossover starts at its index divided by the number of bands: 0 / 4, 1 / 4, 2 / 4. This
    // component was given no hertz range.
    EXPECT_EQ (fresh.getCrossover (0), 0.0f);
    EXPECT_EQ (fresh.getCrossover (1), 0.25f);
    EXPECT_EQ (fresh.getCrossover (2), 0.5f);
}

TEST_F (BandComponentTest, AxisIsLabelledInHertzAcrossThePlot)
{
    EXPECT_EQ (band.getPlotArea(), juce::Rectangle<float> (8.0f, 8.0f, 308.0f, 152.0f));

    const struct { float hz; const char* text; } labels[] = {
        { 20.0f, "20.0 Hz" }, { 200.0f, "200 Hz" }, { 2000.0f, "2.00 kHz" }, { 20000.0f, "20.0 kHz" }
    };

    for (const auto& label : labels)
        EXPECT_EQ (band.getXLabelText (label.hz), label.text);

    // Grid lines at 20 Hz (x 8) and 20 kHz (x 316), the two decades between at thirds.
    const auto image = uitest::render (band);

    // The inner lines fall at 110.67 and 213.33; a window three columns wide takes in either
    // rounding. Its rows, 20 to 79, stop short of the level line at y 84.
    for (const auto x : { 8, 110, 213, 316 })
        EXPECT_GT (uitest::countReddish (image, { x - 1, 20, 3, 60 }), 40) << "no grid line at x " << x;

    EXPECT_EQ (uitest::countReddish (image, { 60, 20, 3, 60 }), 0);

    // The labels lie under the plot, the first starting at its left edge, the last ending at its right.
    EXPECT_GT (uitest::countReddish (image, { 8, 160, 12, 12 }), 5);
    EXPECT_GT (uitest::countReddish (image, { 304, 160, 12, 12 }), 5);
    EXPECT_EQ (uitest::countReddish (image, { 0, 160, 7, 12 }), 0);
    EXPECT_EQ (uitest::countReddish (image, { 318, 160, 6, 12 }), 0);
}

TEST_F (BandComponentTest, BandValueLabelsReadAsMultipliers)
{
    // Each half of the scale is geometric, with 0.5 as the joint: level 0.25 gives sqrt (0.05 *
    // 1.00) = 0.22, level 0.75 gives sqrt (1.00 * 2.50) = 1.58.
    const struct { float level; const char* text; } cases[] = {
        { 0.0f, "x0.05" }, { 0.25f, "x0.22" }, { 0.5f, "x1.00" }, { 0.75f, "x1.58" }, { 1.0f, "x2.50" }
    };

    for (const auto& c : cases)
    {
        band.setBandLevel (1, c.level, false);
        EXPECT_EQ (band.getValueLabelText (1), c.text) << c.level;
    }

    band.setValueSuffix (12.0f, 2, "dB");
    EXPECT_EQ (band.getValueLabelText (1), "");
}

TEST_F (BandComponentTest, DraggingABandClampsToTheRangeAndReportsOnlyChanges)
{
    const juce::Point<float> level (60.0f, yOf (0.5f));
    // x 60 is left of crossover 0, so the press at y 84 takes band 0. The point at -80 clamps to
    // the same 1.0 as the one at -50, so four moves make three calls.
    uitest::drag (band, level, { { 60.0f, yOf (0.75f) }, { 60.0f, -50.0f }, { 60.0f, -80.0f }, { 60.0f, 500.0f } });

    // ASSERT ends the test here, before the indexing below could read past a short vector.
    ASSERT_EQ (listener.changes.size(), 3u);
    EXPECT_FALSE (listener.changes[0].crossover);
    EXPECT_EQ (listener.changes[0].index, 0);
    EXPECT_NEAR (listener.changes[0].value, 0.75f, 1.0e-6f);
    EXPECT_EQ (listener.changes[1].value, 1.0f);       // above the plot: the top, once
    EXPECT_EQ (listener.changes[2].value, 0.0f);       // below it: the bottom
    EXPECT_EQ (band.getBandLevel (0), 0.0f);
    EXPECT_EQ (band.getGrabbedBand(), -1);

    // Away from every line nothing is grabbed.
    listener.changes.clear();
    // The first drag left band 0 at level 0, y 160, so this press at y 23.2 is far from its line.
    uitest::drag (band, { 60.0f, yOf (0.9f) }, { { 60.0f, yOf (0.2f) } });
    EXPECT_TRUE (listener.changes.empty());
}

TEST_F (BandComponentTest, CrossoversStopAtTheirNeighboursAndTheRangeEnds)
{
    // Bands 0 and 2 stay at 0.5, so both lines run from 0.5 to 0.8, and a press at 0.65 meets them
    // half way, clear of the level lines.
    band.setBandLevel (1, 0.8f, false);      // crossovers 0 and 1 get a vertical line to grab

    // Crossover 1 dragged left past crossover 0 stops on it.
    uitest::drag (band, { xOf (2000.0f), yOf (0.65f) }, { { xOf (500.0f), yOf (0.65f) }, { 2.0f, yOf (0.65f) } });
    ASSERT_FALSE (listener.changes.empty());
    EXPECT_TRUE (listener.changes.back().crossover);
    EXPECT_EQ (listener.changes.back().index, 1);
    EXPECT_NEAR (band.getCrossover (1), 200.0f, 0.01f);

    // Crossover 0 dragged far left stops at 20 Hz.
    band.setCrossover (1, 2000.0f, false);
    // With crossover 1 still at 200 Hz, the press would meet two crossovers at one place; hence
    // the move back to 2000 first.
    uitest::drag (band, { xOf (200.0f), yOf (0.65f) }, { { -300.0f, yOf (0.65f) } });
    EXPECT_NEAR (band.getCrossover (0), 20.0f, 0.01f);

    // The last crossover dragged far right stops at 20 kHz.
    band.setBandLevel (3, 0.8f, false);
    uitest::drag (band, { xOf (6000.0f), yOf (0.65f) }, { { 900.0f, yOf (0.65f) } });
    EXPECT_NEAR (band.getCrossover (2), 20000.0f, 0.5f);
}

TEST_F (BandComponentTest, PressWhereACrossoverMeetsALevelGrabsBoth)
{
    band.setBandLevel (1, 0.8f, false);
    const juce::Point<float> corner (xOf (200.0f), yOf (0.8f));

    int hitBand, hitCrossover;
    band.findHit (corner.x, corner.y, hitBand, hitCrossover);
    EXPECT_EQ (hitBand, 1);
    EXPECT_EQ (hitCrossover, 0);

    band.mouseMove (uitest::mouseEvent (band, corner));
    EXPECT_EQ (band.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor));
    band.mouseMove (uitest::mouseEvent (band, { 60.0f, yOf (0.5f) }));
    EXPECT_EQ (band.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    band.mouseMove (uitest::mouseEvent (band, { xOf (200.0f), yOf (0.6f) }));
    EXPECT_EQ (band.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    band.mouseMove (uitest::mouseEvent (band, { 60.0f, yOf (0.1f) }));
    EXPECT_EQ (band.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // A single drag carries both grabbed parts: x sets the crossover, y the level.
    uitest::drag (band, corner, { { xOf (600.0f), yOf (0.9f) } });
    EXPECT_NEAR (band.getBandLevel (1), 0.9f, 1.0e-5f);
    EXPECT_NEAR (band.getCrossover (0), 600.0f, 0.1f);
}

TEST_F (BandComponentTest, WheelMovesTheBandUnderThePointerByHalfTheIncrement)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f;

    // 1000 Hz lies between crossovers 0 and 1, hence band 1; half of 0.2 takes it from 0.5 to 0.6.
    band.mouseWheelMove (uitest::mouseEvent (band, { xOf (1000.0f), 80.0f }), wheel);
    EXPECT_NEAR (band.getBandLevel (1), 0.6f, 1.0e-6f);
    ASSERT_EQ (listener.changes.size(), 1u);
    EXPECT_EQ (listener.changes[0].index, 1);

    // Half of 4.0 would take band 3 from 0.5 to 2.5, so the level is clamped to 1.
    wheel.deltaY = 4.0f;
    band.mouseWheelMove (uitest::mouseEvent (band, { xOf (10000.0f), 80.0f }), wheel);
    EXPECT_EQ (band.getBandLevel (3), 1.0f);

    // Left of the plot there is no band.
    band.mouseWheelMove (uitest::mouseEvent (band, { 3.0f, 80.0f }), wheel);
    EXPECT_EQ (listener.changes.size(), 2u);
}

TEST_F (BandComponentTest, SettersWithoutNotificationTellNobody)
{
    band.setBandLevel (2, 0.3f, false);
    band.setCrossover (1, 3000.0f, false);
    EXPECT_TRUE (listener.changes.empty());
    EXPECT_EQ (band.getBandLevel (2), 0.3f);

    band.setBandLevel (2, 7.0f, true);
    band.setBandLevel (2, 1.0f, true);       // the same after clamping: no call
    ASSERT_EQ (listener.changes.size(), 1u);
    EXPECT_EQ (listener.changes[0].value, 1.0f);
}

TEST_F (BandComponentTest, ListenersAreCalledLastAddedFirstAndOnlyOnce)
{
    std::vector<int> order;

    struct Tagged : BandComponentListener
    {
        Tagged (std::vector<int>& o, int t) : calls (o), tag (t) {}
        void bandLevelChanged (BandComponent*, int, float) override   { calls.push_back (tag); }
        void crossoverChanged (BandComponent*, int, float) override   {}
        std::vector<int>& calls;
        int tag;
    };

    Tagged first (order, 1), second (order, 2);
    BandComponent fresh ("fresh", 4);
    fresh.addListener (&first);
    fresh.addListener (&second);
    // Adding first again neither doubles its call nor moves it to the end, which would give 1, 2.
    // The null listener is ignored.
    fresh.addListener (&first);
    fresh.addListener (nullptr);
    fresh.setBandLevel (0, 0.5f, true);

    EXPECT_EQ (order, (std::vector<int> { 2, 1 }));
}

} // namespace
