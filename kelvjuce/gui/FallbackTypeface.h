#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Text whose characters a font's typeface lacks (CJK in a name, with the product's Latin
    typefaces) would show JUCE's empty boxes: these find a system typeface that has them.
    Message thread only.
*/
namespace kelvjuce
{

/** True when the typeface draws every character of the text with a glyph of its own. */
bool typefaceHasAllCharacters (juce::Typeface& typeface, const juce::String& text);

/** The font to draw the text with: the font itself when its typeface has every character
    of the text; else the same height and weight in an installed typeface that has every
    missing character (asked of fontconfig, loaded once); else the font itself. */
juce::Font fontForText (const juce::Font& font, const juce::String& text);

} // namespace kelvjuce
