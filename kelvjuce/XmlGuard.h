#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kelvjuce
{

/** The guard every XML text from outside the program passes before JUCE's reader sees it:
    state blocks, settings, preferences, preset and bank files and clipboard text.

    A text is refused when it is larger than the limit, is not well-formed UTF-8, holds a
    control character other than tab, line feed and carriage return, a document type or
    any other declaration ("<!DOCTYPE", "<!ENTITY", ...), a processing instruction after
    the leading XML declaration, a reference other than the five predefined entities and
    character references to characters XML allows, elements nested deeper than the limit,
    an attribute given twice (names compared ignoring case), more elements, attributes in
    one element or different names than the limits allow, attribute values with more
    references for their length than the limit allows, unquoted attribute values or
    a "<" inside one, text outside the root element, more than one root element, or
    elements that are not closed in order. Comments and CDATA sections are allowed.

    Whatever passes is parsed by JUCE with the structure the guard has checked, so no
    accepted text can make the reader loop, recurse without bound or read other files,
    and the check, the reader and what reads its elements take time in proportion to the
    text. The check reads the text once. The functions hold no state; any thread.
*/
namespace xml
{
    /** The most attributes an element from outside may have. The formats read write at most
        twelve (a catalogue parameter; a preset record six, the audio set-up nine, a sound's
        parameter four, a preferences value two): an element with more was not written by
        this program. The limit also bounds what finding an attribute by name costs, as
        JUCE's element reaches its attributes by walking a list. */
    constexpr int attributesPerElementLimit = 64;

    struct OutsideTextLimits
    {
        /** Elements nested deeper than this are refused; the formats read nest four deep. */
        int maxDepth = 64;

        /** Larger texts are refused: a bank of 128 presets at the store's content limit
            would exceed it, while real banks take a few megabytes at most. */
        size_t maxBytes = (size_t) 64 * 1024 * 1024;

        /** An element with more attributes is refused. */
        int maxAttributesPerElement = attributesPerElementLimit;

        /** A text with more elements is refused. The formats read hold a few hundred at most
            (the catalogue 375, a sound 155, a full bank 129, the preferences about 90), and
            JUCE's properties file takes time in the square of its values to read them. */
        int maxElements = 4096;

        /** A text with more different tag and attribute names (compared exactly) is refused.
            The formats read use at most 24 (the catalogue), and JUCE's reader enters every
            name into one sorted pool for the whole process, each new name in time of the
            pool's size. */
        int maxDistinctNames = 256;

        /** A text whose attribute values hold more references, weighed by the length of the
            value each stands in, is refused: the sum over every attribute value of its
            references times its length in bytes may be at most this. JUCE's reader builds
            a value piece by piece, a reference or the text up to the next one at a time,
            and its string grows by exactly each piece, so every piece copies the value read
            so far: a value of n bytes with r references costs about r times n (a 3.8 MB
            value of "&#65;" takes it a quarter of a minute). The program's writer gives a
            reference for each "&", "<", ">", quote and non-ASCII character; its longest such
            values, 255-character names all of ten-byte references, weigh 84 MB in a bank
            of 128 presets and 0.7 MB in a preset, a folder path of 4096 bytes at most
            25 MB. At this limit the reader spends some 10 ms more on a text (measured
            in bench/XmlGuardBench). */
        juce::uint64 maxReferenceCopyBytes = (juce::uint64) 1024 * 1024 * 1024;
    };

    /** Checks UTF-8 bytes (a leading UTF-8 byte-order mark is allowed); the result's error
        message says why a text is refused. */
    juce::Result checkOutsideText (const void* utf8, size_t numBytes, const OutsideTextLimits& limits = {});

    /** The root element of a checked text, or nullptr when the guard refuses it or JUCE
        cannot parse it. The optional error receives the reason. */
    std::unique_ptr<juce::XmlElement> parseOutsideText (const void* utf8, size_t numBytes,
                                                        juce::String* error = nullptr,
                                                        const OutsideTextLimits& limits = {});

    /** The same for a text already held as a string (clipboard text, a settings value). */
    std::unique_ptr<juce::XmlElement> parseOutsideText (const juce::String& text,
                                                        juce::String* error = nullptr,
                                                        const OutsideTextLimits& limits = {});

    /** The same for a file's bytes; a file larger than the limit is not read. */
    std::unique_ptr<juce::XmlElement> parseOutsideFile (const juce::File& file,
                                                        juce::String* error = nullptr,
                                                        const OutsideTextLimits& limits = {});
}

} // namespace kelvjuce
