#pragma once

// A stand-in JACK server behind a JackLibrary table: every call that would reach the server
// waits while the test holds it stopped, opening and closing a client take as long as the
// test says, a thread of its own runs the active clients' process callbacks once a cycle,
// and every call made with a client is written down with the client's number, so a test
// can tell what was done with which client and when.
#include "app/JackLibrary.h"
#include "app/JackServerProbe.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeJackServer
{
public:
    struct Call
    {
        int client = 0;         // in the order opened, from 1
        std::string what;
    };

    FakeJackServer()
    {
        instance() = this;
        cycler = std::thread ([this] { runCycles(); });
    }

    ~FakeJackServer()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            isEnding = true;
            isStopped = false;
            changed.notify_all();
        }

        cycler.join();
        instance() = nullptr;
    }

    /** The table the program's code calls through. */
    static JackLibrary table()
    {
        JackLibrary t;
        t.clientOpen = clientOpen;
        t.clientClose = [] (jack_client_t* c) { return server().closeClient (c); };
        t.activate = [] (jack_client_t* c) { return server().setActive (c, true); };
        t.deactivate = [] (jack_client_t* c) { return server().setActive (c, false); };
        t.portRegister = [] (jack_client_t* c, const char* name, const char*, unsigned long, unsigned long)
                         { return server().registerPort (c, name); };
        t.portGetBuffer = [] (jack_port_t* port, jack_nframes_t) -> void* { return reinterpret_cast<Port*> (port)->buffer.data(); };
        t.portName = [] (const jack_port_t* port) { return reinterpret_cast<const Port*> (port)->name.c_str(); };
        t.connect = [] (jack_client_t* c, const char*, const char*) { server().serverCall (c, "connect"); return 0; };
        t.getPorts = [] (jack_client_t*, const char*, const char*, unsigned long) -> const char** { return nullptr; };
        t.free = [] (void* p) { std::free (p); };
        t.setProcessCallback = [] (jack_client_t* c, JackProcessCallback f, void* a)
                               { auto* k = server().note (c, "set process"); k->process = f; k->argument = a; return 0; };
        t.onShutdown = [] (jack_client_t* c, JackShutdownCallback f, void*)
                       { server().note (c, "set shutdown")->shutdown = f; };
        t.setXRunCallback = [] (jack_client_t* c, JackXRunCallback, void*) { server().note (c, "set xrun"); return 0; };
        t.setPortConnectCallback = [] (jack_client_t* c, JackPortConnectCallback, void*) { server().note (c, "set connect"); return 0; };
        t.setBufferSizeCallback = [] (jack_client_t* c, JackBufferSizeCallback f, void*)
                                  { server().note (c, "set buffer size")->bufferSizeChanged = f; return 0; };
        t.setSampleRateCallback = [] (jack_client_t* c, JackSampleRateCallback, void*) { server().note (c, "set rate"); return 0; };
        t.getBufferSize = [] (jack_client_t* c) { server().note (c, "buffer size"); return (jack_nframes_t) server().bufferSizeFrames.load(); };
        t.getSampleRate = [] (jack_client_t* c) { server().note (c, "rate"); return (jack_nframes_t) server().sampleRateHz.load(); };
        return t;
    }

    /** What the probe would find: the server's period and the two ports each way of "system". */
    JackServerProbe::Answer answer() const
    {
        JackServerProbe::Answer answer;
        answer.answered = probeAnswers.load();
        answer.serverAnswers = isRunning.load();

        if (answer.serverAnswers)
        {
            answer.bufferSizeFrames = bufferSizeFrames;
            answer.sampleRateHz = sampleRateHz;
            answer.sourcePorts = { "system:capture_1", "system:capture_2" };
            answer.sinkPorts = { "system:playback_1", "system:playback_2" };
        }

        return answer;
    }

    /** Calls to the server wait from now, and no cycle runs. */
    void stop()
    {
        const std::lock_guard<std::mutex> hold (lock);
        isStopped = true;
        stoppedAt = std::chrono::steady_clock::now();
    }

    void goOn()
    {
        const std::lock_guard<std::mutex> hold (lock);
        isStopped = false;
        changed.notify_all();
    }

    /** The server quits and a new one starts: every client it had is told of the shutdown
        and belongs to a server that went away; the calls waiting go on. */
    void restart()
    {
        std::vector<Client*> told;

        {
            const std::lock_guard<std::mutex> hold (lock);

            for (auto& client : clients)
                if (! client->isGone)
                {
                    client->isGone = true;
                    client->isActive = false;
                    told.push_back (client.get());
                }
        }

        std::thread ([told]
        {
            for (auto* client : told)
                if (client->shutdown != nullptr)
                    client->shutdown (client->argument);
        }).join();

        goOn();
    }

    /** True while stopped and never opened by the safety since: a call that returns while
        this holds did not wait for the server. */
    bool isStillStopped()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return isStopped && ! wasForcedOpen;
    }

    std::vector<Call> calls()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return log;
    }

    int numClientsOpen()
    {
        const std::lock_guard<std::mutex> hold (lock);
        int open = 0;

        for (auto& client : clients)
            open += client->isClosed ? 0 : 1;

        return open;
    }

    /** Calls made with a client after it was closed. */
    int numCallsAfterClose()        { return callsAfterClose.load(); }

    std::atomic<int> openDelayMs { 0 }, closeDelayMs { 0 };
    std::atomic<int> cycleMs { 5 };
    std::atomic<int> bufferSizeFrames { 512 }, sampleRateHz { 48000 };
    std::atomic<bool> isRunning { true };        // a server is there to open clients on
    std::atomic<bool> probeAnswers { true };     // the probe gets its answer in time
    std::atomic<long> cycles { 0 };

    /** Called on the cycle thread around each process callback (the test's counters). */
    std::function<void (const std::function<void()>&)> aroundProcess;

private:
    struct Port
    {
        std::string name;
        std::vector<float> buffer = std::vector<float> (16384, 0.0f);
    };

    struct Client
    {
        int number = 0;
        bool isActive = false, isClosed = false, isGone = false;
        JackProcessCallback process = nullptr;
        JackShutdownCallback shutdown = nullptr;
        JackBufferSizeCallback bufferSizeChanged = nullptr;
        void* argument = nullptr;
        std::vector<std::unique_ptr<Port>> ports;
    };

    static FakeJackServer*& instance()
    {
        static FakeJackServer* current = nullptr;
        return current;
    }

    static FakeJackServer& server()     { return *instance(); }

    static jack_client_t* clientOpen (const char* name, jack_options_t, jack_status_t* status, ...)
    {
        return server().openClient (name, status);
    }

    /** Waits while the server is stopped. A stop held for long ends by itself, so a call
        that waits at it (the fault) fails its test instead of hanging it. */
    void pass()
    {
        std::unique_lock<std::mutex> hold (lock);

        while (isStopped && ! isEnding)
        {
            changed.wait_for (hold, std::chrono::milliseconds (50));

            if (isStopped && std::chrono::steady_clock::now() - stoppedAt > std::chrono::seconds (30))
            {
                isStopped = false;
                wasForcedOpen = true;
            }
        }
    }

    Client* note (jack_client_t* handle, const char* what)
    {
        auto* client = reinterpret_cast<Client*> (handle);
        const std::lock_guard<std::mutex> hold (lock);
        log.push_back ({ client->number, what });

        if (client->isClosed)
            ++callsAfterClose;

        return client;
    }

    Client* serverCall (jack_client_t* handle, const char* what)
    {
        pass();
        return note (handle, what);
    }

    jack_client_t* openClient (const char*, jack_status_t* status)
    {
        pass();
        std::this_thread::sleep_for (std::chrono::milliseconds (openDelayMs.load()));

        if (! isRunning)
        {
            *status = JackServerFailed;
            return nullptr;
        }

        const std::lock_guard<std::mutex> hold (lock);
        clients.push_back (std::make_unique<Client>());
        clients.back()->number = (int) clients.size();
        log.push_back ({ clients.back()->number, "open" });
        return reinterpret_cast<jack_client_t*> (clients.back().get());
    }

    int closeClient (jack_client_t* handle)
    {
        pass();
        std::this_thread::sleep_for (std::chrono::milliseconds (closeDelayMs.load()));
        const std::lock_guard<std::mutex> cycle (cycleLock);
        auto* client = note (handle, "close");
        const std::lock_guard<std::mutex> hold (lock);
        client->isClosed = true;
        client->isActive = false;
        return 0;
    }

    int setActive (jack_client_t* handle, bool shouldBeActive)
    {
        pass();
        const std::lock_guard<std::mutex> cycle (cycleLock);
        auto* client = note (handle, shouldBeActive ? "activate" : "deactivate");
        const std::lock_guard<std::mutex> hold (lock);
        client->isActive = shouldBeActive && ! client->isGone;
        return client->isGone ? -1 : 0;
    }

    jack_port_t* registerPort (jack_client_t* handle, const char* name)
    {
        auto* client = serverCall (handle, "register");
        const std::lock_guard<std::mutex> hold (lock);
        client->ports.push_back (std::make_unique<Port>());
        client->ports.back()->name = "client:" + std::string (name);
        return reinterpret_cast<jack_port_t*> (client->ports.back().get());
    }

    void runCycles()
    {
        for (;;)
        {
            const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds (cycleMs.load());

            {
                std::unique_lock<std::mutex> hold (lock);
                changed.wait_until (hold, next, [this] { return isEnding; });

                if (isEnding)
                    return;

                if (isStopped)
                    continue;
            }

            const std::lock_guard<std::mutex> cycle (cycleLock);
            std::vector<Client*> active;

            {
                const std::lock_guard<std::mutex> hold (lock);

                for (auto& client : clients)
                    if (client->isActive && ! client->isGone && client->process != nullptr)
                        active.push_back (client.get());
            }

            for (auto* client : active)
            {
                const auto frames = (jack_nframes_t) bufferSizeFrames.load();
                auto run = [client, frames] { client->process (frames, client->argument); };

                if (aroundProcess != nullptr)
                    aroundProcess (run);
                else
                    run();
            }

            ++cycles;
        }
    }

    std::mutex lock, cycleLock;
    std::condition_variable changed;
    bool isStopped = false, wasForcedOpen = false, isEnding = false;
    std::chrono::steady_clock::time_point stoppedAt;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<Call> log;
    std::atomic<int> callsAfterClose { 0 };
    std::thread cycler;
};
