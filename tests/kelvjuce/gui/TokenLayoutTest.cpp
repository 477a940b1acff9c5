/*
 * Tests the token layout, which cuts text into pieces and places them with pictures on lines, and
 * the component that scrolls such a layout. Text widths are measured with the test's own font
 * rather than written down, so the expectations hold for whatever typeface is installed. The
 * scroll tests mostly step by hand to get exact offsets; one lets the timer run and asks only for
 * a minimum distance.
 */
#include "kelvjuce/gui/LayoutScrollComponent.h"

#include "WidgetTestSupport.h"

namespace
{

using kelvjuce::LayoutScrollComponent;
using kelvjuce::TokenLayout;

const juce::Justification centred (juce::Justification::centred);

// gui comes before font, so JUCE is up before the font is made and until after it is destroyed.
struct TokenLayoutTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The height of 16 is where the token heights and line positions below come from.
    juce::Font font { 16.0f };
};

TEST_F (TokenLayoutTest, TextIsCutIntoWordsBlankRunsAndLineBreaks)
{
    TokenLayout layout;
    layout.addText ("one  two\r\nthree\nfour", font, juce::Colours::white);
    // Empty text adds no token, so the count stays at seven.
    layout.addText ({}, font, juce::Colours::white);

    const struct { const char* text; bool whitespace, forceBreak; } expected[] = {
        { "one", false, false }, { "  ", true, false }, { "two", false, false }, { "\r\n", true, true },
        { "three", false, false }, { "\n", true, true }, { "four", false, false },
    };

    ASSERT_EQ (layout.getNumTokens(), 7);

    for (int i = 0; i < 7; ++i)
    {
        // A cast to a reference throws if the token is not a text token, which fails the test.
        const auto& token = dynamic_cast<const kelvjuce::TextLayoutToken&> (layout.getToken (i));
        EXPECT_EQ (token.text, expected[i].text) << i;
        EXPECT_EQ (token.isWhitespace, expected[i].whitespace) << i;
        EXPECT_EQ (token.forceBreak, expected[i].forceBreak) << i;
        // A line break takes up no width, but it does have the height of its font.
        EXPECT_EQ (token.width, expected[i].forceBreak ? 0 : font.getStringWidth (expected[i].text)) << i;
        EXPECT_EQ (token.height, 16);
    }
}

TEST_F (TokenLayoutTest, LinesFillToTheWidthAndBlanksNeverStartALine)
{
    TokenLayout layout;
    layout.addText ("aa bbb cccc", font, juce::Colours::white);
    const auto a = font.getStringWidth ("aa"), blank = font.getStringWidth (" ");
    const auto b = font.getStringWidth ("bbb"), c = font.getStringWidth ("cccc");

    // room for "aa bbb" and the blank after it, not for "cccc"
    const auto width = a + blank + b + juce::jmin (c - 1, blank + 1);
    layout.layout (width, juce::Justification::left);

    const struct { int x, line; } expected[] = { { 0, 0 }, { a, 0 }, { a + blank, 0 }, { a + blank + b, 0 }, { 0, 1 } };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (layout.getToken (i).x, expected[i].x) << i;
        EXPECT_EQ (layout.getToken (i).line, expected[i].line) << i;
    }

    EXPECT_EQ (layout.getNumLines(), 2);
    // The blank at the end of the line is not counted.
    EXPECT_EQ (layout.getLineWidth (0), a + blank + b);
    EXPECT_EQ (layout.getToken (4).y, 16);
    EXPECT_EQ (layout.getHeight(), 32);
    // The width that was asked for, not that of the longest line.
    EXPECT_EQ (layout.getLayoutWidth(), width);
}

TEST_F (TokenLayoutTest, JustificationShiftsTextAndCentresPicturesInTheRoomLeft)
{
    const auto picture = widgettest::solidImage (40, 24, juce::Colours::red);
    const auto word = font.getStringWidth ("word");
    // Picture and word together need 40 pixels plus the word, more than this width, so they cannot
    // share a line. The word then has 7 pixels to spare: 3 to its left when centred, as 7 / 2 is
    // cut, and all 7 when right-justified. The picture is centred even then.
    const int width = word + 7;

    const struct { juce::Justification justification; int textX, imageX; } cases[] = {
        { juce::Justification::left, 0, 0 },
        { juce::Justification::centred, 7 / 2, (width - 40) / 2 },
        { juce::Justification::centredTop, 7 / 2, (width - 40) / 2 },
        { juce::Justification::right, 7, (width - 40) / 2 },
    };

    for (const auto& c : cases)
    {
        TokenLayout layout;
        layout.addImage (&picture);
        layout.addText ("word", font, juce::Colours::white);
        layout.layout (width, c.justification);
        EXPECT_EQ (layout.getToken (0).x, c.imageX) << c.justification.getFlags();
        EXPECT_EQ (layout.getToken (1).x, c.textX) << c.justification.getFlags();
    }
}

TEST_F (TokenLayoutTest, ATallerPictureLowersTheWordsOfItsLine)
{
    const auto picture = widgettest::solidImage (10, 24, juce::Colours::red);
    TokenLayout layout;
    layout.addText ("word", font, juce::Colours::white);
    layout.addImage (&picture);
    layout.layout (300, juce::Justification::left);

    EXPECT_EQ (layout.getNumLines(), 1);
    // Both tokens carry the height of the tallest one on their line, the 24 px picture.
    EXPECT_EQ (layout.getToken (0).lineHeight, 24);
    EXPECT_EQ (layout.getToken (1).lineHeight, 24);

    // painted: the picture at the line's top, the word 4 pixels lower than alone
    juce::Image image (juce::Image::ARGB, 300, 30, true);
    {
        // The inner block destroys the Graphics, so drawing has ended before the pixels are read.
        juce::Graphics g (image);
        layout.paint (g, 0, 0);
    }
    const auto wordWidth = font.getStringWidth ("word");
    EXPECT_EQ (image.getPixelAt (wordWidth + 2, 0), juce::Colours::red);

    // Finds the first row from the top with a clearly opaque pixel between x0 and x1, x1 excluded.
    // The threshold of 128 skips faint antialiased edges.
    const auto inkTop = [] (const juce::Image& im, int x0, int x1)
    {
        for (int y = 0; y < im.getHeight(); ++y)
            for (int x = x0; x < x1; ++x)
                if (im.getPixelAt (x, y).getAlpha() > 128)
                    return y;
        return -1;
    };

    TokenLayout alone;
    alone.addText ("word", font, juce::Colours::white);
    alone.layout (300, juce::Justification::left);
    juce::Image single (juce::Image::ARGB, 300, 30, true);
    {
        juce::Graphics g (single);
        alone.paint (g, 0, 0);
    }
    // The word is centred in the line's height: (24 - 16) / 2 = 4. The search stops at wordWidth,
    // where the red picture begins. Two blank images would not pass, since -1 is not -1 + 4.
    EXPECT_EQ (inkTop (image, 0, wordWidth), inkTop (single, 0, wordWidth) + 4);
}

TEST_F (TokenLayoutTest, AnEmptyLayoutHasOneLineAndNoHeight)
{
    TokenLayout layout;
    // -1 until the first layout.
    EXPECT_EQ (layout.getLayoutWidth(), -1);
    layout.layout (100, centred);
    // Laying out nothing still makes one line, whereas clear() below leaves none and keeps the
    // last width.
    EXPECT_EQ (layout.getNumLines(), 1);
    EXPECT_EQ (layout.getHeight(), 0);

    layout.addText ("x", font, juce::Colours::white);
    layout.layout (100, centred);
    layout.clear();
    EXPECT_EQ (layout.getNumTokens(), 0);
    EXPECT_EQ (layout.getNumLines(), 0);
    EXPECT_EQ (layout.getLayoutWidth(), 100);
}

/** 200 high with a bottom margin of 38 over a 500-pixel picture of text. */
class ScrollTest : public TokenLayoutTest
{
protected:
    ScrollTest()
    {
        scroller.getTokens().addImage (&text);
        scroller.setBottomMargin (38);
        scroller.setDragScrollEnabled (true);
        scroller.setBounds (0, 0, 200, 200);
    }

    // Declared before the scroller, which was given its address, so it is destroyed after it.
    juce::Image text = widgettest::solidImage (100, 500, juce::Colours::white);
    LayoutScrollComponent scroller { "aboutComponent", centred };
};

TEST_F (ScrollTest, TheOffsetRunsDownToTheTextAndComponentHeightThenStartsAgain)
{
    EXPECT_EQ (scroller.getTokens().getLayoutWidth(), 200);
    EXPECT_TRUE (widgettest::paintToImage (scroller).getPixelAt (100, 100).isTransparent());   // starts below the band

    for (int step = 1; step <= 699; ++step)
        scroller.scrollStep();

    // One full run is 500 of picture plus 200 of component, 700 steps. Step 699 is the last offset
    // before the next one wraps to 0.
    EXPECT_EQ (scroller.getScrollOffset(), -699);
    scroller.scrollStep();
    EXPECT_EQ (scroller.getScrollOffset(), 0);

    for (int step = 1; step <= 200; ++step)
        scroller.scrollStep();
    const auto image = widgettest::paintToImage (scroller);
    EXPECT_EQ (image.getPixelAt (100, 0), juce::Colours::white);
    // The margin leaves 200 - 38 = 162 rows for the text, so y = 170 is below it although the
    // picture reaches further down.
    EXPECT_TRUE (image.getPixelAt (100, 170).isTransparent());       // the bottom margin stays clear
}

TEST_F (ScrollTest, AutoScrollRunsOnTheTimerAndResetGoesBackToTheStart)
{
    scroller.setScrollInterval (10);
    scroller.setAutoScroll (true);
    EXPECT_TRUE (scroller.isScrolling());
    widgettest::WidgetWindow::settle (200);
    // 200 ms at 10 ms a step allows about 20 steps. Asking for only four leaves room for a slow
    // machine.
    EXPECT_LT (scroller.getScrollOffset(), -3);

    // Stopped before the reset, or a tick could move the offset off 0 again.
    scroller.setAutoScroll (false);
    EXPECT_FALSE (scroller.isScrolling());
    scroller.resetScroll();
    EXPECT_EQ (scroller.getScrollOffset(), 0);
}

TEST_F (ScrollTest, PressStopsDragMovesReleaseRestartsDoubleClickRewinds)
{
    widgettest::WidgetWindow window ({ 100, 100, 200, 200 });
    window.addAndMakeVisible (scroller);
    // The timer must not step on its own here: the offsets below are counted exactly.
    scroller.setScrollInterval (1000000);
    scroller.setAutoScroll (true);
    for (int step = 0; step < 50; ++step)
        scroller.scrollStep();

    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    // Without a button this only moves the pointer there; the same point with the button down is
    // the press.
    window.send ({ 100, 50 }, {});
    window.send ({ 100, 50 }, left);
    EXPECT_FALSE (scroller.isScrolling());

    for (int y = 55; y <= 80; y += 5)
        window.send ({ 100, y }, left);
    // Six moves take the pointer from 50 to 80, and the text follows pixel for pixel.
    EXPECT_EQ (scroller.getScrollOffset(), -50 + 30);

    // No button held any more: this is the release.
    window.send ({ 100, 80 }, {});
    EXPECT_TRUE (scroller.isScrolling());

    window.pressesApart();
    window.doubleClick ({ 100, 80 }, left.getRawFlags());
    // Back from -20 to the start.
    EXPECT_EQ (scroller.getScrollOffset(), 0);
    // The scroller belongs to the fixture and outlives the window, so it is taken out first.
    window.removeChildComponent (&scroller);
}

} // namespace
