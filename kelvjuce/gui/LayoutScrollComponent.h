#pragma once

#include "kelvjuce/gui/TokenLayout.h"

namespace kelvjuce
{

/** Rolls a token layout upwards like film credits, one pixel per timer tick, between
    black fades; the user may drag it and double-click it back to the start. The text
    starts just below the band (the component less its bottom margin) and comes round
    again once it has left the top. Message thread only. */
class LayoutScrollComponent : public juce::Component,
                              private juce::Timer
{
public:
    LayoutScrollComponent (const juce::String& scrollerName, juce::Justification justification);
    ~LayoutScrollComponent() override;

    /** The text to show; fill it before the component is first sized. */
    TokenLayout& getTokens() noexcept               { return tokens; }

    void setLeftMargin (int pixels);
    void setRightMargin (int pixels);
    void setBottomMargin (int pixels);
    void setFadeHeight (int pixels);
    void setBackgroundColour (juce::Colour colour);
    void setDragScrollEnabled (bool shouldBeEnabled)    { dragScrollEnabled = shouldBeEnabled; }

    /** Milliseconds per one-pixel step; a running timer restarts at the new interval. */
    void setScrollInterval (int milliseconds);

    /** Starts or stops the scrolling. */
    void setAutoScroll (bool shouldScroll);

    /** Puts the text back to its start below the band. */
    void resetScroll();

    int getScrollOffset() const noexcept            { return scrollOffset; }
    bool isScrolling() const                        { return isTimerRunning(); }

    /** One scroll step, as the timer makes it. */
    void scrollStep()                               { timerCallback(); }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void setMargin (int& margin, int pixels);

    bool autoScroll = false;
    int scrollInterval = 50;
    int fadeHeight = 0;
    bool dragScrollEnabled = false;
    int scrollOffset = 0;
    int dragAnchor = 0;
    int bottomMargin = 0, leftMargin = 0, rightMargin = 0;
    juce::Colour backgroundColour { 0x00000000 };
    TokenLayout tokens;
    const juce::Justification justification;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutScrollComponent)
};

} // namespace kelvjuce
