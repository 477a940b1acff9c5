/*
 * Checks XML text from outside the program before JUCE parses it, and parses what passes. The
 * bytes go through a size limit, a strict UTF-8 check and then one forward scan that follows tags,
 * attributes and references without building a tree. The parsing functions run that check first
 * and hand the same bytes to JUCE's reader once it succeeds; the string and file versions end in
 * the byte version. The scan keeps its state in one object per call: a cursor, the stack of open
 * elements and running totals held against the caller's limits. A failure comes back as a message,
 * and parsing then gives nullptr.
 */
#include "kelvjuce/XmlGuard.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

namespace kelvjuce::xml
{

namespace
{
    using Byte = unsigned char;

    constexpr Byte byteOrderMark[] = { 0xef, 0xbb, 0xbf };

    // Zero is outside these ranges, which matters because a JUCE string ends at a zero character:
    // the reader would otherwise see less text than was checked. Surrogates, U+FFFE and U+FFFF are
    // left out too. Used for raw characters and for the values of character references.
    bool isXmlChar (juce::uint32 c) noexcept
    {
        return c == 0x9 || c == 0xa || c == 0xd
            || (c >= 0x20 && c <= 0xd7ff)
            || (c >= 0xe000 && c <= 0xfffd)
            || (c >= 0x10000 && c <= 0x10ffff);
    }

    /** Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF, and only
        characters XML allows. */
    juce::Result checkEncoding (const Byte* p, const Byte* end)
    {
        while (p < end)
        {
            const auto lead = *p;
            juce::uint32 c = 0;
            int extra = 0;
            juce::uint32 minimum = 0;

            // The lead byte gives the number of continuation bytes and the smallest value a
            // sequence of that length may encode. The leads 0xc0 and 0xc1 could encode nothing
            // above 0x7f, and those from 0xf5 nothing within U+10FFFF, so they fail here, as does
            // a stray continuation byte.
            if (lead < 0x80)        { c = lead; }
            else if (lead >= 0xc2 && lead < 0xe0) { c = lead & 0x1fu; extra = 1; minimum = 0x80; }
            else if (lead >= 0xe0 && lead < 0xf0) { c = lead & 0x0fu; extra = 2; minimum = 0x800; }
            else if (lead >= 0xf0 && lead < 0xf5) { c = lead & 0x07u; extra = 3; minimum = 0x10000; }
            else return juce::Result::fail ("invalid UTF-8");

            // The sequence takes extra + 1 bytes, so a text that ends in the middle of one is
            // refused before p[i] could reach past the end.
            if (end - p <= extra)
                return juce::Result::fail ("invalid UTF-8");

            for (int i = 1; i <= extra; ++i)
            {
                if ((p[i] & 0xc0) != 0x80)
                    return juce::Result::fail ("invalid UTF-8");

                // Six bits come from each continuation byte: 0xc3 0xa9 starts with c = 3 and gives
                // (3 << 6) | 0x29 = 0xe9.
                c = (c << 6) | (p[i] & 0x3fu);
            }

            // The lead byte alone does not settle these cases: 0xe0 0x80 0x80 decodes to 0, below
            // its minimum of 0x800, and 0xf4 0x90 0x80 0x80 decodes to 0x110000.
            if (c < minimum || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
                return juce::Result::fail ("invalid UTF-8");

            if (! isXmlChar (c))
                return juce::Result::fail ("a control character");

            p += extra + 1;
        }

        return juce::Result::ok();
    }

    // Bytes from 0x80 up are not name characters, so a tag or attribute name with a non-ASCII
    // letter is refused: reading stops at that letter, and the tag then holds an unexpected
    // character.
    bool isNameChar (Byte c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool isBlank (Byte c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    /** A name as it stands in the text; only ASCII name characters (isNameChar). */
    using Name = std::string_view;

    Byte lowerCase (char c) noexcept
    {
        const auto b = (Byte) c;
        return b >= 'A' && b <= 'Z' ? (Byte) (b + ('a' - 'A')) : b;
    }

    /** Orders names ignoring case, as JUCE compares ASCII names ignoring case. */
    bool isBeforeIgnoringCase (Name a, Name b) noexcept
    {
        // Must agree with equalIgnoringCase on which names are equal, or equal names would not end
        // up side by side after sorting.
        return std::lexicographical_compare (a.begin(), a.end(), b.begin(), b.end(),
                                             [] (char x, char y) { return lowerCase (x) < lowerCase (y); });
    }

    bool equalIgnoringCase (Name a, Name b) noexcept
    {
        return a.size() == b.size()
            && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y) { return lowerCase (x) == lowerCase (y); });
    }

    /** True when two of the names are equal ignoring case; sorts them. */
    bool hasNameGivenTwice (std::vector<Name>& names)
    {
        // Sorting brings equal names together, so comparing neighbours is enough: "b", "A", "a"
        // becomes an order in which "A" and "a" touch. This avoids comparing every pair of names.
        std::sort (names.begin(), names.end(), isBeforeIgnoringCase);
        return std::adjacent_find (names.begin(), names.end(), equalIgnoringCase) != names.end();
    }

    /** A forward reader over the checked bytes: it knows the structure JUCE's reader will see. */
    class Scanner
    {
    public:
        // Keeps the limits by reference and the names as views into the bytes, so both must
        // outlive the scanner. One scanner serves one run, as the cursor and the totals are not
        // reset.
        Scanner (const Byte* start, const Byte* finish, const OutsideTextLimits& l)
            : p (start), end (finish), limits (l) {}

        // Walks the top level of the text and leaves markup and references to the methods below.
        // Each pass of the loop either moves the cursor forward or returns a failure, so the scan
        // ends. Success needs an empty stack and a root that was seen.
        juce::Result run()
        {
            skipBlanks();

            // The declaration, only at the start: JUCE skips up to its "?>".
            if (startsWith ("<?xml"))
            {
                if (! skipPast ("?>"))
                    return fail ("an unterminated XML declaration");
            }

            while (p < end)
            {
                if (*p == '<')
                {
                    auto result = readMarkup();

                    if (result.failed())
                        return result;
                }
                else if (*p == '&')
                {
                    // Refused outside the root even when the reference stands for a blank, such as
                    // "&#32;"; literal blanks are accepted there.
                    if (openElements.empty())
                        return fail ("text outside the root element");

                    auto result = readReference();

                    if (result.failed())
                        return result;
                }
                else
                {
                    if (openElements.empty() && ! isBlank (*p))
                        return fail ("text outside the root element");

                    ++p;
                }
            }

            if (! openElements.empty())
                return fail ("an element that is not closed");

            if (! sawRoot)
                return fail ("no element");

            return juce::Result::ok();
        }

    private:
        static juce::Result fail (const char* what)
        {
            return juce::Result::fail (juce::String ("refused XML: ") + what);
        }

        bool startsWith (const char* literal) const noexcept
        {
            // The length is compared first, so memcmp does not read past the end of the text.
            const auto length = std::strlen (literal);
            return (size_t) (end - p) >= length && std::memcmp (p, literal, length) == 0;
        }

        /** Moves past the next occurrence of the literal; false when there is none. */
        bool skipPast (const char* literal) noexcept
        {
            const auto length = std::strlen (literal);

            for (; (size_t) (end - p) >= length; ++p)
            {
                if (std::memcmp (p, literal, length) == 0)
                {
                    p += length;
                    return true;
                }
            }

            // Callers turn false into a failure, so leaving the cursor at the end loses nothing.
            p = end;
            return false;
        }

        void skipBlanks() noexcept
        {
            while (p < end && isBlank (*p))
                ++p;
        }

        /** A name right at the current position; empty when there is none. */
        Name readName() noexcept
        {
            const auto* start = p;

            while (p < end && isNameChar (*p))
                ++p;

            return { reinterpret_cast<const char*> (start), (size_t) (p - start) };
        }

        /** Counts a tag or attribute name among the text's different names. */
        bool isWithinDistinctNames (Name name)
        {
            // Below the limit a repeated name is harmless, as the set keeps one copy. At the limit
            // only known names pass: with a limit of 2 and "a" and "b" stored, another "a" is
            // accepted and "c" is refused. "Gain" and "gain" count as two.
            if ((int) distinctNames.size() < limits.maxDistinctNames)
            {
                distinctNames.insert (name);
                return true;
            }

            return distinctNames.find (name) != distinctNames.end();
        }

        // Called with the cursor on "<". The order of the tests matters: comments and CDATA
        // sections also begin with "<!", so they must be recognised before the general refusal of
        // declarations.
        juce::Result readMarkup()
        {
            if (startsWith ("<!--"))
            {
                // Steps over the whole opening, so its dashes cannot count towards the closing
                // "-->": "<!-->" alone is unterminated.
                p += 4;
                return skipPast ("-->") ? juce::Result::ok() : fail ("an unterminated comment");
            }

            if (startsWith ("<![CDATA["))
            {
                if (openElements.empty())
                    return fail ("text outside the root element");

                p += 9;
                return skipPast ("]]>") ? juce::Result::ok() : fail ("an unterminated CDATA section");
            }

            if (startsWith ("<!"))
                return fail ("a document type or other declaration");

            if (startsWith ("<?"))
                return fail ("a processing instruction");

            if (startsWith ("</"))
                return readEndTag();

            return readStartTag();
        }

        // Blanks may follow the name, as in "</a >", but not stand before it. The stack is tested
        // for being empty before its last name is compared.
        juce::Result readEndTag()
        {
            p += 2;
            const auto name = readName();
            skipBlanks();

            if (openElements.empty() || p >= end || *p != '>')
                return fail ("an end tag that closes nothing");

            if (! equalIgnoringCase (name, openElements.back()))
                return fail ("an end tag that does not match its element");

            ++p;
            openElements.pop_back();
            return juce::Result::ok();
        }

        // Reads one tag up to its ">" or "/>". The limits on depth, elements and names are tested
        // before the attributes are read, and the name goes on the stack only when the tag is
        // complete and does not close itself.
        juce::Result readStartTag()
        {
            // A root that closed itself leaves the stack empty too, so sawRoot is what tells a
            // second root from the first.
            if (sawRoot && openElements.empty())
                return fail ("more than one root element");

            ++p;
            const auto name = readName();

            if (name.empty())
                return fail ("a tag without a name");

            // An empty element counts too: JUCE's reader recurses once per element.
            if ((int) openElements.size() >= limits.maxDepth)
                return fail ("elements nested too deep");

            if (++numElements > limits.maxElements)
                return fail ("too many elements");

            if (! isWithinDistinctNames (name))
                return fail ("too many different names");

            // The vector is reused from tag to tag, which keeps its memory; names left from the
            // previous tag would read as duplicates.
            attributeNames.clear();

            for (;;)
            {
                skipBlanks();

                if (p >= end)
                    return fail ("an unterminated tag");

                // A "/" without ">" right behind it falls through to readName, which finds no
                // name, and the tag is refused.
                const bool closesItself = *p == '/' && end - p >= 2 && p[1] == '>';

                if (closesItself || *p == '>')
                {
                    // Done once at the end of the tag, when the names are complete. The sort
                    // changes their order, which nothing uses afterwards.
                    if (hasNameGivenTwice (attributeNames))
                        return fail ("an attribute given twice");

                    p += closesItself ? 2 : 1;
                    sawRoot = true;

                    if (! closesItself)
                        openElements.push_back (name);

                    return juce::Result::ok();
                }

                const auto attribute = readName();

                if (attribute.empty())
                    return fail ("an unexpected character in a tag");

                // Tested before the name is added, so with a limit of 64 the 64th attribute passes
                // and the 65th is refused.
                if ((int) attributeNames.size() >= limits.maxAttributesPerElement)
                    return fail ("an element with too many attributes");

                if (! isWithinDistinctNames (attribute))
                    return fail ("too many different names");

                attributeNames.push_back (attribute);
                skipBlanks();

                if (p >= end || *p != '=')
                    return fail ("an attribute without a value");

                ++p;
                skipBlanks();

                auto result = readAttributeValue();

                if (result.failed())
                    return result;
            }
        }

        // Leaves the cursor behind the closing quote. The other kind of quote may stand inside the
        // value, since only the opening one ends it.
        juce::Result readAttributeValue()
        {
            if (p >= end || (*p != '"' && *p != '\''))
                return fail ("an unquoted attribute value");

            const auto quote = *p++;
            const auto* const valueStart = p;
            juce::uint64 numReferences = 0;

            while (p < end && *p != quote)
            {
                if (*p == '<')
                    return fail ("a \"<\" inside an attribute value");

                if (*p == '&')
                {
                    auto result = readReference();

                    if (result.failed())
                        return result;

                    ++numReferences;
                }
                else
                {
                    ++p;
                }
            }

            if (p >= end)
                return fail ("an unterminated attribute value");

            // What JUCE's reader copies to build this value: each reference copies it once.
            // Both factors are below the text's size, so the product cannot overflow.
            referenceCopyBytes += numReferences * (juce::uint64) (p - valueStart);

            // The total runs over the whole text, not one value. The value "&#65;&#65;" has 2
            // references in 10 bytes and adds 20. With the default limit, a single value made of
            // "&#65;" alone passes up to about 73,000 bytes.
            if (referenceCopyBytes > limits.maxReferenceCopyBytes)
                return fail ("attribute values with too many references");

            ++p;
            return juce::Result::ok();
        }

        /** "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" (any case, as JUCE reads them), or a
            decimal or hexadecimal character reference to a character XML allows. */
        juce::Result readReference()
        {
            ++p;

            if (p < end && *p == '#')
            {
                ++p;
                const bool hex = p < end && (*p == 'x' || *p == 'X');

                if (hex)
                    ++p;

                // The value is built digit by digit: "&#x41;" gives 4, then 4 * 16 + 1 = 65.
                juce::uint32 code = 0;
                int digits = 0;

                for (; p < end && *p != ';'; ++p, ++digits)
                {
                    const int value = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                                          : (*p >= '0' && *p <= '9' ? *p - '0' : -1);

                    if (value < 0)
                        return fail ("a malformed character reference");

                    code = code * (hex ? 16u : 10u) + (juce::uint32) value;

                    // Tested after each digit, not at the end: code stays at most 0x10ffff, so the
                    // next multiplication by 16 fits in 32 bits and a long row of digits cannot
                    // wrap round to an allowed value.
                    if (code > 0x10ffff)
                        return fail ("a character reference beyond U+10FFFF");
                }

                // Catches a missing ";" at the end of the text, "&#;" without digits, and
                // characters XML forbids, such as "&#0;".
                if (p >= end || digits == 0 || ! isXmlChar (code))
                    return fail ("a malformed character reference");

                ++p;
                return juce::Result::ok();
            }

            // Stops at the ";", which is not a name character. Names beyond the five below could
            // have no meaning here, as declarations are refused.
            const auto name = readName();

            if (p < end && *p == ';')
            {
                for (const auto* known : { "amp", "lt", "gt", "quot", "apos" })
                {
                    if (equalIgnoringCase (name, known))
                    {
                        ++p;
                        return juce::Result::ok();
                    }
                }
            }

            return fail ("an entity reference");
        }

        // The one cursor, shared by the reading methods: each takes over where the last one
        // stopped.
        const Byte* p;
        const Byte* const end;
        const OutsideTextLimits& limits;
        // Names of the elements around the cursor, innermost last; its size is the current depth.
        std::vector<Name> openElements;
        std::vector<Name> attributeNames;           // of the tag being read
        std::set<Name> distinctNames;               // a tree: no input can make its look-ups slow
        int numElements = 0;
        juce::uint64 referenceCopyBytes = 0;       // what JUCE's reader copies for references so far
        bool sawRoot = false;
    };

    /** The bytes without a leading byte-order mark. */
    std::pair<const Byte*, const Byte*> withoutByteOrderMark (const void* data, size_t numBytes) noexcept
    {
        // Both the check and the parse use this, so they work on the same bytes. One mark is
        // removed; a second one counts as text outside the root and is refused.
        const auto* start = static_cast<const Byte*> (data);
        const auto* finish = start + numBytes;

        if (numBytes >= 3 && std::memcmp (start, byteOrderMark, 3) == 0)
            start += 3;

        return { start, finish };
    }
}

juce::Result checkOutsideText (const void* utf8, size_t numBytes, const OutsideTextLimits& limits)
{
    if (utf8 == nullptr || numBytes == 0)
        return juce::Result::fail ("refused XML: no text");

    // Comes before the bytes are looked at, so an oversized text costs nothing to refuse.
    if (numBytes > limits.maxBytes)
        return juce::Result::fail ("refused XML: the text is too large");

    // The encoding is checked before the scan. In valid UTF-8 the bytes of a longer sequence are
    // all 0x80 or above, so the scanner can look for "<", "&" and quotes byte by byte.
    const auto [start, finish] = withoutByteOrderMark (utf8, numBytes);
    auto encoding = checkEncoding (start, finish);

    if (encoding.failed())
        return juce::Result::fail ("refused XML: " + encoding.getErrorMessage());

    return Scanner (start, finish, limits).run();
}

std::unique_ptr<juce::XmlElement> parseOutsideText (const void* utf8, size_t numBytes,
                                                    juce::String* error, const OutsideTextLimits& limits)
{
    const auto check = checkOutsideText (utf8, numBytes, limits);

    if (check.failed())
    {
        if (error != nullptr)
            *error = check.getErrorMessage();

        return nullptr;
    }

    const auto [start, finish] = withoutByteOrderMark (utf8, numBytes);
    // JUCE takes the length as an int, which the default limit of 64 MB fits; a caller that raises
    // maxBytes has to stay within that range.
    juce::XmlDocument document (juce::String::fromUTF8 ((const char*) start, (int) (finish - start)));
    auto element = document.getDocumentElement();

    if (element == nullptr && error != nullptr)
        *error = "malformed XML: " + document.getLastParseError();

    return element;
}

std::unique_ptr<juce::XmlElement> parseOutsideText (const juce::String& text, juce::String* error,
                                                    const OutsideTextLimits& limits)
{
    return parseOutsideText (text.toRawUTF8(), text.getNumBytesAsUTF8(), error, limits);
}

std::unique_ptr<juce::XmlElement> parseOutsideFile (const juce::File& file, juce::String* error,
                                                    const OutsideTextLimits& limits)
{
    juce::FileInputStream in (file);

    // On POSIX systems a directory can be opened for reading like a file, so it is tested for
    // separately.
    if (in.failedToOpen() || file.isDirectory())
    {
        if (error != nullptr)
            *error = "cannot read " + file.getFullPathName();

        return nullptr;
    }

    // Read at most one byte beyond the limit: a device or a growing file cannot make this endless.
    // The block at least doubles when it grows: grown by each chunk read, it would be copied
    // once per chunk (a thousand copies of up to 64 MB for a file at the record limit).
    constexpr size_t chunkSize = 65536;
    const auto mostToRead = limits.maxBytes + 1;
    juce::MemoryBlock bytes;
    size_t numBytes = 0;

    while (! in.isExhausted() && numBytes < mostToRead)
    {
        const auto wanted = juce::jmin (chunkSize, mostToRead - numBytes);

        // With the default limit the block grows to 65536, 131072, then 262144 bytes, and is
        // capped at mostToRead.
        if (bytes.getSize() < numBytes + wanted)
            bytes.setSize (juce::jmin (mostToRead, juce::jmax (numBytes + wanted, 2 * bytes.getSize())));

        const auto numRead = in.read (static_cast<char*> (bytes.getData()) + numBytes, (int) wanted);

        // Ends the loop when a read brings nothing although the stream does not report its end.
        if (numRead <= 0)
            break;

        numBytes += (size_t) numRead;
    }

    // A file over the limit arrives here with maxBytes + 1 bytes, so the size check refuses it and
    // no shortened text is parsed. An empty file is refused as having no text.
    return parseOutsideText (bytes.getData(), numBytes, error, limits);
}

} // namespace kelvjuce::xml
