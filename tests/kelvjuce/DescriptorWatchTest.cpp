// A descriptor watched from JUCE's message loop: the loop collects every ready descriptor's
// callback before it calls the first, so a callback that ends another watch in the same
// round must not have that watch's function called afterwards (on an object gone).
#include "kelvjuce/DescriptorWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace
{

struct Pipe
{
    Pipe()
    {
        if (::pipe2 (ends, O_NONBLOCK | O_CLOEXEC) != 0)
            ends[0] = ends[1] = -1;
    }

    ~Pipe()
    {
        for (auto end : ends)
            if (end >= 0)
                ::close (end);
    }

    void makeReadable() const           { const char byte = 1; EXPECT_EQ (::write (ends[1], &byte, 1), 1); }
    void drain() const                  { char bytes[16]; while (::read (ends[0], bytes, sizeof (bytes)) > 0) {} }
    int readEnd() const noexcept        { return ends[0]; }

    int ends[2] = { -1, -1 };
};

void runLoopFor (int ms)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

struct DescriptorWatchFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F (DescriptorWatchFixture, AWatchEndedByAnotherInTheSameRoundIsNotCalled)
{
    // The first pipe's descriptors are the lower: the loop calls its watch first.
    Pipe first, second;
    ASSERT_LT (first.readEnd(), second.readEnd());

    int secondCalls = 0, firstCalls = 0;
    std::unique_ptr<kelvjuce::DescriptorWatch> secondWatch;
    kelvjuce::DescriptorWatch firstWatch (first.readEnd(), [&]
    {
        ++firstCalls;
        first.drain();
        secondWatch = nullptr;     // as an owner that goes in this callback
    });
    secondWatch = std::make_unique<kelvjuce::DescriptorWatch> (second.readEnd(), [&] { ++secondCalls; second.drain(); });
    ASSERT_TRUE (firstWatch.isActive());

    // Both ready before the loop looks: one round collects both.
    first.makeReadable();
    second.makeReadable();
    runLoopFor (100);

    EXPECT_EQ (firstCalls, 1);
    EXPECT_EQ (secondCalls, 0) << "a watch ended earlier in the round was called";
}

TEST_F (DescriptorWatchFixture, AWatchIsCalledWhileItLivesAndMayEndItselfInItsCall)
{
    Pipe pipe;
    int calls = 0;
    std::unique_ptr<kelvjuce::DescriptorWatch> watch;
    watch = std::make_unique<kelvjuce::DescriptorWatch> (pipe.readEnd(), [&]
    {
        ++calls;
        pipe.drain();

        if (calls == 2)
            watch = nullptr;
    });

    for (int i = 0; i < 3; ++i)
    {
        pipe.makeReadable();
        runLoopFor (50);
    }

    EXPECT_EQ (calls, 2) << "called once per readable state while it lived, never after";
}

} // namespace
