#pragma once

#include <juce_core/juce_core.h>

namespace kelvjuce
{

/**
    The one way this program writes a file of its own (settings, preferences, exported
    presets and banks): the bytes go to a temporary file beside the target, which replaces
    the target only once the stream has been flushed without error and the file on disk
    holds every byte. A failed write (a full disk, a file-size limit, a folder that cannot
    be written) leaves the old file as it was.

    The result's error message names the file and what failed. Any thread, one writer per
    target at a time.
*/
juce::Result writeFileChecked (const juce::File& target, const void* data, size_t numBytes);

/** As writeFileChecked, for a text written as UTF-8 without a byte-order mark. */
juce::Result writeTextFileChecked (const juce::File& target, const juce::String& text);

/** As writeFileChecked, for an XML document in the given format. */
juce::Result writeXmlFileChecked (const juce::File& target, const juce::XmlElement& xml,
                                  const juce::XmlElement::TextFormat& format = {});

/**
    Moves a file the program cannot read out of the way, keeping it for the user: it gets
    its name + ".broken-" + the UTC time (and "-2", "-3"... should that name be taken), so
    an earlier copy is never replaced. Returns the copy, or the null file when the file
    could not be moved; the caller then neither reads nor writes the file for the rest of
    the run.
*/
juce::File setAsideUnreadableFile (const juce::File& file);

} // namespace kelvjuce
