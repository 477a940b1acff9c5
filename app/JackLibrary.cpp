/*
 * Builds the table of libjack functions at run time with dlopen and dlsym. The first call of
 * system() runs load() once, which opens the library, looks up each name and silences its
 * messages; later calls get the same table. A library or function that is not there shows only as
 * null pointers, so a caller asks isLoaded() before it calls through the table.
 */
#include "app/JackLibrary.h"

#include <initializer_list>

#include <dlfcn.h>

namespace
{
    // The pointer type is deduced from the table's field, so the cast follows the field's
    // declaration. A name the library lacks leaves the field null.
    template <typename Function>
    void find (void* handle, const char* name, Function& function)
    {
        function = reinterpret_cast<Function> (dlsym (handle, name));
    }

    JackLibrary load()
    {
        JackLibrary library;
        // The versioned name is tried first, as the bare one often comes only with development
        // packages.
        auto* handle = dlopen ("libjack.so.0", RTLD_LAZY);

        if (handle == nullptr)
            handle = dlopen ("libjack.so", RTLD_LAZY);

        if (handle == nullptr)
            return library;

        find (handle, "jack_client_open", library.clientOpen);
        find (handle, "jack_client_close", library.clientClose);
        find (handle, "jack_activate", library.activate);
        find (handle, "jack_deactivate", library.deactivate);
        find (handle, "jack_port_register", library.portRegister);
        find (handle, "jack_port_get_buffer", library.portGetBuffer);
        find (handle, "jack_port_name", library.portName);
        find (handle, "jack_connect", library.connect);
        find (handle, "jack_get_ports", library.getPorts);
        find (handle, "jack_free", library.free);
        find (handle, "jack_set_process_callback", library.setProcessCallback);
        find (handle, "jack_on_shutdown", library.onShutdown);
        find (handle, "jack_set_xrun_callback", library.setXRunCallback);
        find (handle, "jack_set_port_connect_callback", library.setPortConnectCallback);
        find (handle, "jack_set_buffer_size_callback", library.setBufferSizeCallback);
        find (handle, "jack_set_sample_rate_callback", library.setSampleRateCallback);
        find (handle, "jack_get_buffer_size", library.getBufferSize);
        find (handle, "jack_get_sample_rate", library.getSampleRate);
        find (handle, "jack_get_uuid_for_client_name", library.uuidForClientName);
        find (handle, "jack_set_error_function", library.setErrorFunction);
        find (handle, "jack_set_info_function", library.setInfoFunction);

        // Either pointer may be null in a library without it, so each is tested before the call.
        for (auto setMessageFunction : { library.setErrorFunction, library.setInfoFunction })
            if (setMessageFunction != nullptr)
                setMessageFunction ([] (const char*) {});

        // The handle is never passed to dlclose: the library stays mapped, and the pointers stay
        // valid for the life of the process.
        return library;
    }
}

bool JackLibrary::isLoaded() const noexcept
{
    // The client name lookup and the two message functions are left out, as their callers test
    // them for null themselves.
    return clientOpen != nullptr && clientClose != nullptr && activate != nullptr && deactivate != nullptr
        && portRegister != nullptr && portGetBuffer != nullptr && portName != nullptr && connect != nullptr
        && getPorts != nullptr && free != nullptr && setProcessCallback != nullptr && onShutdown != nullptr
        && setXRunCallback != nullptr && setPortConnectCallback != nullptr && setBufferSizeCallback != nullptr
        && setSampleRateCallback != nullptr && getBufferSize != nullptr && getSampleRate != nullptr;
}

const JackLibrary& JackLibrary::system()
{
    // Initialised once, even with several threads calling at the same time. An empty table is kept
    // too, so a library installed later is not seen by this process.
    static const JackLibrary library = load();
    return library;
}
