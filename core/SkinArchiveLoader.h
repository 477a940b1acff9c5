#pragma once

#include "kelvjuce/gui/StuffRepository.h"

/**
    Reads a skin archive (a ZIP stream) entry by entry, in archive order, into a resource
    repository. Each entry is registered under its name without the last extension:
    ".xml" as an XML element, ".png", ".jpg" and ".jpeg" as images, ".svg" as a drawable
    (these suffixes in any case), and "fonts/....bin" (case-sensitive) as a typeface in
    JUCE's serialised form, which replaces a typeface of the same key.

    Folders, names whose last part starts with ".", entries that do not decode and
    XML elements, images or drawables whose key is taken already are skipped.
    Message thread; allocates.
*/
class SkinArchiveLoader
{
public:
    /** Loads the archive's entries into the repository; returns the number registered. */
    static int load (juce::InputStream& zipStream, kelvjuce::StuffRepository& repository);

    /** Loads the archive built into the program. */
    static int loadBuiltInArchive (kelvjuce::StuffRepository& repository);

private:
    SkinArchiveLoader() = delete;
};
