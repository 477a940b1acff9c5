#pragma once

#include <juce_core/juce_core.h>

namespace kelvjuce
{

/** Reads the text of the system clipboard whole, however large, or says why it cannot.

    JUCE's reader (checked against JUCE 7.0.5) reads no more than the first 400 kB of a text
    and no transfer in parts (the X11 "INCR" protocol, which programs use for texts past a
    few hundred kilobytes), giving a text cut short or the empty text, so that a large bank
    put on the clipboard by another program read as no bank at all. This reader asks the program that
    holds the clipboard (the "CLIPBOARD" selection, else the "PRIMARY" one, as JUCE does)
    for its text on an X connection of its own, in UTF-8 or else in Latin-1, and takes it in
    one piece or in parts. Each answer of that program is awaited for a bounded time and the
    whole read for a bounded time too, so a program that never answers or stops halfway
    cannot hang the window. When this program holds the clipboard itself its text is JUCE's.

    Message thread only; it blocks for at most Limits::wholeTimeoutMs.
*/
class ClipboardTextReader
{
public:
    struct Limits
    {
        /** A longer text is not taken. A bank of 128 sounds takes about 1.3 MB; this is the
            limit of preset and bank texts as well. */
        size_t maxBytes = (size_t) 64 * 1024 * 1024;

        /** The longest wait for one answer of the program holding the clipboard: its text,
            or each part of it. Programs answer in milliseconds. */
        int answerTimeoutMs = 1000;

        /** The longest the whole read may take. */
        int wholeTimeoutMs = 5000;
    };

    /** Puts the clipboard's text (empty when it holds none) into `text`, or fails, leaving
        `text` empty, with a message that says why the text could not be read whole, as
        "the clipboard text is larger than 64 MB". */
    static juce::Result read (juce::String& text, const Limits& limits);

    /** The same within the default limits. */
    static juce::Result read (juce::String& text);

    /** True when another program holds the clipboard, or this one holds text: what it holds
        is not asked for, so this never waits on another program. */
    static bool hasText();
};

} // namespace kelvjuce
