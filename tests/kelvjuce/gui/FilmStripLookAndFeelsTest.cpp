/*
 * Gives every frame its own solid colour, draws one control state into a transparent image and
 * works out from a pixel which frame was used. The button tests go through a shared fixture that
 * turns a state into a frame index and an opacity, and compare these with tables of cases. The
 * slider tests check how a position picks a frame or places a thumb image, including the rounding,
 * the dimmed disabled state and a missing image.
 */
#include "kelvjuce/gui/FilmStripLookAndFeels.h"

#include "WidgetTestSupport.h"

namespace
{

using kelvjuce::FilmStripButtonLookAndFeel;
using kelvjuce::FilmStripSliderLookAndFeel;
using kelvjuce::ThumbSliderLookAndFeel;

/** One solid colour per frame index, so a pixel tells which frame was drawn. */
juce::Colour frameColour (int index)     { return juce::Colour::fromHSV ((float) index / 8.0f, 1.0f, 1.0f, 1.0f); }

struct FramePictures
{
    FramePictures()
    {
        for (int i = 0; i < 8; ++i)
            images.push_back (widgettest::solidImage (10, 10, frameColour (i)));
    }

    // The looks are handed the addresses of these elements, so the vector is filled in the
    // constructor and must not grow afterwards.
    std::vector<juce::Image> images;
};

class FilmStripButtonTest : public ::testing::Test
{
protected:
    void useFrames (std::initializer_list<int> indices)
    {
        // The index picks both the slot and the colour, so the colour found leads straight back to
        // the slot.
        for (const auto i : indices)
            look.setFrame (i, &pictures.images[(size_t) i], { 2, 3 });
    }

    /** The frame drawn for the state, -1 for none, and the opacity it was drawn at. */
    std::pair<int, float> drawn (bool on, bool enabled, bool over, bool down)
    {
        button.setToggleState (on, juce::dontSendNotification);
        button.setEnabled (enabled);
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        {
            juce::Graphics g (image);
            look.drawButtonBackground (g, button, juce::Colours::white, over, down);
        }

        const auto pixel = image.getPixelAt (2, 3);
        EXPECT_TRUE (image.getPixelAt (1, 2).isTransparent());      // drawn at the frame's offset

        if (pixel.isTransparent())
            return { -1, 0.0f };

        // the nearest frame colour: a translucent pixel loses some precision
        int nearest = -2;
        // The summed channel difference must stay below 40, while neighbouring frame colours are
        // about 191 apart, so at most one can match. With no match the result stays -2, which no
        // case expects.
        int best = 40;
        for (int i = 0; i < 8; ++i)
        {
            const auto c = frameColour (i);
            // The opacity is left out of the comparison. At 0.2 a stored channel has only 51
            // steps, each worth 5 of 255, hence the tolerance.
            const auto opaque = pixel.withAlpha (1.0f);
            const int distance = std::abs (c.getRed() - opaque.getRed()) + std::abs (c.getGreen() - opaque.getGreen())
                                 + std::abs (c.getBlue() - opaque.getBlue());
            if (distance < best)
            {
                best = distance;
                nearest = i;
            }
        }

        return { nearest, pixel.getFloatAlpha() };
    }

    juce::ScopedJuceInitialiser_GUI gui;
    FramePictures pictures;
    FilmStripButtonLookAndFeel look;
    juce::TextButton button { "drawerButton" };
};

// Frames 0 to 3 are normal, over, down and disabled while off, and 4 to 7 the same while on; -1
// expects nothing drawn.
struct ButtonCase { bool on, enabled, over, down; int frame; };

void expectFrames (FilmStripButtonTest& test, std::pair<int, float> (FilmStripButtonTest::*draw) (bool, bool, bool, bool),
                   std::initializer_list<ButtonCase> cases)
{
    for (const auto& c : cases)
    {
        const auto [frame, alpha] = (test.*draw) (c.on, c.enabled, c.over, c.down);
        EXPECT_EQ (frame, c.frame) << "on " << c.on << " enabled " << c.enabled << " over " << c.over << " down " << c.down;

        if (frame >= 0)
        {
            // Every disabled state is drawn at 0.2, also when it has a disabled frame of its own.
            EXPECT_NEAR (alpha, c.enabled ? 1.0f : 0.2f, 0.01f);
        }
    }
}

struct FilmStripButtonCases : FilmStripButtonTest
{
    // drawn is protected, so its address can only be taken through the derived class's name; the
    // free function then calls it through that pointer.
    void check (std::initializer_list<ButtonCase> cases)     { expectFrames (*this, &FilmStripButtonCases::drawn, cases); }
};

TEST_F (FilmStripButtonCases, OnlyNormalFramesShowForEveryState)
{
    useFrames ({ 0, 4 });
    check ({ { false, true, false, false, 0 }, { false, true, true, false, 0 }, { false, true, true, true, 0 },
             { false, false, false, false, 0 },
             { true, true, false, false, 4 }, { true, true, true, false, 4 }, { true, true, false, true, 4 },
             { true, false, true, true, 4 } });
}

TEST_F (FilmStripButtonCases, PressedWinsOverHoverAndDisabledFallsBackToNormal)
{
    // With 3 and 7 left out, a disabled button goes straight to 0 or 4, and over and down do not
    // count.
    useFrames ({ 0, 1, 2, 4, 5, 6 });
    check ({ { false, true, false, true, 2 }, { false, true, true, true, 2 }, { false, true, true, false, 1 },
             { false, true, false, false, 0 }, { true, true, true, true, 6 }, { true, true, true, false, 5 },
             { true, false, false, false, 4 }, { false, false, true, true, 0 } });
}

TEST_F (FilmStripButtonCases, DisabledFramesAreUsedWhenPresent)
{
    useFrames ({ 0, 3, 4, 7 });
    // Disabled comes before over and down: on, disabled and pressed gives 7. Enabled and pressed
    // without a down or over frame gives 4.
    check ({ { false, false, false, false, 3 }, { true, false, true, true, 7 }, { true, true, true, true, 4 } });
}

TEST_F (FilmStripButtonCases, AMissingNormalFrameDrawsNothing)
{
    useFrames ({ 1, 2, 5 });
    // An over frame is used without a normal one, but it never stands in for it: off and idle
    // draws nothing although 1 is set.
    check ({ { false, true, false, false, -1 }, { false, true, true, false, 1 }, { true, true, false, false, -1 },
             { false, false, false, false, -1 } });

    // indices outside the eight frames are ignored
    look.setFrame (8, &pictures.images[0], {});
    look.setFrame (-1, &pictures.images[0], {});
    EXPECT_EQ (look.getNumFrames(), 8);
    EXPECT_EQ (look.getFrame (8).image, nullptr);
}

TEST (FilmStripSlider, PositionPicksTheFrame)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FramePictures pictures;
    FilmStripSliderLookAndFeel look (8);
    for (int i = 0; i < 8; ++i)
        look.setFrame (i, &pictures.images[(size_t) i]);

    juce::Slider slider;
    // The position times 8, cut to a whole number and held at 7: 0.999 gives 7.992 and so 7, 0.124
    // gives 0.992 and so 0, and 1.0 would give 8 without the hold.
    const struct { float position; int frame; } cases[] = { { 1.0f, 7 }, { 0.999f, 7 }, { 0.5f, 4 }, { 0.0f, 0 }, { 0.124f, 0 } };

    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        {
            juce::Graphics g (image);
            look.drawRotarySlider (g, 5, 6, 10, 10, c.position, 0.0f, 1.0f, slider);
        }
        EXPECT_EQ (image.getPixelAt (5, 6), frameColour (c.frame)) << c.position;
        EXPECT_TRUE (image.getPixelAt (4, 6).isTransparent());
    }
}

TEST (ThumbSlider, ThumbSitsOnThePositionWithHalvesToEven)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto thumb = widgettest::solidImage (21, 30, juce::Colours::red);
    ThumbSliderLookAndFeel look (&thumb, 0.2f);
    juce::Slider slider;
    // Half of the height 30, not of the width 21.
    EXPECT_EQ (look.getSliderThumbRadius (slider), 15);

    // The position is rounded before half the thumb comes off: 100.5 goes to 100, less 15 is 85,
    // and 101.5 goes to 102, which gives 87. Taking 15 off first would leave 85.5 and 86.5, both
    // 86. Across the track, the centre 30 less 10 gives 20.
    EXPECT_EQ (look.getThumbTopLeft (true, 10, 0, 40, 200, 100.5f), juce::Point<int> (20, 85));
    EXPECT_EQ (look.getThumbTopLeft (true, 10, 0, 40, 200, 101.5f), juce::Point<int> (20, 87));
    EXPECT_EQ (look.getThumbTopLeft (false, 0, 10, 200, 40, 100.5f), juce::Point<int> (90, 15));

    juce::Image image (juce::Image::ARGB, 60, 200, true);
    {
        juce::Graphics g (image);
        look.drawLinearSliderThumb (g, 10, 0, 40, 200, 100.5f, 0.0f, 200.0f, juce::Slider::LinearVertical, slider);
    }
    EXPECT_EQ (image.getPixelAt (20, 85), juce::Colours::red);
    // The thumb's last pixel: 20 + 20, 85 + 29.
    EXPECT_EQ (image.getPixelAt (40, 114), juce::Colours::red);
    EXPECT_TRUE (image.getPixelAt (19, 85).isTransparent());
    EXPECT_TRUE (image.getPixelAt (20, 84).isTransparent());
    EXPECT_TRUE (image.getPixelAt (41, 100).isTransparent());

    slider.setEnabled (false);
    // Without this the opaque thumb from before would show through the dimmed one.
    image.clear (image.getBounds());
    {
        juce::Graphics g (image);
        look.drawLinearSliderThumb (g, 10, 0, 40, 200, 100.5f, 0.0f, 200.0f, juce::Slider::LinearVertical, slider);
    }
    EXPECT_NEAR (image.getPixelAt (30, 100).getFloatAlpha(), 0.2f, 0.01f);
}

TEST (ThumbSlider, ANullImageHasNoRadiusAndDrawsNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ThumbSliderLookAndFeel look (nullptr, 0.2f);
    juce::Slider slider;
    EXPECT_EQ (look.getSliderThumbRadius (slider), 0);

    juce::Image image (juce::Image::ARGB, 60, 200, true);
    {
        juce::Graphics g (image);
        look.drawLinearSliderThumb (g, 10, 0, 40, 200, 100.0f, 0.0f, 200.0f, juce::Slider::LinearVertical, slider);
        look.drawLinearSliderBackground (g, 10, 0, 40, 200, 100.0f, 0.0f, 200.0f, juce::Slider::LinearVertical, slider);
    }
    // The middle of the track, 10 + 40 / 2, at the thumb's position, where either call would have
    // left a mark.
    EXPECT_TRUE (image.getPixelAt (30, 100).isTransparent());
}

} // namespace
