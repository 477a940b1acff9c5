#pragma once

#include <juce_core/juce_core.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace testsupport
{

/**
    While it lives, SQLite's default file system refuses to open one database file as the
    system refuses a file the user may not open (SQLITE_CANTOPEN, errno EACCES), for every
    connection of the process, whoever runs the test (root opens any file). Every other
    file opens as always.
*/
class ScopedOpenRefusal
{
public:
    explicit ScopedOpenRefusal (const juce::File& fileToRefuse)
    {
        auto& state = getState();
        state.real = sqlite3_vfs_find (nullptr);
        state.fileName = fileToRefuse.getFileName().toStdString();

        shim = *state.real;
        shim.zName = "sorvane-test-refusing-open";
        shim.xOpen = &refusingOpen;
        shim.xGetLastError = &lastError;
        registered = sqlite3_vfs_register (&shim, 1) == SQLITE_OK;
    }

    ~ScopedOpenRefusal()
    {
        if (registered)
            sqlite3_vfs_unregister (&shim);

        sqlite3_vfs_register (getState().real, 1);
    }

    bool isActive() const noexcept      { return registered; }

    ScopedOpenRefusal (const ScopedOpenRefusal&) = delete;
    ScopedOpenRefusal& operator= (const ScopedOpenRefusal&) = delete;

private:
    struct State
    {
        sqlite3_vfs* real = nullptr;
        std::string fileName;
        std::atomic<int> lastErrno { 0 };
    };

    static State& getState()
    {
        static State state;
        return state;
    }

    static bool isRefused (const char* path, int flags)
    {
        const auto& name = getState().fileName;
        const std::string full (path != nullptr ? path : "");

        return (flags & SQLITE_OPEN_MAIN_DB) != 0 && full.size() >= name.size()
            && full.compare (full.size() - name.size(), name.size(), name) == 0;
    }

    static int refusingOpen (sqlite3_vfs*, const char* path, sqlite3_file* file, int flags, int* outFlags)
    {
        auto& state = getState();

        if (isRefused (path, flags))
        {
            // SQLite reads the failed call's errno through xGetLastError.
            file->pMethods = nullptr;
            state.lastErrno = EACCES;
            return SQLITE_CANTOPEN;
        }

        state.lastErrno = 0;
        return state.real->xOpen (state.real, path, file, flags, outFlags);
    }

    static int lastError (sqlite3_vfs*, int numBytes, char* text)
    {
        auto& state = getState();

        if (const auto refused = state.lastErrno.load(); refused != 0)
            return refused;

        return state.real->xGetLastError (state.real, numBytes, text);
    }

    sqlite3_vfs shim {};
    bool registered = false;
};

/**
    While armed, "PRAGMA data_version" fails to prepare on every connection opened after
    this object was made (an authorizer each new connection installs), as a query that
    cannot be run fails.
*/
class ScopedDataVersionFailure
{
public:
    ScopedDataVersionFailure()
    {
        getArmed() = false;
        sqlite3_auto_extension (reinterpret_cast<void (*)()> (&installAuthorizer));
    }

    ~ScopedDataVersionFailure()
    {
        getArmed() = false;
        sqlite3_cancel_auto_extension (reinterpret_cast<void (*)()> (&installAuthorizer));
    }

    void arm (bool shouldFail) noexcept     { getArmed() = shouldFail; }

    ScopedDataVersionFailure (const ScopedDataVersionFailure&) = delete;
    ScopedDataVersionFailure& operator= (const ScopedDataVersionFailure&) = delete;

private:
    static std::atomic<bool>& getArmed()
    {
        static std::atomic<bool> armed { false };
        return armed;
    }

    static int authorize (void*, int action, const char* first, const char*, const char*, const char*)
    {
        const bool versionQuery = action == SQLITE_PRAGMA && first != nullptr && sqlite3_stricmp (first, "data_version") == 0;
        return getArmed() && versionQuery ? SQLITE_DENY : SQLITE_OK;
    }

    static int installAuthorizer (sqlite3* connection, const char**, const sqlite3_api_routines*)
    {
        sqlite3_set_authorizer (connection, &authorize, nullptr);
        return SQLITE_OK;
    }
};

} // namespace testsupport
