/*
 * Checks how the product's look-and-feel classes draw and lay out widgets, mostly by painting them
 * off screen and reading single pixels back. Some tests take the looks the shared resources have
 * registered, which needs start() first; others use a look the fixture owns and reach it through
 * paint() or by calling its layout functions directly. Sample points are worked out from the
 * widget sizes given in each test, so changing a size or a font means working out the points
 * again. Exact colours are compared where a fill is solid, and tolerances are used where edges or
 * rounding blur the result.
 */
#include "ui/CustomInterfaceLookAndFeel.h"
#include "ui/EditorComponent.h"
#include "ui/ProductLookAndFeelDrawing.h"
#include "ui/ProductLookAndFeelSetup.h"
#include "ui/ProductLookAndFeels.h"

#include "core/ProAudioProcessorImpl.h"
#include "kelvjuce/gui/FilmStripLookAndFeels.h"
#include "tests/core/SharedResFixture.h"

#include <algorithm>

namespace
{

// The look held here is a separate object from the one registered as "interface". Googletest
// builds a new fixture for each test, so colours that a test sets on it do not reach the next one.
class ProductLookAndFeelsTest : public sharedrestest::SharedResFixture
{
protected:
    // Draws a widget without a window and returns the picture. It can be called again on the same
    // widget after a state change, since each call makes its own image and leaves no look
    // attached.
    template <typename Widget>
    juce::Image paint (Widget& widget, int width, int height)
    {
        widget.setSize (width, height);
        widget.setLookAndFeel (&interface);
        // The image starts out fully transparent, so any alpha read back comes from the widget's
        // own drawing. The corner and disabled-state tests depend on that.
        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            // The graphics context gets its own block so that it is gone before the caller reads
            // the pixels.
            juce::Graphics g (image);
            widget.paintEntireComponent (g, false);
        }
        // Detaches the look so that the widget does not go on referring to an object it does not
        // own.
        widget.setLookAndFeel (nullptr);
        return image;
    }

    CustomInterfaceLookAndFeel interface;
};

TEST_F (ProductLookAndFeelsTest, SharedResourcesRegisterEverySkinLook)
{
    auto& shared = start();

    // A dynamic_cast of a null pointer gives null, so one predicate catches both a name with no
    // look behind it and a look of the wrong class.
    const struct { const char* name; bool (*isRightKind) (juce::LookAndFeel*); } looks[] = {
        { "slider-big",                 [] (juce::LookAndFeel* l) { return dynamic_cast<kelvjuce::ThumbSliderLookAndFeel*> (l) != nullptr; } },
        { "slider-balance",             [] (juce::LookAndFeel* l) { return dynamic_cast<kelvjuce::ThumbSliderLookAndFeel*> (l) != nullptr; } },
        { "slider-smart0",              [] (juce::LookAndFeel* l) { return dynamic_cast<kelvjuce::ThumbSliderLookAndFeel*> (l) != nullptr; } },
        { "slider-smart5",              [] (juce::LookAndFeel* l) { return dynamic_cast<kelvjuce::ThumbSliderLookAndFeel*> (l) != nullptr; } },
        { "drawer-button",              [] (juce::LookAndFeel* l) { return dynamic_cast<kelvjuce::FilmStripButtonLookAndFeel*> (l) != nullptr; } },
        { "interface",                  [] (juce::LookAndFeel* l) { return dynamic_cast<CustomInterfaceLookAndFeel*> (l) != nullptr; } },
        { "tab-button",                 [] (juce::LookAndFeel* l) { return dynamic_cast<TabButtonLookAndFeel*> (l) != nullptr; } },
        { "tab-enable-button",          [] (juce::LookAndFeel* l) { return dynamic_cast<TabEnableButtonLookAndFeel*> (l) != nullptr; } },
        { "parameter-knob",             [] (juce::LookAndFeel* l) { return dynamic_cast<ParameterKnobLookAndFeel*> (l) != nullptr; } },
        { "parameter-knob-sync-button", [] (juce::LookAndFeel* l) { return dynamic_cast<kelvjuce::FilmStripButtonLookAndFeel*> (l) != nullptr; } },
        { "smart-sync-button",          [] (juce::LookAndFeel* l) { return dynamic_cast<kelvjuce::FilmStripButtonLookAndFeel*> (l) != nullptr; } },
        { "transparent-knob",           [] (juce::LookAndFeel* l) { return dynamic_cast<TransparentKnobLookAndFeel*> (l) != nullptr; } },
    };

    // EXPECT rather than ASSERT lets the loop go on, so one run names each look that fails.
    for (const auto& look : looks)
        EXPECT_TRUE (look.isRightKind (shared.getLookAndFeel (look.name))) << look.name;

    // The table above covers the two ends, 0 and 5, by class; the numbers 1 to 4 between them are
    // checked only for being there.
    for (int n = 1; n < 5; ++n)
        EXPECT_NE (shared.getLookAndFeel ("slider-smart" + juce::String (n)), nullptr);

    // Images and colours reach the looks.
    auto* drawer = dynamic_cast<kelvjuce::FilmStripButtonLookAndFeel*> (shared.getLookAndFeel ("drawer-button"));
    // This compares identity, not picture content: the frame must refer to the very image the
    // shared resources hold. Frame 3 stands for a state that has no picture.
    EXPECT_EQ (drawer->getFrame (6).image, shared.getImage ("images/drawer-close-down"));
    EXPECT_EQ (drawer->getFrame (3).image, nullptr);

    auto* ui = shared.getLookAndFeel ("interface");
    EXPECT_EQ (ui->findColour (juce::ComboBox::textColourId), ProductColours::accent);
    // The alpha byte 0x7f is 127 of 255, so the outline is about half transparent.
    EXPECT_EQ (ui->findColour (juce::TextEditor::outlineColourId), juce::Colour (0x7f999999));
    EXPECT_EQ (ui->findColour (juce::TooltipWindow::backgroundColourId), juce::Colour (0xffd6d6d6));

    auto* tab = shared.getLookAndFeel ("tab-button");
    EXPECT_EQ (tab->findColour (juce::TextButton::textColourOnId), ProductColours::background);
    EXPECT_EQ (tab->findColour (juce::TextButton::buttonColourId), juce::Colour (0x00000000));

    auto* bigKnob = dynamic_cast<kelvjuce::ThumbSliderLookAndFeel*> (shared.getLookAndFeel ("slider-big"));
    juce::Slider slider;
    // The slider was never given a size, so the radius of 15 cannot have been derived from its
    // bounds.
    EXPECT_EQ (bigKnob->getSliderThumbRadius (slider), 15);
}

TEST_F (ProductLookAndFeelsTest, EditorMakesTheInterfaceLookTheDefaultAndGivesBackTheOneBefore)
{
    // the application's dialog look draws the notices before and after the editor
    const auto dialogLook = createDialogLookAndFeel();
    // The default has to be set before the editor exists, because the editor is expected to hand
    // back whatever look was in force when it was built.
    juce::LookAndFeel::setDefaultLookAndFeel (dialogLook.get());
    auto& shared = start();
    auto processor = std::make_unique<ProAudioProcessorImpl>();
    {
        // The block ends the editor's life before the checks below, which look at what its
        // destruction leaves behind.
        EditorComponent editor (*processor, processor->getCore());
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared.getLookAndFeel ("interface"));
    }
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), shared.getLookAndFeel ("interface"));
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), dialogLook.get());
    // Also shows that the dialog look kept its own colours while the editor was open.
    EXPECT_EQ (dialogLook->findColour (juce::AlertWindow::backgroundColourId), ProductColours::background);
    // Null returns JUCE to its built-in default. The default is global, and dialogLook is
    // destroyed when this test ends, so it must not stay installed.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (ProductLookAndFeelsTest, ConnectedEdgesSquareTheirCorners)
{
    // A corner is round only when neither of the two sides meeting there is connected. With
    // ConnectedOnTop, both top corners are square while the bottom left one stays round.
    const struct { int edges; bool topLeftRound, topRightRound, bottomLeftRound; } cases[] = {
        { 0, true, true, true },
        { juce::Button::ConnectedOnRight, true, false, true },                                   // the preset panel's "Load"
        { juce::Button::ConnectedOnLeft, false, true, false },
        { juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight, false, false, false },
        { juce::Button::ConnectedOnTop, false, false, true },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button ("Load");
        button.setConnectedEdges (c.edges);
        const auto image = paint (button, 60, 25);

        // A rounded corner leaves the outermost pixel (almost) empty; a square one is outlined.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha() < 100, c.topLeftRound) << c.edges;
        // The last column of a 60 pixel wide button is 59, and the last row of a 25 pixel high one
        // is 24.
        EXPECT_EQ (image.getPixelAt (59, 0).getAlpha() < 100, c.topRightRound) << c.edges;
        EXPECT_EQ (image.getPixelAt (0, 24).getAlpha() < 100, c.bottomLeftRound) << c.edges;
        // The opaque centre proves that the button was painted at all. A blank image has alpha 0
        // in its corners and would otherwise pass as a button with round ones.
        EXPECT_EQ (image.getPixelAt (30, 12).getAlpha(), 255) << c.edges;
    }
}

TEST_F (ProductLookAndFeelsTest, DisabledWidgetsDrawAtThirtyPercent)
{
    juce::TextButton button ("Save");
    juce::ComboBox combo ("combo");
    juce::ToggleButton toggle ("Ask confirmation when losing unsaved changes");

    const auto alphaAt = [] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getFloatAlpha(); };

    // The enabled widgets are measured first as a reference, at points where the drawing is solid,
    // so the lower alpha further down can only come from disabling them.
    EXPECT_NEAR (alphaAt (paint (button, 60, 25), 30, 6), 1.0f, 0.01f);
    EXPECT_NEAR (alphaAt (paint (combo, 100, 25), 20, 6), 1.0f, 0.01f);
    EXPECT_NEAR (alphaAt (paint (toggle, 300, 30), 7, 15), 1.0f, 0.01f);

    // The list type is spelled out because pointers to three different widget classes have no
    // common type to deduce.
    for (juce::Component* widget : std::initializer_list<juce::Component*> { &button, &combo, &toggle })
        widget->setEnabled (false);

    // Alpha is stored in 8 bits: 30% of 255 is 76.5, which no pixel can hold exactly. The
    // tolerance of 0.02 allows about 5 steps either way.
    EXPECT_NEAR (alphaAt (paint (button, 60, 25), 30, 6), 0.3f, 0.02f);
    EXPECT_NEAR (alphaAt (paint (combo, 100, 25), 20, 6), 0.3f, 0.02f);
    EXPECT_NEAR (alphaAt (paint (toggle, 300, 30), 7, 15), 0.3f, 0.02f);
}

TEST_F (ProductLookAndFeelsTest, TickBoxShowsAnAccentDotWhenTicked)
{
    juce::ToggleButton toggle ("toggle");
    toggle.setToggleState (true, juce::dontSendNotification);
    // font 15 in a 30 high button: a box of 16.5 at (4, 6.75), whole pixels (4, 6, 16, 16)
    const auto boxCentre = juce::Point<int> (12, 14);
    // The point is the middle of the whole-pixel box: 4 + 16 / 2 = 12 across and 6 + 16 / 2 = 14
    // down.
    EXPECT_EQ (paint (toggle, 300, 30).getPixelAt (boxCentre.x, boxCentre.y), ProductColours::accent);

    toggle.setToggleState (false, juce::dontSendNotification);
    // Without the dot, the same point shows the inside of the box.
    EXPECT_EQ (paint (toggle, 300, 30).getPixelAt (boxCentre.x, boxCentre.y), juce::Colours::black);
}

TEST_F (ProductLookAndFeelsTest, AlertIconsStandInsideTheBoxInTheProductColours)
{
    auto& shared = start();
    auto* look = shared.getLookAndFeel ("interface");
    const auto background = look->findColour (juce::AlertWindow::backgroundColourId);

    // The messages run from one word to a long path with a blank line, and the buttons from one to
    // two, so the icon and margins are checked on boxes of different sizes.
    const struct { juce::MessageBoxIconType type; juce::Colour colour; const char* message; int buttons; } cases[] = {
        { juce::MessageBoxIconType::InfoIcon, ProductColours::text, "Done.", 1 },
        { juce::MessageBoxIconType::WarningIcon, ProductColours::accent, "The file could not be written", 1 },
        { juce::MessageBoxIconType::QuestionIcon, ProductColours::text,
          "This replaces every association of the smart faders with the factory ones. Go on?", 2 },
        { juce::MessageBoxIconType::WarningIcon, ProductColours::accent,
          "There's already a file called: /a/long/path/to/a/preset/file.s2p\n\nAre you sure you want to overwrite it?", 2 },
    };

    for (const auto& c : cases)
    {
        juce::AlertWindow alert ("Title", c.message, c.type);
        alert.setLookAndFeel (look);
        for (int b = 0; b < c.buttons; ++b)
            alert.addButton (b == 0 ? "OK" : "Cancel", b);

        // The size is read only after the look and the buttons are in place, because the layout of
        // the box depends on both.
        const auto w = alert.getWidth(), h = alert.getHeight();
        ASSERT_GT (w, 100);
        ASSERT_GT (h, 60);
        juce::Image image (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g (image);
            alert.paintEntireComponent (g, false);
        }
        alert.setLookAndFeel (nullptr);

        int iconPixels = 0, bluePixels = 0, marginPixelsNotBackground = 0;

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // Counts pixels whose blue exceeds red by more than 24: with red at 100, blue 124
                // does not count and 125 does. Greys have equal channels and stay out.
                bluePixels += p.getBlue() > p.getRed() + 24 ? 1 : 0;

                // The exact comparison leaves out antialiased edge pixels, and x < 90 limits the
                // count to the left part of the box, where the icon stands.
                if (x < 90 && p == c.colour)
                    ++iconPixels;

                // inside the frame, a band along the left and bottom edges, clear of everything
                const bool inMargin = x >= 2 && x < w - 2 && y >= 2 && y < h - 2 && (x < 8 || y >= h - 5);
                // The band is columns 2 to 7 and rows h - 5 to h - 3. The outermost two pixels are
                // left out because the frame is drawn there.
                marginPixelsNotBackground += inMargin && p != background ? 1 : 0;
            }

        EXPECT_GT (iconPixels, 300) << c.message;
        EXPECT_EQ (bluePixels, 0) << c.message;
        EXPECT_EQ (marginPixelsNotBackground, 0) << c.message;
    }
}

TEST_F (ProductLookAndFeelsTest, LevelMetersLightTheAccentOnTheDarkBody)
{
    auto& shared = start();
    auto* look = shared.getLookAndFeel ("interface");

    // Audio Settings' input meter at half level: twenty blocks 9.7 pixels apart from x = 3,
    // the i-th centred at 3 + (i + 0.5) x 9.7
    juce::Image image (juce::Image::ARGB, 200, 20, true);
    {
        juce::Graphics g (image);
        look->drawLevelMeter (g, 200, 20, 0.5f);
    }

    int bluish = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            bluish += image.getPixelAt (x, y).getBlue() > image.getPixelAt (x, y).getRed() + 24 ? 1 : 0;

    EXPECT_EQ (bluish, 0);
    // Half of twenty blocks is ten lit ones. The block centres are 3 + 0.5 x 9.7 = 7.85 for the
    // first, 3 + 9.5 x 9.7 = 95.15 for the tenth and 3 + 10.5 x 9.7 = 104.85 for the eleventh,
    // rounded to whole pixels.
    EXPECT_EQ (image.getPixelAt (8, 10), ProductColours::accent);                    // the first block, lit
    EXPECT_EQ (image.getPixelAt (95, 10), ProductColours::accent);                   // the tenth
    EXPECT_EQ (image.getPixelAt (105, 10), ProductLookAndFeelDrawing::frameGrey);    // the eleventh, dark
    // x = 3 + 10 x 9.7 = 100 falls on the boundary between the tenth and eleventh blocks, and row
    // 1 lies near the top edge, so the meter's background shows here.
    EXPECT_EQ (image.getPixelAt (100, 1), look->findColour (juce::ProgressBar::backgroundColourId));
}

TEST_F (ProductLookAndFeelsTest, TooltipsWithAStarredHeadingGetABoldFirstLine)
{
    const auto layout = CustomInterfaceLookAndFeel::layoutTooltip ("*Heading*  body text", juce::Colours::black);
    // Stops the test here if the count is wrong, since the lines are then fetched by index.
    ASSERT_EQ (layout.getNumLines(), 2);
    EXPECT_TRUE (layout.getLine (0).runs[0]->font.isBold());
    EXPECT_FALSE (layout.getLine (1).runs[0]->font.isBold());
    // The body line holds exactly the 9 characters of "body text", so the stars and the two spaces
    // after the heading are dropped.
    EXPECT_EQ (layout.getLine (1).stringRange.getLength(), juce::String ("body text").length());

    for (const auto* plainText : { "*no closing star", "plain text" })
    {
        const auto plain = CustomInterfaceLookAndFeel::layoutTooltip (plainText, juce::Colours::black);
        ASSERT_EQ (plain.getNumLines(), 1);
        EXPECT_FALSE (plain.getLine (0).runs[0]->font.isBold()) << plainText;
        // Without a closing star the text is not a heading and the opening star is kept: all 16
        // characters of "*no closing star" are still there.
        EXPECT_EQ (plain.getLine (0).stringRange.getLength(), juce::String (plainText).length());
    }

    const auto size = interface.getTooltipSize ("*Heading*  body text");
    // The box adds 10 pixels on the left and right and 5 above and below, after the layout's size
    // has been cut down to whole pixels.
    EXPECT_EQ (size.getWidth(), (int) layout.getWidth() + 20);
    EXPECT_EQ (size.getHeight(), (int) layout.getHeight() + 10);
    // Moving both rectangles to the origin leaves only their sizes to compare; where the tooltip
    // is placed near the pointer is not tested here.
    EXPECT_EQ (interface.getTooltipBounds ("*Heading*  body text", { 100, 100 }, { 0, 0, 1000, 1000 }).withZeroOrigin(),
               size.withZeroOrigin());
}

TEST_F (ProductLookAndFeelsTest, TooltipLinesAreBalanced)
{
    // Catalogue tooltips whose text wraps: the last line is not a word left alone under
    // a long one, and the text keeps to the 300 pixels.
    for (const auto* text : { "*Dry Level* Adjusts the level of the unprocessed signal at the output",
                              "*Predelay* Time elapsing between the input signal and the onset of reverberation. BPM syncable",
                              "*Hold Time* Time the gate stays open after the input has fallen below the threshold. BPM syncable",
                              "*Release Time* Time the gate takes to close once the hold time is over. BPM syncable" })
    {
        const auto layout = CustomInterfaceLookAndFeel::layoutTooltip (text, juce::Colours::black);
        ASSERT_GE (layout.getNumLines(), 3) << text;    // the heading and two lines or more
        EXPECT_LE (layout.getWidth(), 300.0f) << text;

        auto longestBodyLine = 0.0f;
        for (int i = 1; i < layout.getNumLines(); ++i)
            longestBodyLine = std::max (longestBodyLine, layout.getLine (i).getLineBoundsX().getLength());

        const auto last = layout.getLine (layout.getNumLines() - 1).getLineBoundsX().getLength();
        // If the longest body line is 280 pixels wide, the last one must reach at least 140.
        EXPECT_GE (last, longestBodyLine * 0.5f) << text;
    }
}

TEST_F (ProductLookAndFeelsTest, TooltipTextIsCentredInItsBox)
{
    const auto text = juce::String ("*Time* Decay time of the reverberation");
    const auto size = interface.getTooltipSize (text);
    // A light background under dark text lets a brightness threshold of 0.5 tell ink from box:
    // 0xd6 is 214 of 255, about 0.84.
    interface.setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xffd6d6d6));
    interface.setColour (juce::TooltipWindow::textColourId, ProductColours::background);
    interface.setColour (juce::TooltipWindow::outlineColourId, ProductColours::background);

    juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
    {
        juce::Graphics g (image);
        interface.drawTooltip (g, text, size.getWidth(), size.getHeight());
    }

    // the ink of the text, inside the 1-pixel outline
    juce::Rectangle<int> ink;
    // The scan skips the outermost pixels because the outline has the same colour as the text and
    // would count as ink.
    for (int y = 1; y < size.getHeight() - 1; ++y)
        for (int x = 1; x < size.getWidth() - 1; ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    ASSERT_FALSE (ink.isEmpty());
    // The ink's centre shifts with the letters that rise above or drop below the others, so it is
    // only expected near the middle of the box.
    EXPECT_NEAR (ink.toFloat().getCentreY(), size.toFloat().getCentreY(), 2.5f) << ink.toString();
    EXPECT_GE (ink.getY(), 4) << ink.toString();
    // getBottom() is one past the last ink row, so that row is at most height - 4.
    EXPECT_LE (ink.getBottom(), size.getHeight() - 3) << ink.toString();
    EXPECT_NEAR ((float) ink.getX(), 10.0f, 2.0f) << ink.toString();
}

TEST_F (ProductLookAndFeelsTest, KnobDotCirclesTheCentreFromTwelveOClock)
{
    auto base = juce::Image (juce::Image::ARGB, 37, 29, true);
    auto dot = std::make_unique<juce::DrawableImage>();
    dot->setImage (juce::Image (juce::Image::ARGB, 5, 5, true));
    // The knob gets the base by pointer but takes ownership of the dot. The base is declared first
    // and so outlives the knob.
    ParameterKnobLookAndFeel knob (&base, std::move (dot));

    // a 36 x 38 knob cell: the base sits at (0 + (36 - 37) / 2, 0 + (38 - 29) / 2) = (0, 4)
    const auto top = knob.getDotTopLeft (0, 0, 36, 38, 0.0f) + juce::Point<float> (2.5f, 2.5f);
    // getDotTopLeft gives the corner of the 5 x 5 dot; adding 2.5 turns it into the dot's centre.
    const auto bottom = knob.getDotTopLeft (0, 0, 36, 38, juce::MathConstants<float>::pi) + juce::Point<float> (2.5f, 2.5f);
    const auto right = knob.getDotTopLeft (0, 0, 36, 38, juce::MathConstants<float>::halfPi) + juce::Point<float> (2.5f, 2.5f);

    // The base's centre is (0 + 37 / 2, 4 + 29 / 2) = (18.5, 18.5) and the dot circles it at a
    // radius of 9. Angles run clockwise from the top, so half pi puts the dot at x = 27.5.
    EXPECT_NEAR (top.x, 18.5f, 1e-4f);
    EXPECT_NEAR (top.y, 4.0f + 14.5f - 9.0f, 1e-4f);
    EXPECT_NEAR (bottom.x, 18.5f, 1e-4f);
    EXPECT_NEAR (bottom.y, 4.0f + 14.5f + 9.0f, 1e-4f);
    EXPECT_NEAR (right.x, 18.5f + 9.0f, 1e-4f);
    EXPECT_NEAR (right.y, 18.5f, 1e-4f);
}

TEST_F (ProductLookAndFeelsTest, TitleBarButtonsSitAtTheRightEndMinimiseThenClose)
{
    // The look hands over a newly made button that the caller must delete, hence the unique_ptr.
    std::unique_ptr<juce::Button> minimise (interface.createDocumentWindowButton (juce::DocumentWindow::minimiseButton));
    std::unique_ptr<juce::Button> close (interface.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    EXPECT_EQ (minimise->getButtonText(), "-");
    EXPECT_EQ (close->getButtonText(), "X");
    EXPECT_EQ (close->findColour (juce::TextButton::textColourOffId), ProductColours::accent);
    // allButtons is a combination of flags rather than a single button, so nothing is made for it.
    EXPECT_EQ (interface.createDocumentWindowButton (juce::DocumentWindow::allButtons), nullptr);

    juce::DocumentWindow window ("w", juce::Colours::black, 0, false);
    // The null stands for the maximise button, which this title bar lacks, and the final false
    // puts the buttons at the right end.
    interface.positionDocumentWindowButtons (window, 4, 4, 882, 26, minimise.get(), nullptr, close.get(), false);

    // size 22, close at 4 + 882 - 5 - 22 = 859, minimise one step (21) to its left
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (859, 6, 22, 22));
    // The buttons are 22 wide but only 21 apart, so minimise ends at 860 and overlaps close by one
    // pixel. Vertically, 4 + (26 - 22) / 2 = 6.
    EXPECT_EQ (minimise->getBounds(), juce::Rectangle<int> (838, 6, 22, 22));
    // Only the sides where the two buttons meet are connected, which leaves the outer ends of the
    // pair round.
    EXPECT_TRUE (close->isConnectedOnLeft());
    EXPECT_FALSE (close->isConnectedOnRight());
    EXPECT_TRUE (minimise->isConnectedOnRight());
    EXPECT_FALSE (minimise->isConnectedOnLeft());
}

} // namespace
