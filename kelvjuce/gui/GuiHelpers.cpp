/*
 * Stateless helpers for fonts, mouse buttons, outlines and text editors, where the click tests
 * build on the button tests so that both agree on which button counts.
 */
#include "kelvjuce/gui/GuiHelpers.h"

namespace kelvjuce
{

void copyOptionalFont (juce::Font& destination, bool& fontGiven, const juce::Font* source)
{
    fontGiven = source != nullptr;

    if (source != nullptr)
        destination = *source;
}

// Looks at the right button itself, so a ctrl-click on macOS, which JUCE's isPopupMenu() accepts,
// does not count.
bool isRightButtonEvent (const juce::MouseEvent& event) noexcept
{
    return event.mods.isRightButtonDown();
}

bool isLeftButtonEvent (const juce::MouseEvent& event) noexcept
{
    return event.mods.isLeftButtonDown();
}

bool isRightClick (const juce::MouseEvent& event) noexcept
{
    return event.mouseWasClicked() && isRightButtonEvent (event);
}

bool isLeftClick (const juce::MouseEvent& event) noexcept
{
    return event.mouseWasClicked() && isLeftButtonEvent (event);
}

void addCornerRoundedRectangle (juce::Path& path, float x, float y, float width, float height, float cornerSize,
                                bool roundTopLeft, bool roundTopRight, bool roundBottomRight, bool roundBottomLeft)
{
    using juce::MathConstants;
    const auto r = cornerSize;
    const auto right = x + width;
    const auto bottom = y + height;

    // Angles run clockwise from 12 o'clock; each arc continues the current sub-path.
    constexpr auto quarter = MathConstants<float>::halfPi;

    if (roundTopLeft)
    {
        path.startNewSubPath (x, y + r);
        // The arc ends at 4 quarters, not 0, because a falling angle would sweep anticlockwise.
        // With x 10, y 20 and r 5 it runs from (10, 25) round the centre (15, 25) to (15, 20).
        path.addCentredArc (x + r, y + r, r, r, 0.0f, 3.0f * quarter, 4.0f * quarter, false);
    }
    else
    {
        path.startNewSubPath (x, y);
    }

    if (roundTopRight)
    {
        // With both top corners rounded, width 10 and r 8, this line runs backwards from x + 8 to
        // x + 2.
        path.lineTo (right - r, y);
        path.addCentredArc (right - r, y + r, r, r, 0.0f, 0.0f, quarter, false);
    }
    else
    {
        path.lineTo (right, y);
    }

    if (roundBottomRight)
    {
        path.lineTo (right, bottom - r);
        path.addCentredArc (right - r, bottom - r, r, r, 0.0f, quarter, 2.0f * quarter, false);
    }
    else
    {
        path.lineTo (right, bottom);
    }

    if (roundBottomLeft)
    {
        path.lineTo (x + r, bottom);
        path.addCentredArc (x + r, bottom - r, r, r, 0.0f, 2.0f * quarter, 3.0f * quarter, false);
    }
    else
    {
        path.lineTo (x, bottom);
    }

    // Draws the left edge, from the end of the bottom-left corner up to where the sub-path began.
    path.closeSubPath();
}

std::unique_ptr<juce::TextEditor> createTextEditor (const juce::String& componentName)
{
    return std::make_unique<juce::TextEditor> (componentName, (juce::juce_wchar) 0);
}

} // namespace kelvjuce
