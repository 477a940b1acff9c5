#include "app/TerminationSignalWatcher.h"

#include <atomic>
#include <utility>

namespace
{
    // The watcher's wake, raised by the signal handler.
    std::atomic<kelvjuce::RealtimeWake*> terminationWake { nullptr };
    static_assert (std::atomic<kelvjuce::RealtimeWake*>::is_always_lock_free, "the signal handler needs a lock-free pointer");

    extern "C" void handleTerminationSignal (int)
    {
        if (auto* wake = terminationWake.load (std::memory_order_acquire))
            wake->trigger();
    }
}

TerminationSignalWatcher::TerminationSignalWatcher (std::function<void()> onTermination)
    : callback (std::move (onTermination))
{
    terminationWake.store (&wake, std::memory_order_release);

    struct sigaction action {};
    action.sa_handler = handleTerminationSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (size_t i = 0; i < numWatchedSignals; ++i)
        installed[i] = sigaction (watchedSignals[i], &action, &previousActions[i]) == 0;
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    restoreHandlers();
    terminationWake.store (nullptr, std::memory_order_release);
}

void TerminationSignalWatcher::handleTermination()
{
    if (std::exchange (called, true))
        return;

    restoreHandlers();

    if (callback != nullptr)
        callback();
}

void TerminationSignalWatcher::restoreHandlers()
{
    for (size_t i = 0; i < numWatchedSignals; ++i)
    {
        if (installed[i])
            sigaction (watchedSignals[i], &previousActions[i], nullptr);

        installed[i] = false;
    }
}
