#include "core/UserPrompts.h"

namespace
{
    constexpr const char* textEditorName = "name";

    bool askTextInAlertWindow (UserPrompts::Prompt& prompt)
    {
        juce::AlertWindow window (prompt.title, prompt.message, juce::MessageBoxIconType::NoIcon);
        window.addTextEditor (textEditorName, prompt.text);
        window.addButton (prompt.okButtonText, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window.addButton (prompt.cancelButtonText, 0, juce::KeyPress (juce::KeyPress::escapeKey));

        if (window.runModalLoop() != 1)
            return false;

        prompt.text = window.getTextEditorContents (textEditorName);
        return true;
    }

    bool chooseFileInDialog (UserPrompts::Prompt& prompt)
    {
        // JUCE's own dialog: the native one needs zenity or kdialog on Linux.
        juce::FileChooser chooser (prompt.title, prompt.file, prompt.filters, false);
        const bool chosen = prompt.kind == UserPrompts::Kind::openFile ? chooser.browseForFileToOpen()
                                                                      : chooser.browseForFileToSave (true);
        prompt.file = chosen ? chooser.getResult() : juce::File();
        return chosen && prompt.file != juce::File();
    }

    bool showDialog (UserPrompts::Prompt& prompt)
    {
        switch (prompt.kind)
        {
            case UserPrompts::Kind::question:
                return juce::AlertWindow::showOkCancelBox (prompt.icon, prompt.title, prompt.message,
                                                           prompt.okButtonText, prompt.cancelButtonText);
            case UserPrompts::Kind::notice:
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
                           const juce::String& filters, bool (*show) (UserPrompts::Prompt&))
    {
        auto prompt = makePrompt (kind, title, {}, {}, {}, juce::MessageBoxIconType::NoIcon);
        prompt.filters = filters;
        prompt.file = folder;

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

bool UserPrompts::askText (const juce::String& title, juce::String& text)
{
    auto prompt = makePrompt (Kind::textEntry, title, {}, "OK", "Cancel", juce::MessageBoxIconType::NoIcon);
    prompt.text = text;

    if (! show (prompt))
        return false;

    text = prompt.text;
    return true;
}

juce::File UserPrompts::chooseFileToOpen (const juce::String& title, const juce::File& folder, const juce::String& filters)
{
    return chooseFile (Kind::openFile, title, folder, filters, &UserPrompts::show);
}

juce::File UserPrompts::chooseFileToSave (const juce::String& title, const juce::File& folder, const juce::String& filters)
{
    return chooseFile (Kind::saveFile, title, folder, filters, &UserPrompts::show);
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
