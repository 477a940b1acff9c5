#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Drawing pieces the product's look-and-feels share: the body gradient of buttons and
    tick boxes, rounded paths with chosen corners, and the alpha of disabled widgets. */
namespace ProductLookAndFeelDrawing
{
    /** Alpha factor of a disabled widget's colours. */
    constexpr float disabledAlpha = 0.3f;

    const juce::Colour outlineColour (0xff090909);
    const juce::Colour innerLightColour (juce::Colours::white.withAlpha (0.1f));
    const juce::Colour frameGrey (0xff4c4c4c);

    /** Which corners are rounded: top-left, top-right, bottom-right, bottom-left. */
    struct Corners
    {
        bool topLeft = true, topRight = true, bottomRight = true, bottomLeft = true;
    };

    /** A corner is square where the widget joins a neighbour on either of its sides. */
    inline Corners cornersFromConnectedEdges (bool left, bool right, bool top, bool bottom)
    {
        return { ! (top || left), ! (top || right), ! (bottom || right), ! (bottom || left) };
    }

    inline juce::Path roundedPath (juce::Rectangle<float> r, float cornerSize, Corners c);

    inline float alphaFactor (const juce::Component& component)
    {
        return component.isEnabled() ? 1.0f : disabledAlpha;
    }

    /** From 0xff363636 at y1 through 0xff1a1a1a (at 0.714) to 0xff212121 at y2, alpha scaled by a. */
    inline juce::ColourGradient bodyGradient (float y1, float y2, float a)
    {
        juce::ColourGradient gradient (juce::Colour (0xff363636).withMultipliedAlpha (a), 0.0f, y1,
                                       juce::Colour (0xff212121).withMultipliedAlpha (a), 0.0f, y2, false);
        gradient.addColour (0.714, juce::Colour (0xff1a1a1a).withMultipliedAlpha (a));
        return gradient;
    }
}

#include "kelvjuce/gui/GuiHelpers.h"

inline juce::Path ProductLookAndFeelDrawing::roundedPath (juce::Rectangle<float> r, float cornerSize, Corners c)
{
    juce::Path path;
    kelvjuce::addCornerRoundedRectangle (path, r.getX(), r.getY(), r.getWidth(), r.getHeight(), cornerSize,
                                         c.topLeft, c.topRight, c.bottomRight, c.bottomLeft);
    return path;
}
