#pragma once

#include "kelvjuce/StoreResult.h"

#include <juce_core/juce_core.h>

struct sqlite3;
struct sqlite3_stmt;

namespace kelvjuce
{

/**
    One prepared SQLite statement, finalised when it goes out of scope.

    Values always go in as bound parameters (numbered from 1), never into the text.
    A statement that failed to prepare reports failure from every step.
*/
class SqliteStatement
{
public:
    /** Prepares the text on the connection (a null connection gives a failed statement). */
    SqliteStatement (sqlite3* connection, const char* sql);
    ~SqliteStatement();

    bool isValid() const noexcept       { return statement != nullptr; }

    SqliteStatement& bind (int position, juce::int64 value);
    SqliteStatement& bind (int position, int value);
    SqliteStatement& bind (int position, const juce::String& text);

    /** Binds the bytes as a blob; an empty block binds a zero-length blob, never NULL. */
    SqliteStatement& bindBlob (int position, const juce::MemoryBlock& data);
    SqliteStatement& bindNull (int position);

    /** Runs a statement that returns no rows; true when it completed. */
    bool execute();

    /** Runs a statement that changes rows and returns how many it changed; -1 when it
        did not complete. */
    int executeCountingChanges();

    /** Steps to the next row: true while a row is ready; false at the end or on an error. */
    bool next();

    /** True when the last step ended with an error (or the statement never prepared). */
    bool failed() const noexcept        { return hasFailed; }

    /** Why the statement failed, from SQLite's code and the failed system call's errno as
        they were when it failed (done while it has not failed). */
    StoreResult getFailure() const noexcept     { return failure; }

    /** Clears the bindings and makes the statement ready to run again. */
    void reset();

    juce::int64 getInt64 (int column) const;
    int getInt (int column) const;
    bool isNull (int column) const;
    juce::String getText (int column) const;
    void getBlob (int column, juce::MemoryBlock& target) const;

    /** Runs one statement text without parameters; true when it succeeded. */
    static bool exec (sqlite3* connection, const char* sql);

private:
    void checkBind (int result) noexcept;

    /** Marks the statement failed with SQLite's code, reading the errno behind it. */
    void fail (int resultCode) noexcept;

    sqlite3* const connection;
    sqlite3_stmt* statement = nullptr;
    bool hasFailed = false;
    StoreResult failure = StoreResult::done();

    JUCE_DECLARE_NON_COPYABLE (SqliteStatement)
};

} // namespace kelvjuce
