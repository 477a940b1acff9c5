/*
 * Passes short MIDI messages between two threads through a ring of preallocated events. The
 * producer alone advances one counter and the consumer alone the other; masking a counter gives
 * its slot, which is why the size is a power of two.
 */
#include "kelvjuce/MidiFifo.h"

namespace kelvjuce
{

juce::MidiMessage MidiFifo::Event::toMessage() const
{
    return juce::MidiMessage (bytes, (int) numBytes, (double) samplePosition);
}

MidiFifo::MidiFifo (int capacityInEvents)
    : events ((size_t) juce::nextPowerOfTwo (juce::jmax (1, capacityInEvents))),
      mask ((std::uint32_t) events.size() - 1u)
{
}

bool MidiFifo::push (const std::uint8_t* data, int numBytes, int samplePosition) noexcept
{
    const auto w = written.load (std::memory_order_relaxed);

    // Unsigned subtraction survives wrapping: written 2 and read 4294967295 give 3 waiting. With 8
    // slots the mask is 7, so a push is refused at 8 waiting.
    if (numBytes <= 0 || numBytes > maxMessageBytes || w - read.load (std::memory_order_acquire) > mask)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    auto& event = events[w & mask];
    event.samplePosition = samplePosition;
    event.numBytes = (std::uint8_t) numBytes;
    std::copy (data, data + numBytes, event.bytes);

    // The release store comes after the copy, so a consumer that sees the new count also sees the
    // whole event.
    written.store (w + 1u, std::memory_order_release);
    return true;
}

bool MidiFifo::push (const juce::MidiMessage& message, int samplePosition) noexcept
{
    return push (message.getRawData(), message.getRawDataSize(), samplePosition);
}

bool MidiFifo::pop (Event& event) noexcept
{
    const auto r = read.load (std::memory_order_relaxed);

    if (r == written.load (std::memory_order_acquire))
        return false;

    event = events[r & mask];
    // Advancing the counter hands the slot back to the producer, so the event must be copied out
    // first.
    read.store (r + 1u, std::memory_order_release);
    return true;
}

bool MidiFifo::isEmpty() const noexcept
{
    return read.load (std::memory_order_acquire) == written.load (std::memory_order_acquire);
}

} // namespace kelvjuce
