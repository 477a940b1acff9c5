#pragma once

namespace kelvjuce
{

/**
    What came of one operation of the preset store: done, or the one cause it was not.

    Every changing operation (and the read of a preset's content) returns one; the caller
    reports it in one place. Nothing was changed unless the cause is done. A result is only
    ever made from what happened: by one of the named constructors, or from the code SQLite
    gave (fromSqlite); there is no default.
*/
class StoreResult
{
public:
    enum class Cause
    {
        done,               // the operation happened
        invalidInput,       // refused: the name, record, content, slot or bank given is not valid
        busy,               // another program held the database locked for longer than the store waits
        changedElsewhere,   // another program changed the database since the store last read it
        notFound,           // the preset or bank to change is no longer in the database
        readFailed,         // the database could not be read
        writeFailed,        // the database could not be written (full disk, file-size limit, I/O error)
        noPermission,       // the file's permissions (or a read-only file system) do not let the store use it
        corrupt             // SQLite found the file damaged, or not a database at all
    };

    static constexpr StoreResult done() noexcept               { return StoreResult (Cause::done); }
    static constexpr StoreResult invalidInput() noexcept       { return StoreResult (Cause::invalidInput); }
    static constexpr StoreResult busy() noexcept               { return StoreResult (Cause::busy); }
    static constexpr StoreResult changedElsewhere() noexcept   { return StoreResult (Cause::changedElsewhere); }
    static constexpr StoreResult notFound() noexcept           { return StoreResult (Cause::notFound); }
    static constexpr StoreResult readFailed() noexcept         { return StoreResult (Cause::readFailed); }
    static constexpr StoreResult writeFailed() noexcept        { return StoreResult (Cause::writeFailed); }
    static constexpr StoreResult noPermission() noexcept       { return StoreResult (Cause::noPermission); }
    static constexpr StoreResult corrupt() noexcept            { return StoreResult (Cause::corrupt); }

    /** The cause an SQLite result code (extended or primary) names, with the errno of the
        system call that failed (sqlite3_system_errno) where the code alone does not tell:
        a lock held elsewhere is busy; a damaged file or one that is not a database corrupt;
        a permission refused (SQLITE_PERM, SQLITE_READONLY, or an open or I/O error with
        EACCES, EPERM or EROFS) no permission; any other error (a full disk, a file-size limit, an
        I/O error, a constraint of a hand-made file) write failed. SQLITE_OK, SQLITE_ROW and
        SQLITE_DONE are done. */
    static StoreResult fromSqlite (int resultCode, int systemErrno) noexcept;

    constexpr Cause getCause() const noexcept                  { return cause; }
    constexpr bool wasDone() const noexcept                    { return cause == Cause::done; }
    constexpr explicit operator bool() const noexcept          { return wasDone(); }

    constexpr bool operator== (StoreResult other) const noexcept   { return cause == other.cause; }
    constexpr bool operator!= (StoreResult other) const noexcept   { return cause != other.cause; }

private:
    constexpr explicit StoreResult (Cause causeToUse) noexcept : cause (causeToUse) {}

    Cause cause;
};

} // namespace kelvjuce
