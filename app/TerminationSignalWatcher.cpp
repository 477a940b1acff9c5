#include "app/TerminationSignalWatcher.h"

#include <atomic>
#include <cerrno>
#include <thread>
#include <utility>

namespace
{
    // The watcher's wake, raised by the signal handler; cleared by the teardown, which then
    // waits for the handlers still running, so none writes into the wake's pipe once closed.
    std::atomic<kelvjuce::RealtimeWake*> terminationWake { nullptr };
    std::atomic<int> handlersRunning { 0 };
    static_assert (std::atomic<kelvjuce::RealtimeWake*>::is_always_lock_free, "the signal handler needs a lock-free pointer");
    static_assert (std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free count");

    extern "C" void handleTerminationSignal (int)
    {
        // The interrupted code may be about to read errno: the wake's write must not change it.
        const auto savedErrno = errno;
        handlersRunning.fetch_add (1);

        if (auto* wake = terminationWake.load())
            wake->trigger();

        handlersRunning.fetch_sub (1);
        errno = savedErrno;
    }
}

TerminationSignalWatcher::TerminationSignalWatcher (std::function<void()> onTermination)
    : callback (std::move (onTermination))
{
    terminationWake.store (&wake);

    struct sigaction action {};
    action.sa_handler = handleTerminationSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (size_t i = 0; i < numWatchedSignals; ++i)
        installed[i] = sigaction (watchedSignals[i], &action, &previousActions[i]) == 0;
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    // No new handler call once the old handlers are back; then none left inside the wake.
    restoreHandlers();
    terminationWake.store (nullptr);

    while (handlersRunning.load() > 0)
        std::this_thread::yield();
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
