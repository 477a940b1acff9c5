/*
 * Scrolls a token layout through a clipped band by one offset: 0 puts the text's top at the band's
 * lower edge, and negative values move it up. Timer ticks lower the offset, a drag sets it from
 * its value at the press, and paint turns it into a position. Margin changes go through resized,
 * which lays the tokens out again only when the usable width differs.
 */
#include "kelvjuce/gui/LayoutScrollComponent.h"

namespace kelvjuce
{

LayoutScrollComponent::LayoutScrollComponent (const juce::String& scrollerName, juce::Justification justificationToUse)
    : juce::Component (scrollerName),
      justification (justificationToUse)
{
}

LayoutScrollComponent::~LayoutScrollComponent()
{
    stopTimer();
}

void LayoutScrollComponent::setMargin (int& margin, int pixels)
{
    if (margin == pixels)
        return;

    margin = pixels;
    resized();
    repaint();
}

void LayoutScrollComponent::setLeftMargin (int pixels)      { setMargin (leftMargin, pixels); }
void LayoutScrollComponent::setRightMargin (int pixels)     { setMargin (rightMargin, pixels); }
void LayoutScrollComponent::setBottomMargin (int pixels)    { setMargin (bottomMargin, pixels); }

void LayoutScrollComponent::setFadeHeight (int pixels)
{
    if (fadeHeight != pixels)
    {
        fadeHeight = pixels;
        repaint();
    }
}

void LayoutScrollComponent::setBackgroundColour (juce::Colour colour)
{
    if (backgroundColour != colour)
    {
        backgroundColour = colour;
        repaint();
    }
}

void LayoutScrollComponent::setScrollInterval (int milliseconds)
{
    if (scrollInterval == milliseconds)
        return;

    scrollInterval = milliseconds;

    // A timer stopped by a drag stays stopped here; mouseUp starts it with the new interval.
    if (isTimerRunning())
    {
        stopTimer();
        startTimer (scrollInterval);
    }
}

void LayoutScrollComponent::setAutoScroll (bool shouldScroll)
{
    if (autoScroll == shouldScroll)
        return;

    autoScroll = shouldScroll;

    if (autoScroll)
        startTimer (scrollInterval);
    else
        stopTimer();
}

void LayoutScrollComponent::resetScroll()
{
    if (scrollOffset != 0)
    {
        scrollOffset = 0;
        repaint();
    }
}

void LayoutScrollComponent::timerCallback()
{
    // With text 300 high in a component 100 high, the step to -400 wraps to 0. The full height
    // counts, so a bottom margin of 20 adds 20 ticks after the text has left the top.
    if (--scrollOffset <= -(tokens.getHeight() + getHeight()))
        scrollOffset = 0;

    repaint();
}

void LayoutScrollComponent::mouseDown (const juce::MouseEvent&)
{
    dragAnchor = scrollOffset;

    // Ticks would otherwise shift the offset between drag events.
    if (dragScrollEnabled)
        stopTimer();
}

void LayoutScrollComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (dragScrollEnabled)
    {
        // An anchor of -50 dragged 30 down gives -20. There is no limit: above 0 the text starts
        // below the band until ticks bring it back.
        scrollOffset = dragAnchor + event.getDistanceFromDragStartY();
        repaint();
    }
}

void LayoutScrollComponent::mouseUp (const juce::MouseEvent&)
{
    if (autoScroll && ! isTimerRunning())
        startTimer (scrollInterval);
}

void LayoutScrollComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    if (dragScrollEnabled)
    {
        scrollOffset = 0;
        repaint();
    }
}

void LayoutScrollComponent::resized()
{
    const auto available = getWidth() - leftMargin - rightMargin;

    if (available != tokens.getLayoutWidth())
        tokens.layout (available, justification);
}

void LayoutScrollComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    const auto bandHeight = getHeight() - bottomMargin;
    const auto width = getWidth();

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (0, 0, width, bandHeight);

    tokens.paint (g, leftMargin, bandHeight + scrollOffset);

    // The fades come after the text so that they cover it. With a band of 200 and a fade of 30
    // they span 0 to 30 and 170 to 200.
    if (fadeHeight > 0)
    {
        const auto fade = (float) fadeHeight;
        const auto band = (float) bandHeight;
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black, 0.0f, juce::Colours::transparentBlack, fade));
        g.fillRect (0.0f, 0.0f, (float) width, fade);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::transparentBlack, band - fade, juce::Colours::black, band));
        g.fillRect (0.0f, band - fade, (float) width, fade);
    }
}

} // namespace kelvjuce
