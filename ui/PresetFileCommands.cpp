/*
 * Moves presets and banks between the store and the outside world, as XML documents in files or on
 * the clipboard. On the way in, text or a file is parsed under a size limit and the resulting
 * element, if there is one, goes to the store, which decides whether it is valid. On the way out,
 * the store creates the element first and it is then written to a file or placed on the clipboard.
 * A null element is the sign of failure in both directions, and the StoreResult beside it carries
 * the cause. A cut is a copy followed by a removal in the store.
 */
#include "ui/PresetFileCommands.h"

#include "core/PreferencesManager.h"
#include "core/SharedRes.h"
#include "core/UserPrompts.h"
#include "kelvjuce/CheckedFileWriter.h"
#include "kelvjuce/XmlGuard.h"
#include "kelvjuce/gui/ClipboardTextReader.h"

namespace
{
    constexpr const char* presetFilters = "*.kvp";
    // Used for opening only: an export filters by presetFilters, so the second pattern is read but
    // not offered as a format to write.
    constexpr const char* presetImportFilters = "*.kvp;*.svr";
    constexpr const char* bankFilters = "*.kvb";
    // Written without the dot, because chooseFile() puts one in itself when it offers a file name.
    constexpr const char* presetExtension = "kvp";
    constexpr const char* bankExtension = "kvb";

    constexpr const char* invalidBankTitle = "Invalid bank";

    // Replaces the byte limit only; the other limits keep the defaults of OutsideTextLimits. The
    // value is 64 * 1024 * 1024 = 67108864, which fits size_t on 32-bit builds too.
    kelvjuce::xml::OutsideTextLimits recordLimits()
    {
        kelvjuce::xml::OutsideTextLimits limits;
        limits.maxBytes = (size_t) PresetFileCommands::maxRecordTextBytes;
        return limits;
    }

    /** The one element of a record document from outside (text that is too large, not
        well-formed or nests too deep never reaches the parser), or null. */
    std::unique_ptr<juce::XmlElement> parseRecordText (const juce::String& text)
    {
        return kelvjuce::xml::parseOutsideText (text, nullptr, recordLimits());
    }

    // Uses the same limits as parseRecordText(), so a record is held to one size whether it is
    // imported or pasted.
    std::unique_ptr<juce::XmlElement> parseRecordFile (const juce::File& file)
    {
        return kelvjuce::xml::parseOutsideFile (file, nullptr, recordLimits());
    }

    /** The clipboard's text, or none after saying why it could not be read whole: a text
        cut short or lost is never taken for a record that is not valid. */
    std::optional<juce::String> readClipboardText()
    {
        juce::String text;
        const auto read = kelvjuce::ClipboardTextReader::read (text);

        if (read.wasOk())
            return text;

        // The empty optional tells the caller that the user has already been informed, so it just
        // returns. A successful read goes on to the parser whatever the text is.
        UserPrompts::notify ("Clipboard error", "The clipboard text could not be read whole (" + read.getErrorMessage()
                                                    + "), so nothing was pasted");
        return std::nullopt;
    }

    // Gives "1 preset", but "0 presets" and "2 presets".
    juce::String countOfPresets (int count)
    {
        return juce::String (count) + (count == 1 ? " preset" : " presets");
    }

    // The default TextFormat includes the XML declaration, so the text is a complete document and
    // not a bare element.
    juce::String toDocumentText (const juce::XmlElement& record)
    {
        return record.toString (juce::XmlElement::TextFormat());
    }

    /** Puts the text on the clipboard; true when the clipboard gives exactly that text back. */
    bool copyToClipboard (const juce::String& text)
    {
        // copyTextToClipboard() returns nothing, so reading the text back is how a failure is
        // noticed. The comparison is exact: text that comes back altered in any character counts
        // as not copied.
        juce::SystemClipboard::copyTextToClipboard (text);
        return juce::SystemClipboard::getTextFromClipboard() == text;
    }

    /** Puts the record on the clipboard. A cut then removes the original, but only once the
        clipboard holds the record: a cut that could not copy says so and loses nothing.
        What names the record in that notice ("preset", "bank"). */
    void copyOrCut (const juce::XmlElement& record, bool cut, const juce::String& what,
                    const std::function<void()>& removeOriginal)
    {
        const bool copied = copyToClipboard (toDocumentText (record));

        // A plain copy ends here; the result of reading back only decides whether a cut may remove
        // the original.
        if (! cut)
            return;

        // The callback runs before this function returns, so what its lambda captured is still
        // alive.
        if (copied)
            removeOriginal();
        else
            UserPrompts::notify ("Clipboard error", "The " + what + " could not be placed on the clipboard, so it was not cut");
    }

    /** Writes an exported record, or says why there is none (the store's answer to the read,
        `unreadable` when it refused the record) or why the file could not be written. */
    void writeRecord (const juce::File& file, const juce::XmlElement* record, kelvjuce::StoreResult read,
                      const juce::File& storeFile, const UserPrompts::Refusal& unreadable)
    {
        // Without a record, no file is touched, and `read` holds the cause the store gave.
        if (record == nullptr)
        {
            UserPrompts::reportStoreResult (read, storeFile, "exported", unreadable);
            return;
        }

        const auto written = kelvjuce::writeXmlFileChecked (file, *record);

        if (written.failed())
            UserPrompts::notify ("Export error", written.getErrorMessage());
    }
}

//==============================================================================
bool PresetFileCommands::hasClipboardText()
{
    return kelvjuce::ClipboardTextReader::hasText();
}

// Runs the dialog, then turns the typed name into the final one in steps: trim, then extension,
// then the question about replacing. For example, "Lead" typed in a preset export becomes
// "Lead.kvp"; if that file exists, the dialog has asked about "Lead" at most, so
// confirmReplacing() asks again for the real target.
juce::File PresetFileCommands::chooseFile (bool forSaving, const juce::String& filters, const juce::String& extension,
                                           const juce::String& offeredName)
{
    auto* preferences = SharedRes::findPreferences();
    // Without preferences the dialog still opens, with no folder given, and the chosen folder is
    // not remembered.
    const auto folder = preferences != nullptr ? preferences->getLastDialogDirectory() : juce::File();
    // Characters that file names may not hold are removed, so "Bass/Lead" is offered as
    // "BassLead". A name with nothing left is offered as no name at all, rather than as a bare
    // ".kvp".
    const auto offeredFileName = juce::File::createLegalFileName (offeredName.trim());

    const auto typed = forSaving ? UserPrompts::chooseFileToSave ("Choose destination file", folder, filters,
                                                                  offeredFileName.isEmpty() ? juce::String() : offeredFileName + "." + extension)
                                 : UserPrompts::chooseFileToOpen ("Choose file", folder, filters);

    if (typed == juce::File())
        return {};

    // Remembered before the name is checked, so the folder is kept even if the user then declines
    // to replace a file.
    if (preferences != nullptr)
        preferences->setLastDialogDirectory (typed.getParentDirectory());

    // Spaces typed around a name are not meant as part of it ("name.kvp  " would be a file
    // that the dialogs' filters never show).
    const auto name = typed.getFileName().trim();

    if (name.isEmpty())
        return {};

    auto file = typed.getSiblingFile (name);

    // Applies to opening as well: "Lead" typed in a preset import means "Lead.kvp". An extension
    // that was typed is kept.
    if (file.getFileExtension().isEmpty())
        file = file.withFileExtension (extension);

    // A save dialog has asked about replacing the name as typed, not this one.
    return ! forSaving || file == typed || confirmReplacing (file) ? file : juce::File();
}

// True without a question when nothing would be overwritten.
bool PresetFileCommands::confirmReplacing (const juce::File& file)
{
    return ! file.exists()
        || UserPrompts::ask ("File already exists",
                             "There's already a file called: " + file.getFullPathName() + "\n\nAre you sure you want to overwrite it?",
                             "Overwrite", "Cancel", juce::MessageBoxIconType::WarningIcon);
}

// The shared end of importBank() and pasteBank(), which hand over a null record when parsing
// failed.
void PresetFileCommands::insertBankRecord (int index, juce::XmlElement* record, const juce::String& refusal,
                                           const juce::String& verb)
{
    // Counts the direct children before the store gets the record. The store gives back only the
    // number it refused, so this total is needed to work out how many were taken.
    int numPresets = 0;

    if (record != nullptr)
        for (const auto* child : record->getChildIterator())
            if (kelvjuce::PresetRecords::isPresetXml (*child))
                ++numPresets;

    if (record == nullptr)
    {
        UserPrompts::notify (invalidBankTitle, refusal);
        return;
    }

    int numRefused = 0;

    if (! UserPrompts::reportStoreResult (store.insertBankFromXml (index, *record, &numRefused), store.getFile(), verb,
                                          { invalidBankTitle, refusal }))
        return;

    // The bank stays in the store even though some presets were refused. With 128 presets and 3
    // refused, the notice speaks of 125 presets imported and 3 refused.
    if (numRefused > 0)
        UserPrompts::notify ("Bank imported in part",
                             "The bank was imported with " + countOfPresets (numPresets - numRefused) + "; "
                                 + countOfPresets (numRefused) + " in it " + (numRefused == 1 ? "was" : "were")
                                 + " refused, as not valid for this product");
}

//==============================================================================
void PresetFileCommands::importPreset (int bank, int slot)
{
    const auto file = chooseFile (false, presetImportFilters, presetExtension);

    if (file == juce::File())
        return;

    auto record = parseRecordFile (file);
    // One refusal serves two cases: a file that gives no XML element, and an element that the
    // store turns down.
    const UserPrompts::Refusal refusal { invalidPresetTitle, "The file does not contain a valid preset for this product" };

    // The file's name goes along with the record, "Warm Pad.kvp" as "Warm Pad"; a paste has no
    // such name and passes an empty string.
    if (record == nullptr)
        UserPrompts::notify (refusal.title, refusal.message);
    else
        UserPrompts::reportStoreResult (store.storePresetFromXml (bank, slot, *record, file.getFileNameWithoutExtension()),
                                        store.getFile(), "imported", refusal);
}

void PresetFileCommands::exportPreset (int bank, int slot)
{
    // An empty slot has nothing to export, so no dialog is shown.
    if (store.isPresetEmpty (bank, slot))
        return;

    const auto file = chooseFile (true, presetFilters, presetExtension, store.getPresetName (bank, slot));

    if (file == juce::File())
        return;

    // The store is read after the dialog has closed, so the file gets what the slot holds at that
    // moment. The initial done() is a placeholder that createPresetXml() can replace with its own
    // answer.
    auto read = kelvjuce::StoreResult::done();
    const auto record = store.createPresetXml (bank, slot, &read);
    writeRecord (file, record.get(), read, store.getFile(), { "Export error", "The preset could not be read from the preset database" });
}

void PresetFileCommands::importBank (int index)
{
    const auto file = chooseFile (false, bankFilters, bankExtension);

    if (file == juce::File())
        return;

    auto record = parseRecordFile (file);
    insertBankRecord (index, record.get(), "The file does not contain a valid bank for this product", "imported");
}

void PresetFileCommands::exportBank (int bank)
{
    // Keeps -1 (no bank) and numbers past the end away from the dialog: with 3 banks, 0 to 2 pass.
    if (! juce::isPositiveAndBelow (bank, store.getNumBanks()))
        return;

    const auto file = chooseFile (true, bankFilters, bankExtension, store.getBankName (bank));

    if (file == juce::File())
        return;

    auto read = kelvjuce::StoreResult::done();
    const auto record = store.createBankXml (bank, &read);
    writeRecord (file, record.get(), read, store.getFile(), { "Export error", "The bank could not be read from the preset database" });
}

//==============================================================================
void PresetFileCommands::copyPreset (bool cut, int bank, int slot)
{
    auto read = kelvjuce::StoreResult::done();
    const auto record = store.createPresetXml (bank, slot, &read);

    // For a preset, invalidInput is taken to mean an empty slot. The clipboard is then emptied, so
    // an earlier record does not stay there as if it had just been copied.
    if (record == nullptr)
    {
        // an empty slot copies nothing; a preset that could not be read says why
        if (read == kelvjuce::StoreResult::invalidInput())
            juce::SystemClipboard::copyTextToClipboard ({});
        else
            UserPrompts::reportStoreResult (read, store.getFile(), cut ? "cut" : "copied");

        return;
    }

    // Bank and slot are captured by value. The slot is cleared without a question, since by then
    // the clipboard is known to hold the preset.
    copyOrCut (*record, cut, "preset", [this, bank, slot] { UserPrompts::reportStoreResult (store.clearPreset (bank, slot), store.getFile(), "cut"); });
}

void PresetFileCommands::pastePreset (int bank, int slot)
{
    const auto text = readClipboardText();

    // The notice has already been shown by readClipboardText().
    if (! text.has_value())
        return;

    auto record = parseRecordText (*text);
    const UserPrompts::Refusal refusal { invalidPresetTitle, "The clipboard content is not a valid preset for this product" };

    if (record == nullptr)
        UserPrompts::notify (refusal.title, refusal.message);
    else
        UserPrompts::reportStoreResult (store.storePresetFromXml (bank, slot, *record, {}), store.getFile(), "pasted", refusal);
}

// Has no range check of its own: when the store gives no record for the bank, its answer is
// reported, and neither the clipboard nor the store's bank is touched.
void PresetFileCommands::copyBank (bool cut, int bank)
{
    auto read = kelvjuce::StoreResult::done();
    const auto record = store.createBankXml (bank, &read);

    if (record == nullptr)
        UserPrompts::reportStoreResult (read, store.getFile(), cut ? "cut" : "copied");
    else
        copyOrCut (*record, cut, "bank", [this, bank] { UserPrompts::reportStoreResult (store.deleteBank (bank), store.getFile(), "cut"); });
}

void PresetFileCommands::pasteBank (int index)
{
    const auto text = readClipboardText();

    if (! text.has_value())
        return;

    // A null record is passed on as it is; insertBankRecord() reports it with the text given here.
    auto record = parseRecordText (*text);
    insertBankRecord (index, record.get(), "The clipboard content is not a valid bank for this product", "pasted");
}
