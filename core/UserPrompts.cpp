#include "core/UserPrompts.h"

namespace
{
    constexpr const char* textEditorName = "name";

    /** Gives a dialog's text field the keyboard once the dialog is on the screen, with its
        text selected so that typing replaces it. The grab a modal window makes as it opens
        comes before the X server has mapped the window and is lost: without a window manager
        nothing gives the window the input focus later, and when it gets the input focus it
        hands the keyboard to its first button, or keeps it itself, where typing goes nowhere.
        The field is given the keyboard as the window is mapped; the window takes none itself,
        so the input focus arriving later leaves it with the field (a key typed at once is not
        lost); should the focus land elsewhere before the field has had it, it is moved there.
        After that the user moves the keyboard to the other children freely. */
    class FocusWhenShown : private juce::ComponentListener,
                           private juce::FocusChangeListener
    {
    public:
        FocusWhenShown (juce::Component& windowToWatch, juce::TextEditor* fieldToFocus)
            : window (windowToWatch), field (fieldToFocus)
        {
            window.setWantsKeyboardFocus (false);
            window.addComponentListener (this);
            juce::Desktop::getInstance().addFocusChangeListener (this);
        }

        ~FocusWhenShown() override
        {
            juce::Desktop::getInstance().removeFocusChangeListener (this);
            window.removeComponentListener (this);
        }

    private:
        // Mapping a window brings it to the front.
        void componentBroughtToFront (juce::Component&) override
        {
            if (! taken)
                focusField();
        }

        void globalFocusChanged (juce::Component* focused) override
        {
            if (! taken && focused != field)
                focusField();
        }

        void focusField()
        {
            if (field == nullptr || ! field->isShowing())
                return;

            field->grabKeyboardFocus();
            taken = taken || field->hasKeyboardFocus (false);
        }

        juce::Component& window;
        juce::TextEditor* const field;
        bool taken = false;

        JUCE_DECLARE_NON_COPYABLE (FocusWhenShown)
    };

    bool askTextInAlertWindow (UserPrompts::Prompt& prompt)
    {
        juce::AlertWindow window (prompt.title, prompt.message, juce::MessageBoxIconType::NoIcon);
        window.addTextEditor (textEditorName, prompt.text);
        window.addButton (prompt.okButtonText, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window.addButton (prompt.cancelButtonText, 0, juce::KeyPress (juce::KeyPress::escapeKey));

        auto* field = window.getTextEditor (textEditorName);
        field->setInputRestrictions (prompt.maxLength);
        const FocusWhenShown focus (window, field);

        if (window.runModalLoop() != 1)
            return false;

        prompt.text = window.getTextEditorContents (textEditorName);
        return true;
    }

    /** A notice with the file's full path in a read-only field under the message: the
        field is as wide as the path (up to the window's limit), its text selected and the
        keyboard in it, and Return and Escape still reach the button. */
    void showNoticeWithPath (const UserPrompts::Prompt& prompt)
    {
        juce::AlertWindow window (prompt.title, prompt.message, prompt.icon);
        juce::TextEditor field;     // (no name: the window would show it as the field's label)
        const auto font = window.getLookAndFeel().getAlertWindowMessageFont();
        const auto path = prompt.file.getFullPathName();

        field.setFont (font);
        field.setReadOnly (true);
        field.setCaretVisible (false);
        field.setSelectAllWhenFocused (true);
        field.setEscapeAndReturnKeysConsumed (false);
        field.setColour (juce::TextEditor::outlineColourId, window.findColour (juce::ComboBox::outlineColourId));
        field.setText (path, false);
        // (the text's width, the editor's indents and its border, and some room)
        field.setSize (juce::jmax (280, font.getStringWidth (path) + 32), 24);

        window.addCustomComponent (&field);
        window.addButton (prompt.okButtonText, 1, juce::KeyPress (juce::KeyPress::returnKey),
                          juce::KeyPress (juce::KeyPress::escapeKey));
        const FocusWhenShown focus (window, &field);
        window.runModalLoop();
    }

    /** The file browser's name field: its one text editor. */
    juce::TextEditor* fileNameFieldOf (juce::FileBrowserComponent& browser)
    {
        for (auto* child : browser.getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                return field;

        jassertfalse;
        return nullptr;
    }

    /** Return in the name field on a typed path whose folder exists takes that file at once,
        as Return on a plain name does. JUCE's browser (checked against JUCE 7.0) only moves
        into the folder and leaves the name in the field for a second Return; a path naming
        a folder still just opens it. */
    void takeTypedPathsAtOnce (juce::FileBrowserComponent& browser, juce::TextEditor& nameField)
    {
        nameField.onReturnKey = [&browser, &nameField, moveOrTake = nameField.onReturnKey]
        {
            const auto typed = nameField.getText();
            const auto file = browser.getRoot().getChildFile (typed);
            const bool takesFile = typed.containsChar (juce::File::getSeparatorChar())
                                    && ! file.isDirectory() && file.getParentDirectory().isDirectory();

            moveOrTake();

            // In the file's folder now, with its plain name in the field.
            if (takesFile)
                moveOrTake();
        };
    }

    bool chooseFileInDialog (UserPrompts::Prompt& prompt)
    {
        // JUCE's own dialog (the native one needs zenity or kdialog on Linux), built here as
        // juce::FileChooser builds it, so that its name field takes the typing at once.
        const bool saving = prompt.kind == UserPrompts::Kind::saveFile;
        const juce::WildcardFileFilter filter (prompt.filters.isNotEmpty() ? prompt.filters : "*", {}, {});
        juce::FileBrowserComponent browser (juce::FileBrowserComponent::canSelectFiles
                                                | (saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                                                          : juce::FileBrowserComponent::openMode),
                                            prompt.file, &filter, nullptr);
        juce::FileChooserDialogBox dialog (prompt.title, {}, browser, saving,
                                           browser.findColour (juce::AlertWindow::backgroundColourId));
        auto* nameField = fileNameFieldOf (browser);
        const FocusWhenShown focus (dialog, nameField);

        if (saving && prompt.text.isNotEmpty())
            browser.setFileName (prompt.text);

        // The name field keeps Escape from the Cancel button's shortcut: it cancels from there too.
        if (nameField != nullptr)
        {
            nameField->onEscapeKey = [&dialog] { dialog.exitModalState (0); };
            takeTypedPathsAtOnce (browser, *nameField);
        }

        prompt.file = dialog.show() && browser.getNumSelectedFiles() > 0 ? browser.getSelectedFile (0) : juce::File();
        return prompt.file != juce::File();
    }

    bool showDialog (UserPrompts::Prompt& prompt)
    {
        switch (prompt.kind)
        {
            case UserPrompts::Kind::question:
                return juce::AlertWindow::showOkCancelBox (prompt.icon, prompt.title, prompt.message,
                                                           prompt.okButtonText, prompt.cancelButtonText);
            case UserPrompts::Kind::notice:
                if (prompt.file != juce::File())
                {
                    showNoticeWithPath (prompt);
                    return true;
                }

                juce::AlertWindow::showMessageBox (prompt.icon, prompt.title, prompt.message, prompt.okButtonText);
                return true;
            case UserPrompts::Kind::textEntry:
                return askTextInAlertWindow (prompt);
            case UserPrompts::Kind::openFile:
            case UserPrompts::Kind::saveFile:
                return chooseFileInDialog (prompt);
        }

        return false;
    }

    UserPrompts::Prompt makePrompt (UserPrompts::Kind kind, const juce::String& title, const juce::String& message,
                                    const juce::String& okButtonText, const juce::String& cancelButtonText,
                                    juce::MessageBoxIconType icon)
    {
        UserPrompts::Prompt prompt;
        prompt.kind = kind;
        prompt.title = title;
        prompt.message = message;
        prompt.okButtonText = okButtonText;
        prompt.cancelButtonText = cancelButtonText;
        prompt.icon = icon;
        return prompt;
    }

    UserPrompts::Handler& installedHandler()
    {
        static UserPrompts::Handler handler;
        return handler;
    }

    juce::File chooseFile (UserPrompts::Kind kind, const juce::String& title, const juce::File& folder,
                           const juce::String& filters, const juce::String& offeredName, bool (*show) (UserPrompts::Prompt&))
    {
        auto prompt = makePrompt (kind, title, {}, {}, {}, juce::MessageBoxIconType::NoIcon);
        prompt.filters = filters;
        prompt.file = folder;
        prompt.text = offeredName;

        return show (prompt) ? prompt.file : juce::File();
    }
}

bool UserPrompts::ask (const juce::String& title, const juce::String& message,
                       const juce::String& okButtonText, const juce::String& cancelButtonText,
                       juce::MessageBoxIconType icon)
{
    jassert (cancelButtonText.isNotEmpty());
    auto prompt = makePrompt (Kind::question, title, message, okButtonText, cancelButtonText, icon);
    return show (prompt);
}

void UserPrompts::notify (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                          juce::MessageBoxIconType icon)
{
    auto prompt = makePrompt (Kind::notice, title, message, buttonText, {}, icon);
    show (prompt);
}

void UserPrompts::notifyWithPath (const juce::String& title, const juce::String& message, const juce::File& file,
                                  juce::MessageBoxIconType icon)
{
    auto prompt = makePrompt (Kind::notice, title, message, "OK", {}, icon);
    prompt.file = file;
    show (prompt);
}

bool UserPrompts::reportStoreResult (kelvjuce::StoreResult result, const juce::File& storeFile, const juce::String& verb,
                                     const Refusal& invalid)
{
    using Cause = kelvjuce::StoreResult::Cause;
    const auto path = storeFile.getFullPathName();

    switch (result.getCause())
    {
        case Cause::done:
            return true;

        case Cause::invalidInput:
            if (invalid.title.isNotEmpty())
                notify (invalid.title, invalid.message);
            else
                notify ("Preset database error", "The preset database refused the change, so nothing was " + verb);
            break;

        case Cause::busy:
            notify ("Preset database busy", "Another program is using the preset database, so nothing was " + verb
                                                + ". Try again once the other program has finished with it");
            break;

        case Cause::changedElsewhere:
            notify ("Preset database changed", "Another program has changed the preset database."
                                               " The lists now show what it holds; nothing was " + verb);
            break;

        case Cause::notFound:
            notify ("Preset database changed", "The preset or bank is no longer in the preset database, so nothing was "
                                                   + verb + ". The lists now show what it holds");
            break;

        case Cause::readFailed:
            notify ("Preset database error", "The preset database could not be read, so nothing was " + verb);
            break;

        case Cause::writeFailed:
            notify ("Save error", "The preset database could not be written (the disk may be full, or the file as large"
                                  " as the system allows), so nothing was " + verb);
            break;

        case Cause::noPermission:
            notify ("Save error", "The file's permissions do not let this program write the preset database:\n" + path
                                      + "\nNothing was " + verb + ". The file is not damaged; its presets stay as they are");
            break;

        case Cause::corrupt:
            notify ("Preset database error", "The preset database appears to be corrupted:\n" + path
                                                 + "\nNothing was " + verb);
            break;
    }

    return false;
}

bool UserPrompts::askText (const juce::String& title, juce::String& text, int maxLength)
{
    auto prompt = makePrompt (Kind::textEntry, title, {}, "OK", "Cancel", juce::MessageBoxIconType::NoIcon);
    prompt.text = text;
    prompt.maxLength = maxLength;

    if (! show (prompt))
        return false;

    text = prompt.text;
    return true;
}

juce::File UserPrompts::chooseFileToOpen (const juce::String& title, const juce::File& folder, const juce::String& filters)
{
    return chooseFile (Kind::openFile, title, folder, filters, {}, &UserPrompts::show);
}

juce::File UserPrompts::chooseFileToSave (const juce::String& title, const juce::File& folder, const juce::String& filters,
                                          const juce::String& offeredName)
{
    return chooseFile (Kind::saveFile, title, folder, filters, offeredName, &UserPrompts::show);
}

UserPrompts::Handler UserPrompts::setHandler (Handler newHandler)
{
    auto previous = std::move (installedHandler());
    installedHandler() = std::move (newHandler);
    return previous;
}

bool UserPrompts::show (Prompt& prompt)
{
    const auto& handler = installedHandler();
    return handler != nullptr ? handler (prompt) : showDialog (prompt);
}
