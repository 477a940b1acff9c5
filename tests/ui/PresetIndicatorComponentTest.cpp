/*
 * Drives a PresetIndicatorComponent by itself, without an editor, and checks the two labels it
 * holds: one for the preset name and one for the modified mark. A test changes the strip through
 * its own setters and bounds, then reads text, font, bounds and colours back from the labels. The
 * fixture builds a fresh component for each test, so no state passes from one to the next.
 */
#include "ui/PresetIndicatorComponent.h"

#include "kelvjuce/gui/FallbackTypeface.h"

#include "tests/core/SharedResFixture.h"

#include <gtest/gtest.h>

namespace
{

// The labels take the product typeface from the shared resources, which live in a
// temporary home here.
class PresetIndicatorComponentTest : public sharedrestest::SharedResFixture
{
protected:
    PresetIndicatorComponent indicator { "presetIndicatorComponent" };
};

TEST_F (PresetIndicatorComponentTest, NameGoesToTheLabelNotToTheComponent)
{
    EXPECT_EQ (indicator.getNameLabel().getText(), "Last Loaded Preset");

    indicator.setName ("Big Hall");
    EXPECT_EQ (indicator.getNameLabel().getText(), "Big Hall");
    EXPECT_EQ (indicator.getName(), "presetIndicatorComponent");

    // An empty name blanks the label; it does not bring back the text the label started with.
    indicator.setName ({});
    EXPECT_TRUE (indicator.getNameLabel().getText().isEmpty());
    EXPECT_EQ (indicator.getName(), "presetIndicatorComponent");
}

TEST_F (PresetIndicatorComponentTest, NameInCharactersTheProductTypefaceLacksGetsATypefaceThatHasThem)
{
    const auto productTypeface = indicator.getNameLabel().getFont().getTypefacePtr();
    const auto cjk = juce::String (juce::CharPointer_UTF8 ("\xe6\xae\x8b\xe9\x9f\xbf"));
    // If the product typeface had these characters, the check below would pass without any change
    // of typeface.
    ASSERT_FALSE (kelvjuce::typefaceHasAllCharacters (*productTypeface, cjk));

    indicator.setName (cjk);
    EXPECT_TRUE (kelvjuce::typefaceHasAllCharacters (*indicator.getNameLabel().getFont().getTypefacePtr(), cjk))
        << "no installed typeface with CJK characters? (scripts/setup installs fonts-wqy-zenhei)";
    // The replacement typeface must not change the text size.
    EXPECT_EQ (indicator.getNameLabel().getFont().getHeight(), 18.0f);

    indicator.setName ("Big Hall");
    EXPECT_EQ (indicator.getNameLabel().getFont().getTypefacePtr(), productTypeface) << "a Latin name keeps the product typeface";
}

TEST_F (PresetIndicatorComponentTest, ModifiedMarkKeepsItsPlaceAtTheRightEdge)
{
    indicator.setBounds (12, 4, 198, 24);
    // The overlong name would run under the mark if the name label took the full width.
    indicator.setName ("A name far too long to fit into the strip above the preset lists");

    indicator.setDirty (true);
    EXPECT_EQ (indicator.getDirtyLabel().getText(), "*");
    indicator.setDirty (false);
    EXPECT_TRUE (indicator.getDirtyLabel().getText().isEmpty());

    // The mark's width depends on the font, so it is measured. With a width of 8, the mark would
    // start at x 190 and the name would get the 190 pixels before it.
    const auto markWidth = indicator.getDirtyLabel().getFont().getStringWidth ("*");
    EXPECT_GT (markWidth, 0);
    // Checked while the mark is off: its place stays reserved, so the name does not move when the
    // mark comes and goes.
    EXPECT_EQ (indicator.getDirtyLabel().getBounds(), juce::Rectangle<int> (198 - markWidth, 0, markWidth, 24));
    EXPECT_EQ (indicator.getNameLabel().getBounds(), juce::Rectangle<int> (0, 0, 198 - markWidth, 24));
}

TEST_F (PresetIndicatorComponentTest, ColoursSetOnTheStripReachBothLabels)
{
    const juce::Colour accent (0xffff3333);
    indicator.setColour (juce::Label::textColourId, accent);

    EXPECT_EQ (indicator.getNameLabel().findColour (juce::Label::textColourId), accent);
    EXPECT_EQ (indicator.getDirtyLabel().findColour (juce::Label::textColourId), accent);
    // Only the colour that was set is passed on; the background was not set and must stay
    // unspecified on the label.
    EXPECT_FALSE (indicator.getNameLabel().isColourSpecified (juce::Label::backgroundColourId));
}

} // namespace
