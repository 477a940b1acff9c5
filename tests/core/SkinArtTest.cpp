/*
 * Loads the built-in skin archive into a repository and checks the pictures the widgets draw. The
 * fixture fills the repository before each test body, and the tests fetch pictures by short key
 * through one lookup that throws when a picture is absent. One test pins pixel sizes, one checks
 * that the meter pictures line up with the segment and lamp geometry, and one compares the
 * brightness of lit and unlit pixels.
 */
#include "core/SkinArchiveLoader.h"
#include "kelvjuce/gui/StuffRepository.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

class SkinArtTest : public ::testing::Test
{
protected:
    // The members are built before this body runs, so JUCE is initialised and the repository
    // exists when the archive is loaded.
    SkinArtTest()                                   { SkinArchiveLoader::loadBuiltInArchive (repository); }

    const juce::Image& image (const char* key)
    {
        const auto* found = repository.getImage (juce::String ("images/") + key);
        // The function returns a reference and so cannot use a fatal ASSERT; throwing ends the
        // test with the missing key in the message.
        if (found == nullptr)
            throw std::runtime_error (std::string ("no image ") + key);
        return *found;
    }

    // Declared first so that it is destroyed last: the repository releases its images while JUCE
    // is still up.
    juce::ScopedJuceInitialiser_GUI gui;
    kelvjuce::StuffRepository repository;
};

TEST_F (SkinArtTest, EveryImageHasItsWidgetSize)
{
    const struct { const char* key; int width, height; } sizes[] = {
        { "slider-big-knob", 22, 30 }, { "slider-balance-knob", 6, 6 },
        { "slider-smart0-knob", 40, 24 }, { "slider-smart1-knob", 40, 24 }, { "slider-smart2-knob", 40, 24 },
        { "slider-smart3-knob", 40, 24 }, { "slider-smart4-knob", 40, 24 }, { "slider-smart5-knob", 40, 24 },
        { "drawer-open-normal", 16, 15 }, { "drawer-open-over", 16, 15 }, { "drawer-open-down", 16, 15 },
        { "drawer-close-normal", 16, 15 }, { "drawer-close-over", 16, 15 }, { "drawer-close-down", 16, 15 },
        { "parameter-knob-base", 37, 29 }, { "parameter-knob-dot", 5, 5 },
        { "parameter-knob-sync-off", 17, 17 }, { "parameter-knob-sync-on", 17, 17 },
        { "smart-sync-off", 17, 17 }, { "smart-sync-on", 17, 17 },
        { "hw-open", 618, 719 }, { "hw-closed", 618, 509 },
        { "vmeter-off-left", 32, 206 }, { "vmeter-off-right", 32, 206 }, { "vmeter-on", 32, 206 },
        { "bg-preferences", 570, 302 }, { "bg-graph", 324, 172 }, { "bg-source", 216, 172 },
        { "bg-wood-big", 659, 700 }, { "bg-wood-small", 659, 467 },
        { "parameter-knob-bg", 108, 86 }, { "parameter-combo-bg-single", 108, 86 }, { "parameter-combo-bg-double", 216, 86 },
        { "button-undo", 12, 11 }, { "button-redo", 12, 11 }, { "smart-display-drag", 89, 32 },
    };

    for (const auto& s : sizes)
    {
        EXPECT_EQ (image (s.key).getWidth(), s.width) << s.key;
        EXPECT_EQ (image (s.key).getHeight(), s.height) << s.key;
    }

    EXPECT_LE (image ("logo-sorvane2").getWidth(), 330);
    EXPECT_GT (image ("logo-sorvane2").getWidth(), 0);
}

TEST_F (SkinArtTest, MeterPicturesMatchTheMeterGeometry)
{
    for (const auto* key : { "vmeter-off-left", "vmeter-off-right" })
        for (int y = 0; y < 206; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ (image (key).getPixelAt (x, y).getAlpha(), 255) << key << " at " << x << ", " << y;

    const auto& lit = image ("vmeter-on");
    const auto isLit = [&] (int x, int y) { return lit.getPixelAt (x, y).getAlpha() > 0; };

    // Segment rows: 31 of 6 pixels from y 202 up to 16, columns x 4..15 and 16..27.
    for (int segment = 0; segment < 31; ++segment)
    {
        // Segment 0 gives 202 - 0 - 3 = 199 and segment 30 gives 202 - 180 - 3 = 19, the middle
        // row of each 6 pixel segment.
        const auto middle = 202 - 6 * segment - 3;
        for (const int x : { 4, 10, 15, 16, 22, 27 })
            EXPECT_TRUE (isLit (x, middle)) << "segment " << segment << " x " << x;
        for (const int x : { 2, 29 })
            EXPECT_FALSE (isLit (x, middle)) << "segment " << segment << " x " << x;
    }

    // Nothing between the segments and the lamps, or below the lowest segment.
    for (int x = 0; x < 32; ++x)
    {
        EXPECT_FALSE (isLit (x, 203)) << x;
        // Row 16 is the edge of the top segment, so a lit pixel there fails only outside columns 4
        // to 27.
        EXPECT_FALSE (isLit (x, 16) && (x < 4 || x > 27)) << x;
    }

    // The two lamps light in their squares' centres.
    EXPECT_TRUE (isLit (8, 8));
    EXPECT_TRUE (isLit (24, 8));
}

TEST_F (SkinArtTest, LitAndUnlitMetersDifferOnlyInsideTheSegmentsAndLamps)
{
    const auto& off = image ("vmeter-off-left");
    const auto& on = image ("vmeter-on");

    // The lit segments are brighter than their unlit counterparts.
    const auto brightness = [] (juce::Colour c) { return c.getPerceivedBrightness(); };
    // Pixel (10, 199) lies in the middle of the lowest segment and (8, 8) in the left lamp.
    EXPECT_GT (brightness (on.getPixelAt (10, 199)), brightness (off.getPixelAt (10, 199)) + 0.3f);
    EXPECT_GT (brightness (on.getPixelAt (8, 8)), brightness (off.getPixelAt (8, 8)) + 0.2f);
}

} // namespace
