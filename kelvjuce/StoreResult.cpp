/*
 * Reduces an SQLite result code to one of the store's causes, letting errno decide only between
 * noPermission and writeFailed for open and I/O errors.
 */
#include "kelvjuce/StoreResult.h"

#include <sqlite3.h>

#include <cerrno>

namespace kelvjuce
{

StoreResult StoreResult::fromSqlite (int resultCode, int systemErrno) noexcept
{
    const bool refusedBySystem = systemErrno == EACCES || systemErrno == EPERM || systemErrno == EROFS;

    // The low byte is the primary code, so extended 778 becomes 10, SQLITE_IOERR.
    switch (resultCode & 0xff)
    {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:       return done();
        case SQLITE_BUSY:
        case SQLITE_LOCKED:     return busy();
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:     return corrupt();
        case SQLITE_PERM:
        case SQLITE_READONLY:   return noPermission();
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:      return refusedBySystem ? noPermission() : writeFailed();
        default:                return writeFailed();
    }
}

} // namespace kelvjuce
