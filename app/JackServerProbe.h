#pragma once

/**
    Asks the JACK server whether it answers: opens a short-lived client of its own name
    (never starting a server) and closes it again. A server process that is stopped, or a
    lock left held in the JACK library by a killed client, makes opening a client block for
    as long as that lasts, so the question is asked on an AudioLibraryWorker.

    The answer also tells whether some client already holds the program's own JACK name.
    Any thread; it touches nothing but its own client.
*/
struct JackServerProbe
{
    struct Answer
    {
        bool serverAnswers = false;     // a client could be opened on the server
        bool ownNameTaken = false;      // a client of the program's own name is on the server
    };

    /** Asks the server; blocks as long as the server does. Without the JACK library no
        server answers. */
    static Answer ask();

    /** The name of the probe's own client, which never has ports. */
    static constexpr const char* probeClientName = JUCE_JACK_CLIENT_NAME " probe";
};
