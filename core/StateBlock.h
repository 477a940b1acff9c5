#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    The state block: the binary wrapper of one XML document, used for the host state and
    for the content of every stored preset.

    Layout: magic 0x21324356 ("VC2!") and the text's byte length n, both 32-bit
    little-endian; n bytes of the element as one-line UTF-8 XML without a header; a zero
    byte; one more byte written as zero and ignored when read: n + 10 bytes in all.
*/
namespace StateBlock
{
    /** The block's first four bytes read as a little-endian integer. */
    constexpr juce::uint32 magic = 0x21324356;

    /** Replaces the block's content with the element's state block. */
    void write (const juce::XmlElement& element, juce::MemoryBlock& block);

    /** Parses the element of a state block, or returns nullptr for a block that is too
        short, has the wrong magic or a non-positive length, or whose text the guard for
        outside XML refuses (kelvjuce/XmlGuard.h) or does not parse. A length beyond the data reads up to the data's end. */
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);
}
