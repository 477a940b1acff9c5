#pragma once

#include "kelvjuce/RealtimeWake.h"

#include <csignal>
#include <functional>

/** Turns the signals that ask a program to end (SIGTERM, SIGINT, SIGHUP from a closed
    terminal, SIGQUIT and SIGUSR1) into a call on the message thread, so each ends the
    program as the close button does, saving its settings.

    The signal handler only raises a wake (a flag and a byte into a pipe, both safe in a
    handler) and leaves errno as it found it, so the message thread sleeps until a signal
    comes and then calls the callback once. The watcher's end waits for a handler still
    running, so none writes into the wake's pipe after it is closed. After that the signals have their former handlers again,
    so a second signal during a slow shut-down acts as it would without the watcher.
    One watcher per process; message thread only.
*/
class TerminationSignalWatcher
{
public:
    /** Installs the handlers. */
    explicit TerminationSignalWatcher (std::function<void()> onTermination);

    /** Puts the former handlers back, then waits for a handler still running. */
    ~TerminationSignalWatcher();

private:
    void handleTermination();
    void restoreHandlers();

    /** The signals handled, and the handlers they had before. */
    static constexpr int watchedSignals[] = { SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1 };
    static constexpr size_t numWatchedSignals = sizeof (watchedSignals) / sizeof (watchedSignals[0]);

    std::function<void()> callback;
    kelvjuce::RealtimeWake wake { [this] { handleTermination(); } };
    struct sigaction previousActions[numWatchedSignals] {};
    bool installed[numWatchedSignals] {};
    bool called = false;

    JUCE_DECLARE_NON_COPYABLE (TerminationSignalWatcher)
};
