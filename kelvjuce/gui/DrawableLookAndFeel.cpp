/*
 * Draws JUCE widgets by looking up a drawable in a part table and its position or size in a metric
 * table, both addressed by fixed numbers. Setters fill the two tables first; the draw callbacks
 * then only read them, with simple parts going through drawPartAt, while rails and the knob build
 * their own transforms. When a needed part is missing, the callbacks mostly hand over to
 * LookAndFeel_V2, so a partly filled table still gives a usable interface. The setters do not
 * repaint anything, so components already on screen show a change at their next paint.
 */
#include "kelvjuce/gui/DrawableLookAndFeel.h"

namespace kelvjuce
{

DrawableLookAndFeel::DrawableLookAndFeel()
{
    // Fills the array to its full length up front. Array::set appends when the index is past the
    // end, so without this setMetric (61, v) on an empty array would store v at index 0.
    metrics.insertMultiple (0, 0.0f, numMetrics);
}

DrawableLookAndFeel::~DrawableLookAndFeel()
{
    // Parts set as not owned are left alone; whoever supplied them deletes them.
    for (auto& part : parts)
        if (part.owned)
            delete part.drawable;
}

// Takes over the drawable only when owned is true. Each owned slot deletes its own pointer, so one
// drawable must not be owned by two slots.
void DrawableLookAndFeel::setPart (int n, juce::Drawable* drawable, bool owned)
{
    if (! juce::isPositiveAndBelow (n, (int) numParts))
    {
        // Ownership passes to this call even when the index is rejected, so the drawable is
        // deleted here rather than leaked. The caller must not use it afterwards.
        if (owned)
            delete drawable;

        return;
    }

    auto& part = parts[n];

    // Setting the same pointer again must not delete it; such a call only changes the owned flag.
    if (part.owned && part.drawable != drawable)
        delete part.drawable;

    part.drawable = drawable;
    part.owned = owned;
}

void DrawableLookAndFeel::setMetric (int n, float value)
{
    // An index outside the table is ignored, which keeps the array at numMetrics entries.
    if (juce::isPositiveAndBelow (n, numMetrics))
        metrics.set (n, value);
}

juce::Drawable* DrawableLookAndFeel::getPart (int n) const noexcept
{
    return juce::isPositiveAndBelow (n, (int) numParts) ? parts[n].drawable : nullptr;
}

// Array's subscript operator checks the range and gives a default value, so an index outside the
// table reads as 0.
float DrawableLookAndFeel::getMetric (int n) const noexcept
{
    return metrics[n];
}

bool DrawableLookAndFeel::drawPartAt (juce::Graphics& g, int n, float x, float y) const
{
    auto* part = getPart (n);

    if (part == nullptr)
        return false;

    // A drawable's content need not start at its own origin, so its top-left is subtracted first.
    // With bounds starting at (3, 4) and a target of (10, 10), the shift is (7, 6).
    const auto topLeft = part->getDrawableBounds().getTopLeft();
    part->draw (g, 1.0f, juce::AffineTransform::translation (x - topLeft.x, y - topLeft.y));
    return true;
}

//==============================================================================
void DrawableLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                bool isMouseOverButton, bool isButtonDown)
{
    // normal, over, down of each kind, and where each is placed
    int first = pushNormal, firstMetric = 51;

    if (button.getClickingTogglesState())
    {
        // Toggling buttons use the off or on triple according to their state; other buttons keep
        // the push triple set above.
        first = button.getToggleState() ? toggleOnNormal : toggleOffNormal;
        firstMetric = button.getToggleState() ? 41 : 33;
    }

    const auto state = isButtonDown ? 2 : (isMouseOverButton ? 1 : 0);
    auto chosen = first + state;

    // A missing state image falls back one step at a time, down to over to normal, and stops at
    // first. It never crosses into another kind's parts.
    while (chosen > first && getPart (chosen) == nullptr)
        --chosen;

    // The position follows the part really drawn, not the requested state. For a pressed button
    // that is toggled on and has no down part but an over part, chosen is 20, first is 19, and the
    // metrics are 43 and 44.
    const auto metric = firstMetric + 2 * (chosen - first);

    if (! drawPartAt (g, chosen, getMetric (metric), getMetric (metric + 1)))
        LookAndFeel_V2::drawButtonBackground (g, button, backgroundColour, isMouseOverButton, isButtonDown);
}

void DrawableLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The background goes first so that the text lands on top. A missing part is no problem here:
    // the label is then drawn in the standard way alone.
    drawPartAt (g, labelBackground, getMetric (61), getMetric (62));
    LookAndFeel_V2::drawLabel (g, label);
}

int DrawableLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    // JUCE's slider layout insets the track by this radius, so metric 63 also affects the range of
    // sliderPos passed to the drawing methods for vertical sliders.
    if (slider.getSliderStyle() == juce::Slider::LinearVertical)
        return juce::roundToInt (getMetric (63));

    return LookAndFeel_V2::getSliderThumbRadius (slider);
}

void DrawableLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                      float minSliderPos, float maxSliderPos,
                                                      juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto vertical = style == juce::Slider::LinearVertical;
    auto* rail = getPart (vertical ? verticalRail : horizontalRail);

    // Any style that is not vertical has looked up the horizontal rail above, so styles such as
    // bars must be turned away here even when that rail exists.
    if (rail == nullptr || (! vertical && style != juce::Slider::LinearHorizontal))
        return LookAndFeel_V2::drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                           style, slider);

    const auto bounds = rail->getDrawableBounds();
    // Moves the rail's top-left to the origin before scaling; otherwise the scaling would also
    // shift the rail by its own offset.
    auto transform = juce::AffineTransform::translation (-bounds.getX(), -bounds.getY());

    if (vertical)
    {
        // The rail is stretched along its length only, reaching metric 66 above the track and
        // metric 67 below it. With a height of 100 and metrics 5 and 7 the span is 112, so a rail
        // 56 high is scaled by 2 and starts at y - 5. A rail without height keeps scale 1 to avoid
        // dividing by zero.
        const auto span = (float) height + getMetric (66) + getMetric (67);
        const auto scale = bounds.getHeight() > 0.0f ? span / bounds.getHeight() : 1.0f;
        transform = transform.scaled (1.0f, scale)
                             .translated ((float) x + ((float) width - bounds.getWidth()) / 2.0f, (float) y - getMetric (66));
    }
    else
    {
        // The same for the horizontal rail, with metrics 71 and 72 as the overhang at the left and
        // right; its thickness stays unscaled and is centred in the height.
        const auto span = (float) width + getMetric (71) + getMetric (72);
        const auto scale = bounds.getWidth() > 0.0f ? span / bounds.getWidth() : 1.0f;
        transform = transform.scaled (scale, 1.0f)
                             .translated ((float) x - getMetric (71), (float) y + ((float) height - bounds.getHeight()) / 2.0f);
    }

    rail->draw (g, 1.0f, transform);
}

void DrawableLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                                 juce::Slider& slider)
{
    // Metrics 64 and 65 give the point inside the thumb that sits on the track's centre line and
    // at sliderPos. If the part is missing, drawPartAt returns false and control falls through to
    // the standard thumb.
    if (style == juce::Slider::LinearVertical
        && drawPartAt (g, verticalThumb, (float) (x + width / 2) - getMetric (64), sliderPos - getMetric (65)))
        return;

    if (style == juce::Slider::LinearHorizontal
        && drawPartAt (g, horizontalThumb, sliderPos - getMetric (69), (float) (y + height / 2) - getMetric (70)))
        return;

    LookAndFeel_V2::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void DrawableLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    auto* fixed = getPart (knobFixedPart);
    auto* rotating = getPart (knobRotatingPart);

    // Both parts are needed, and metrics 2 and 3 are divisors below, so they must be positive;
    // they start at 0 until set.
    if (fixed == nullptr || rotating == nullptr || getMetric (2) <= 0.0f || getMetric (3) <= 0.0f)
        return LookAndFeel_V2::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);

    // Metrics 2 and 3 are the knob's design size. The smaller ratio keeps its proportions: an area
    // of 100 by 80 for a design of 50 by 50 gives 1.6. The result is aligned to the area's
    // top-left, not centred.
    const auto scale = juce::jmin ((float) width / getMetric (2), (float) height / getMetric (3));
    const auto place = juce::AffineTransform::scale (scale).translated ((float) x, (float) y);

    const auto fixedTopLeft = fixed->getDrawableBounds().getTopLeft();
    // Works in design units, putting the fixed part's point (metrics 4, 5) on the knob's centre
    // (metrics 0, 1); place then scales and moves the whole.
    fixed->draw (g, 1.0f, juce::AffineTransform::translation (getMetric (0) - getMetric (4) - fixedTopLeft.x,
                                                               getMetric (1) - getMetric (5) - fixedTopLeft.y)
                              .followedBy (place));

    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto rotatingTopLeft = rotating->getDrawableBounds().getTopLeft();
    // The order matters: the part is moved to the origin, turned about its own pivot (metrics 6,
    // 7), and only then shifted so that the pivot lands on the knob's centre.
    rotating->draw (g, 1.0f, juce::AffineTransform::translation (-rotatingTopLeft.x, -rotatingTopLeft.y)
                                 .rotated (angle, getMetric (6), getMetric (7))
                                 .translated (getMetric (0) - getMetric (6), getMetric (1) - getMetric (7))
                                 .followedBy (place));
}

//==============================================================================
void DrawableLookAndFeel::fillResizableWindowBackground (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border,
                                                         juce::ResizableWindow& window)
{
    // Drawn at natural size, centred horizontally and resting on the bottom edge, so a window of
    // another size crops it or leaves space uncovered instead of stretching it.
    if (auto* background = getPart (windowBackground))
        background->drawWithin (g, { 0.0f, 0.0f, (float) w, (float) h },
                                juce::RectanglePlacement::xMid | juce::RectanglePlacement::yBottom
                                    | juce::RectanglePlacement::doNotResize,
                                1.0f);
    else
        LookAndFeel_V2::fillResizableWindowBackground (g, w, h, border, window);
}

// Deliberately empty, so that no frame is painted over the window background.
void DrawableLookAndFeel::drawResizableWindowBorder (juce::Graphics&, int, int, const juce::BorderSize<int>&,
                                                     juce::ResizableWindow&)
{
}

void DrawableLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                      int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                                      bool drawTitleTextOnLeft)
{
    if (w * h == 0)
        return;

    const auto isActive = window.isActiveWindow();
    const juce::Font font ((float) h * 0.65f, juce::Font::bold);
    g.setFont (font);

    auto textW = font.getStringWidth (window.getName());
    int iconW = 0, iconH = 0;

    if (icon != nullptr && icon->getHeight() > 0)
    {
        iconH = (int) font.getHeight();
        // The icon is scaled to the font height, keeping its proportions, plus 4 pixels of
        // spacing. A 32 by 32 icon at height 13 takes 17 pixels.
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }

    textW = juce::jmin (titleSpaceW, textW + iconW);
    auto textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textW) / 2);

    // Centring uses the whole bar, so the title can run past its space and is pushed back left.
    // With w 200, text 80 and a space of 100 from x 10, textX goes from 60 to 30. As textW was
    // limited to titleSpaceW, this cannot move it left of titleSpaceX.
    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (iconW > 0)
    {
        g.setOpacity (isActive ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        textX += iconW;
        textW -= iconW;
    }

    // A colour set on the window or on this look wins; otherwise the text contrasts with the
    // window background, more weakly when inactive.
    if (window.isColourSpecified (juce::DocumentWindow::textColourId) || isColourSpecified (juce::DocumentWindow::textColourId))
        g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    else
        g.setColour (window.getBackgroundColour().contrasting (isActive ? 0.7f : 0.4f));

    g.drawText (window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

juce::Button* DrawableLookAndFeel::createDocumentWindowButton (int buttonType)
{
    const auto makeButton = [this] (const char* name, int first) -> juce::Button*
    {
        // Only the normal image is required. The other three may be null, which DrawableButton
        // accepts.
        if (getPart (first) == nullptr)
            return nullptr;

        auto* button = new juce::DrawableButton (name, juce::DrawableButton::ImageFitted);
        // DrawableButton makes its own copies, so replacing a part later does not change buttons
        // already created.
        button->setImages (getPart (first), getPart (first + 1), getPart (first + 2), getPart (first + 3));
        button->setEdgeIndent (0);
        return button;
    };

    juce::Button* button = nullptr;

    if (buttonType == juce::DocumentWindow::minimiseButton)
        button = makeButton ("minimise", minimiseNormal);
    else if (buttonType == juce::DocumentWindow::closeButton)
        button = makeButton ("close", closeNormal);

    // Other button types, such as maximise, and those without a normal part get the standard
    // button. The caller owns the result.
    return button != nullptr ? button : LookAndFeel_V2::createDocumentWindowButton (buttonType);
}

void DrawableLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow& window, int, int, int, int,
                                                         juce::Button* minimiseButton, juce::Button* maximiseButton,
                                                         juce::Button* closeButton, bool positionTitleBarButtonsOnLeft)
{
    // Each button has four metrics in a row: x, y, width and height. For buttons on the right, x
    // is the gap to the window's right edge: window width 400, x 10 and width 20 give left 370.
    // The title-bar rectangle passed in is not used.
    const auto place = [&] (juce::Button* button, int firstMetric)
    {
        if (button == nullptr)
            return;

        const auto x = getMetric (firstMetric), width = getMetric (firstMetric + 2);
        const auto left = positionTitleBarButtonsOnLeft ? x : (float) window.getWidth() - x - width;
        button->setBounds (juce::roundToInt (left), juce::roundToInt (getMetric (firstMetric + 1)),
                           juce::roundToInt (width), juce::roundToInt (getMetric (firstMetric + 3)));
    };

    place (closeButton, 19);
    place (minimiseButton, 11);
    place (maximiseButton, 15);
}

} // namespace kelvjuce
