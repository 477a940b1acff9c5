#pragma once

#include "kelvjuce/PresetCache.h"
#include "kelvjuce/PresetDatabase.h"
#include "kelvjuce/PresetRecords.h"

#include <juce_events/juce_events.h>

namespace kelvjuce
{

/** Codes of the store's change messages: the first field of a message text. */
namespace PresetMessageCodes
{
    constexpr const char* databaseOpened = "do";
    constexpr const char* databaseClosed = "dc";
    constexpr const char* bankInserted = "bi";   // ;bank
    constexpr const char* bankDeleted = "bd";    // ;bank
    constexpr const char* bankChanged = "bh";    // ;bank
    constexpr const char* presetChanged = "ph";  // ;bank;slot
    constexpr const char* databaseReread = "dr"; // another program changed the file: read anew
}

/**
    The preset store: banks of 128 slots in an SQLite database, each slot empty or holding
    a named preset with a flag and an opaque binary content.

    Every read is answered from an in-memory cache (PresetCache) under the read lock
    (contents are read from the database, checked to come from the file the cache was read
    from). Every change runs under the write lock as one transaction of the database
    (PresetDatabase) that either commits completely or is rolled back, and returns one
    StoreResult naming what came of it; the cache is rebuilt from the database afterwards,
    and a change that happened is announced with one action message (a TokenList: "do",
    "dc", "bi;bank", "bd;bank", "bh;bank", "ph;bank;slot", "dr", see PresetMessageCodes),
    posted under the lock and delivered later on the message thread. Records are written and read by
    PresetRecords, whose readers and limits the store offers as its own.

    Banks are addressed by index (0 to getNumBanks() - 1), slots by 0 to 127. Indexes
    outside these ranges read as empty and are refused by the change operations.
    Preset and bank records (XML) carry presets to files and the clipboard.
*/
class PresetManager : public juce::ActionBroadcaster,
                      private PresetRecords
{
public:
    /** Slots in every bank. */
    static constexpr int slotsPerFixedBank = 128;

    /** The record format, the name and content limits: see PresetRecords. */
    using PresetRecords::managerFormatVersion;
    using PresetRecords::maxNameLength;
    using PresetRecords::maxContentBytes;

    using CachedBank = PresetCache::CachedBank;
    using CachedPreset = PresetCache::CachedPreset;

    /** A closed store whose records carry the given product name. */
    explicit PresetManager (const juce::String& productName);

    /** Deletes an owned importer, then closes the database. */
    ~PresetManager() override;

    //==============================================================================
    /** Creates a new database file holding the schema and no bank; false if that fails. */
    static bool createDatabaseFile (const juce::File& file);

    /** Opens the store on a database file, creating it when missing. A file that is not a
        database of this schema is refused (invalid input); one that another program holds
        locked for longer than the busy timeout is busy, and may be opened again later.
        Banks whose indexes are out of order are renumbered; preset rows that cannot be
        placed in banks of 128 are left in the file and ignored (getNumIgnoredRows). An
        open store is closed first. Sends "do" on success. */
    StoreResult open (const juce::File& file);

    /** Opens like open(), but busy at once, without waiting, while another program holds the
        file locked: for trying again and again until it is free. */
    StoreResult openIfFree (const juce::File& file);

    /** Opens an existing database for reading only (the factory database): nothing in the
        file is ever written or repaired, so a missing file, or banks that cannot be placed,
        are refused; every change operation then fails. Sends "do". */
    StoreResult openReadOnly (const juce::File& file);

    /** Why the store is closed: the cause of its last failed open (busy, corrupt, no
        permission, invalid input, write failed), or write failed before any open and after
        close(); done while open. A change of a closed store gives the same cause when it is
        the file's own (busy, corrupt, no permission), else write failed. */
    StoreResult getOpenResult() const;

    /** The database file of the last open (none before it), for telling the user. */
    juce::File getFile() const;

    /** Reads the database anew when another program changed it since the store last read
        it, sending "dr"; true when it did. */
    bool reloadIfChangedElsewhere();

    /** Preset rows of the file that the store ignores, as read at the last open or reload:
        rows outside a bank's slots, of a missing bank, or a second row for a slot. */
    int getNumIgnoredRows() const;

    /** Closes the database (sending "dc") when open; the cache is kept. */
    void close();

    bool isOpen() const;

    /** True: every bank has 128 slots. */
    bool hasFixedBankSize() const noexcept      { return slotsPerBank > 0; }

    using PresetRecords::getProductName;

    //==============================================================================
    int getNumBanks() const;
    int getNumPresets (int bank) const;
    juce::String getBankName (int bank) const;

    /** The name inside the cache, valid until the next change. */
    const juce::String& getBankNameRef (int bank) const;

    juce::String getPresetName (int bank, int slot) const;

    /** The name inside the cache, valid until the next change. */
    const juce::String& getPresetNameRef (int bank, int slot) const;

    int getPresetFlag (int bank, int slot) const;
    bool isPresetEmpty (int bank, int slot) const;

    /** Replaces the target's bytes with the slot's content; the target is unchanged unless
        the result is done. Invalid input for an empty slot or a content the store would not
        take; busy while another program holds the file; when another program has changed
        the file since the store read it, the cache is read anew ("dr" is sent) and the
        result is changed elsewhere, so that no other preset's content is taken for this
        slot's. */
    StoreResult getPresetContent (int bank, int slot, juce::MemoryBlock& target);

    //==============================================================================
    // Every change returns done, or the one cause it did not happen: invalid input (an
    // empty slot, a name or content the store does not take, a refused record, no such
    // bank or slot), busy, changed elsewhere (nothing was written; the store now shows what
    // the file holds and "dr" was sent) or write failed. Only a change that happened sends
    // its message.

    /** Sets a filled slot's flag; invalid for an empty slot. The same flag writes nothing, and is
        done once the file is found unchanged by other programs. */
    StoreResult setPresetFlag (int bank, int slot, int flag);

    /** Stores a new content in the slot, keeping its name and flag; an empty content is invalid. */
    StoreResult setPresetContent (int bank, int slot, const juce::MemoryBlock& content);

    /** Renames a filled slot; invalid for an empty slot. The same name writes nothing, and is
        done once the file is found unchanged by other programs. */
    StoreResult renamePreset (int bank, int slot, const juce::String& name);

    /** Empties the slot. A slot empty already writes nothing, and is done once the file is
        found unchanged by other programs. */
    StoreResult clearPreset (int bank, int slot);

    /** Stores name, flag and content in the slot, or empties it when content is null. */
    StoreResult storePreset (int bank, int slot, const juce::String& name, int flag, const juce::MemoryBlock* content);

    /** Stores a preset record (first-version presets are converted with the given name). */
    StoreResult storePresetFromXml (int bank, int slot, juce::XmlElement& record, const juce::String& nameForConvertedPreset);

    /** Renames a bank. The same name writes nothing, and is done once the file is found
        unchanged by other programs. */
    StoreResult renameBank (int bank, const juce::String& name);

    /** Deletes a bank with its presets; the banks after it move down by one. */
    StoreResult deleteBank (int bank);

    /** Inserts an empty bank. An index below 0 counts from the end (-1 appends); the
        result is clamped to 0..getNumBanks(). Sends "bi" with the index used. */
    StoreResult insertBank (int index, const juce::String& name);

    /** Inserts a bank from a bank record; a refused record (invalid input) inserts nothing.
        Every preset child is read and checked before anything is written, so the file is
        locked only for the writes. Refused preset children are counted in refusedPresets:
        the bank is then inserted with the accepted presets and the result is still done. */
    StoreResult insertBankFromXml (int index, juce::XmlElement& record, int* refusedPresets = nullptr);

    /** Inserting slots needs banks of variable size: always invalid input here. */
    StoreResult insertPreset (int bank, int index, const juce::String& name, int flag, const juce::MemoryBlock* content);

    /** Makes a bank a copy of another store's bank (name and every slot) in one transaction,
        sending the messages that renameBank, then per slot clearPreset or setPresetContent,
        renamePreset and setPresetFlag would send. */
    StoreResult copyBankFrom (const PresetManager& source, int sourceBank, int targetBank);

    //==============================================================================
    /** The slot's preset record, or null when there is none to give: readResult (when
        given) then says why: invalidInput for an empty slot or one the store would refuse,
        else why its content could not be read (a store changed by another program is read
        anew, as by getPresetContent). */
    std::unique_ptr<juce::XmlElement> createPresetXml (int bank, int slot, StoreResult* readResult = nullptr);

    /** The bank's record with one "preset" child (carrying "index") per filled slot, null for
        no such bank (readResult invalidInput). A slot the store would refuse is left out; a
        content that could not be read gives no record at all rather than a bank short of a
        preset, and readResult says why. */
    std::unique_ptr<juce::XmlElement> createBankXml (int bank, StoreResult* readResult = nullptr);

    /** The readers of preset and bank records: see PresetRecords. */
    using PresetRecords::parsePresetXml;
    using PresetRecords::upgradePresetXml;
    using PresetRecords::parseBankXml;
    using PresetRecords::isReadableFormatVersion;

    /** Installs the importer of first-version presets (null removes it), by default taking
        ownership; an owned importer is deleted when replaced and with the store. The same
        importer again keeps it. */
    void setPresetImporter (PresetImporter* newImporter, bool takeOwnership = true);

    /** Installs the check a record's content must pass to be stored (storePresetFromXml,
        insertBankFromXml): the product refuses on store what it would refuse on load. */
    void setContentCheck (PresetRecords::ContentCheck check);

private:
    struct SlotCopy;

    template <typename Statements>
    StoreResult runTransaction (Statements&& statements);

    /** Done when the file still holds what the cache was read from; otherwise reads it anew
        ("dr") and gives changed elsewhere, or why its version could not be read. A change
        that would change nothing still asks, so that it never reports done for a file it
        has not seen. */
    StoreResult checkUnchangedElsewhere();

    /** The result of a change that cannot start: the closed store's, else invalid input. */
    StoreResult refusal() const;

    /** What a change of the closed store gives: the cause its last open failed with when it
        was the file's own (busy, corrupt, no permission), write failed otherwise. */
    StoreResult closedResult() const;

    StoreResult openFile (const juce::File& file, bool readOnly, bool waitForLock);
    bool reloadCache();

    /** Rebuilds the cache, renumbering the banks first when they cannot be placed and the
        file may be written; invalid input when the banks still cannot be placed. */
    StoreResult reloadAndRepairCache();

    /** Reads the cache anew and sends "dr": another program changed the file. */
    void rereadChangedFile();

    /** Gives a slot (an empty one may have no row yet) a content, name and flag. */
    bool writeSlot (juce::int64 bankId, int slot, juce::int64 presetId, juce::int64 contentId,
                    const juce::String& name, int flag);
    StoreResult readContent (juce::int64 presetId, juce::MemoryBlock& target) const;
    std::unique_ptr<juce::XmlElement> createPresetXmlById (juce::int64 presetId, StoreResult& readResult) const;
    std::unique_ptr<juce::XmlElement> createBankXmlById (juce::int64 bankId, StoreResult& readResult) const;

    /** Reads the file anew when a read found it changed by another program; passes the result on. */
    StoreResult rereadIfChanged (StoreResult readResult);
    static int applyInsertionIndexRule (int index, int count) noexcept;

    PresetDatabase database;
    const int slotsPerBank = slotsPerFixedBank;
    PresetCache cache { slotsPerBank };
    juce::ReadWriteLock lock;
    StoreResult openResult = StoreResult::writeFailed();
    juce::File storeFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};

} // namespace kelvjuce
