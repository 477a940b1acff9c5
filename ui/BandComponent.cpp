/*
 * Keeps band levels and crossovers twice, as values in axis units and as proportions of the axis;
 * drawing and hit tests are placed by the proportions. The setters clamp a value, store it,
 * refresh its proportion and, if asked, tell the listeners. Mouse handlers turn pixels into
 * proportions and then values, and go through the same setters. A press records what is held and
 * how far it may move, drags work from that record, and the release clears it. Ranges come first,
 * since clamping and proportions depend on them.
 */
#include "ui/BandComponent.h"

#include "core/ProductConstants.h"
#include "kelvjuce/ValueText.h"

#include <cmath>

namespace
{
    constexpr float plotInset = 8.0f;          // margin around the plot area, and its least left margin
    constexpr float hitDistance = 5.0f;        // how near a line a press must be to grab it
    constexpr float endDotDiameter = 4.0f;

    float proportionToX (const juce::Rectangle<float>& plot, float proportion)
    {
        return plot.getX() + plot.getWidth() * proportion;
    }

    // Screen y grows downwards, so the proportion is flipped: 0 is the bottom edge of the plot, 1
    // the top.
    float proportionToY (const juce::Rectangle<float>& plot, float proportion)
    {
        return plot.getY() + plot.getHeight() * (1.0f - proportion);
    }

    juce::Font makeFont (float height)
    {
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);
    }
}

// On a logarithmic axis equal proportions are equal ratios: from 20 to 20000, a proportion of 1/3
// gives 20 * 1000^(1/3) = 200. Both limits must then be above 0. bandProportionFromValue() is the
// inverse.
float bandValueFromProportion (float minimum, float maximum, float proportion, bool logarithmic)
{
    if (logarithmic)
        return std::exp (std::log (minimum) + (std::log (maximum) - std::log (minimum)) * proportion);

    return minimum + (maximum - minimum) * proportion;
}

// The limits must differ, as their distance is the divisor, and a logarithmic axis needs a value
// above 0. The result is not clamped: a value outside the range gives a proportion below 0 or
// above 1.
float bandProportionFromValue (float minimum, float maximum, float value, bool logarithmic)
{
    if (logarithmic)
        return (std::log (value) - std::log (minimum)) / (std::log (maximum) - std::log (minimum));

    return (value - minimum) / (maximum - minimum);
}

//==============================================================================
BandComponent::BandComponent (const juce::String& name, int numBands)
    : juce::Component (name),
      bandValues ((size_t) juce::jmax (1, numBands), 0.0f),
      bandPositions (bandValues.size(), 0.0f),
      crossoverValues (bandValues.size() - 1),
      crossoverPositions (bandValues.size() - 1)
{
    // Evenly from 0 in quarters: 0, 0.25, 0.5 for four bands.
    for (size_t i = 0; i < crossoverValues.size(); ++i)
        crossoverValues[i] = crossoverPositions[i] = 0.25f * (float) i;
}

BandComponent::~BandComponent() = default;

void BandComponent::addListener (BandComponentListener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void BandComponent::removeListener (BandComponentListener* listener)
{
    listeners.remove (listener);
}

// Just the pointer is kept, so the image must live as long as paint() may use it. Passing null
// removes the picture.
void BandComponent::setBackgroundImage (const juce::Image* image, juce::RectanglePlacement newPlacement)
{
    backgroundImage = image;
    placement = newPlacement;
    repaint();
}

void BandComponent::setXRange (float minimum, float maximum)
{
    xMinimum = minimum;
    xMaximum = maximum;
    xLogarithmic = true;
}

// Stored levels are not clamped to the new limits. One that now lies outside gets a position
// outside 0..1 until it is set again.
void BandComponent::setYRange (float minimum, float maximum)
{
    yMinimum = minimum;
    yMaximum = maximum;
    yLogarithmic = false;
    updateNormalisedPositions();
    repaint();
}

// The values are the master copy; both position arrays are rebuilt from them, so this has to run
// after a range changes under values already stored.
void BandComponent::updateNormalisedPositions()
{
    for (size_t i = 0; i < bandValues.size(); ++i)
        bandPositions[i] = bandProportionFromValue (yMinimum, yMaximum, bandValues[i], yLogarithmic);

    for (size_t i = 0; i < crossoverValues.size(); ++i)
        crossoverPositions[i] = bandProportionFromValue (xMinimum, xMaximum, crossoverValues[i], xLogarithmic);
}

void BandComponent::setAxisLabels (bool xAxis, float start, float step, float fontHeight, const juce::String& unit)
{
    auto& spec = xAxis ? xLabels : yLabels;
    // Setting an axis also enables its grid, and nothing else in the class switches it off again.
    spec = { true, start, step, fontHeight, unit };

    if (! xAxis)
    {
        // The plot's left edge depends on the widest y label, measured here once from the current
        // y range. The range therefore has to be set before the labels. With font height 0 the
        // margin stays 0 and getPlotArea() falls back to its inset.
        leftMargin = 0.0f;

        if (fontHeight > 0.0f)
        {
            const auto font = makeFont (fontHeight);

            for (auto value : getGridValues (yLabels, yMinimum, yMaximum, yLogarithmic))
                leftMargin = juce::jmax (leftMargin, font.getStringWidthFloat (getAxisLabelText (value, unit)));
        }
    }

    repaint();
}

void BandComponent::setValueSuffix (float fontHeight, int decimals, const juce::String& suffix)
{
    valueFontHeight = fontHeight;
    valueDecimals = decimals;
    valueSuffix = suffix;
    repaint();
}

// The index is not checked and must lie in 0..getNumBands() - 1. The comparison comes after the
// clamping, so pushing against a limit is no change: with a range of 0..1 and a level of 1,
// setting 1.3 gives 1 again and neither calls nor repaints.
void BandComponent::setBandLevel (int bandIndex, float value, bool notify)
{
    const auto clamped = juce::jlimit (yMinimum, yMaximum, value);
    auto& stored = bandValues[(size_t) bandIndex];

    if (clamped == stored)
        return;

    stored = clamped;
    bandPositions[(size_t) bandIndex] = bandProportionFromValue (yMinimum, yMaximum, clamped, yLogarithmic);

    // Value and position are both updated by now, so a listener that reads the component back sees
    // the new level.
    if (notify)
        listeners.call ([this, bandIndex, clamped] (BandComponentListener& l) { l.bandLevelChanged (this, bandIndex, clamped); });

    repaint();
}

// Just the x range limits the value here. The neighbour limits are applied in mouseDrag(), so
// other callers have to pass crossovers in ascending order themselves.
void BandComponent::setCrossover (int crossoverIndex, float value, bool notify)
{
    const auto clamped = juce::jlimit (xMinimum, xMaximum, value);
    auto& stored = crossoverValues[(size_t) crossoverIndex];

    if (clamped == stored)
        return;

    stored = clamped;
    crossoverPositions[(size_t) crossoverIndex] = bandProportionFromValue (xMinimum, xMaximum, clamped, xLogarithmic);

    if (notify)
        listeners.call ([this, crossoverIndex, clamped] (BandComponentListener& l) { l.crossoverChanged (this, crossoverIndex, clamped); });

    repaint();
}

//==============================================================================
juce::Rectangle<float> BandComponent::getPlotArea() const
{
    // The label space and the inset are alternatives, not a sum. With 30 pixels of y labels, 12
    // pixel x labels and a component of 400 by 300, the plot starts at (30, 8) and measures 362 by
    // 280.
    const auto left = juce::jmax (leftMargin, plotInset);
    return { left, plotInset,
             (float) getWidth() - left - plotInset,
             (float) getHeight() - plotInset - juce::jmax (xLabels.fontHeight, plotInset) };
}

// Inner edges are the crossovers on either side, outer edges the ends of the plot. With four
// bands, band 0 ends at crossover 0, band 1 lies between crossovers 0 and 1, and band 3 starts at
// crossover 2.
BandComponent::Span BandComponent::getBandSpan (int bandIndex, const juce::Rectangle<float>& plot) const
{
    const auto last = getNumBands() - 1;
    return { proportionToX (plot, bandIndex > 0 ? crossoverPositions[(size_t) bandIndex - 1] : 0.0f),
             proportionToX (plot, bandIndex < last ? crossoverPositions[(size_t) bandIndex] : 1.0f) };
}

float BandComponent::getBandY (int bandIndex, const juce::Rectangle<float>& plot) const
{
    return proportionToY (plot, bandPositions[(size_t) bandIndex]);
}

// Band and crossover are searched independently, so a point near a corner of the outline can
// return both, and a drag from there moves both. In each search the lowest matching index wins.
void BandComponent::findHit (float x, float y, int& band, int& crossover) const
{
    const auto plot = getPlotArea();
    band = crossover = -1;

    for (int i = 0; i < getNumBands(); ++i)
    {
        const auto span = getBandSpan (i, plot);

        // Both ends count as inside. A point exactly on a shared edge goes to the left band if its
        // level is near enough, otherwise the search tries the right one.
        if (x >= span.left && x <= span.right && std::abs (getBandY (i, plot) - y) < hitDistance)
        {
            band = i;
            break;
        }
    }

    for (int i = 0; i < getNumBands() - 1; ++i)
    {
        const auto lineX = proportionToX (plot, crossoverPositions[(size_t) i]);
        const auto y1 = getBandY (i, plot);
        const auto y2 = getBandY (i + 1, plot);

        // A crossover can be taken along its visible step and not above or below it: between
        // levels at y 100 and y 140, that is 100 to 140 inclusive.
        if (std::abs (lineX - x) < hitDistance && y >= juce::jmin (y1, y2) && y <= juce::jmax (y1, y2))
        {
            crossover = i;
            break;
        }
    }
}

//==============================================================================
void BandComponent::mouseMove (const juce::MouseEvent& event)
{
    // Asking the same findHit() as mouseDown() keeps the cursor true to what a press would grab.
    int band, crossover;
    findHit (event.position.x, event.position.y, band, crossover);

    if (band >= 0 && crossover >= 0)
        setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    else if (crossover >= 0)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (band >= 0)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

// A second press while something is held is ignored, so the grabbed indices and limits of the
// first one stay in force until mouseUp().
void BandComponent::mouseDown (const juce::MouseEvent& event)
{
    if (grabbedBand >= 0 || grabbedCrossover >= 0)
        return;

    int band, crossover;
    findHit (event.position.x, event.position.y, band, crossover);

    if (band >= 0)
    {
        grabbedBand = band;
        bandLowerLimit = 0.0f;
        bandUpperLimit = 1.0f;
    }

    if (crossover >= 0)
    {
        grabbedCrossover = crossover;
        // The limits are the neighbours' positions at the moment of the press. With crossovers at
        // 0.2, 0.5 and 0.8, the middle one may move from 0.2 to 0.8, the first from 0 to 0.5 and
        // the last from 0.5 to 1.
        crossoverLowerLimit = crossover > 0 ? crossoverPositions[(size_t) crossover - 1] : 0.0f;
        crossoverUpperLimit = crossover < getNumBands() - 2 ? crossoverPositions[(size_t) crossover + 1] : 1.0f;
    }

    // No value has changed yet, but paint() draws the x axis differently while a crossover is
    // held.
    repaint();
}

void BandComponent::mouseDrag (const juce::MouseEvent& event)
{
    const auto plot = getPlotArea();

    if (grabbedBand >= 0)
    {
        // With the plot starting at y 8 and 280 high, a pointer at y 78 gives 1 - 70 / 280 = 0.75.
        // Clamping the proportion lets the pointer leave the plot while the level rests at its
        // limit.
        const auto p = juce::jlimit (bandLowerLimit, bandUpperLimit, 1.0f - (event.position.y - plot.getY()) / plot.getHeight());
        setBandLevel (grabbedBand, bandValueFromProportion (yMinimum, yMaximum, p, yLogarithmic), true);
    }

    // Not an else: a corner grab moves the level and the crossover in the same drag.
    if (grabbedCrossover >= 0)
    {
        const auto p = juce::jlimit (crossoverLowerLimit, crossoverUpperLimit, (event.position.x - plot.getX()) / plot.getWidth());
        setCrossover (grabbedCrossover, bandValueFromProportion (xMinimum, xMaximum, p, xLogarithmic), true);
    }
}

void BandComponent::mouseUp (const juce::MouseEvent&)
{
    // Noted before the indices are cleared, so a release that ends no grab costs no repaint.
    const auto anythingGrabbed = grabbedBand >= 0 || grabbedCrossover >= 0;
    grabbedBand = grabbedCrossover = -1;

    if (anythingGrabbed)
        repaint();
}

// Picks the band by the pointer's x alone, at any height. The step is in y units, half the wheel's
// delta, and setBandLevel() clamps it and reports it as a user change.
void BandComponent::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto plot = getPlotArea();

    for (int i = 0; i < getNumBands(); ++i)
    {
        const auto span = getBandSpan (i, plot);

        // Cutting both edges to whole pixels leaves no gap between neighbours: an edge at 100.7
        // counts as 100 for both bands, and the left one takes that pixel.
        if (event.position.x >= (float) (int) span.left && event.position.x <= (float) (int) span.right)
        {
            setBandLevel (i, bandValues[(size_t) i] + 0.5f * wheel.deltaY, true);
            return;
        }
    }
}

//==============================================================================
juce::Array<float> BandComponent::getGridValues (const AxisLabelSpec& spec, float minimum, float maximum, bool logarithmic) const
{
    // Walks upwards from start and then downwards, so start may lie anywhere in the range. On a
    // logarithmic axis from 20 to 20000, start 200 and step 10 give 200, 2000, 20000 and then 20.
    // The list is not sorted, and the callers do not need it to be.
    juce::Array<float> values;
    const auto up = [&] (float v) { return logarithmic ? v * spec.step : v + spec.step; };
    const auto down = [&] (float v) { return logarithmic ? v / spec.step : v - spec.step; };

    // A step that does not move the value would never end.
    if (up (spec.start) == spec.start || ! std::isfinite (up (spec.start)))
        return values;

    for (auto v = spec.start; v <= maximum; v = up (v))
        values.add (v);

    // If the loop above has already added start, the walk down begins one step below it, so that
    // it is not listed twice.
    for (auto v = spec.start > maximum ? spec.start : down (spec.start); v >= minimum; v = down (v))
        values.add (v);

    return values;
}

juce::String BandComponent::getAxisLabelText (float value, const juce::String& unit) const
{
    auto text = kelvjuce::formatNumberWithPrefix (value, true, true, "-");

    // Text ending in a digit has no unit prefix, so the space is put in here: "20.0" becomes "20.0
    // Hz". Text ending in anything else is joined to the unit directly.
    if (text.isNotEmpty() && juce::CharacterFunctions::isDigit (text.getLastCharacter()))
        text << ' ';

    return text + unit;
}

juce::String BandComponent::getXLabelText (float value) const
{
    return getAxisLabelText (value, xLabels.unit);
}

juce::String BandComponent::getValueLabelText (int bandIndex) const
{
    if (valueSuffix != "x")
        return {};

    // Works from the position and not the value, so the multiplier does not depend on the y range.
    // Position 0.25 gives 0.05 * 20^0.5, shown as "x0.22" with two decimals; 0.75 gives 2.5^0.5,
    // "x1.58". At exactly 0.5 neither branch runs and 1 stands.
    const auto p = bandPositions[(size_t) bandIndex];
    double multiplier = 1.0;

    // 0.05 at the bottom, 1 on the middle line, 2.5 at the top
    if (p < 0.5f)
        multiplier = 0.05 * std::pow (20.0, 2.0 * (double) p);
    else if (p > 0.5f)
        multiplier = std::pow (2.5, 2.0 * ((double) p - 0.5));

    return "x" + juce::String (multiplier, valueDecimals);
}

void BandComponent::drawCentredLabel (juce::Graphics& g, const juce::String& text, float centreX, float y,
                                      const juce::Rectangle<float>& plot, const juce::Font& font) const
{
    const auto textWidth = font.getStringWidthFloat (text);
    // Slides the label sideways to keep it inside the plot. The inner jmax() keeps the upper limit
    // from dropping below the lower one when the text is wider than the plot; such a text starts
    // at the left edge.
    const auto x = juce::jlimit (plot.getX(), juce::jmax (plot.getX(), plot.getRight() - textWidth), centreX - textWidth * 0.5f);
    g.drawText (text, juce::Rectangle<float> (x, y, textWidth, font.getHeight()), juce::Justification::centred, false);
}

// Chooses the side of the level line first, then the horizontal place, and at the end checks that
// the chosen side has room in the plot.
void BandComponent::drawValueLabel (juce::Graphics& g, int bandIndex, const juce::Rectangle<float>& plot,
                                    float baseline, const juce::Font& font) const
{
    const auto text = getValueLabelText (bandIndex);

    if (text.isEmpty())
        return;

    const auto span = getBandSpan (bandIndex, plot);
    const auto level = getBandY (bandIndex, plot);
    const auto textWidth = font.getStringWidthFloat (text);
    const auto fontHeight = valueFontHeight;
    const auto position = bandPositions[(size_t) bandIndex];
    const auto last = getNumBands() - 1;

    // A smaller y is higher on screen. The label goes on the side away from the baseline, so it
    // stays clear of the band's own bar.
    auto above = level < baseline;
    auto x = (span.left + span.right - textWidth) * 0.5f;

    // A label wider than its band moves away from the higher neighbours.
    if (textWidth > span.right - span.left)
    {
        const auto blocked = [&] (int neighbour)
        {
            // A missing neighbour counts as blocked, so a wide label on the first band grows to
            // the right and one on the last band to the left, not out of the plot.
            if (neighbour < 0 || neighbour > last)
                return true;

            const auto other = bandPositions[(size_t) neighbour];
            // Above the line, a neighbour at the same height or higher is in the way; below it, a
            // lower one is.
            return above ? other >= position : position > other;
        };

        const auto leftBlocked = blocked (bandIndex - 1);
        const auto rightBlocked = blocked (bandIndex + 1);

        if (leftBlocked && ! rightBlocked)
            x = span.left;
        else if (rightBlocked && ! leftBlocked)
            x = span.right - textWidth;
        else if (leftBlocked && rightBlocked)
        {
            // With both sides blocked the label changes to the other side of its line. Inner bands
            // stay centred there, while the outer two keep to the plot's edge.
            above = ! above;

            if (bandIndex == 0)
                x = span.left;
            else if (bandIndex == last)
                x = span.right - textWidth;
        }
    }

    // The preferred side is used if it fits. A label meant for below also goes above when there is
    // no room beneath, and without room above it goes below. With the plot's top at 8 and a 12
    // pixel font, a level needs y 20 or more for a label above.
    const auto roomAbove = level >= plot.getY() + fontHeight;
    const auto roomBelow = level <= plot.getBottom() - fontHeight;
    const auto top = ((above || ! roomBelow) && roomAbove) ? level - fontHeight : level;

    g.drawText (text, juce::Rectangle<float> ((float) (int) x, (float) (int) top, (float) (int) textWidth, (float) (int) fontHeight),
                juce::Justification::centred, false);
}

// Paints from back to front: picture, grid, bands, outline, and last the crossover labels of a
// running drag. Moving a step changes what covers what.
void BandComponent::paint (juce::Graphics& g)
{
    const auto gridColour = ProductColours::accent.withAlpha (0.5f);
    const auto barColour = ProductColours::accent.withAlpha (0.1f);
    const auto lineColour = ProductColours::accent;
    const auto xFont = makeFont (xLabels.fontHeight);
    const auto yFont = makeFont (yLabels.fontHeight);
    const auto valueFont = makeFont (valueFontHeight);

    const auto width = (float) getWidth();
    const auto plot = getPlotArea();
    const auto last = getNumBands() - 1;

    if (backgroundImage != nullptr && backgroundImage->isValid())
        g.drawImage (*backgroundImage, getLocalBounds().toFloat(), placement);

    // x grid, or the plot's edges while a crossover moves
    if (grabbedCrossover >= 0)
    {
        g.setColour (gridColour);
        g.drawVerticalLine ((int) plot.getX(), plot.getY(), plot.getBottom());
        g.drawVerticalLine ((int) plot.getRight(), plot.getY(), plot.getBottom());
    }
    else if (xLabels.enabled)
    {
        g.setFont (xFont);

        for (auto value : getGridValues (xLabels, xMinimum, xMaximum, xLogarithmic))
        {
            const auto x = proportionToX (plot, bandProportionFromValue (xMinimum, xMaximum, value, xLogarithmic));
            g.setColour (gridColour);
            g.drawLine (x, plot.getY(), x, plot.getBottom());

            if (xLabels.fontHeight > 0.0f)
                drawCentredLabel (g, getXLabelText (value), x, plot.getBottom(), plot, xFont);
        }
    }

    // y grid
    if (yLabels.enabled)
    {
        g.setFont (yFont);

        for (auto value : getGridValues (yLabels, yMinimum, yMaximum, yLogarithmic))
        {
            const auto y = proportionToY (plot, bandProportionFromValue (yMinimum, yMaximum, value, yLogarithmic));
            g.setColour (gridColour);
            // These lines cross the whole component, margins included, unlike the x lines, which
            // keep to the plot.
            g.drawLine (0.0f, y, width, y);

            if (yLabels.fontHeight > 0.0f)
                g.drawText (getAxisLabelText (value, yLabels.unit),
                            juce::Rectangle<float> (0.0f, y - yLabels.fontHeight * 0.5f, leftMargin, yLabels.fontHeight),
                            juce::Justification::centredRight, false);
        }
    }

    // The start of the y labels is also the foot of the bars. With start 0.5 on a range of 0..1
    // the bars grow up or down from the middle line. It is used even if the y grid is off.
    const auto baseline = proportionToY (plot, bandProportionFromValue (yMinimum, yMaximum, yLabels.start, yLogarithmic));

    // bands: bar, level line, end dots, value
    g.setFont (valueFont);

    for (int i = 0; i <= last; ++i)
    {
        const auto span = getBandSpan (i, plot);
        const auto level = getBandY (i, plot);

        g.setColour (barColour);
        // The level can lie on either side of the baseline, so top and bottom have to be sorted to
        // give a rectangle of positive height.
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (span.left, juce::jmin (level, baseline),
                                                                span.right, juce::jmax (level, baseline)));
        g.setColour (lineColour);
        g.drawLine (span.left, level, span.right, level);

        for (auto x : { span.left, span.right })
            g.fillEllipse (x - endDotDiameter * 0.5f, level - endDotDiameter * 0.5f, endDotDiameter, endDotDiameter);

        if (valueFontHeight > 0.0f)
            drawValueLabel (g, i, plot, baseline, valueFont);
    }

    // outline: the outer edges down to the baseline, the steps at the crossovers
    g.setColour (lineColour);
    g.drawLine (plot.getX(), getBandY (0, plot), plot.getX(), baseline);

    // Joins the level lines of neighbours; equal levels give a line of no length.
    for (int i = 0; i < last; ++i)
    {
        const auto x = proportionToX (plot, crossoverPositions[(size_t) i]);
        g.drawLine (x, getBandY (i, plot), x, getBandY (i + 1, plot));
    }

    g.drawLine (plot.getRight(), getBandY (last, plot), plot.getRight(), baseline);

    // crossover frequencies while one moves
    if (grabbedCrossover >= 0)
    {
        g.setFont (xFont);

        // The regular x labels are left out during the drag, so the space under the plot is free
        // for the crossovers' own values. The held one is drawn in the stronger colour.
        for (int i = 0; i < last; ++i)
        {
            const auto x = proportionToX (plot, crossoverPositions[(size_t) i]);
            g.setColour (i == grabbedCrossover ? lineColour : gridColour);
            drawCentredLabel (g, getXLabelText (crossoverValues[(size_t) i]), x, plot.getBottom(), plot, xFont);

            // The larger y is the lower of the two levels. The tick starts 5 pixels beneath it,
            // and jmin() stops it from starting below the plot when the level is near the bottom.
            const auto lower = juce::jmax (getBandY (i, plot), getBandY (i + 1, plot));
            g.setColour (lineColour);
            g.drawLine (x, juce::jmin (lower + 5.0f, plot.getBottom()), x, plot.getBottom());
        }
    }
}
