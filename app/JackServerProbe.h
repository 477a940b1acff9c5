#pragma once

#include <memory>

/**
    Asks the JACK server whether it answers, without letting a server that does not answer
    stop the caller. A worker thread opens a short-lived client of its own name (never
    starting a server) and closes it again; the caller waits for it a bounded time. A server
    process that is stopped, or a lock left held in the JACK library by a killed client,
    makes opening a client block for as long as that lasts: such a worker is left behind,
    no second one is started while it waits, and its answer counts once it comes, while it
    is fresh.

    The answer also tells whether some client already holds the program's own JACK name.
    One caller thread (the message thread); the worker touches nothing but its own client.
*/
class JackServerProbe
{
public:
    struct Answer
    {
        bool serverAnswers = false;     // a client could be opened on the server
        bool ownNameTaken = false;      // a client of the program's own name is on the server
    };

    JackServerProbe();

    /** Does not wait for a worker still in the JACK library. */
    ~JackServerProbe();

    /** Probes the server, waiting at most timeoutMs for the answer; a server that has not
        answered by then counts as absent. Returns at once, absent, while an earlier worker
        is still waiting for the server. Allocates (a thread). */
    Answer probe (int timeoutMs);

    /** The name of the probe's own client, which never has ports. */
    static constexpr const char* probeClientName = JUCE_JACK_CLIENT_NAME " probe";

private:
    struct Exchange;
    std::shared_ptr<Exchange> lastExchange;
};
