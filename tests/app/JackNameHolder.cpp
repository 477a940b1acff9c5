// A JACK client that holds a client name as a stale client would, one the server drops a
// while after the program first meets it: it leaves the server a given time after a
// client of another name (the program's probe) has first come and gone. The JACK test
// holds the program's name with it: the program finds its name taken however long it
// took to start, and the name is free again well inside the 10 s the program waits.
// Prints "holding NAME" once the name and the port NAME:out are on the server.
// Exit status 0 once it left after the awaited client, 1 when that client had not come
// and gone within the deadline, 2 when the name could not be held.
// Usage: sorvane_jack_name_holder NAME AWAITED_CLIENT_NAME SECONDS_AFTER DEADLINE_SECONDS
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
    struct Awaited
    {
        const char* name = nullptr;
        std::atomic<bool> gone { false };
    };

    void clientRegistration (const char* name, int registered, void* arg)
    {
        auto& awaited = *static_cast<Awaited*> (arg);

        if (registered == 0 && std::strcmp (name, awaited.name) == 0)
            awaited.gone.store (true);
    }
}

int main (int argc, char* argv[])
{
    if (argc != 5)
        return std::fprintf (stderr, "usage: %s NAME AWAITED_CLIENT_NAME SECONDS_AFTER DEADLINE_SECONDS\n", argv[0]), 2;

    using Clock = std::chrono::steady_clock;
    Awaited awaited;
    awaited.name = argv[2];
    const auto after = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (std::strtod (argv[3], nullptr)));
    const auto deadline = Clock::now() + std::chrono::seconds (std::atoi (argv[4]));

    jack_status_t status {};
    auto* client = jack_client_open (argv[1], (jack_options_t) (JackNoStartServer | JackUseExactName), &status);

    if (client == nullptr)
        return std::fprintf (stderr, "the name \"%s\" could not be held (status 0x%x)\n", argv[1], (unsigned) status), 2;

    if (jack_set_client_registration_callback (client, clientRegistration, &awaited) != 0
         || jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0) == nullptr
         || jack_activate (client) != 0)
    {
        jack_client_close (client);
        return std::fprintf (stderr, "the client \"%s\" could not be set up\n", argv[1]), 2;
    }

    std::printf ("holding %s\n", argv[1]);
    std::fflush (stdout);

    while (! awaited.gone.load() && Clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    const bool met = awaited.gone.load();

    if (met)
        std::this_thread::sleep_for (after);

    jack_client_close (client);
    return met ? 0 : 1;
}
