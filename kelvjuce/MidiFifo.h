#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace kelvjuce
{

/** A fixed queue of short MIDI messages, each with a sample position, from one producer
    thread to one consumer thread. Its room is made once by the constructor; pushing and
    popping take no lock and allocate nothing. A message that finds the queue full, or
    that is longer than an event holds, is dropped and counted: nothing queued is ever
    overwritten.

    At most one thread pushes at a time and at most one pops at a time; a hand-over from
    one producer thread to another must go through something that orders the two (a
    lock both take, a thread that ends before the next starts).
*/
class MidiFifo
{
public:
    /** The longest message an event holds: every channel and system message but a long
        system-exclusive one, which nothing the queue feeds uses. */
    static constexpr int maxMessageBytes = 12;

    /** One queued message. */
    struct Event
    {
        int samplePosition = 0;
        std::uint8_t numBytes = 0;
        std::uint8_t bytes[maxMessageBytes] {};

        /** The message with its position as time stamp (may allocate). */
        juce::MidiMessage toMessage() const;
    };

    /** Room for at least capacityInEvents events (a power of two). Allocates; before use. */
    explicit MidiFifo (int capacityInEvents);

    /** Producer: queues a message; false (and counted) when it is full or the message too long. */
    bool push (const std::uint8_t* data, int numBytes, int samplePosition) noexcept;

    /** Producer: queues a message; false (and counted) when it is full or the message too long. */
    bool push (const juce::MidiMessage& message, int samplePosition) noexcept;

    /** Consumer: takes the oldest event into `event`; false when there is none. */
    bool pop (Event& event) noexcept;

    /** Either side: whether nothing waits (the other side may change it at once). */
    bool isEmpty() const noexcept;

    /** The number of events it can hold. */
    int getCapacity() const noexcept        { return (int) events.size(); }

    /** Any thread: the messages dropped since construction. */
    std::uint64_t getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    std::vector<Event> events;
    std::uint32_t mask;
    // counters that only grow (wrapping); the difference is the number of events waiting
    std::atomic<std::uint32_t> written { 0 }, read { 0 };
    std::atomic<std::uint64_t> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (MidiFifo)
};

} // namespace kelvjuce
