#include "app/JackServerProbe.h"

#include <jack/jack.h>

#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
    using Clock = std::chrono::steady_clock;

    // A late answer older than this says little about the server now: the caller probes
    // again. Longer than the set-up keeper's retry interval, so a late answer is taken.
    constexpr auto answerFreshness = std::chrono::seconds (5);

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

        /** Loaded on first use, on the caller's thread; the workers only read it. */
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

struct JackServerProbe::Exchange
{
    std::mutex lock;
    std::condition_variable answered;
    bool isDone = false;
    bool isTaken = false;       // the caller has had this answer
    Answer answer;
    Clock::time_point doneAt;
};

namespace
{
    JackServerProbe::Answer askServer (const JackLibrary& jack)
    {
        JackServerProbe::Answer answer;
        jack_status_t status {};
        auto* client = jack.clientOpen (JackServerProbe::probeClientName, JackNoStartServer, &status);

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
}

JackServerProbe::JackServerProbe() = default;

JackServerProbe::~JackServerProbe() = default;

JackServerProbe::Answer JackServerProbe::probe (int timeoutMs)
{
    const auto& jack = JackLibrary::get();

    if (! jack.isLoaded())
        return {};

    if (lastExchange != nullptr)
    {
        std::unique_lock<std::mutex> hold (lastExchange->lock);

        // Still inside the JACK library: the server does not answer.
        if (! lastExchange->isDone)
            return {};

        // A late answer that came in since the last call.
        if (! lastExchange->isTaken && Clock::now() - lastExchange->doneAt < answerFreshness)
        {
            lastExchange->isTaken = true;
            return lastExchange->answer;
        }
    }

    // The worker shares the exchange: it may outlive this probe, and the program.
    auto exchange = std::make_shared<Exchange>();
    lastExchange = exchange;

    try
    {
        std::thread ([exchange, &jack]
        {
            const auto answer = askServer (jack);
            const std::lock_guard<std::mutex> hold (exchange->lock);
            exchange->answer = answer;
            exchange->doneAt = Clock::now();
            exchange->isDone = true;
            exchange->answered.notify_all();
        }).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had (a process limit): no answer either, and the next call tries again.
        lastExchange = nullptr;
        return {};
    }

    std::unique_lock<std::mutex> hold (exchange->lock);

    if (! exchange->answered.wait_for (hold, std::chrono::milliseconds (timeoutMs), [&] { return exchange->isDone; }))
        return {};

    exchange->isTaken = true;
    return exchange->answer;
}
