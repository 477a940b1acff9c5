/*
 * Wraps one prepared SQLite statement from binding through stepping to reading columns. Errors
 * from preparing, binding and stepping all go through fail(), which records a flag and a
 * StoreResult. Once the flag is set, execute() and next() return false without touching SQLite, so
 * callers can chain binds and check once at the end. After a step, reset() must come before new
 * binds, because SQLite refuses to bind on a statement still in mid-run.
 */
#include "kelvjuce/SqliteStatement.h"

#include <sqlite3.h>

namespace kelvjuce
{

SqliteStatement::SqliteStatement (sqlite3* connectionToUse, const char* sql) : connection (connectionToUse)
{
    // A null connection never reaches SQLite; it becomes SQLITE_MISUSE, which fail() then handles
    // without asking the connection for details.
    const auto prepared = connection != nullptr ? sqlite3_prepare_v2 (connection, sql, -1, &statement, nullptr) : SQLITE_MISUSE;

    if (prepared != SQLITE_OK)
    {
        sqlite3_finalize (statement);
        statement = nullptr;
        fail (prepared);
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize (statement);
}

void SqliteStatement::fail (int resultCode) noexcept
{
    // The connection's extended code and errno belong to the call that just failed.
    const bool fromConnection = connection != nullptr && resultCode != SQLITE_MISUSE;
    const auto code = fromConnection ? sqlite3_extended_errcode (connection) : resultCode;
    const auto systemErrno = fromConnection ? sqlite3_system_errno (connection) : 0;

    hasFailed = true;
    // The extended code is used only if its low byte matches the result: 778 & 0xff is 10, so 778
    // refines a plain 10 (SQLITE_IOERR).
    failure = StoreResult::fromSqlite ((code & 0xff) == (resultCode & 0xff) ? code : resultCode, systemErrno);

    // A code that names no failure of its own (a misuse) still means nothing was written.
    if (failure.wasDone())
        failure = StoreResult::writeFailed();
}

void SqliteStatement::checkBind (int result) noexcept
{
    // Only the first failed bind is recorded, so later binds in the chain cannot hide the cause.
    if (result != SQLITE_OK && ! hasFailed)
        fail (result);
}

SqliteStatement& SqliteStatement::bind (int position, juce::int64 value)
{
    checkBind (statement != nullptr ? sqlite3_bind_int64 (statement, position, (sqlite3_int64) value) : SQLITE_MISUSE);
    return *this;
}

SqliteStatement& SqliteStatement::bind (int position, int value)
{
    checkBind (statement != nullptr ? sqlite3_bind_int (statement, position, value) : SQLITE_MISUSE);
    return *this;
}

SqliteStatement& SqliteStatement::bind (int position, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    // SQLITE_TRANSIENT makes SQLite copy the text now, since the caller's string may be a
    // temporary.
    checkBind (statement != nullptr ? sqlite3_bind_text (statement, position, utf8, (int) std::strlen (utf8), SQLITE_TRANSIENT)
                                    : SQLITE_MISUSE);
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob (int position, const juce::MemoryBlock& data)
{
    // JUCE's empty block has no data pointer, which SQLite would store as NULL.
    static const char noBytes = 0;
    const void* bytes = data.getSize() > 0 ? data.getData() : &noBytes;

    // SQLITE_STATIC means no copy is made: the block must stay alive and unchanged until the
    // statement has finished stepping or the parameter is bound again.
    checkBind (statement != nullptr && data.getSize() <= (size_t) std::numeric_limits<int>::max()
                   ? sqlite3_bind_blob (statement, position, bytes, (int) data.getSize(), SQLITE_STATIC)
                   : SQLITE_MISUSE);
    return *this;
}

SqliteStatement& SqliteStatement::bindNull (int position)
{
    checkBind (statement != nullptr ? sqlite3_bind_null (statement, position) : SQLITE_MISUSE);
    return *this;
}

bool SqliteStatement::execute()
{
    if (hasFailed)
        return false;

    // A returned row counts as failure too: SQLITE_ROW maps to done, which fail() turns into
    // writeFailed.
    if (const auto result = sqlite3_step (statement); result != SQLITE_DONE)
        fail (result);

    return ! hasFailed;
}

int SqliteStatement::executeCountingChanges()
{
    // Zero means the statement ran but matched no rows, unlike -1.
    return execute() ? sqlite3_changes (connection) : -1;
}

bool SqliteStatement::next()
{
    if (hasFailed)
        return false;

    const auto result = sqlite3_step (statement);

    if (result == SQLITE_ROW)
        return true;

    if (result != SQLITE_DONE)
        fail (result);

    return false;
}

void SqliteStatement::reset()
{
    // A statement that never prepared keeps its failure, since there is nothing to run again.
    if (statement == nullptr)
        return;

    sqlite3_reset (statement);
    // sqlite3_reset leaves the bound values in place, so they are cleared separately.
    sqlite3_clear_bindings (statement);
    hasFailed = false;
    failure = StoreResult::done();
}

juce::int64 SqliteStatement::getInt64 (int column) const   { return (juce::int64) sqlite3_column_int64 (statement, column); }
int SqliteStatement::getInt (int column) const             { return sqlite3_column_int (statement, column); }
bool SqliteStatement::isNull (int column) const            { return sqlite3_column_type (statement, column) == SQLITE_NULL; }

juce::String SqliteStatement::getText (int column) const
{
    const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (statement, column));
    // Asked for after the text, because fetching the text may convert the value and change its
    // byte count.
    const auto numBytes = sqlite3_column_bytes (statement, column);
    return text != nullptr ? juce::String::fromUTF8 (text, numBytes) : juce::String();
}

void SqliteStatement::getBlob (int column, juce::MemoryBlock& target) const
{
    const auto* bytes = sqlite3_column_blob (statement, column);
    const auto numBytes = (size_t) juce::jmax (0, sqlite3_column_bytes (statement, column));

    if (bytes != nullptr && numBytes > 0)
        target.replaceAll (bytes, numBytes);
    else
        target.reset();
}

bool SqliteStatement::exec (sqlite3* connection, const char* sql)
{
    return connection != nullptr && sqlite3_exec (connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace kelvjuce
