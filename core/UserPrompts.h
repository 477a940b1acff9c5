#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    The questions and notices the product puts to the user outside its editor (during
    start-up and the factory restore), routed through one replaceable handler. By default
    the handler shows a modal JUCE alert box with the warning icon; tests install one that
    answers at once. Message thread only.
*/
class UserPrompts
{
public:
    /** A question (OK and Cancel buttons) or a notice (one button, cancel text empty). */
    struct Prompt
    {
        juce::String title;
        juce::String message;
        juce::String okButtonText;
        juce::String cancelButtonText;

        bool isQuestion() const noexcept            { return cancelButtonText.isNotEmpty(); }
    };

    /** Answers a prompt: true for OK (a notice's answer is ignored). */
    using Handler = std::function<bool (const Prompt&)>;

    /** Puts a question to the user; true when answered with OK. */
    static bool ask (const juce::String& title, const juce::String& message,
                     const juce::String& okButtonText, const juce::String& cancelButtonText);

    /** Shows a notice with one button and waits until it is dismissed. */
    static void notify (const juce::String& title, const juce::String& message,
                        const juce::String& buttonText = "OK");

    /** Installs a handler (an empty one restores the alert box) and returns the previous one. */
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
    static bool show (const Prompt& prompt);

    UserPrompts() = delete;
};
