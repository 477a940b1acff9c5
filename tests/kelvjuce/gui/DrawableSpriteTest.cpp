/*
 * Paints a two-frame sprite into an image and checks by single pixels which frame shows and where.
 * The fixture gives the sprite its size, and each test then sets frames and the current index
 * before looking. The last test counts repaints instead of looking at pixels.
 */
#include "kelvjuce/gui/DrawableSprite.h"

#include "WidgetTestSupport.h"

namespace
{

using kelvjuce::DrawableSprite;

std::unique_ptr<juce::DrawablePath> square (juce::Rectangle<float> area, juce::Colour colour)
{
    juce::Path path;
    path.addRectangle (area);
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (path);
    drawable->setFill (colour);
    return drawable;
}

class DrawableSpriteTest : public ::testing::Test
{
protected:
    DrawableSpriteTest()    { sprite.setBounds (0, 0, 40, 40); }

    // Paints the sprite afresh on each call, so a check sees the state of that moment whether or
    // not a repaint was asked for.
    juce::Colour pixel (int x, int y)       { return widgettest::paintToImage (sprite).getPixelAt (x, y); }

    juce::ScopedJuceInitialiser_GUI gui;
    DrawableSprite sprite { "hardwareSprite", 2 };
};

TEST_F (DrawableSpriteTest, ShowsOnlyTheCurrentFrameAtItsOffset)
{
    // Bounds start at (3, 4): drawn with that corner at (10, 20).
    sprite.setFrame (1, square ({ 3.0f, 4.0f, 5.0f, 5.0f }, juce::Colours::red).get(), 10.0f, 20.0f);

    EXPECT_TRUE (pixel (12, 22).isTransparent());            // frame 0 unset: nothing
    sprite.setCurrentFrame (1);
    EXPECT_EQ (pixel (10, 20), juce::Colours::red);
    // The last pixel of the 5 x 5 square: 10 + 4, 20 + 4.
    EXPECT_EQ (pixel (14, 24), juce::Colours::red);
    EXPECT_TRUE (pixel (9, 20).isTransparent());
    EXPECT_TRUE (pixel (15, 25).isTransparent());
    // Inside the square's own bounds, where it would show if it were drawn without being moved.
    EXPECT_TRUE (pixel (4, 5).isTransparent());

    // The index is kept as given, not clamped, and simply shows nothing; 2 is the first one past
    // the end.
    for (const int outside : { 5, -1, 2 })
    {
        sprite.setCurrentFrame (outside);
        EXPECT_EQ (sprite.getCurrentFrame(), outside);
        EXPECT_TRUE (pixel (12, 22).isTransparent()) << outside;
    }
}

TEST_F (DrawableSpriteTest, KeepsItsOwnCopiesAndIgnoresFramesOutsideItsRange)
{
    auto first = square ({ 0.0f, 0.0f, 4.0f, 4.0f }, juce::Colours::red);
    sprite.setFrame (0, first.get(), 0.0f, 0.0f);
    first = nullptr;                                          // the caller's drawable goes
    EXPECT_EQ (pixel (1, 1), juce::Colours::red);

    sprite.setFrame (0, square ({ 0.0f, 0.0f, 4.0f, 4.0f }, juce::Colours::blue).get(), 0.0f, 0.0f);
    EXPECT_EQ (pixel (1, 1), juce::Colours::blue);

    sprite.setFrame (0, nullptr, 0.0f, 0.0f);
    EXPECT_EQ (sprite.getFrameDrawable (0), nullptr);
    EXPECT_TRUE (pixel (1, 1).isTransparent());

    sprite.setFrame (2, square ({ 0.0f, 0.0f, 4.0f, 4.0f }, juce::Colours::red).get(), 0.0f, 0.0f);
    sprite.setFrame (-1, square ({ 0.0f, 0.0f, 4.0f, 4.0f }, juce::Colours::red).get(), 0.0f, 0.0f);
    EXPECT_EQ (sprite.getNumFrames(), 2);
    EXPECT_EQ (sprite.getFrameDrawable (1), nullptr);
}

TEST_F (DrawableSpriteTest, OnlyChangesToTheShownFrameRepaint)
{
    auto& repaints = widgettest::countRepaints (sprite);
    const auto drawable = square ({ 0.0f, 0.0f, 4.0f, 4.0f }, juce::Colours::red);

    // Frame 0 is the current one from the start, so filling frame 1 changes nothing on screen.
    sprite.setFrame (1, drawable.get(), 0.0f, 0.0f);
    EXPECT_EQ (repaints.take(), 0);
    sprite.setFrame (0, drawable.get(), 0.0f, 0.0f);
    EXPECT_EQ (repaints.take(), 1);
    sprite.setCurrentFrame (1);
    EXPECT_EQ (repaints.take(), 1);
    // Choosing the frame already shown must not repaint.
    sprite.setCurrentFrame (1);
    EXPECT_EQ (repaints.take(), 0);
}

} // namespace
