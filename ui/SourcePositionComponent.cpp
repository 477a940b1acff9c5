#include "ui/SourcePositionComponent.h"

#include "core/ProductConstants.h"
#include "ui/ProductFonts.h"

#include <cmath>

namespace
{
    constexpr float captionFontHeight = 12.5f;
    constexpr int captionHeight = 13;
}

SourcePositionComponent::SourcePositionComponent (const juce::String& name, int numSources, int numRingsToUse)
    : juce::Component (name),
      numRings (numRingsToUse),
      sources ((size_t) juce::jmax (0, numSources))
{
}

SourcePositionComponent::~SourcePositionComponent() = default;

void SourcePositionComponent::setBackgroundImage (const juce::Image* image, juce::RectanglePlacement newPlacement)
{
    backgroundImage = image;
    placement = newPlacement;
    repaint();
}

void SourcePositionComponent::setMargins (float top, float bottom, float side)
{
    marginTop = top;
    marginBottom = bottom;
    marginSide = side;
    repaint();
}

void SourcePositionComponent::setMinDistance (float distance)      { minDistance = distance; repaint(); }
void SourcePositionComponent::setMaxDistance (float distance)      { maxDistance = distance; repaint(); }
void SourcePositionComponent::setMarkerRadius (float radius)       { markerRadius = radius; repaint(); }

void SourcePositionComponent::setSourceName (int index, const juce::String& name)
{
    auto& source = sources[(size_t) index];

    if (source.name != name)
    {
        source.name = name;
        repaint();
    }
}

void SourcePositionComponent::setSourceVisible (int index, bool visible)
{
    auto& source = sources[(size_t) index];

    if (source.visible != visible)
    {
        source.visible = visible;
        repaint();
    }
}

void SourcePositionComponent::setSourcePosition (int index, int distanceStep, float angle, bool notify)
{
    auto& source = sources[(size_t) index];

    if (source.distanceStep == distanceStep && source.angle == angle)
        return;

    source.distanceStep = distanceStep;
    source.angle = angle;
    repaint();

    if (notify)
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked (i)->sourcePositionChanged (this, index, distanceStep, angle);
}

void SourcePositionComponent::setSourceDistanceStep (int index, int distanceStep)
{
    setSourcePosition (index, distanceStep, sources[(size_t) index].angle, false);
}

void SourcePositionComponent::setSourceAngle (int index, float angle)
{
    setSourcePosition (index, sources[(size_t) index].distanceStep, angle, false);
}

juce::Point<float> SourcePositionComponent::getSourceMarkerCentre (int index) const
{
    const auto& source = sources[(size_t) index];
    return { source.markerX, source.markerY };
}

juce::String SourcePositionComponent::getSourceCaption (int index) const
{
    const auto& source = sources[(size_t) index];
    const auto degrees = (int) std::nearbyint (std::abs (source.angle * angleRange * 180.0f / juce::MathConstants<float>::pi));

    if (degrees == 0)
        return source.name + ": Center";

    return source.name + ": " + juce::String (degrees) + (source.angle < 0.0f ? " Left" : " Right");
}

void SourcePositionComponent::addListener (SourcePositionComponentListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void SourcePositionComponent::removeListener (SourcePositionComponentListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

int SourcePositionComponent::findSourceAt (float x, float y) const
{
    // the later sources are drawn over the earlier ones: the one seen on top is taken
    for (auto i = (int) sources.size(); --i >= 0;)
    {
        const auto& source = sources[(size_t) i];

        if (source.visible && source.drawn && std::hypot (source.markerX - x, source.markerY - y) <= markerRadius)
            return i;
    }

    return -1;
}

//==============================================================================
void SourcePositionComponent::mouseMove (const juce::MouseEvent& event)
{
    setMouseCursor (findSourceAt (event.position.x, event.position.y) >= 0 ? juce::MouseCursor::CrosshairCursor
                                                                          : juce::MouseCursor::NormalCursor);
}

void SourcePositionComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (draggedSource < 0)
    {
        // The first drag event only picks the source under the press.
        const auto down = event.mouseDownPosition;
        draggedSource = findSourceAt (down.x, down.y);
        return;
    }

    const auto px = event.position.x;
    const auto py = event.position.y;
    const auto theta = std::atan2 (centreX - px, centreY - py);
    const auto angle = juce::jlimit (-1.0f, 1.0f, -theta / angleRange);
    const auto distance = std::hypot (px - centreX, py - centreY);
    const auto step = juce::jlimit (0, numRings - 1,
                                    (int) std::nearbyint ((distance / scale - minDistance) * (float) (numRings - 1) / (maxDistance - minDistance)));

    setSourcePosition (draggedSource, step, angle, true);
}

void SourcePositionComponent::mouseUp (const juce::MouseEvent& event)
{
    draggedSource = -1;
    const auto down = event.mouseDownPosition;
    setMouseCursor (findSourceAt (down.x, down.y) >= 0 ? juce::MouseCursor::UpDownLeftRightResizeCursor
                                                       : juce::MouseCursor::NormalCursor);
}

//==============================================================================
void SourcePositionComponent::updateGeometry()
{
    centreX = (float) getWidth() * 0.5f;
    scale = (centreX - marginSide) / std::sin (angleRange);
    centreY = marginTop + markerRadius + scale;
}

float SourcePositionComponent::ringRadius (int step) const
{
    return (minDistance + (maxDistance - minDistance) * (float) step / (float) (numRings - 1)) * scale;
}

void SourcePositionComponent::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    if (backgroundImage != nullptr && backgroundImage->isValid())
        g.drawImage (*backgroundImage, getLocalBounds().toFloat(), placement);

    updateGeometry();

    // listener
    g.setColour (ProductColours::accent);
    g.fillEllipse (centreX - listenerRadius, (float) height - marginBottom - 2.0f * listenerRadius,
                   2.0f * listenerRadius, 2.0f * listenerRadius);

    // rings, clockwise from straight up
    juce::Path rings;

    for (int i = 0; i < numRings; ++i)
    {
        const auto r = ringRadius (i);
        rings.addCentredArc (centreX, centreY, r, r, 0.0f, -angleRange, angleRange, true);
    }

    g.strokePath (rings, juce::PathStrokeType (1.0f));

    // markers with their names
    g.setFont (getProductFont (markerRadius * 1.8f));
    const auto box = (int) (1.5f * markerRadius);

    for (auto& source : sources)
    {
        if (! source.visible)
            continue;

        const auto r = ringRadius (source.distanceStep);
        const auto theta = source.angle * angleRange;
        source.markerX = centreX + std::sin (theta) * r;
        source.markerY = centreY - std::cos (theta) * r;
        source.drawn = true;

        g.setColour (ProductColours::accent);
        g.fillEllipse (source.markerX - markerRadius, source.markerY - markerRadius, 2.0f * markerRadius, 2.0f * markerRadius);
        g.setColour (juce::Colours::black);
        g.drawText (source.name,
                    (int) (source.markerX - 0.75f * markerRadius + 0.7f), (int) (source.markerY - 0.75f * markerRadius + 0.7f),
                    box, box, juce::Justification::centred, false);
    }

    // captions: the first at the left, the others at the right
    g.setColour (ProductColours::accent);
    g.setFont (getProductFont (captionFontHeight));
    const auto side = (int) marginSide;
    const juce::Rectangle<int> captionBox (side, height - (int) marginBottom - captionHeight, width - 2 * side, captionHeight);

    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i].visible)
            g.drawText (getSourceCaption ((int) i), captionBox,
                        i == 0 ? juce::Justification::centredLeft : juce::Justification::centredRight, false);
}
