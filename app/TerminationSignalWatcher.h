#pragma once

#include <juce_events/juce_events.h>

#include <csignal>
#include <functional>

/** Turns SIGTERM and SIGINT into a call on the message thread.

    The signal handler only sets a flag; a timer on the message thread polls it and
    calls the callback once. After that the signals have their former handlers again,
    so a second signal during a slow shut-down acts as it would without the watcher.
    One watcher per process; message thread only.
*/
class TerminationSignalWatcher : private juce::Timer
{
public:
    /** Installs the handlers and starts polling. */
    explicit TerminationSignalWatcher (std::function<void()> onTermination);

    /** Puts the former handlers back. */
    ~TerminationSignalWatcher() override;

private:
    void timerCallback() override;
    void restoreHandlers();

    std::function<void()> callback;
    struct sigaction previousTerm {};
    struct sigaction previousInt {};
    bool installed = false;

    JUCE_DECLARE_NON_COPYABLE (TerminationSignalWatcher)
};
