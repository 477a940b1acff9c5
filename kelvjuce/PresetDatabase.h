#pragma once

#include <juce_core/juce_core.h>

#include <vector>

struct sqlite3;

namespace kelvjuce
{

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

    /** Creates a new database file holding the schema and no bank; false if that fails
        (a file that did not exist before is removed again). */
    static bool createFile (const juce::File& file);

    /** How long a statement waits for another connection's lock before it fails. */
    static constexpr int busyTimeoutMs = 5000;

    /** Sets that wait for every connection from its next open or transaction on
        (busyTimeoutMs until set; a test of a lock held long shortens it). Any thread. */
    static void setBusyTimeout (int milliseconds) noexcept;
    static int getBusyTimeout() noexcept;

    /** Opens a connection on an existing file and checks that it is an intact database of
        this schema; a read-only connection never writes the file. On false a connection
        object may remain (SQLite makes one even when opening fails): close() releases it.
        An open connection is closed first. */
    bool open (const juce::File& file, bool readOnly = false);

    /** True when the last open or transaction failed because another connection held the
        file locked for longer than the busy timeout: the file is in use, not damaged. */
    bool lastFailureWasBusy() const noexcept    { return busyFailure; }

    bool isReadOnly() const noexcept            { return readOnlyConnection; }

    /** Closes the connection; false when there was none. */
    bool close();

    bool isOpen() const noexcept        { return connection != nullptr; }

    /** SQLite's data version of the file: it changes when another connection (another
        program) commits a change, never for this connection's own; -1 when unreadable. */
    juce::int64 readDataVersion() const;

    //==============================================================================
    /** Every banks row ordered by bankindex, then bankid; false when the read failed. */
    bool readBankRows (std::vector<BankRow>& rows) const;

    /** Every presets row ordered by presetid; false when the read failed. */
    bool readPresetRows (std::vector<PresetRow>& rows) const;

    /** Replaces the target's bytes with a content row's; false when there is no such row,
        or its content is NULL, not a blob, empty or larger than maxBytes (a hand-made file). */
    bool readContent (juce::int64 contentId, juce::MemoryBlock& target, size_t maxBytes) const;

    //==============================================================================
    /** Runs the statements (a callable returning bool) in one transaction: committed when
        they all succeed, rolled back otherwise. True when committed. */
    template <typename Statements>
    bool transact (Statements&& statements)
    {
        busyFailure = false;
        Transaction transaction (*this);

        if (! transaction.isActive())
            return false;

        if (! statements())
        {
            noteFailure();
            return false;
        }

        return transaction.commit();
    }

    //==============================================================================
    // The updates and deletes by id fail unless they change exactly one row: a row that
    // another program removed is never taken for a change that happened.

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

        bool isActive() const noexcept     { return active; }

        /** Commits; a failed COMMIT (a deferred foreign-key failure leaves the transaction
            open) is rolled back. */
        bool commit();

    private:
        void rollback();

        PresetDatabase& owner;
        bool active = false;

        JUCE_DECLARE_NON_COPYABLE (Transaction)
    };

    bool verifySchema() const;
    juce::int64 lastInsertedRowId() const;

    /** Records whether the connection's last error was a lock held elsewhere. */
    void noteFailure() noexcept;

    sqlite3* connection = nullptr;
    bool readOnlyConnection = false;
    bool busyFailure = false;

    JUCE_DECLARE_NON_COPYABLE (PresetDatabase)
};

} // namespace kelvjuce
