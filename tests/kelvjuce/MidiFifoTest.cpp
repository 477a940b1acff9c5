// The fixed MIDI queue between two threads: order kept, a full queue refuses and counts
// what it drops without overwriting anything, and neither side allocates or locks.
#include "kelvjuce/MidiFifo.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    /** A controller whose number and value carry n, so that order and content show. */
    juce::MidiMessage numbered (int n)
    {
        // Consecutive numbers differ in channel and controller: 1000 gives channel 9, controller
        // 40, value 62, and 1001 gives channel 10, controller 41, value 62. Controllers stay below
        // 120, where MIDI's channel mode messages begin. The pattern repeats after 30720 numbers,
        // but the sample position checked in expectEvent() still tells those apart.
        return juce::MidiMessage::controllerEvent (1 + n % 16, n % 120, (n / 16) % 128);
    }

    void expectEvent (const kelvjuce::MidiFifo::Event& event, int n)
    {
        const auto expected = numbered (n);
        // Sizes must agree before memcmp, which reads that many bytes from both sides. A failed
        // ASSERT leaves this helper, not the test that called it.
        ASSERT_EQ ((int) event.numBytes, expected.getRawDataSize()) << "event " << n;
        EXPECT_EQ (std::memcmp (event.bytes, expected.getRawData(), event.numBytes), 0) << "event " << n;
        EXPECT_EQ (event.samplePosition, 10 * n) << "event " << n;
    }
}

TEST (MidiFifo, AFullQueueRefusesCountsAndKeepsWhatItHolds)
{
    // The expected capacity is the request rounded up to a power of two: 3 becomes 4 and 1000
    // becomes 1024, while 1 and 8 stay.
    struct Case { int askedCapacity, capacity; };

    for (const auto c : { Case { 1, 1 }, Case { 3, 4 }, Case { 8, 8 }, Case { 1000, 1024 } })
    {
        SCOPED_TRACE ("asked for " + std::to_string (c.askedCapacity));
        kelvjuce::MidiFifo fifo (c.askedCapacity);
        ASSERT_EQ (fifo.getCapacity(), c.capacity);

        // twice round, so that the second fill wraps past the end of the room
        for (int round = 0; round < 2; ++round)
        {
            // The second round counts from 1000, so an event left over from the first cannot pass
            // for the one expected at the same place.
            const int first = round * 1000;
            // Created after the queue, which keeps its construction out of the count. Building the
            // messages is inside it, and stays free of allocations because juce::MidiMessage holds
            // three bytes inline.
            AllocationCounter allocations;
            LockCounter locks;

            for (int n = 0; n < c.capacity; ++n)
                ASSERT_TRUE (fifo.push (numbered (first + n), 10 * (first + n)));

            for (int n = 0; n < 3; ++n)
                EXPECT_FALSE (fifo.push (numbered (99999), 0)) << "a full queue took a message";

            // The count runs on through the queue's life and popping does not reset it: 3 after
            // the first round, 6 after the second.
            EXPECT_EQ (fifo.getNumDropped(), 3u * (std::uint64_t) (round + 1));

            kelvjuce::MidiFifo::Event event;

            for (int n = 0; n < c.capacity; ++n)
            {
                ASSERT_TRUE (fifo.pop (event));
                expectEvent (event, first + n);
            }

            EXPECT_FALSE (fifo.pop (event));
            EXPECT_TRUE (fifo.isEmpty());
            EXPECT_EQ (allocations.count(), 0);

            // A count of zero proves something only where the counter can see all locks.
            if (LockCounter::seesEveryLock)
            {
                EXPECT_EQ (locks.count(), 0);
            }
        }
    }
}

TEST (MidiFifo, MessagesAnEventCannotHoldAreDroppedAndCounted)
{
    kelvjuce::MidiFifo fifo (4);
    const juce::uint8 sysex[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 };
    const auto longMessage = juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex));
    // The 14 bytes gain a start and an end byte, 16 in total. Passing this also means that
    // maxMessageBytes - 2 is at most 13, so the shorter message below stays within the array.
    ASSERT_GT (longMessage.getRawDataSize(), kelvjuce::MidiFifo::maxMessageBytes);

    EXPECT_FALSE (fifo.push (longMessage, 0));
    // An empty message is refused and counted like an oversized one.
    EXPECT_FALSE (fifo.push (sysex, 0, 0));
    EXPECT_EQ (fifo.getNumDropped(), 2u);
    EXPECT_TRUE (fifo.isEmpty());

    // the longest message an event holds comes back whole
    const auto longest = juce::MidiMessage::createSysExMessage (sysex, kelvjuce::MidiFifo::maxMessageBytes - 2);
    ASSERT_EQ (longest.getRawDataSize(), kelvjuce::MidiFifo::maxMessageBytes);
    ASSERT_TRUE (fifo.push (longest, 7));
    kelvjuce::MidiFifo::Event event;
    ASSERT_TRUE (fifo.pop (event));
    const auto back = event.toMessage();
    EXPECT_TRUE (back.isSysEx());
    EXPECT_EQ (back.getRawDataSize(), longest.getRawDataSize());
    EXPECT_EQ (std::memcmp (back.getRawData(), longest.getRawData(), (size_t) longest.getRawDataSize()), 0);
    // The sample position given to push() comes back as the message's time stamp.
    EXPECT_EQ (back.getTimeStamp(), 7.0);
}

TEST (MidiFifo, OneThreadPushesAnotherPopsInOrder)
{
    constexpr int total = 200000;
    kelvjuce::MidiFifo fifo (64);
    // Written by the producer thread and read after join(), so they need no atomics.
    long producerAllocations = 0, producerLocks = 0;

    std::thread producer ([&]
    {
        AllocationCounter allocations;
        LockCounter locks;

        // a full queue is waited out here, so nothing is dropped
        for (int n = 0; n < total; ++n)
            while (! fifo.push (numbered (n), 10 * n))
                std::this_thread::yield();

        producerAllocations = allocations.count();
        producerLocks = locks.count();
    });

    int received = 0;
    {
        AllocationCounter allocations;
        kelvjuce::MidiFifo::Event event;

        while (received < total)
        {
            if (! fifo.pop (event))
            {
                std::this_thread::yield();
                continue;
            }

            // The number received so far is also the next one expected, so a lost, repeated or
            // reordered event fails here.
            expectEvent (event, received);

            if (::testing::Test::HasFailure())
                break;

            ++received;
        }

        EXPECT_EQ (allocations.count(), 0);
    }

    producer.join();
    EXPECT_EQ (received, total);
    EXPECT_EQ (producerAllocations, 0);

    if (LockCounter::seesEveryLock)
    {
        EXPECT_EQ (producerLocks, 0);
    }
}
