/*
 * Draws the buttons, tick boxes, alerts, scroll bars, menus, combo boxes, level meter, tooltips
 * and title bar buttons in one dark bevelled style. The bevelled controls are built in the same
 * order: a gradient body, a dark outline on the outermost pixels and a light line just inside it.
 * Fonts are optional: each has a flag, and without a given font the LookAndFeel_V2 choice applies.
 * Tooltips are measured and drawn through the same layoutTooltip, so the box and its text agree.
 * The title bar code marks touching buttons as connected, which drawButtonBackground reads to
 * shape their corners.
 */
#include "ui/CustomInterfaceLookAndFeel.h"

#include "core/ProductConstants.h"
#include "kelvjuce/gui/GuiHelpers.h"
#include "ui/ProductLookAndFeelDrawing.h"

namespace
{
    constexpr float tooltipFontHeight = 13.0f;
    // The widest text layout tried; balancing only narrows it. With the 20 pixels of padding, a
    // tooltip box is at most about 320 wide.
    constexpr float tooltipMaximumWidth = 300.0f;

    // JUCE's alert layout keeps this much room left of the text for an icon
    constexpr int alertIconColumnWidth = 80;
    // With its inset of 4, the icon ends at most 60 pixels into the 80 pixel column, leaving 20
    // clear before the text.
    constexpr int alertIconSide = 56;
}

CustomInterfaceLookAndFeel::CustomInterfaceLookAndFeel() = default;
CustomInterfaceLookAndFeel::~CustomInterfaceLookAndFeel() = default;

// A juce::Font always describes some font and cannot say that none was set, so each setter also
// keeps a flag, and the drawing code tests the flag.
void CustomInterfaceLookAndFeel::setButtonFont (const juce::Font* font)        { kelvjuce::copyOptionalFont (buttonFont, buttonFontGiven, font); }
void CustomInterfaceLookAndFeel::setToggleButtonFont (const juce::Font* font)  { kelvjuce::copyOptionalFont (toggleButtonFont, toggleButtonFontGiven, font); }
void CustomInterfaceLookAndFeel::setMenuFont (const juce::Font* font)          { kelvjuce::copyOptionalFont (menuFont, menuFontGiven, font); }

//==============================================================================
void CustomInterfaceLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                       bool, bool isButtonDown)
{
    using namespace ProductLookAndFeelDrawing;
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto a = alphaFactor (button);
    // Edges that touch a neighbour are passed on so that a row of joined buttons can read as one
    // strip.
    const auto corners = cornersFromConnectedEdges (button.isConnectedOnLeft(), button.isConnectedOnRight(),
                                                    button.isConnectedOnTop(), button.isConnectedOnBottom());

    // Swapping the two y positions turns the gradient upside down while the button is pressed: at
    // a height of 24 it runs from 1 to 23 normally and from 23 to 1 when down.
    g.setGradientFill (bodyGradient (isButtonDown ? h - 1.0f : 1.0f, isButtonDown ? 1.0f : h - 1.0f, a));
    g.fillPath (roundedPath ({ 1.0f, 1.0f, w - 2.0f, h - 2.0f }, 3.0f, corners));

    g.setColour (outlineColour.withMultipliedAlpha (a));
    // A one pixel stroke is centred on its path, so an inset of 0.5 fills exactly the outermost
    // pixels. The radius shrinks as the inset grows (0.5 and 3.5, 1 and 3, 1.5 and 2.5), which
    // keeps the three curves concentric.
    g.strokePath (roundedPath ({ 0.5f, 0.5f, w - 1.0f, h - 1.0f }, 3.5f, corners), juce::PathStrokeType (1.0f));

    g.setColour (innerLightColour.withMultipliedAlpha (a));
    // An inset of 1.5 puts this line on the second ring of pixels, right beside the outline and
    // over the edge of the body.
    g.strokePath (roundedPath ({ 1.5f, 1.5f, w - 3.0f, h - 3.0f }, 2.5f, corners), juce::PathStrokeType (1.0f));
}

juce::Font CustomInterfaceLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return buttonFontGiven ? buttonFont : juce::LookAndFeel_V2::getTextButtonFont (button, buttonHeight);
}

void CustomInterfaceLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                   bool isMouseOverButton, bool isButtonDown)
{
    // JUCE's drawing keeps this typeface and only changes its height.
    if (toggleButtonFontGiven)
        g.setFont (toggleButtonFont);

    // The base method calls drawTickBox for the box itself, so it ends up in the override below;
    // only the text and focus marking are JUCE's.
    juce::LookAndFeel_V2::drawToggleButton (g, button, isMouseOverButton, isButtonDown);
}

void CustomInterfaceLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                              bool ticked, bool isEnabled, bool, bool isButtonDown)
{
    using namespace ProductLookAndFeelDrawing;
    // JUCE sizes the box from the font height and may pass fractions. Whole pixels are needed for
    // the half pixel insets to give sharp lines: a width of 16.5 becomes 16.
    const auto X = std::floor (x), Y = std::floor (y), W = std::floor (w), H = std::floor (h);
    // Full strength needs both the flag and the component to be enabled; either one being off dims
    // the whole box.
    const auto a = isEnabled && component.isEnabled() ? 1.0f : disabledAlpha;
    const Corners all;

    g.setGradientFill (bodyGradient (isButtonDown ? Y + H - 1.0f : Y + 1.0f, isButtonDown ? Y + 1.0f : Y + H - 1.0f, a));
    g.fillPath (roundedPath ({ X + 1.0f, Y + 1.0f, W - 2.0f, H - 2.0f }, 2.0f, all));

    g.setColour (outlineColour.withMultipliedAlpha (a));
    g.strokePath (roundedPath ({ X + 0.5f, Y + 0.5f, W - 1.0f, H - 1.0f }, 2.5f, all), juce::PathStrokeType (1.0f));

    g.setColour (innerLightColour.withMultipliedAlpha (a));
    g.strokePath (roundedPath ({ X + 1.5f, Y + 1.5f, W - 3.0f, H - 3.0f }, 1.5f, all), juce::PathStrokeType (1.0f));

    // The dot is drawn in both states, black when unticked, so the box looks like a lamp that is
    // off. It is 6 pixels wide and centred: for X 4 and W 16 it spans 9 to 15.
    g.setColour ((ticked ? ProductColours::accent : juce::Colours::black).withMultipliedAlpha (a));
    g.fillEllipse (X + W / 2.0f - 3.0f, Y + H / 2.0f - 3.0f, 6.0f, 6.0f);
}

void CustomInterfaceLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                               const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    // JUCE's box, with the icon inside the column its layout keeps free left of the text
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));

    const auto type = alert.getAlertType();
    auto textBounds = textArea;

    if (type != juce::MessageBoxIconType::NoIcon)
    {
        // The icon shrinks in low windows, keeping the text's top margin above and below it and 8
        // pixels more. With the text at y 30, a height of 100 gives 100 - 60 - 8 = 32, while a
        // height of 200 gives 132, capped at 56. The lower bound of 0 prevents a negative size.
        const auto side = juce::jmax (0, juce::jmin (alertIconSide, alert.getHeight() - 2 * textArea.getY() - 8));
        const auto icon = juce::Rectangle<int> (textArea.getX() + 4, textArea.getY() + 4, side, side);
        const auto colour = type == juce::MessageBoxIconType::WarningIcon ? ProductColours::accent
                                                                         : alert.findColour (juce::AlertWindow::textColourId);
        drawAlertIcon (g, type, icon.toFloat(), colour);
        // Only the copy is moved, and only when there is an icon; otherwise the text keeps the
        // full area.
        textBounds.removeFromLeft (alertIconColumnWidth);
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, textBounds.toFloat());

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (alert.getLocalBounds());
    // Must follow the outline, since its black lines replace the outline along the right and
    // bottom edges.
    drawTwoToneFrame (g, alert.getWidth(), alert.getHeight());
}

void CustomInterfaceLookAndFeel::drawAlertIcon (juce::Graphics& g, juce::MessageBoxIconType type,
                                                juce::Rectangle<float> area, juce::Colour colour)
{
    juce::Path icon;
    auto glyphArea = area;
    juce::juce_wchar character = '?';

    if (type == juce::MessageBoxIconType::WarningIcon)
    {
        icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
        // The corners are rounded before the sign is added, or the sign's own corners would be
        // rounded as well.
        icon = icon.createPathWithRoundedCorners (4.0f);
        // A triangle is too narrow near its tip for the sign, so the top 30 percent is left out.
        // For a 56 pixel icon the sign gets 39.2 pixels of height and a font of about 27.
        glyphArea = area.withTrimmedTop (area.getHeight() * 0.3f);
        character = '!';
    }
    else
    {
        icon.addEllipse (area);
        // A circle serves for the other types; whatever is not the info type gets the question
        // mark.
        character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
    }

    // the sign is cut out of the shape
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (juce::Font (glyphArea.getHeight() * 0.7f, juce::Font::bold), juce::String::charToString (character),
                          glyphArea.getX(), glyphArea.getY(), glyphArea.getWidth(), glyphArea.getHeight(),
                          juce::Justification::centred, 1);
    glyphs.createPath (icon);
    // createPath appends the sign to the shape, and with the even-odd rule an area covered twice
    // is left unfilled. The background therefore shows through the sign, and no second colour is
    // needed.
    icon.setUsingNonZeroWinding (false);

    g.setColour (colour);
    g.fillPath (icon);
}

void CustomInterfaceLookAndFeel::drawTwoToneFrame (juce::Graphics& g, int width, int height)
{
    const auto w = (float) width, h = (float) height;
    g.setColour (juce::Colours::black);
    // The black lines start at 2 and the grey ones at 1, so the two colours meet at the corners
    // without overlapping. Column 0 and row 0 are left as the caller painted them: outline in an
    // alert, background in a menu.
    g.drawVerticalLine (width - 1, 2.0f, h);
    g.drawHorizontalLine (height - 1, 2.0f, w);
    g.setColour (ProductLookAndFeelDrawing::frameGrey);
    g.drawVerticalLine (1, 1.0f, h);
    g.drawHorizontalLine (1, 1.0f, w);
}

void CustomInterfaceLookAndFeel::drawScrollbarButton (juce::Graphics& g, juce::ScrollBar& bar, int width, int height,
                                                      int direction, bool, bool, bool)
{
    g.setColour (bar.findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (0, 0, width, height);
    g.setColour (bar.findColour (juce::ScrollBar::trackColourId));
    g.fillRoundedRectangle (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, 2.0f);

    const auto m = (float) (juce::jmin (width, height) - 2);
    // The arrow takes half the usable side or that side less 9, whichever is larger. A 16 pixel
    // button gives m 14 and s 7; a 24 pixel one gives m 22 and s 13. The second rule takes over
    // above m 18.
    const auto s = juce::jmax (0.5f * m, m - 9.0f);
    const auto ox = ((float) width - s) / 2.0f, oy = ((float) height - s) / 2.0f;

    // corners in the s x s square, by direction: up, right, down, left
    static constexpr float corners[4][6] = { { 0.5f, 0.125f, 0.0f, 0.875f, 1.0f, 0.875f },
                                             { 0.875f, 0.5f, 0.125f, 0.0f, 0.125f, 1.0f },
                                             { 0.5f, 0.875f, 0.0f, 0.125f, 1.0f, 0.125f },
                                             { 0.125f, 0.5f, 0.875f, 0.0f, 0.875f, 1.0f } };
    // The clamp keeps an unexpected direction from reading outside the table.
    const auto& c = corners[juce::jlimit (0, 3, direction)];

    juce::Path arrow;
    // Each row holds three x, y pairs with the tip first, scaled by s and shifted by the offsets
    // that centre the square. The arrow fills the square across and three quarters of it along its
    // direction.
    arrow.addTriangle (ox + c[0] * s, oy + c[1] * s, ox + c[2] * s, oy + c[3] * s, ox + c[4] * s, oy + c[5] * s);
    g.setColour (bar.findColour (juce::ScrollBar::thumbColourId));
    g.fillPath (arrow);
}

void CustomInterfaceLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                                bool isScrollbarVertical, int thumbStart, int thumbSize, bool, bool)
{
    g.setColour (bar.findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (x, y, width, height);
    g.setColour (bar.findColour (juce::ScrollBar::trackColourId));
    g.fillRoundedRectangle ((float) x + 1.0f, (float) y + 1.0f, (float) width - 2.0f, (float) height - 2.0f, 2.0f);

    g.setColour (bar.findColour (juce::ScrollBar::thumbColourId));

    if (isScrollbarVertical)
    {
        // The same sizing rule as the arrow in drawScrollbarButton, in whole pixels, so thumb and
        // arrow match in width: a 16 pixel bar gives 7, a 24 pixel one 13. Change both together.
        const auto t = juce::jmax (width - 11, (width - 2) / 2);
        // The thumb is drawn one pixel short at each end, which keeps it off the arrow buttons
        // when it is at the end of its travel.
        g.fillRoundedRectangle ((float) (x + (width - t) / 2), (float) (thumbStart + 1), (float) t, (float) (thumbSize - 2), 2.0f);
    }
    else
    {
        // The horizontal bar swaps the axes: thickness comes from the height and the thumb runs
        // along x.
        const auto t = juce::jmax (height - 11, (height - 2) / 2);
        g.fillRoundedRectangle ((float) (thumbStart + 1), (float) (y + (height - t) / 2), (float) (thumbSize - 2), (float) t, 2.0f);
    }
}

void CustomInterfaceLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (ProductColours::background);
    // The frame goes on after fillAll, which would otherwise paint over it.
    drawTwoToneFrame (g, width, height);
}

juce::Font CustomInterfaceLookAndFeel::getPopupMenuFont()
{
    return menuFontGiven ? menuFont : juce::LookAndFeel_V2::getPopupMenuFont();
}

void CustomInterfaceLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                               int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    using namespace ProductLookAndFeelDrawing;
    const auto a = alphaFactor (box);
    const auto w = (float) width, h = (float) height;
    const Corners all;

    // Unlike a button's body, this gradient stays the same while the box is pressed; the press
    // shows only in the arrow part.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff262626).withMultipliedAlpha (a), 1.0f,
                                                       juce::Colour (0xff1d1d1d).withMultipliedAlpha (a), h - 1.0f));
    g.fillPath (roundedPath ({ 1.0f, 1.0f, w - 2.0f, h - 2.0f }, 2.0f, all));

    g.setColour (outlineColour.withMultipliedAlpha (a));
    g.strokePath (roundedPath ({ 0.5f, 0.5f, w - 1.0f, h - 1.0f }, 2.5f, all), juce::PathStrokeType (1.0f));

    g.setColour (innerLightColour.withMultipliedAlpha (a));
    g.strokePath (roundedPath ({ 1.5f, 1.5f, w - 3.0f, h - 3.0f }, 1.5f, all), juce::PathStrokeType (1.0f));
    // The divider before the arrow reuses the light colour just set, and stops 2 pixels short at
    // both ends to stay inside the two border lines.
    g.drawVerticalLine (buttonX, 2.0f, h - 2.0f);

    const auto cx = (float) buttonX + (float) buttonW * 0.5f;
    const auto cy = (float) buttonY + (float) buttonH * 0.5f;
    juce::Path arrow;
    // A triangle 9 wide and 5 high, pointing down and centred in the button part.
    arrow.addTriangle (cx - 4.5f, cy - 2.5f, cx + 4.5f, cy - 2.5f, cx, cy + 2.5f);

    if (isButtonDown)
    {
        // While pressed, a rounded panel is added to the same path. The even-odd rule then leaves
        // the arrow as a hole, so the button part lights up in the arrow colour with the arrow cut
        // out of it.
        kelvjuce::addCornerRoundedRectangle (arrow, (float) buttonX + 1.0f, (float) buttonY + 2.0f, (float) buttonW - 3.0f,
                                             (float) buttonH - 4.0f, 1.5f, false, true, true, false);
        arrow.setUsingNonZeroWinding (false);
    }

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (a));
    g.fillPath (arrow);
}

juce::Font CustomInterfaceLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The closed box uses the menu font, so the chosen text does not change its look when the list
    // opens.
    return menuFontGiven ? menuFont : juce::LookAndFeel_V2::getComboBoxFont (box);
}

void CustomInterfaceLookAndFeel::drawLevelMeter (juce::Graphics& g, int width, int height, float level)
{
    // JUCE's twenty blocks, lit in the accent on the progress bar's dark body
    using namespace ProductLookAndFeelDrawing;
    const auto w = (float) width, h = (float) height;
    // No component is passed in, so the colours come from this look itself and cannot be
    // overridden for a single meter.
    g.setColour (findColour (juce::ProgressBar::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    g.setColour (frameGrey);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 3.0f, 1.0f);

    constexpr int blocks = 20;
    // Rounded to the nearest block: a level of 0.5 lights 10, and 0.02 gives 0.4 and lights none.
    // A level above 1 simply lights all the blocks, because the loop ends at 20.
    const auto lit = juce::roundToInt ((float) blocks * level);
    const auto step = (w - 6.0f) / (float) blocks;

    for (int i = 0; i < blocks; ++i)
    {
        g.setColour (i < lit ? findColour (juce::ProgressBar::foregroundColourId) : frameGrey);
        // The blocks share the width left after a 3 pixel margin on each side, and each fills the
        // middle 80 percent of its step. At a width of 206 the step is 10, so blocks are 8 wide
        // and start at 4, 14, 24 and so on. The radius is half the block width, which makes the
        // ends round.
        g.fillRoundedRectangle (3.0f + (float) i * step + step * 0.1f, 3.0f, step * 0.8f, h - 6.0f, step * 0.4f);
    }
}

//==============================================================================
juce::TextLayout CustomInterfaceLookAndFeel::layoutTooltip (const juce::String& text, juce::Colour colour)
{
    const juce::Font plain (tooltipFontHeight), bold (tooltipFontHeight, juce::Font::bold);
    juce::AttributedString s;
    s.setJustification (juce::Justification::left);

    // A text may open with a title between asterisks. For "*Mix*Sets the blend" the closing sign
    // is at 4, so "Mix" becomes a bold line of its own and the rest follows in plain type. The
    // search starts at 1 to skip the opening sign.
    const auto closing = text.startsWithChar ('*') ? text.indexOfChar (1, '*') : -1;

    if (closing > 0)
    {
        s.append (text.substring (1, closing) + "\n", bold, colour);
        s.append (text.substring (closing + 1).trim(), plain, colour);
    }
    else
    {
        // Without a closing asterisk the whole text is plain, and a leading asterisk is shown as
        // written.
        s.append (text, plain, colour);
    }

    // Balanced lines: the narrowest width that needs no more lines than the widest one.
    // (JUCE's balancing keeps the most uneven of the widths it tries, which leaves a last
    // word alone on its line.)
    juce::TextLayout layout;
    layout.createLayout (s, tooltipMaximumWidth);
    const auto numLines = layout.getNumLines();
    // The search keeps two bounds: fits is a width known to need no more than numLines, and
    // tooNarrow is one that needs more, or 0 at the start. Halving the gap from 300 to under 0.5
    // takes ten layouts.
    auto tooNarrow = 0.0f, fits = tooltipMaximumWidth;

    while (fits - tooNarrow > 0.5f)
    {
        // If a text takes two lines at 300 and three at 150, the first try raises tooNarrow to 150
        // and the next try is 225.
        const auto width = (tooNarrow + fits) / 2.0f;
        layout.createLayout (s, width);
        (layout.getNumLines() > numLines ? tooNarrow : fits) = width;
    }

    // The last width tried may have been too narrow, so the layout is made again with the one
    // known to fit.
    layout.createLayout (s, fits);
    return layout;
}

juce::Rectangle<int> CustomInterfaceLookAndFeel::getTooltipSize (const juce::String& text) const
{
    // The colour has no effect on the measurements, so any will do here; drawTooltip passes the
    // real one.
    const auto layout = layoutTooltip (text, juce::Colours::black);
    // Adds 10 pixels on each side and 5 above and below. The casts drop a fraction of a pixel,
    // which comes out of this padding.
    return { (int) layout.getWidth() + 20, (int) layout.getHeight() + 10 };
}

juce::Rectangle<int> CustomInterfaceLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                                   juce::Rectangle<int> parentArea)
{
    // JUCE's placement beside the pointer, with this look's size.
    const auto size = getTooltipSize (tipText);
    const auto w = size.getWidth(), h = size.getHeight();

    // The tip goes to the side of the pointer facing the middle of the area. With the centre at x
    // 960 and a tip 180 wide, a pointer at 1000 puts its left edge at 808, and one at 900 puts it
    // at 924. The final constraint moves it back inside if it still sticks out.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6,
                                 w, h)
               .constrainedWithin (parentArea);
}

void CustomInterfaceLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto background = findColour (juce::TooltipWindow::backgroundColourId);
    // The shading runs over the full height from a lighter to a darker version of one colour, so
    // changing the background colour id recolours the whole tip.
    g.setGradientFill (juce::ColourGradient::vertical (background.brighter (0.6f), 0.0f, background.darker (0.4f), (float) height));
    g.fillAll();

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    // the layout keeps its own size, centred in the area: the box is 10 pixels taller
    // than the text, so it stands 5 pixels clear of the top and bottom edges
    const auto layout = layoutTooltip (text, findColour (juce::TooltipWindow::textColourId));
    // Only the centre of this area is used, which is the centre of the box. Its height may be
    // smaller than the text: a box 23 high leaves 3.
    const auto area = juce::Rectangle<float> (10.0f, 10.0f, (float) width - 20.0f, (float) height - 20.0f);
    layout.draw (g, juce::Rectangle<float> (layout.getWidth(), layout.getHeight()).withCentre (area.getCentre()));
}

//==============================================================================
juce::Button* CustomInterfaceLookAndFeel::createDocumentWindowButton (int buttonType)
{
    if (buttonType == juce::DocumentWindow::closeButton)
    {
        // These are plain text buttons, so drawButtonBackground gives them the same body as other
        // buttons. DocumentWindow takes ownership of what is returned.
        auto* close = new juce::TextButton ("X", {});
        close->setColour (juce::TextButton::textColourOffId, ProductColours::accent);
        return close;
    }

    if (buttonType == juce::DocumentWindow::minimiseButton)
        return new juce::TextButton ("-");

    if (buttonType == juce::DocumentWindow::maximiseButton)
        return new juce::TextButton ("+");

    // A button type other than the three above gets no button.
    return nullptr;
}

void CustomInterfaceLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                                int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                                                juce::Button* maximiseButton, juce::Button* closeButton,
                                                                bool positionTitleBarButtonsOnLeft)
{
    // The buttons are square with 2 pixels free above and below: a title bar of 26 gives a side of
    // 22 and a step of 21.
    const auto s = titleBarH - 4;
    const auto y = titleBarY + 2;
    const auto step = s - 1;        // neighbours overlap by one pixel

    // left to right as they stand in the title bar
    juce::Array<juce::Button*> row;
    int x = 0;

    if (positionTitleBarButtonsOnLeft)
    {
        // On the left the close button comes first, so it is at the outer end of the row on either
        // side.
        row = { closeButton, minimiseButton, maximiseButton };
        x = titleBarX + 4;
    }
    else
    {
        row = { minimiseButton, maximiseButton, closeButton };
        // The right-hand row is placed from the close button backwards, leaving a quarter of a
        // button free at the edge. With a bar from 0 to 400 and a side of 22, closeX is 400 - 5 -
        // 22 = 373; with both others present the row starts at 373 - 42 = 331.
        const auto closeX = titleBarX + titleBarW - s / 4 - s;
        const auto present = (int) (minimiseButton != nullptr) + (int) (maximiseButton != nullptr);
        x = closeX - present * step;
    }

    // A window may lack some of the buttons. They must be taken out before the loop, which
    // dereferences each entry and uses its index to find its neighbours.
    row.removeAllInstancesOf (nullptr);

    for (int i = 0; i < row.size(); ++i)
    {
        row[i]->setBounds (x, y, s, s);
        // The first button is joined only on its right, the last only on its left, and a single
        // one on neither side. drawButtonBackground reads these flags when it picks the corners.
        row[i]->setConnectedEdges ((i > 0 ? juce::Button::ConnectedOnLeft : 0)
                                   | (i < row.size() - 1 ? juce::Button::ConnectedOnRight : 0));
        x += step;
    }
}
