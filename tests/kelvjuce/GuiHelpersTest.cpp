/*
 * Checks small GUI helpers (optional font copying, mouse button and click tests, a rectangle with
 * selectable rounded corners, a text editor factory) and a text component's colours and wrapping.
 * Mouse events are built by hand and passed straight to the helpers, so no window or real input is
 * needed. Path shapes are reduced to a list of corner points that can be compared with expected
 * coordinates.
 */
#include "kelvjuce/gui/GuiHelpers.h"
#include "kelvjuce/gui/TextComponent.h"

#include <gtest/gtest.h>

namespace
{

using juce::Point;

class GuiHelpersTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

// Builds an event whose two signs of a drag agree: when dragged, the position lies 40 pixels right
// of the mouse-down point and the moved flag is set; otherwise both points are (10, 10) and the
// flag is clear.
juce::MouseEvent makeEvent (juce::Component& component, juce::ModifierKeys mods, bool dragged)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const Point<float> down (10.0f, 10.0f);
    const auto position = dragged ? down + Point<float> (40.0f, 0.0f) : down;
    const auto now = juce::Time::getCurrentTime();

    return { source, position, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, down, now, 1, dragged };
}

/** The corner points of a path's outline, in order, with repeated points dropped. */
std::vector<Point<float>> outlinePoints (const juce::Path& path)
{
    std::vector<Point<float>> points;

    for (juce::Path::Iterator i (path); i.next();)
    {
        if (i.elementType == juce::Path::Iterator::closePath)
            continue;

        // For a line element x1, y1 is its end point, but for a curve it would be a control point,
        // so this reads outlines made of straight segments.
        const Point<float> p (i.x1, i.y1);

        // Compares with the previous point alone. Neighbouring repeats, such as an arc of radius
        // zero, collapse, while a return to the starting corner would still show up as an extra
        // point.
        if (points.empty() || points.back().getDistanceFrom (p) > 1.0e-4f)
            points.push_back (p);
    }

    return points;
}

TEST_F (GuiHelpersTest, OptionalFontKeepsTheLastCopyButReportsItsAbsence)
{
    juce::Font destination (10.0f);
    bool given = false;

    const juce::Font big (30.0f);
    kelvjuce::copyOptionalFont (destination, given, &big);
    EXPECT_TRUE (given);
    EXPECT_FLOAT_EQ (destination.getHeight(), 30.0f);

    // A null source clears the flag but leaves the destination at height 30, not back at 10, so
    // the flag is what tells whether a font was given.
    kelvjuce::copyOptionalFont (destination, given, nullptr);
    EXPECT_FALSE (given);
    EXPECT_FLOAT_EQ (destination.getHeight(), 30.0f);
}

TEST_F (GuiHelpersTest, ClicksNeedTheButtonAndNoDrag)
{
    juce::Component component;
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    const juce::ModifierKeys both (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier);

    // The first two fields are the input, the other four the expected answers. With both buttons
    // down the left and right tests both hold, so they do not exclude each other; a drag turns off
    // the click answers but not the button ones.
    struct Case { juce::ModifierKeys mods; bool dragged, leftButton, rightButton, leftClick, rightClick; };
    const Case cases[] = {
        { left,  false, true,  false, true,  false },
        { left,  true,  true,  false, false, false },
        { right, false, false, true,  false, true  },
        { right, true,  false, true,  false, false },
        { both,  false, true,  true,  true,  true  },
        { {},    false, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        const auto event = makeEvent (component, c.mods, c.dragged);
        EXPECT_EQ (kelvjuce::isLeftButtonEvent (event), c.leftButton);
        EXPECT_EQ (kelvjuce::isRightButtonEvent (event), c.rightButton);
        EXPECT_EQ (kelvjuce::isLeftClick (event), c.leftClick);
        EXPECT_EQ (kelvjuce::isRightClick (event), c.rightClick);
    }
}

TEST_F (GuiHelpersTest, SquareCornersAndZeroRadiusGiveThePlainRectangle)
{
    // Clockwise from the top left, for origin (2, 3) and size 10 by 5: the far corner is (2 + 10,
    // 3 + 5) = (12, 8).
    const std::vector<Point<float>> rectangle { { 2.0f, 3.0f }, { 12.0f, 3.0f }, { 12.0f, 8.0f }, { 2.0f, 8.0f } };

    juce::Path square;
    // The radius of 2 must have no effect when no corner is selected; the second path below tries
    // the reverse, all corners selected with radius zero.
    kelvjuce::addCornerRoundedRectangle (square, 2.0f, 3.0f, 10.0f, 5.0f, 2.0f, false, false, false, false);
    EXPECT_EQ (outlinePoints (square), rectangle);

    juce::Path zeroRadius;
    kelvjuce::addCornerRoundedRectangle (zeroRadius, 2.0f, 3.0f, 10.0f, 5.0f, 0.0f, true, true, true, true);
    EXPECT_EQ (outlinePoints (zeroRadius), rectangle);
    EXPECT_EQ (zeroRadius.getBounds(), juce::Rectangle<float> (2.0f, 3.0f, 10.0f, 5.0f));
}

TEST_F (GuiHelpersTest, RoundedCornersFollowQuarterCircles)
{
    const float x = 0.0f, y = 0.0f, w = 40.0f, h = 20.0f, r = 5.0f;
    juce::Path path;
    kelvjuce::addCornerRoundedRectangle (path, x, y, w, h, r, true, false, true, false);

    const auto points = outlinePoints (path);
    ASSERT_FALSE (points.empty());
    // The outline starts at (0, 5), where the left edge meets the top-left arc.
    EXPECT_EQ (points.front(), Point<float> (x, y + r));

    // Square top-right and bottom-left corners are outline points; the rounded ones are cut off.
    auto contains = [&points] (Point<float> p)
    {
        return std::any_of (points.begin(), points.end(), [p] (auto q) { return q.getDistanceFrom (p) < 1.0e-3f; });
    };

    EXPECT_TRUE (contains ({ w, y }));
    EXPECT_TRUE (contains ({ x, h }));
    EXPECT_FALSE (contains ({ x, y }));
    EXPECT_FALSE (contains ({ w, h }));
    // Half a pixel inside each corner tells square from round: (0.5, 0.5) is about 6.4 from the
    // arc centre (5, 5), beyond the radius of 5, so a rounded corner leaves it outside.
    EXPECT_TRUE (path.contains (w - 0.5f, 0.5f));
    EXPECT_TRUE (path.contains (0.5f, h - 0.5f));
    EXPECT_FALSE (path.contains (0.5f, 0.5f));
    EXPECT_FALSE (path.contains (w - 0.5f, h - 0.5f));

    // Arc points lie on the corner circles.
    for (auto p : points)
    {
        // Points within the 5 by 5 square at a rounded corner belong to its arc, since the
        // straight edges begin at the square's border. The bottom-right arc is centred on (35,
        // 15).
        if (p.x < r && p.y < r)
        {
            EXPECT_NEAR (p.getDistanceFrom ({ x + r, y + r }), r, 0.05f);
        }
        else if (p.x > w - r && p.y > h - r)
        {
            EXPECT_NEAR (p.getDistanceFrom ({ w - r, h - r }), r, 0.05f);
        }
    }
}

TEST_F (GuiHelpersTest, TextEditorFactoryNamesTheEditor)
{
    const auto editor = kelvjuce::createTextEditor ("nameEditor");
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "nameEditor");
    // A zero password character means that typed text is shown as it is.
    EXPECT_EQ (editor->getPasswordCharacter(), (juce::juce_wchar) 0);
}

TEST_F (GuiHelpersTest, TextComponentFillsOnlyTheColoursTheLookAndFeelLacks)
{
    using kelvjuce::TextComponent;

    juce::LookAndFeel_V4 bare;
    juce::LookAndFeel_V4 styled;
    // Set on one of two separate look-and-feels, so the defaults seen with the bare one cannot
    // affect the styled case. Red must survive, as a colour that the look-and-feel specifies takes
    // precedence over the component's default.
    styled.setColour (TextComponent::textColourId, juce::Colours::red);

    TextComponent onBare ("text");
    onBare.setLookAndFeel (&bare);
    EXPECT_EQ (onBare.findColour (TextComponent::textColourId), juce::Colour (0xff000000));
    EXPECT_EQ (onBare.findColour (TextComponent::backgroundColourId), juce::Colour (0x00000000));

    TextComponent onStyled ("text");
    onStyled.setLookAndFeel (&styled);
    EXPECT_EQ (onStyled.findColour (TextComponent::textColourId), juce::Colours::red);

    onBare.setLookAndFeel (nullptr);
    onStyled.setLookAndFeel (nullptr);
}

TEST_F (GuiHelpersTest, TextComponentWrapsAtItsWidth)
{
    kelvjuce::TextComponent component ("text");
    component.setSize (400, 100);

    juce::AttributedString text;
    text.append ("one two three four five six seven eight nine ten eleven twelve", juce::Font (15.0f));
    component.setText (text);
    const auto wideHeight = component.getTextHeight();
    // Also guards the comparison below, which any positive height would pass if this one were
    // zero.
    EXPECT_GT (wideHeight, 0);

    // Only the width changes and the text is not set again, so the height must be worked out for
    // the current width.
    component.setSize (60, 100);
    EXPECT_GT (component.getTextHeight(), 2 * wideHeight);
}

} // namespace
