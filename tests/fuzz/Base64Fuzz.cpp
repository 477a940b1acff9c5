// Base64: any bytes survive encode then decode; text with a character outside the
// alphabet (ASCII white space aside) is refused and leaves the target as it was.
#include "FuzzSupport.h"

#include "kelvjuce/Base64.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock bytes (data, size);

    // the bytes themselves, encoded and decoded again
    const auto encoded = kelvjuce::base64Encode (bytes);
    FUZZ_CHECK ((size_t) encoded.length() == (size + 2) / 3 * 4);

    juce::MemoryBlock decoded;
    FUZZ_CHECK (kelvjuce::base64Decode (decoded, encoded));
    FUZZ_CHECK (fuzzsupport::sameBytes (decoded, bytes));

    // the bytes read as a text
    const auto text = fuzzsupport::bytesToText (data, size);
    bool foreign = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const bool inAlphabet = juce::CharacterFunctions::isLetterOrDigit (c) && c < 128;
        const bool whiteSpace = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';

        if (! (inAlphabet || whiteSpace || c == '+' || c == '/' || c == '='))
            foreign = true;
    }

    const juce::MemoryBlock before ("prefix", 6);
    auto target = before;
    const bool accepted = kelvjuce::base64Decode (target, text);

    if (foreign)
        FUZZ_CHECK (! accepted);

    if (! accepted)
        FUZZ_CHECK (fuzzsupport::sameBytes (target, before));

    if (accepted)
    {
        // what was decoded encodes to the text's alphabet characters, padding aside
        const juce::MemoryBlock tail (static_cast<const char*> (target.getData()) + before.getSize(),
                                      target.getSize() - before.getSize());
        auto reencoded = kelvjuce::base64Encode (tail).trimCharactersAtEnd ("=");
        auto significant = text.removeCharacters (" \t\n\r\f\v").trimCharactersAtEnd ("=");

        // the last character of an unpadded group may carry bits the bytes drop
        FUZZ_CHECK (reencoded.length() == significant.length());
        FUZZ_CHECK (reencoded.dropLastCharacters (1) == significant.dropLastCharacters (1));
    }

    return 0;
}
