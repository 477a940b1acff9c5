/*
 * Draws coloured squares through the look-and-feel into small transparent images and reads single
 * pixels back, so the colour found tells which part was drawn and its place tells which metrics
 * were used. The button test runs a table of states with some parts left out and expects the next
 * present part or the standard drawing. The title bar test compares button bounds instead of
 * pixels, and the slider test checks the corners of the drawn thumbs.
 */
#include "kelvjuce/gui/DrawableLookAndFeel.h"

#include "WidgetTestSupport.h"

namespace
{

using namespace kelvjuce;
using Look = DrawableLookAndFeel;

/** A 4 x 4 square of one colour whose own bounds start at (5, 5), so a missing translation shows. */
juce::Drawable* square (juce::Colour colour)
{
    auto* drawable = new juce::DrawablePath();
    juce::Path path;
    path.addRectangle (5.0f, 5.0f, 4.0f, 4.0f);
    drawable->setPath (path);
    drawable->setFill (colour);
    return drawable;
}

// Opaque and different for each part number, so a pixel names its part. From part 26 on the
// product passes 24 bits, but it only runs into alpha bits that are already set.
juce::Colour colourOfPart (int part)     { return juce::Colour (0xff000000 | (juce::uint32) (part * 0x0a0b0c)); }

TEST (DrawableLookAndFeel, ButtonBackgroundsChooseTheFirstPresentPartOfTheirState)
{
    juce::ScopedJuceInitialiser_GUI gui;

    // normal, over and down parts of each kind are placed at x 2, 10 and 18, y 2
    const int buttonParts[] = { Look::pushNormal, Look::pushOver, Look::pushDown,
                                Look::toggleOffNormal, Look::toggleOffOver, Look::toggleOffDown,
                                Look::toggleOnNormal, Look::toggleOnOver, Look::toggleOnDown };
    // The first of six metrics for each kind: x and y for normal, then over, then down. Push
    // buttons thus use 51 and 52, 53 and 54, 55 and 56.
    const int firstMetrics[] = { 51, 33, 41 };

    // A missing down part gives way to over, then to normal. Without the normal part the standard
    // drawing is expected, even though the over and down parts are still set.
    const struct
    {
        const char* name;
        bool toggles, on, over, down;
        std::vector<int> missing;
        int expectedPart;       // -1: the standard drawing
    } cases[] = {
        { "push normal", false, false, false, false, {}, Look::pushNormal },
        { "push over", false, false, true, false, {}, Look::pushOver },
        { "push down", false, false, true, true, {}, Look::pushDown },
        { "push down falls back to over", false, false, false, true, { Look::pushDown }, Look::pushOver },
        { "push down falls back to normal", false, false, false, true, { Look::pushDown, Look::pushOver }, Look::pushNormal },
        { "push without parts", false, false, false, false, { Look::pushNormal }, -1 },
        { "toggle state ignored without clicking toggles", false, true, false, false, {}, Look::pushNormal },
        { "toggle off down", true, false, false, true, {}, Look::toggleOffDown },
        { "toggle off over", true, false, true, false, {}, Look::toggleOffOver },
        { "toggle on normal", true, true, false, false, {}, Look::toggleOnNormal },
        { "toggle on over falls back to normal", true, true, true, false, { Look::toggleOnOver }, Look::toggleOnNormal },
        { "toggle on down", true, true, true, true, {}, Look::toggleOnDown },
        { "toggle on without its normal part", true, true, false, false, { Look::toggleOnNormal }, -1 },
    };

    for (const auto& c : cases)
    {
        // A new look for each case, so that a part set for one case cannot fill in for a part
        // missing in the next.
        Look look;

        for (int i = 0; i < 9; ++i)
        {
            const auto part = buttonParts[i];
            look.setMetric (firstMetrics[i / 3] + 2 * (i % 3), 2.0f + 8.0f * (float) (i % 3));
            look.setMetric (firstMetrics[i / 3] + 2 * (i % 3) + 1, 2.0f);

            // Only the part is left out; its metrics stay set, so a missing part differs from a
            // present one in nothing else.
            if (std::find (c.missing.begin(), c.missing.end(), part) == c.missing.end())
                look.setPart (part, square (colourOfPart (part)), true);
        }

        juce::TextButton button ("button");
        button.setClickingTogglesState (c.toggles);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setBounds (0, 0, 30, 10);

        juce::Image image (juce::Image::ARGB, 30, 10, true);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, juce::Colours::grey, c.over, c.down);

        if (c.expectedPart < 0)
        {
            for (auto x : { 3, 11, 19 })
                for (auto part : buttonParts)
                    EXPECT_NE (image.getPixelAt (x, 3), colourOfPart (part)) << c.name;

            // x 15 lies in the gap between the squares at 10 to 13 and 18 to 21, so no part could
            // have coloured it.
            EXPECT_NE (image.getPixelAt (15, 5).getAlpha(), 0) << c.name;         // the standard button body
            continue;
        }

        // Needs part numbers that run normal, over, down within a kind, with the kinds a multiple
        // of four apart. toggleOffDown then gives 2, and so x 2 + 8 * 2 = 18.
        const auto state = (c.expectedPart - Look::pushNormal) % 4;
        const auto expectedX = 2 + 8 * state;

        // All three places are looked at, so a second part drawn beside the right one fails too.
        for (auto x : { 2, 10, 18 })
        {
            const auto pixel = image.getPixelAt (x + 1, 3);

            if (x == expectedX)
                EXPECT_EQ (pixel, colourOfPart (c.expectedPart)) << c.name;
            else
                EXPECT_EQ (pixel.getAlpha(), 0) << c.name << " at x " << x;
        }
    }
}

TEST (DrawableLookAndFeel, TitleBarButtonsComeFromPartsAndMetrics)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Look look;

    // Made before any close part is set, to show that JUCE's own button is used until then.
    std::unique_ptr<juce::Button> standardClose (look.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    EXPECT_EQ (dynamic_cast<juce::DrawableButton*> (standardClose.get()), nullptr);

    for (int part = Look::closeNormal; part <= Look::closeDisabled; ++part)
        look.setPart (part, square (colourOfPart (part)), true);

    std::unique_ptr<juce::Button> close (look.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    auto* drawableClose = dynamic_cast<juce::DrawableButton*> (close.get());
    ASSERT_NE (drawableClose, nullptr);
    EXPECT_EQ (drawableClose->getName(), "close");
    EXPECT_EQ (drawableClose->getStyle(), juce::DrawableButton::ImageFitted);

    // close x 4.4, y 3, 20 x 18.6; minimise x 30, y 2.6, 16 x 16; values rounded
    const float values[] = { 30.0f, 2.6f, 16.0f, 16.0f, 0, 0, 0, 0, 4.4f, 3.0f, 20.0f, 18.6f };
    // Fills metrics 11 to 22, four for each button as x, y, width and height: minimise from 11,
    // close from 19, and zeros between.
    for (int i = 0; i < 12; ++i)
        look.setMetric (11 + i, values[i]);

    juce::DocumentWindow window ("window", juce::Colours::black, 0, false);
    window.setSize (300, 200);
    juce::TextButton minimise;

    // On the right, x is the distance from the window's right edge to the button's right side: 300
    // - 4.4 - 20 = 275.6, rounded to 276.
    const struct { bool onLeft; juce::Rectangle<int> close, minimise; } placements[] = {
        { true, { 4, 3, 20, 19 }, { 30, 3, 16, 16 } },
        { false, { 276, 3, 20, 19 }, { 254, 3, 16, 16 } },      // 300 - 4.4 - 20, 300 - 30 - 16
    };

    for (const auto& p : placements)
    {
        look.positionDocumentWindowButtons (window, 0, 0, 300, 24, &minimise, nullptr, close.get(), p.onLeft);
        EXPECT_EQ (close->getBounds(), p.close) << p.onLeft;
        EXPECT_EQ (minimise.getBounds(), p.minimise) << p.onLeft;
    }
}

TEST (DrawableLookAndFeel, LinearSliderThumbsSitAtTheirMetrics)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Look look;
    look.setPart (Look::verticalThumb, square (juce::Colours::red), true);
    look.setPart (Look::horizontalThumb, square (juce::Colours::blue), true);
    // 63 is the thumb radius, where 7.5 comes back as 8. 64 and 65 are taken off the vertical
    // thumb's x and y, 69 and 70 off the horizontal one's.
    look.setMetric (63, 7.5f);
    look.setMetric (64, 2.0f);
    look.setMetric (65, 1.0f);
    look.setMetric (69, 1.0f);
    look.setMetric (70, 2.0f);

    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    EXPECT_EQ (look.getSliderThumbRadius (vertical), 8);

    // width 21: the centre line is at x + 10 (whole-pixel halving)
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        look.drawLinearSliderThumb (g, 3, 0, 21, 40, 20.0f, 0, 40, juce::Slider::LinearVertical, vertical);
        // The same vertical slider is passed again, so the style argument alone must choose the
        // horizontal part and its metrics.
        look.drawLinearSliderThumb (g, 0, 30, 40, 9, 5.0f, 0, 40, juce::Slider::LinearHorizontal, vertical);
    }

    EXPECT_EQ (image.getPixelAt (11, 19), juce::Colours::red);      // top-left (3 + 10 - 2, 20 - 1)
    EXPECT_EQ (image.getPixelAt (14, 22), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (10, 19).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (4, 32), juce::Colours::blue);      // top-left (5 - 1, 30 + 4 - 2)
    EXPECT_EQ (image.getPixelAt (4, 31).getAlpha(), 0);
}

} // namespace
