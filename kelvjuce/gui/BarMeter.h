#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kelvjuce
{

/** A level meter drawn from two pictures: the unlit meter, and the fully lit meter of
    which only the currently lit segments show. Any number of bars, each a row or
    column of equal segments with an overload lamp lit at full scale; levels fall back
    at a fixed rate per second.

    Borrows both images (the resource repository owns them). Message thread only.
*/
class BarMeter : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    /** Milliseconds of a monotonic clock. */
    using Clock = std::function<double()>;

    BarMeter (const juce::String& meterName,
              const juce::Image* backgroundImage, juce::Point<int> backgroundPosition,
              const juce::Image* litImage, juce::Point<int> litPosition);
    ~BarMeter() override;

    /** Appends a bar at level 0. Negative sizes and steps extend left or up. */
    void addBar (juce::Point<int> origin, juce::Point<int> segmentSize, juce::Point<int> step,
                 int segmentCount, juce::Rectangle<int> overload);

    /** Fall-off in full scales per second; 0 or less follows the input at once. */
    void setDecayRate (float fullScalesPerSecond)      { decayRate = fullScalesPerSecond; }

    /** New input levels: the first for bars 0, 2, 4 ..., the second for bars 1, 3, 5 ...
        A higher input is taken at once, a lower one only as fast as the decay allows; NaN
        counts as 0. Repaints once when a bar's lit segments or lamp changed. */
    void setLevels (float first, float second);

    int getNumBars() const noexcept                    { return bars.size(); }
    float getLevel (int bar) const                     { return bars[bar].level; }
    int getLitSegments (int bar) const                 { return bars[bar].getLitSegments(); }

    /** The region of the lit image shown for a bar; empty when none of it is lit. */
    juce::Rectangle<int> getLitRectangle (int bar) const;

    /** Replaces the clock (JUCE's millisecond counter); for tests. */
    void setClock (Clock newClock);

    void paint (juce::Graphics& g) override;

private:
    struct Bar
    {
        int segmentCount = 0;
        juce::Point<int> origin, size, step;
        juce::Rectangle<int> overload;
        float level = 0.0f;

        int getLitSegments() const noexcept;
    };

    static juce::Rectangle<int> litRectangleOf (const Bar& bar);

    juce::Array<Bar> bars;
    const juce::Image* background;
    juce::Point<int> backgroundPosition;
    const juce::Image* lit;
    juce::Point<int> litPosition;
    float decayRate = 0.0f;
    Clock clock;
    double lastUpdateMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarMeter)
};

} // namespace kelvjuce
