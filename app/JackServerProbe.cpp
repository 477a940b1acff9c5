#include "app/JackServerProbe.h"

#include <jack/jack.h>

#include <dlfcn.h>

namespace
{
    /** The few JACK functions the probe needs, from the library JUCE loads at run time
        too: the program runs without JACK installed. */
    struct JackLibrary
    {
        using ClientOpen = jack_client_t* (*) (const char*, jack_options_t, jack_status_t*, ...);
        using ClientClose = int (*) (jack_client_t*);
        using UuidForClientName = char* (*) (jack_client_t*, const char*);
        using Free = void (*) (void*);
        using SetErrorFunction = void (*) (void (*) (const char*));

        ClientOpen clientOpen = nullptr;
        ClientClose clientClose = nullptr;
        UuidForClientName uuidForClientName = nullptr;
        Free free = nullptr;

        bool isLoaded() const noexcept    { return clientOpen != nullptr && clientClose != nullptr; }

        /** Loaded on first use. */
        static const JackLibrary& get()
        {
            static const JackLibrary library = load();
            return library;
        }

    private:
        static JackLibrary load()
        {
            JackLibrary library;
            auto* handle = dlopen ("libjack.so.0", RTLD_LAZY);

            if (handle == nullptr)
                handle = dlopen ("libjack.so", RTLD_LAZY);

            if (handle == nullptr)
                return library;

            library.clientOpen = reinterpret_cast<ClientOpen> (dlsym (handle, "jack_client_open"));
            library.clientClose = reinterpret_cast<ClientClose> (dlsym (handle, "jack_client_close"));
            library.uuidForClientName = reinterpret_cast<UuidForClientName> (dlsym (handle, "jack_get_uuid_for_client_name"));
            library.free = reinterpret_cast<Free> (dlsym (handle, "jack_free"));

            // A probe that finds no server is no error to print.
            if (auto setErrorFunction = reinterpret_cast<SetErrorFunction> (dlsym (handle, "jack_set_error_function")))
                setErrorFunction ([] (const char*) {});

            return library;
        }
    };
}

JackServerProbe::Answer JackServerProbe::ask()
{
    const auto& jack = JackLibrary::get();
    Answer answer;

    if (! jack.isLoaded())
        return answer;

    jack_status_t status {};
    auto* client = jack.clientOpen (probeClientName, JackNoStartServer, &status);

    if (client == nullptr)
        return answer;

    answer.serverAnswers = true;

    if (jack.uuidForClientName != nullptr)
    {
        if (auto* uuid = jack.uuidForClientName (client, JUCE_JACK_CLIENT_NAME))
        {
            answer.ownNameTaken = true;

            if (jack.free != nullptr)
                jack.free (uuid);
        }
    }

    jack.clientClose (client);
    return answer;
}
