/*
 * Checks how an SQLite result code and the system's errno together become the one StoreResult a
 * caller acts on. A table pairs inputs with the expected outcome, and a single loop passes each
 * row through StoreResult::fromSqlite and compares the results whole. Rows sharing a code but not
 * an errno show where the errno settles the cause: SQLITE_CANTOPEN with EACCES is a missing
 * permission, with ENOENT a failed write.
 */
#include "PresetStoreFixture.h"

#include <cerrno>

namespace presetstoretest
{
namespace
{

using kelvjuce::StoreResult;

// What the store tells the user rests on this: a healthy file must never be called damaged,
// a refused permission never a full disk, a file-size limit never a permission.
TEST (StoreResultTest, SqliteCodesNameTheirCause)
{
    // A systemErrno of 0 means the system reported no cause, so the code must decide alone.
    // Extended codes keep their primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517
    // & 0xff is 5, SQLITE_BUSY, so both rows expect busy.
    struct Case { const char* what; int code; int systemErrno; StoreResult expected; };
    const Case cases[] = {
        { "done",                           SQLITE_DONE,           0,      StoreResult::done() },
        { "locked by another connection",   SQLITE_BUSY,           0,      StoreResult::busy() },
        { "a snapshot's lock",              SQLITE_BUSY_SNAPSHOT,  0,      StoreResult::busy() },
        { "a table locked",                 SQLITE_LOCKED,         0,      StoreResult::busy() },
        { "damaged pages",                  SQLITE_CORRUPT,        0,      StoreResult::corrupt() },
        { "not a database",                 SQLITE_NOTADB,         0,      StoreResult::corrupt() },
        { "a read-only file",               SQLITE_READONLY,       0,      StoreResult::noPermission() },
        { "a read-only rollback",           SQLITE_READONLY_ROLLBACK, 0,   StoreResult::noPermission() },
        { "access denied",                  SQLITE_PERM,           0,      StoreResult::noPermission() },
        { "cannot open: EACCES",            SQLITE_CANTOPEN,       EACCES, StoreResult::noPermission() },
        { "cannot open: EPERM",             SQLITE_CANTOPEN,       EPERM,  StoreResult::noPermission() },
        { "cannot open: read-only system",  SQLITE_CANTOPEN,       EROFS,  StoreResult::noPermission() },
        { "cannot open: no such folder",    SQLITE_CANTOPEN,       ENOENT, StoreResult::writeFailed() },
        { "a write refused: EACCES",        SQLITE_IOERR_WRITE,    EACCES, StoreResult::noPermission() },
        { "a write past the size limit",    SQLITE_IOERR_WRITE,    EFBIG,  StoreResult::writeFailed() },
        { "a short write past the limit",   SQLITE_FULL,           EFBIG,  StoreResult::writeFailed() },
        { "a full disk",                    SQLITE_FULL,           0,      StoreResult::writeFailed() },
        { "an I/O error",                   SQLITE_IOERR_FSYNC,    EIO,    StoreResult::writeFailed() },
        { "a constraint of a hand-made file", SQLITE_CONSTRAINT_CHECK, 0,  StoreResult::writeFailed() },
    };

    for (const auto& c : cases)
    {
        // The rows share one EXPECT_EQ, so without the trace a failure would not say which row it
        // came from.
        SCOPED_TRACE (c.what);
        EXPECT_EQ (StoreResult::fromSqlite (c.code, c.systemErrno), c.expected);
    }
}

} // namespace
} // namespace presetstoretest
