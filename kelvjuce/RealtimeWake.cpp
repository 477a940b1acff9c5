#include "kelvjuce/RealtimeWake.h"

#if JUCE_LINUX || JUCE_BSD
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace kelvjuce
{

namespace
{
    // Where no pipe can be watched: short against a control change's audible latency.
    constexpr int fallbackPollIntervalMs = 5;
}

struct RealtimeWake::Poller : private juce::Timer
{
    explicit Poller (RealtimeWake& ownerToUse) : owner (ownerToUse)   { startTimer (fallbackPollIntervalMs); }
    ~Poller() override                                                { stopTimer(); }

    void timerCallback() override                                     { owner.handleWake(); }

    RealtimeWake& owner;
};

RealtimeWake::RealtimeWake (std::function<void()> functionToRun)
    : function (std::move (functionToRun))
{
    jassert (function != nullptr);

   #if JUCE_LINUX || JUCE_BSD
    // The message loop that watches the pipe comes with the message manager.
    int ends[2] = { -1, -1 };

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr && ::pipe2 (ends, O_NONBLOCK | O_CLOEXEC) == 0)
    {
        readEnd = ends[0];
        writeEnd = ends[1];
        readEndWatch = std::make_unique<DescriptorWatch> (readEnd, [this] { handleWake(); });
        return;
    }
   #endif

    poller = std::make_unique<Poller> (*this);
}

RealtimeWake::~RealtimeWake()
{
    cancel();
    poller.reset();

   #if JUCE_LINUX || JUCE_BSD
    readEndWatch = nullptr;

    if (readEnd >= 0)
    {
        ::close (readEnd);
        ::close (writeEnd);
    }
   #endif
}

void RealtimeWake::trigger() noexcept
{
    if (pending.exchange (true, std::memory_order_acq_rel))
        return;

   #if JUCE_LINUX || JUCE_BSD
    if (writeEnd >= 0)
    {
        // A full pipe is already readable: the byte that did not fit is not needed.
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (writeEnd, &byte, 1);
    }
   #endif
}

void RealtimeWake::handleWake()
{
   #if JUCE_LINUX || JUCE_BSD
    // Emptied before the flag is taken: a request raised after the take writes again.
    if (readEnd >= 0)
    {
        char bytes[64];

        while (::read (readEnd, bytes, sizeof (bytes)) > 0)
        {
        }
    }
   #endif

    if (pending.exchange (false, std::memory_order_acq_rel))
        function();
}

} // namespace kelvjuce
