#pragma once

#include "kelvjuce/StoreResult.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The questions, notices, name entries and file dialogs the product puts to the user,
    routed through one replaceable handler. By default the handler shows JUCE's modal
    alert boxes and JUCE's own (non-native) file dialog; tests install one that records
    the prompt and answers at once. Message thread only.
*/
class UserPrompts
{
public:
    enum class Kind
    {
        question,       // OK and cancel buttons
        notice,         // one button
        textEntry,      // one text editor named "name", OK and cancel
        openFile,       // a file to read
        saveFile        // a file to write; replacing an existing one is confirmed in the dialog
    };

    /** What is put to the user. A handler answers text entries by replacing `text` and
        file dialogs by setting `file` to the chosen file. */
    struct Prompt
    {
        juce::String title;
        juce::String message;
        juce::String okButtonText;
        juce::String cancelButtonText;
        Kind kind = Kind::question;
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::WarningIcon;
        juce::String text;              // text entry: the text to edit, and the answer; file dialogs: the name offered
        int maxLength = 0;              // text entry: the most characters the field takes, 0 for any number
        juce::String filters;           // file dialogs: the wildcard patterns, e.g. "*.kvp;*.svr"
        juce::File file;                // file dialogs: the starting folder, and the answer; a notice: a
                                        // file whose full path is shown under the message, to copy

        bool isQuestion() const noexcept            { return kind == Kind::question; }
    };

    /** Answers a prompt: true for OK or a chosen file (a notice's answer is ignored). */
    using Handler = std::function<bool (Prompt&)>;

    /** Puts a question to the user; true when answered with OK. */
    static bool ask (const juce::String& title, const juce::String& message,
                     const juce::String& okButtonText, const juce::String& cancelButtonText,
                     juce::MessageBoxIconType icon = juce::MessageBoxIconType::WarningIcon);

    /** Shows a notice with one button and waits until it is dismissed. */
    static void notify (const juce::String& title, const juce::String& message,
                        const juce::String& buttonText = "OK",
                        juce::MessageBoxIconType icon = juce::MessageBoxIconType::WarningIcon);

    /** Shows a notice whose message is followed by the file's full path in a read-only field,
        selected and holding the keyboard so that Ctrl+C copies it, and waits until it is
        dismissed (Return or Escape). */
    static void notifyWithPath (const juce::String& title, const juce::String& message, const juce::File& file,
                                juce::MessageBoxIconType icon = juce::MessageBoxIconType::WarningIcon);

    /** What the user is told when a preset store operation input was refused as not valid. */
    struct Refusal
    {
        juce::String title;
        juce::String message;
    };

    /** Says in a notice why an operation of the preset store was not done, one message per
        cause; nothing when it was done. `storeFile` is the store's database file, named where
        the cause is the file's own (damaged, not permitted); `verb` tells what the operation
        would have done ("saved", "renamed"); `invalid` is said when the store refused the
        input itself (a record, a name), and only then (without one, that the store refused
        the change). True when the operation was done. */
    static bool reportStoreResult (kelvjuce::StoreResult result, const juce::File& storeFile, const juce::String& verb,
                                   const Refusal& invalid = {});

    /** Asks for a text in a box without icon, starting with `text` (selected, so that typing
        replaces it): true on OK, with the text as entered in `text`; false on Cancel, with
        `text` unchanged. The field takes at most `maxLength` characters (0: any number). */
    static bool askText (const juce::String& title, juce::String& text, int maxLength = 0);

    /** A file chosen to read, starting in a folder; the null file when cancelled. */
    static juce::File chooseFileToOpen (const juce::String& title, const juce::File& folder, const juce::String& filters);

    /** A file chosen to write, starting in a folder with the name offered in the name field
        (selected, so that typing replaces it); the null file when cancelled. */
    static juce::File chooseFileToSave (const juce::String& title, const juce::File& folder, const juce::String& filters,
                                        const juce::String& offeredName = {});

    /** Installs a handler (an empty one restores the dialogs) and returns the previous one. */
    static Handler setHandler (Handler newHandler);

    /** Installs a handler for its lifetime, then puts the previous one back. */
    class ScopedHandler
    {
    public:
        explicit ScopedHandler (Handler handler) : previous (setHandler (std::move (handler))) {}
        ~ScopedHandler()                            { setHandler (std::move (previous)); }

    private:
        Handler previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedHandler)
    };

private:
    static bool show (Prompt& prompt);

    UserPrompts() = delete;
};
