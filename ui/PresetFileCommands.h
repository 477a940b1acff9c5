#pragma once

#include "kelvjuce/PresetManager.h"

/**
    The preset panel's commands on files and the clipboard. Files: preset files "*.kvp"
    (first-version "*.svr" on import) and bank files "*.kvb"; every dialog starts in the
    preference lastDialogDirectory, which follows the chosen file, and export asks before
    replacing an existing file and reports a failed write. The clipboard carries the same
    XML documents as the files; cutting removes the preset or the bank only once the
    clipboard holds exactly the copied text; a paste reads the clipboard's text whole
    (ClipboardTextReader) and says so when it cannot, rather than take a text cut short
    for an invalid record. Refused files and texts are reported and change nothing. Dialogs and notices go through UserPrompts. Message thread only.
*/
class PresetFileCommands
{
public:
    /** Files and clipboard texts larger than this are refused before they are parsed;
        a bank of 128 sounds is well under a megabyte. */
    static constexpr juce::int64 maxRecordTextBytes = 64 * 1024 * 1024;

    /** The title of every notice about a preset that cannot be taken or loaded. */
    static constexpr const char* invalidPresetTitle = "Invalid preset";

    explicit PresetFileCommands (kelvjuce::PresetManager& storeToUse) noexcept : store (storeToUse) {}

    void importPreset (int bank, int slot);
    void exportPreset (int bank, int slot);

    /** Inserts the bank of a chosen file at the index (-1 appends). */
    void importBank (int index);
    void exportBank (int bank);

    void copyPreset (bool cut, int bank, int slot);
    void pastePreset (int bank, int slot);
    void copyBank (bool cut, int bank);

    /** Inserts the bank on the clipboard at the index (-1 appends). */
    void pasteBank (int index);

    /** True when another program holds the clipboard, or this one holds text, so that
        pasting is offered. */
    static bool hasClipboardText();

private:
    /** A file from a dialog in the last dialog folder, its name trimmed of spaces; without
        an extension it gets `extension`, and a file to save then asks before replacing. A
        save dialog offers `offeredName` (made a legal file name) with the extension. Null
        when cancelled. */
    juce::File chooseFile (bool forSaving, const juce::String& filters, const juce::String& extension,
                           const juce::String& offeredName = {});
    static bool confirmReplacing (const juce::File& file);

    /** Inserts a bank record and says what came of it: refused (the record, with `refusal`,
        or the store's own cause), imported whole (nothing said), or imported with some of
        its presets refused. `verb` names the command ("imported", "pasted"). */
    void insertBankRecord (int index, juce::XmlElement* record, const juce::String& refusal, const juce::String& verb);

    kelvjuce::PresetManager& store;

    JUCE_DECLARE_NON_COPYABLE (PresetFileCommands)
};
