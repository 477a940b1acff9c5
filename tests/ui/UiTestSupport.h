#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Small helpers of the panel tests: mouse events for one component and pixel probes
    of its rendered picture. */
namespace uitest
{

/** A left-button event at position on the component, for a press at down. */
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::Point<float> down,
                                    juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, down, now, 1, position != down);
}

inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position)
{
    return mouseEvent (component, position, position);
}

/** Presses at from, drags through every point given, releases at the last one. */
inline void drag (juce::Component& component, juce::Point<float> from, std::initializer_list<juce::Point<float>> through)
{
    component.mouseDown (mouseEvent (component, from));
    auto last = from;

    for (auto point : through)
    {
        component.mouseDrag (mouseEvent (component, point, from));
        last = point;
    }

    component.mouseUp (mouseEvent (component, last, from, {}));
}

/** The component painted into an image of its size. */
inline juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

/** True when the pixel is clearly red (the display colour, at any alpha over black or transparency). */
inline bool isReddish (juce::Colour colour)
{
    return colour.getAlpha() > 20 && colour.getRed() > 2 * colour.getGreen() + 20 && colour.getRed() > 2 * colour.getBlue() + 20;
}

/** How many pixels of the rectangle are reddish. */
inline int countReddish (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isReddish (image.getPixelAt (x, y)))
                ++count;

    return count;
}

} // namespace uitest
