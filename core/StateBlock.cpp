/*
 * Wraps an XML element as length-prefixed text and parses such a block back. Both directions use
 * little-endian integers, so blocks suit machines of either byte order. Reading treats the stored
 * length as an upper limit: the data's end or an earlier zero byte shortens the text.
 */
#include "core/StateBlock.h"

#include "kelvjuce/XmlGuard.h"

#include <cstring>

namespace StateBlock
{

namespace
{
    constexpr int headerBytes = 8;
}

void write (const juce::XmlElement& element, juce::MemoryBlock& block)
{
    const auto text = element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const auto numBytes = text.getNumBytesAsUTF8();

    // Eight header bytes plus two closing zeros: a 5-byte text gives 15 bytes, with zeros at 13
    // and 14.
    block.setSize (numBytes + 10, false);
    auto* bytes = static_cast<char*> (block.getData());

    const auto magicLE = juce::ByteOrder::swapIfBigEndian (magic);
    const auto lengthLE = juce::ByteOrder::swapIfBigEndian ((juce::uint32) numBytes);
    std::memcpy (bytes, &magicLE, 4);
    std::memcpy (bytes + 4, &lengthLE, 4);
    std::memcpy (bytes + headerBytes, text.toRawUTF8(), numBytes);
    bytes[headerBytes + numBytes] = 0;
    bytes[headerBytes + numBytes + 1] = 0;
}

std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
{
    // The size test must precede the magic, whose read needs four bytes.
    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;

    // Signed, so a stored length from 0x80000000 up turns negative and is refused below.
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return nullptr;

    const auto* text = static_cast<const char*> (data) + headerBytes;
    const auto available = juce::jmin (length, sizeInBytes - headerBytes);

    // a terminating zero ends the text early
    const auto* end = static_cast<const char*> (std::memchr (text, 0, (size_t) available));
    const auto numBytes = end != nullptr ? (int) (end - text) : available;

    return kelvjuce::xml::parseOutsideText (text, (size_t) numBytes);
}

} // namespace StateBlock
