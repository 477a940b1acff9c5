#pragma once

#include <jack/jack.h>

/**
    The functions of libjack the program calls, as a table of pointers: the system's
    library loaded at run time with dlopen (the program runs without JACK installed), or a
    table a test fills with a stand-in server of its own.

    Only the process, buffer-size and port-buffer functions may be called from a client's
    process callback; every other one can wait for the server and runs on the
    AudioLibraryWorker. Any thread may read the table.
*/
struct JackLibrary
{
    using ClientOpen = jack_client_t* (*) (const char*, jack_options_t, jack_status_t*, ...);
    using ClientCall = int (*) (jack_client_t*);
    using PortRegister = jack_port_t* (*) (jack_client_t*, const char*, const char*, unsigned long, unsigned long);
    using PortGetBuffer = void* (*) (jack_port_t*, jack_nframes_t);
    using PortName = const char* (*) (const jack_port_t*);
    using Connect = int (*) (jack_client_t*, const char*, const char*);
    using GetPorts = const char** (*) (jack_client_t*, const char*, const char*, unsigned long);
    using Free = void (*) (void*);
    using SetProcessCallback = int (*) (jack_client_t*, JackProcessCallback, void*);
    using OnShutdown = void (*) (jack_client_t*, JackShutdownCallback, void*);
    using SetXRunCallback = int (*) (jack_client_t*, JackXRunCallback, void*);
    using SetPortConnectCallback = int (*) (jack_client_t*, JackPortConnectCallback, void*);
    using SetBufferSizeCallback = int (*) (jack_client_t*, JackBufferSizeCallback, void*);
    using SetSampleRateCallback = int (*) (jack_client_t*, JackSampleRateCallback, void*);
    using GetNumber = jack_nframes_t (*) (jack_client_t*);
    using UuidForClientName = char* (*) (jack_client_t*, const char*);
    using SetMessageFunction = void (*) (void (*) (const char*));

    ClientOpen clientOpen = nullptr;
    ClientCall clientClose = nullptr;
    ClientCall activate = nullptr;
    ClientCall deactivate = nullptr;
    PortRegister portRegister = nullptr;
    PortGetBuffer portGetBuffer = nullptr;
    PortName portName = nullptr;
    Connect connect = nullptr;
    GetPorts getPorts = nullptr;
    Free free = nullptr;
    SetProcessCallback setProcessCallback = nullptr;
    OnShutdown onShutdown = nullptr;
    SetXRunCallback setXRunCallback = nullptr;
    SetPortConnectCallback setPortConnectCallback = nullptr;
    SetBufferSizeCallback setBufferSizeCallback = nullptr;
    SetSampleRateCallback setSampleRateCallback = nullptr;
    GetNumber getBufferSize = nullptr;
    GetNumber getSampleRate = nullptr;
    UuidForClientName uuidForClientName = nullptr;      // may stay null: no client names are asked for
    SetMessageFunction setErrorFunction = nullptr;      // may stay null
    SetMessageFunction setInfoFunction = nullptr;       // may stay null

    /** True when every function a client needs is there. */
    bool isLoaded() const noexcept;

    /** The system's libjack, loaded on first use, its messages silenced (a server that is
        not there is no error to print); a table with nothing loaded when there is none. */
    static const JackLibrary& system();

    /** The program's own JACK client name. */
    static constexpr const char* clientName = "SORVANE 2";
};
