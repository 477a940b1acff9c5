/*
 * Keeps a fixed-size list of drawable copies and paints the one selected by the current index.
 * Changing the selection, or the content of the selected frame, triggers a repaint.
 */
#include "kelvjuce/gui/DrawableSprite.h"

namespace kelvjuce
{

DrawableSprite::DrawableSprite (const juce::String& spriteName, int numFrames)
    : juce::Component (spriteName),
      frames ((size_t) juce::jmax (0, numFrames))
{
}

DrawableSprite::~DrawableSprite() = default;

void DrawableSprite::setFrame (int index, const juce::Drawable* drawable, float x, float y)
{
    if (! juce::isPositiveAndBelow (index, getNumFrames()))
        return;

    auto& frame = frames[(size_t) index];
    // Copying frees the caller to delete or change its drawable; null empties the frame.
    frame.drawable = drawable != nullptr ? drawable->createCopy() : nullptr;
    frame.offset = { x, y };

    if (index == currentFrame)
        repaint();
}

void DrawableSprite::setCurrentFrame (int index)
{
    if (index == currentFrame)
        return;

    // The index is stored unchecked, since paint and the other accessors test the range
    // themselves.
    currentFrame = index;
    repaint();
}

const juce::Drawable* DrawableSprite::getFrameDrawable (int index) const
{
    return juce::isPositiveAndBelow (index, getNumFrames()) ? frames[(size_t) index].drawable.get() : nullptr;
}

void DrawableSprite::paint (juce::Graphics& g)
{
    const auto* frame = juce::isPositiveAndBelow (currentFrame, getNumFrames()) ? &frames[(size_t) currentFrame] : nullptr;

    if (frame == nullptr || frame->drawable == nullptr)
        return;

    // Subtracting the bounds' origin makes the offset mean the visible top-left, wherever the
    // drawable's content starts.
    const auto bounds = frame->drawable->getDrawableBounds();
    frame->drawable->draw (g, 1.0f, juce::AffineTransform::translation (frame->offset.x - bounds.getX(),
                                                                        frame->offset.y - bounds.getY()));
}

} // namespace kelvjuce
