#pragma once

#include <juce_core/juce_core.h>

namespace kelvjuce
{

/** Writes the bytes as Base64 text (RFC 4648 alphabet, "=" padding, no line breaks). */
juce::String base64Encode (const juce::MemoryBlock& data);

/** Appends the bytes of Base64 text to the target.

    ASCII white space is skipped; text without its padding is accepted. Any other
    character outside the alphabet, anything but padding after the first "=", or a
    lone trailing character refuses the text: the result is false and the target is
    left unchanged.
*/
bool base64Decode (juce::MemoryBlock& target, const juce::String& text);

} // namespace kelvjuce
