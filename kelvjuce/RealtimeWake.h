#pragma once

#include "kelvjuce/DescriptorWatch.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace kelvjuce
{

/** Runs a function on the message thread soon after a real-time thread asked for it, and
    wakes the message thread for nothing else.

    The asking side raises an atomic flag; the first raise since the last run also writes
    one byte into a pipe that the message loop watches, so the loop wakes at once and the
    function runs there. Asking takes no lock, allocates nothing and posts no message
    (a posted JUCE message allocates); several asks before the run give one run. Where the
    message loop cannot watch a pipe (no message manager yet, no pipe to be had, another
    system), a short timer looks at the flag instead.
*/
class RealtimeWake
{
public:
    /** Message thread: the function runs there. */
    explicit RealtimeWake (std::function<void()> functionToRun);

    /** Message thread: a request that has not run yet is dropped. */
    ~RealtimeWake();

    /** Any thread, lock- and allocation-free: asks for one run on the message thread. */
    void trigger() noexcept;

    /** Any thread: drops a request that has not run yet. */
    void cancel() noexcept                  { pending.store (false, std::memory_order_relaxed); }

    /** True while a request waits for its run. */
    bool isPending() const noexcept         { return pending.load (std::memory_order_acquire); }

private:
    /** Message thread: empties the pipe, then runs the function if a request is pending. */
    void handleWake();

    std::function<void()> function;
    std::atomic<bool> pending { false };
    int readEnd = -1, writeEnd = -1;
    std::unique_ptr<DescriptorWatch> readEndWatch;

    struct Poller;
    std::unique_ptr<Poller> poller;

    JUCE_DECLARE_NON_COPYABLE (RealtimeWake)
};

} // namespace kelvjuce
