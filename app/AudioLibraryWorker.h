#pragma once

#include <functional>
#include <memory>
#include <thread>

/**
    One long-lived thread that makes the calls into an audio library that can block for as
    long as its server does not answer (a JACK server process that is stopped, a lock left
    held by a killed client), so that the caller waits a bounded time, never longer.

    A call runs on the worker, one at a time, in the order given; the caller waits for it at
    most the time cap. A call that has not ended by then is left to the worker: it goes on
    there and ends when the library lets it, and the worker counts as stuck until it has
    nothing left to do. While it is stuck, further calls are refused at once, except those
    that hand something over to be ended there (a device to delete), which wait their turn.
    Whether any worker of the process is stuck is what quitting reads: a stuck library would
    hold the process's clean-up too.

    The calls themselves must not reach back to the caller's thread. One caller thread (the
    message thread); the functions given run on the worker.
*/
class AudioLibraryWorker
{
public:
    /** Starts the thread; calls wait at most timeoutMs. Allocates (a thread). */
    explicit AudioLibraryWorker (int timeoutMs);

    /** Lets the worker finish what it was given, waiting for it at most the time cap (not
        at all while it is stuck); a worker still inside the library then is left running on
        its own, and stays counted as stuck until it ends. */
    ~AudioLibraryWorker();

    /** Runs the call on the worker and waits for it at most the time cap: true when it ended
        in time. False at once while the worker is stuck (the call is not made), or when the
        cap passed (a call that had not begun is dropped; one that had goes on, and the
        worker is stuck until it ends). Whatever the call shares with the caller must then
        stay valid for it: give it shared ownership. Allocates. */
    bool call (std::function<void()> work);

    /** As call, waiting at most callTimeoutMs for this one. */
    bool call (std::function<void()> work, int callTimeoutMs);

    /** Hands work over that must be done on the worker whatever happens (deleting what the
        library holds): waits for it as call does, but work that has not ended by the cap
        stays queued and is done once the worker gets to it. True when it ended in time. */
    bool hand (std::function<void()> work);

    /** As hand, waiting at most callTimeoutMs for this one. */
    bool hand (std::function<void()> work, int callTimeoutMs);

    /** True while the worker is stuck. */
    bool isStuck() const;

    /** The time cap, in milliseconds. */
    int getTimeoutMs() const noexcept                   { return timeoutMs; }

    /** True while any worker of the process is stuck: the audio library does not answer,
        and the process should end without touching it. Any thread. */
    static bool isAudioLibraryStuck() noexcept;

    /** True while a call into the audio library has not come back for stoppedAnsweringMs:
        no server holds a call that long, so the library itself no longer answers, and
        only a new process can use it again. Any thread. */
    static bool hasAudioLibraryStoppedAnswering() noexcept;

    /** Far beyond the few periods a server takes for any call, even at its longest
        periods, and beyond a server stopped for a moment. */
    static constexpr int stoppedAnsweringMs = 15000;

private:
    struct State;
    bool run (std::function<void()> work, bool keepWhenLate, int callTimeoutMs);

    const int timeoutMs;
    std::shared_ptr<State> state;
    std::thread thread;
};
