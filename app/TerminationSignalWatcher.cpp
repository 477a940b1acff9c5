#include "app/TerminationSignalWatcher.h"

#include <atomic>

namespace
{
    // Written by the signal handler, read by the message thread.
    std::atomic<bool> terminationRequested { false };
    static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

    // Short enough that a signal ends the program without a noticeable pause.
    constexpr int pollIntervalMs = 100;

    extern "C" void handleTerminationSignal (int)
    {
        terminationRequested.store (true, std::memory_order_relaxed);
    }
}

TerminationSignalWatcher::TerminationSignalWatcher (std::function<void()> onTermination)
    : callback (std::move (onTermination))
{
    terminationRequested.store (false);

    struct sigaction action {};
    action.sa_handler = handleTerminationSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (size_t i = 0; i < numWatchedSignals; ++i)
        installed[i] = sigaction (watchedSignals[i], &action, &previousActions[i]) == 0;

    startTimer (pollIntervalMs);
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    stopTimer();
    restoreHandlers();
}

void TerminationSignalWatcher::timerCallback()
{
    if (! terminationRequested.load (std::memory_order_relaxed))
        return;

    stopTimer();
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
