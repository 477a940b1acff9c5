#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Small drawing and mouse helpers shared by the toolkit's widgets, the product's
    look-and-feels and its panels. Message thread only; no state of their own.
*/
namespace kelvjuce
{

/** Copies an optional font override: with a source, copies it and sets fontGiven; without
    one, clears fontGiven and leaves the destination as it was. */
void copyOptionalFont (juce::Font& destination, bool& fontGiven, const juce::Font* source);

/** True when the event's modifiers hold the right mouse button. */
bool isRightButtonEvent (const juce::MouseEvent& event) noexcept;

/** True when the event's modifiers hold the left mouse button. */
bool isLeftButtonEvent (const juce::MouseEvent& event) noexcept;

/** True for a click (not a drag) with the right button held. */
bool isRightClick (const juce::MouseEvent& event) noexcept;

/** True for a click (not a drag) with the left button held. */
bool isLeftClick (const juce::MouseEvent& event) noexcept;

/** Appends one closed sub-path: a rectangle whose corners are each rounded with quarter
    circles of radius cornerSize (not limited to half the size) or left square. The
    outline runs clockwise from the top-left corner. */
void addCornerRoundedRectangle (juce::Path& path, float x, float y, float width, float height, float cornerSize,
                                bool roundTopLeft, bool roundTopRight, bool roundBottomRight, bool roundBottomLeft);

/** A new text editor of that name, without a password character. */
std::unique_ptr<juce::TextEditor> createTextEditor (const juce::String& componentName);

} // namespace kelvjuce
