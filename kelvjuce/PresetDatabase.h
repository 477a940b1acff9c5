#pragma once

#include "kelvjuce/StoreResult.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

struct sqlite3;

namespace kelvjuce
{

class SqliteStatement;

/**
    The preset store's SQLite connection: the schema, every statement the store runs, and
    transactions that commit completely or roll back.

    Values always go into statements as bound parameters. Nothing here locks: the store
    (PresetManager) calls these under its own read-write lock. With no connection every
    statement fails.
*/
class PresetDatabase
{
public:
    /** One row of the banks table. */
    struct BankRow
    {
        juce::int64 bankId = 0;
        juce::int64 bankIndex = 0;
        juce::String name;
    };

    /** One row of the presets table; contentId is 0 when the column is NULL. */
    struct PresetRow
    {
        juce::int64 presetId = 0;
        juce::int64 bankId = 0;
        juce::int64 presetIndex = 0;
        juce::String name;
        juce::int64 contentId = 0;
        int flag = 0;
    };

    PresetDatabase() = default;
    ~PresetDatabase();

    /** Creates a new database file holding the schema and no bank (an existing zero-length
        file is set up in place); otherwise the cause SQLite gave, and a file that did not
        exist before is removed again. */
    static StoreResult createFile (const juce::File& file);

    /** How long a statement waits for another connection's lock before it fails. */
    static constexpr int busyTimeoutMs = 5000;

    /** Sets that wait for every connection from its next open or transaction on
        (busyTimeoutMs until set; a test of a lock held long shortens it). Any thread. */
    static void setBusyTimeout (int milliseconds) noexcept;
    static int getBusyTimeout() noexcept;

    /** Opens a connection on an existing file and checks that it is an intact database of
        this schema; a read-only connection never writes the file. Busy when another
        connection held the file locked for longer than the busy timeout (the file is in use,
        not damaged), corrupt for a file SQLite finds damaged or not a database at all,
        invalid input for a sound database without the store's tables, no permission when
        the file may not be opened, else the cause SQLite gave. On failure a connection object may remain (SQLite makes
        one even when opening fails): close() releases it. An open connection is closed first.
        Without waitForLock the open does not wait for another connection's lock (its later
        transactions wait the busy timeout as always). */
    StoreResult open (const juce::File& file, bool readOnly = false, bool waitForLock = true);

    bool isReadOnly() const noexcept            { return readOnlyConnection; }

    /** Closes the connection; false when there was none. */
    bool close();

    bool isOpen() const noexcept        { return connection != nullptr; }

    /** SQLite's data version of the file: it changes when another connection (another
        program) commits a change, never for this connection's own; none when the query
        failed, which says nothing about other programs: `failure` (when given) then says
        busy while another program holds the file, else read failed. */
    std::optional<juce::int64> readDataVersion (StoreResult* failure = nullptr) const;

    //==============================================================================
    /** Every banks row ordered by bankindex, then bankid; false when the read failed. */
    bool readBankRows (std::vector<BankRow>& rows) const;

    /** Every presets row ordered by presetid; false when the read failed. */
    bool readPresetRows (std::vector<PresetRow>& rows) const;

    /** Replaces the target's bytes with a content row's, read in one read transaction that
        first checks the file's data version against expectedDataVersion: changed elsewhere
        when another program has committed since (the contentid may name another preset's
        row now), busy when the file stays locked, corrupt or no permission where SQLite
        says so, read failed for any other failure (the version included), invalid input
        when there is no such row, or its content is NULL, not a blob, empty or larger than
        maxBytes (a hand-made file). The target is left alone unless the read was done. */
    StoreResult readContent (juce::int64 contentId, juce::int64 expectedDataVersion,
                             juce::MemoryBlock& target, size_t maxBytes) const;

    //==============================================================================
    /** Runs the statements (a callable returning bool or StoreResult) in one transaction:
        committed when they all succeed, rolled back otherwise. A statement that returned
        false is named by the cause of its failure: SQLite's error, or not found when a
        change by id found no row. */
    template <typename Statements>
    StoreResult transact (Statements&& statements)
    {
        Transaction transaction (*this);

        if (! transaction.isActive())
            return transaction.getFailure();

        // Named before the rollback replaces the connection's error.
        const auto result = toResult (statements());

        if (! result.wasDone())
            return result;

        return transaction.commit();
    }

    /** Done, or the cause of the last failed statement: a statement returned false. */
    StoreResult toResult (bool succeeded) const noexcept        { return succeeded ? StoreResult::done() : lastFailure; }
    StoreResult toResult (StoreResult result) const noexcept    { return result; }

    //==============================================================================
    // The updates and deletes by id fail unless they change exactly one row: a row that is
    // gone is never taken for a change that happened, and fails as not found.

    /** A new content row; its contentid, or 0 when the insert failed. */
    juce::int64 insertContent (const juce::MemoryBlock& content);
    bool deleteContentRow (juce::int64 contentId);

    /** A new banks row; its bankid, or 0 when the insert failed. */
    juce::int64 insertBankRow (int bankIndex, const juce::String& name);
    bool deleteBankRow (juce::int64 bankId);
    bool updateBankName (juce::int64 bankId, const juce::String& name);
    bool updateBankIndex (juce::int64 bankId, int bankIndex);

    /** Adds 1 (increment) or -1 to bankindex of every bank, or, when fromIndex is 0 or more,
        of the banks at fromIndex or above (inclusive) or above it (not inclusive). */
    bool shiftBankIndices (bool increment, int fromIndex, bool inclusive);

    /** A new presets row (contentid NULL when contentId is 0); its presetid, or 0 on failure. */
    juce::int64 insertPresetRow (juce::int64 bankId, int presetIndex, const juce::String& name, int flag, juce::int64 contentId);

    /** Empty presets rows for the slots 0 to numSlots - 1 that slotTaken (may be null) does not mark. */
    bool insertEmptyPresetRows (juce::int64 bankId, int numSlots, const bool* slotTaken);

    bool updatePresetName (juce::int64 presetId, const juce::String& name);
    bool updatePresetFlag (juce::int64 presetId, int flag);

    /** Sets a presets row's contentid; -1 stands for NULL. */
    bool updatePresetContentId (juce::int64 presetId, juce::int64 contentId);

    /** Empties a slot's row: empty name, flag 0, contentid NULL. */
    bool resetPresetRow (juce::int64 presetId);

    bool deleteBankPresetRows (juce::int64 bankId);

private:
    /** One transaction on a connection: rolled back unless committed. */
    class Transaction
    {
    public:
        explicit Transaction (PresetDatabase& database);
        ~Transaction();

        bool isActive() const noexcept                 { return active; }

        /** Why BEGIN failed. */
        StoreResult getFailure() const noexcept        { return failure; }

        /** Commits; a failed COMMIT (a deferred foreign-key failure leaves the transaction
            open) is rolled back. */
        StoreResult commit();

    private:
        void rollback();

        PresetDatabase& owner;
        bool active = false;
        StoreResult failure = StoreResult::done();

        JUCE_DECLARE_NON_COPYABLE (Transaction)
    };

    StoreResult verifySchema() const;
    juce::int64 lastInsertedRowId() const;

    /** The cause of the connection's last error, as StoreResult::fromSqlite names it. */
    StoreResult lastError() const noexcept;

    /** Keeps a failed statement's cause for toResult(); false. */
    bool failed (const SqliteStatement& statement) const noexcept;

    /** Runs a change of the row with that id (rowQuery selects it by id): false, with the
        cause kept, unless it changed exactly one row. */
    bool changeOneRow (SqliteStatement& change, const char* rowQuery, juce::int64 id) const;

    sqlite3* connection = nullptr;
    bool readOnlyConnection = false;

    /** The cause of the last failed statement of the change being made (write lock only). */
    mutable StoreResult lastFailure = StoreResult::writeFailed();

    JUCE_DECLARE_NON_COPYABLE (PresetDatabase)
};

} // namespace kelvjuce
