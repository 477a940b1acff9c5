/*
 * Converts bytes to Base64 text and back. The encoder takes three bytes at a time and pads the
 * last group; the decoder collects six-bit values in fours and writes to a stream of its own. The
 * target is touched only after the whole text has been accepted, which is what leaves it unchanged
 * on a refusal.
 */
#include "kelvjuce/Base64.h"

namespace kelvjuce
{

namespace
{
    constexpr const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    constexpr char padding = '=';

    /** The value of an alphabet character, or -1 for any other character. */
    int valueOf (juce::juce_wchar c) noexcept
    {
        if (c >= 'A' && c <= 'Z')  return (int) (c - 'A');
        if (c >= 'a' && c <= 'z')  return (int) (c - 'a') + 26;
        if (c >= '0' && c <= '9')  return (int) (c - '0') + 52;
        if (c == '+')              return 62;
        if (c == '/')              return 63;
        return -1;
    }

    bool isAsciiWhitespace (juce::juce_wchar c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    }
}

juce::String base64Encode (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto numBytes = data.getSize();

    // Four characters per started group of three, plus one: 4 bytes reserve 2 x 4 + 1 = 9.
    juce::MemoryOutputStream out (((numBytes + 2) / 3) * 4 + 1);

    for (size_t i = 0; i < numBytes; i += 3)
    {
        const auto remaining = numBytes - i;
        const unsigned b0 = bytes[i];
        // Bytes past the end count as 0 and are never read. A single byte 77 gives the values 19
        // and 16, then two padding characters: "TQ==".
        const unsigned b1 = remaining > 1 ? bytes[i + 1] : 0u;
        const unsigned b2 = remaining > 2 ? bytes[i + 2] : 0u;

        out.writeByte (alphabet[b0 >> 2]);
        out.writeByte (alphabet[((b0 & 3u) << 4) | (b1 >> 4)]);
        out.writeByte (remaining > 1 ? alphabet[((b1 & 15u) << 2) | (b2 >> 6)] : padding);
        out.writeByte (remaining > 2 ? alphabet[b2 & 63u] : padding);
    }

    return out.toString();
}

bool base64Decode (juce::MemoryBlock& target, const juce::String& text)
{
    juce::MemoryOutputStream decoded;
    unsigned group[4] = {};
    int numInGroup = 0;
    bool padded = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (isAsciiWhitespace (c))
            continue;

        if (c == padding)
        {
            // padding may only complete a group of two or three characters
            if (! padded && numInGroup < 2)
                return false;

            // Further padding is skipped without being counted, so "TQ=" and "TQ==" both decode to
            // the byte 77.
            padded = true;
            continue;
        }

        const auto value = valueOf (c);

        if (padded || value < 0)
            return false;

        group[numInGroup++] = (unsigned) value;

        if (numInGroup == 4)
        {
            // Values are at most 63, so each combination fits in eight bits: 19 and 16 give 76 | 1
            // = 77.
            decoded.writeByte ((char) ((group[0] << 2) | (group[1] >> 4)));
            decoded.writeByte ((char) (((group[1] & 15u) << 4) | (group[2] >> 2)));
            decoded.writeByte ((char) (((group[2] & 3u) << 6) | group[3]));
            numInGroup = 0;
        }
    }

    // a single character left over carries less than one byte
    if (numInGroup == 1)
        return false;

    // Two leftover characters hold 12 bits and yield one byte, three hold 18 and yield two; the
    // spare 4 or 2 bits are dropped.
    if (numInGroup >= 2)
        decoded.writeByte ((char) ((group[0] << 2) | (group[1] >> 4)));

    if (numInGroup == 3)
        decoded.writeByte ((char) (((group[1] & 15u) << 4) | (group[2] >> 2)));

    target.append (decoded.getData(), decoded.getDataSize());
    return true;
}

} // namespace kelvjuce
