#pragma once

#include <juce_core/juce_core.h>

namespace kelvjuce
{

/**
    The one way this program writes a file of its own (settings, preferences, exported
    presets and banks), in POSIX calls: a symbolic link is followed to the file it leads
    to, which is the one replaced (the link stays a link); the bytes go to a new temporary
    file beside that file (made with O_EXCL, with the old file's mode and, where allowed,
    its owner), are synced to disk, and the temporary is renamed over the file, whose
    folder is then synced too. A failed write (a full disk, a file-size limit, a folder
    that cannot be written) leaves the old file as it was and removes its temporary; a
    write killed on the way leaves at most one temporary (see removeLeftoverTemporaries).

    The result's error message names the file and what failed. Any thread, one writer per
    target at a time.
*/
juce::Result writeFileChecked (const juce::File& target, const void* data, size_t numBytes);

/** As writeFileChecked, for a text written as UTF-8 without a byte-order mark. */
juce::Result writeTextFileChecked (const juce::File& target, const juce::String& text);

/** As writeFileChecked, for an XML document in the given format. */
juce::Result writeXmlFileChecked (const juce::File& target, const juce::XmlElement& xml,
                                  const juce::XmlElement::TextFormat& format = {});

/** The file a write to target replaces: target itself, or the file its symbolic link
    leads to (through each link in turn), which need not exist yet. */
juce::File resolveLinkedFile (const juce::File& target);

/** The temporary a write to the (link-resolved) file tries first (attempt 1) and after
    each name found taken: "." + its name + ".tmp" + the process id, then "-2", "-3"... */
juce::File getTemporaryFileFor (const juce::File& resolvedTarget, int attempt);

/** True when the file is named as a temporary of a write to the (link-resolved) target:
    one of writeFileChecked's, or one JUCE's own temporary file made for it. */
bool isTemporaryFileOf (const juce::File& file, const juce::File& resolvedTarget);

/**
    Removes the temporaries that writes to target left when they were killed before their
    rename, beside the file its link leads to and beside the link itself, and returns them. Call only while
    no write to target can be running: at start, once the instance lock is held.
*/
juce::Array<juce::File> removeLeftoverTemporaries (const juce::File& target);

/**
    Moves a file the program cannot read out of the way, keeping it for the user: it gets
    its name + ".broken-" + the UTC time (and "-2", "-3"... should that name be taken), so
    an earlier copy is never replaced (the move itself refuses to replace a file). A
    symbolic link is followed: the file it leads to is moved beside itself and the link
    stays. Returns the copy, or the null file when the file could not be moved; the caller
    then neither reads nor writes the file for the rest of the run.
*/
juce::File setAsideUnreadableFile (const juce::File& file);

} // namespace kelvjuce
