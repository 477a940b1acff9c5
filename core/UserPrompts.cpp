#include "core/UserPrompts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    bool showAlertBox (const UserPrompts::Prompt& prompt)
    {
        if (prompt.isQuestion())
            return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, prompt.title, prompt.message,
                                                       prompt.okButtonText, prompt.cancelButtonText);

        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, prompt.title, prompt.message,
                                           prompt.okButtonText);
        return true;
    }

    UserPrompts::Handler& installedHandler()
    {
        static UserPrompts::Handler handler;
        return handler;
    }
}

bool UserPrompts::ask (const juce::String& title, const juce::String& message,
                       const juce::String& okButtonText, const juce::String& cancelButtonText)
{
    jassert (cancelButtonText.isNotEmpty());
    return show ({ title, message, okButtonText, cancelButtonText });
}

void UserPrompts::notify (const juce::String& title, const juce::String& message, const juce::String& buttonText)
{
    show ({ title, message, buttonText, {} });
}

UserPrompts::Handler UserPrompts::setHandler (Handler newHandler)
{
    auto previous = std::move (installedHandler());
    installedHandler() = std::move (newHandler);
    return previous;
}

bool UserPrompts::show (const Prompt& prompt)
{
    const auto& handler = installedHandler();
    return handler != nullptr ? handler (prompt) : showAlertBox (prompt);
}
