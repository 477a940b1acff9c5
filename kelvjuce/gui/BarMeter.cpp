/*
 * Turns two input levels into lit segments and draws them by clipping one picture over another.
 * setLevels moves each bar's level by the time elapsed on the clock and requests a repaint only
 * when something visible changes. paint later derives each bar's rectangle from the stored level.
 * Both go through getLitSegments, so the repaint test agrees with what is drawn.
 */
#include "kelvjuce/gui/BarMeter.h"

#include <cmath>

namespace kelvjuce
{

int BarMeter::Bar::getLitSegments() const noexcept
{
    // halves round to the even count
    return juce::roundToInt ((float) segmentCount * level);
}

// lastUpdateMs is set by calling clock, which relies on clock being declared before it in the
// class.
BarMeter::BarMeter (const juce::String& meterName,
                    const juce::Image* backgroundImage, juce::Point<int> backgroundPos,
                    const juce::Image* litImage, juce::Point<int> litPos)
    : juce::Component (meterName),
      background (backgroundImage),
      backgroundPosition (backgroundPos),
      lit (litImage),
      litPosition (litPos),
      clock ([] { return juce::Time::getMillisecondCounterHiRes(); }),
      lastUpdateMs (clock())
{
    setOpaque (true);
}

BarMeter::~BarMeter() = default;

void BarMeter::addBar (juce::Point<int> origin, juce::Point<int> segmentSize, juce::Point<int> step,
                       int segmentCount, juce::Rectangle<int> overload)
{
    Bar bar;
    bar.segmentCount = segmentCount;
    bar.origin = origin;
    bar.size = segmentSize;
    bar.step = step;
    bar.overload = overload;
    bars.add (bar);
}

void BarMeter::setClock (Clock newClock)
{
    clock = std::move (newClock);
    // Times from two clocks aren't comparable, so the interval restarts here; otherwise the next
    // fall-off would be arbitrary.
    lastUpdateMs = clock();
}

void BarMeter::setLevels (float first, float second)
{
    const auto now = clock();
    // At a rate of 2, 100 ms gives a fall of 0.2. Without a rate the fall is a full scale, so the
    // input wins.
    const auto decay = decayRate > 0.0f ? (float) ((now - lastUpdateMs) * (double) decayRate / 1000.0) : 1.0f;
    lastUpdateMs = now;

    bool changed = false;

    for (int i = 0; i < bars.size(); ++i)
    {
        auto& bar = bars.getReference (i);
        auto input = (i % 2) == 0 ? first : second;

        if (std::isnan (input))
            input = 0.0f;

        const auto oldLit = bar.getLitSegments();
        const bool wasOver = bar.level >= 1.0f;
        const auto decayed = juce::jmax (0.0f, bar.level - decay);

        // Keeps the level within 0 to 1: a negative input loses to decayed, and an overload
        // becomes exactly 1, which lights the lamp.
        bar.level = input < decayed ? decayed : juce::jmin (input, 1.0f);

        if (bar.getLitSegments() != oldLit || (bar.level >= 1.0f) != wasOver)
            changed = true;
    }

    if (changed)
        repaint();
}

juce::Rectangle<int> BarMeter::litRectangleOf (const Bar& bar)
{
    const auto n = bar.getLitSegments();

    if (n <= 0)
        return {};

    // Five lit segments of height -3 and step -4 give -19; from y = 100 the area starts at 81, 19
    // high.
    const auto extent = bar.step * (n - 1) + bar.size;
    auto area = juce::Rectangle<int> (juce::jmin (bar.origin.x, bar.origin.x + extent.x),
                                      juce::jmin (bar.origin.y, bar.origin.y + extent.y),
                                      std::abs (extent.x), std::abs (extent.y));

    if (bar.level >= 1.0f)
        area = area.getUnion (bar.overload);

    return area;
}

juce::Rectangle<int> BarMeter::getLitRectangle (int bar) const
{
    return juce::isPositiveAndBelow (bar, bars.size()) ? litRectangleOf (bars.getReference (bar)) : juce::Rectangle<int>();
}

void BarMeter::paint (juce::Graphics& g)
{
    if (background != nullptr)
        g.drawImageAt (*background, backgroundPosition.x, backgroundPosition.y);

    if (lit == nullptr)
        return;

    for (const auto& bar : bars)
    {
        const auto area = litRectangleOf (bar);

        if (area.isEmpty())
            continue;

        // Restores the clip after each bar; otherwise the next bar would be clipped to this one's
        // area too.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);
        g.drawImageAt (*lit, litPosition.x, litPosition.y);
    }
}

} // namespace kelvjuce
