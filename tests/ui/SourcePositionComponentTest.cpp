#include "ui/SourcePositionComponent.h"

#include "tests/core/SharedResFixture.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct Move
{
    int source, step;
    float angle;
};

class RecordingListener : public SourcePositionComponentListener
{
public:
    void sourcePositionChanged (SourcePositionComponent*, int source, int step, float angle) override
    {
        moves.push_back ({ source, step, angle });
    }

    std::vector<Move> moves;
};

/** The display as the Source "early" page builds it: origin (108, 208), scale 196. Its
    markers and captions are painted in the product typeface from the shared resources,
    which live in a temporary home here. */
class SourcePositionComponentTest : public sharedrestest::SharedResFixture
{
protected:
    SourcePositionComponentTest()
    {
        display.setBounds (0, 0, 216, 172);
        display.setMargins (5.0f, 5.0f, 10.0f);
        display.setMinDistance (0.5f);
        display.setMaxDistance (1.0f);
        display.setSourceName (0, "L");
        display.setSourceName (1, "R");
        display.setMarkerRadius (7.0f);
        display.setSourcePosition (0, 6, -0.5f, false);
        display.setSourcePosition (1, 3, 0.5f, false);
        display.addListener (&listener);
        image = uitest::render (display);
    }

    SourcePositionComponent display { "sourcePosition", 2, 7 };
    RecordingListener listener;
    juce::Image image;
};

TEST_F (SourcePositionComponentTest, GeometryFollowsTheSizeAndMargins)
{
    EXPECT_EQ (display.getCentre(), juce::Point<float> (108.0f, 208.0f));
    EXPECT_FLOAT_EQ (display.getScale(), 196.0f);

    // Source 0 on the outer ring, 15 degrees left; source 1 on the middle ring (radius 147), 15 right.
    const auto left = display.getSourceMarkerCentre (0);
    EXPECT_NEAR (left.x, 108.0f - 196.0f * std::sin (0.2617994f), 0.01f);
    EXPECT_NEAR (left.y, 208.0f - 196.0f * std::cos (0.2617994f), 0.01f);
    const auto right = display.getSourceMarkerCentre (1);
    EXPECT_NEAR (right.x, 108.0f + 147.0f * std::sin (0.2617994f), 0.01f);

    // Listener dot at (108, 162), the markers filled in red, the caption strip at y 154..167.
    EXPECT_TRUE (uitest::isReddish (image.getPixelAt (108, 162)));
    EXPECT_TRUE (uitest::isReddish (image.getPixelAt ((int) left.x + 5, (int) left.y)));
    EXPECT_TRUE (uitest::isReddish (image.getPixelAt ((int) right.x, (int) right.y + 5)));
    EXPECT_GT (uitest::countReddish (image, { 10, 154, 40, 13 }), 10);
    EXPECT_GT (uitest::countReddish (image, { 166, 154, 40, 13 }), 10);
    EXPECT_EQ (uitest::countReddish (image, { 0, 154, 9, 13 }), 0);
}

TEST_F (SourcePositionComponentTest, CaptionsGiveTheAngleInDegrees)
{
    const struct { int source; float angle; const char* caption; } cases[] = {
        { 0, 0.0f, "L: Center" }, { 0, -1.0f, "L: 30 Left" }, { 1, 0.5f, "R: 15 Right" },
        { 1, 0.01f, "R: Center" }, { 0, -0.05f, "L: 2 Left" },
    };

    for (const auto& c : cases)
    {
        display.setSourceAngle (c.source, c.angle);
        EXPECT_EQ (display.getSourceCaption (c.source), c.caption) << c.angle;
    }
}

TEST_F (SourcePositionComponentTest, DragsClampTheAngleAndTheRing)
{
    const auto marker = display.getSourceMarkerCentre (1);
    const juce::Point<float> centre (108.0f, 208.0f);
    const auto at = [&] (float radius, float degrees)
    {
        const auto theta = juce::degreesToRadians (degrees);
        return juce::Point<float> (centre.x + radius * std::sin (theta), centre.y - radius * std::cos (theta));
    };

    // The first drag event only picks the source; then ring 5 at 10 degrees left, beyond
    // the sector, beyond the outer ring and inside the inner one.
    uitest::drag (display, marker, { marker + juce::Point<float> (1.0f, 0.0f), at (179.0f, -10.0f), at (150.0f, -80.0f),
                                     at (400.0f, 0.0f), at (20.0f, 60.0f) });

    ASSERT_EQ (listener.moves.size(), 4u);
    EXPECT_EQ (listener.moves[0].source, 1);
    EXPECT_EQ (listener.moves[0].step, 5);
    EXPECT_NEAR (listener.moves[0].angle, -1.0f / 3.0f, 1.0e-4f);
    EXPECT_EQ (listener.moves[1].angle, -1.0f);
    EXPECT_EQ (listener.moves[2].step, 6);
    EXPECT_NEAR (listener.moves[2].angle, 0.0f, 1.0e-6f);
    EXPECT_EQ (listener.moves[3].step, 0);
    EXPECT_EQ (listener.moves[3].angle, 1.0f);
    EXPECT_EQ (display.getSourceDistanceStep (1), 0);
}

TEST_F (SourcePositionComponentTest, PressAwayFromMarkersOrClickMovesNothing)
{
    uitest::drag (display, { 108.0f, 100.0f }, { { 60.0f, 60.0f }, { 150.0f, 30.0f } });

    const auto marker = display.getSourceMarkerCentre (0);
    uitest::drag (display, marker, {});

    EXPECT_TRUE (listener.moves.empty());
    EXPECT_EQ (display.getSourceDistanceStep (0), 6);
    EXPECT_EQ (display.getSourceAngle (0), -0.5f);

    display.mouseMove (uitest::mouseEvent (display, marker + juce::Point<float> (7.0f, 0.0f)));   // the hit radius is inclusive
    EXPECT_EQ (display.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
    display.mouseMove (uitest::mouseEvent (display, marker + juce::Point<float> (7.5f, 0.0f)));
    EXPECT_EQ (display.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (SourcePositionComponentTest, EqualPositionsTellNobody)
{
    display.setSourcePosition (0, 6, -0.5f, true);
    EXPECT_TRUE (listener.moves.empty());

    display.setSourcePosition (0, 6, -0.25f, true);
    display.setSourceDistanceStep (0, 2);
    ASSERT_EQ (listener.moves.size(), 1u);
    EXPECT_EQ (display.getSourceDistanceStep (0), 2);
    EXPECT_EQ (display.getSourceAngle (0), -0.25f);
}

TEST_F (SourcePositionComponentTest, HiddenSourceIsNeitherDrawnNorCaptioned)
{
    const auto right = display.getSourceMarkerCentre (1);
    display.setSourceVisible (1, false);
    display.setSourceName (0, "S");
    const auto mono = uitest::render (display);

    EXPECT_FALSE (uitest::isReddish (mono.getPixelAt ((int) right.x, (int) right.y + 5)));
    EXPECT_EQ (uitest::countReddish (mono, { 140, 154, 66, 13 }), 0);
    EXPECT_GT (uitest::countReddish (mono, { 10, 154, 40, 13 }), 10);
    EXPECT_EQ (display.getSourceMarkerCentre (1), right);
}

TEST_F (SourcePositionComponentTest, APressTakesTheMarkerDrawnOnTopAndNeverAHiddenOne)
{
    // R is drawn after L, so where the two markers meet the press takes R; a hidden
    // source is not drawn and is never taken, wherever its marker was last, nor is
    // one not drawn yet.
    const struct { bool rightVisible; int rightStep; float rightAngle; int taken; } cases[] = {
        { true,  6, -0.5f, 1 },     // on L's spot: R covers it
        { false, 6, -0.5f, 0 },     // on L's spot, hidden (mono): L
        { false, 3,  0.5f, -1 },    // where R was drawn, then hidden: nobody
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "R visible " << c.rightVisible << " at step " << c.rightStep);
        display.setSourceVisible (1, true);
        display.setSourcePosition (0, 6, -0.5f, false);
        display.setSourcePosition (1, c.rightStep, c.rightAngle, false);
        uitest::render (display);
        display.setSourceVisible (1, c.rightVisible);
        uitest::render (display);
        listener.moves.clear();

        const auto pressed = display.getSourceMarkerCentre (1);
        uitest::drag (display, pressed, { pressed + juce::Point<float> (1.0f, 0.0f), { 108.0f, 30.0f } });

        if (c.taken < 0)
        {
            EXPECT_TRUE (listener.moves.empty());
            continue;
        }

        const int other = 1 - c.taken;
        ASSERT_EQ (listener.moves.size(), 1u);
        EXPECT_EQ (listener.moves[0].source, c.taken);
        EXPECT_EQ (display.getSourceAngle (other), other == 0 ? -0.5f : c.rightAngle);
    }

    // before its first paint a display has no marker to press
    SourcePositionComponent unpainted { "unpainted", 2, 7 };
    EXPECT_EQ (unpainted.findSourceAt (0.0f, 0.0f), -1);
}

} // namespace
