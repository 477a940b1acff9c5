#include "kelvjuce/CheckedFileWriter.h"

#include <ctime>

namespace kelvjuce
{

namespace
{
    juce::Result failure (const juce::File& target, const juce::String& what)
    {
        return juce::Result::fail (target.getFullPathName() + " could not be written: " + what);
    }

    /** The current UTC time as 20261231T235959Z. */
    juce::String utcStamp()
    {
        const std::time_t now = std::time (nullptr);
        std::tm parts {};
        char text[32] = {};

        if (gmtime_r (&now, &parts) == nullptr || std::strftime (text, sizeof (text), "%Y%m%dT%H%M%SZ", &parts) == 0)
            return "unknown-time";

        return text;
    }
}

juce::Result writeFileChecked (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File())
        return juce::Result::fail ("No file to write to");

    if (target.isDirectory())
        return failure (target, "a folder has that name");

    if (const auto folder = target.getParentDirectory().createDirectory(); folder.failed())
        return failure (target, "its folder could not be made (" + folder.getErrorMessage() + ")");

    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return failure (target, out.getStatus().getErrorMessage());

        const bool written = numBytes == 0 || out.write (data, numBytes);
        out.flush();

        if (out.getStatus().failed())
            return failure (target, out.getStatus().getErrorMessage());

        if (! written)
            return failure (target, "only " + juce::String (out.getPosition()) + " of "
                                        + juce::String ((juce::int64) numBytes) + " bytes were taken");
    }

    // What the stream took may still not all be in the file.
    if (const auto size = temporary.getFile().getSize(); size != (juce::int64) numBytes)
        return failure (target, "only " + juce::String (size) + " of "
                                    + juce::String ((juce::int64) numBytes) + " bytes reached the disk");

    if (! temporary.overwriteTargetFileWithTemporary())
        return failure (target, "the old file could not be replaced");

    return juce::Result::ok();
}

juce::Result writeTextFileChecked (const juce::File& target, const juce::String& text)
{
    return writeFileChecked (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::Result writeXmlFileChecked (const juce::File& target, const juce::XmlElement& xml,
                                  const juce::XmlElement::TextFormat& format)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text, format);
    return writeFileChecked (target, text.getData(), text.getDataSize());
}

juce::File setAsideUnreadableFile (const juce::File& file)
{
    const auto stem = file.getFileName() + ".broken-" + utcStamp();

    for (int number = 1; number < 1000; ++number)
    {
        const auto copy = file.getSiblingFile (number == 1 ? stem : stem + "-" + juce::String (number));

        if (copy.exists())
            continue;

        return file.moveFileTo (copy) ? copy : juce::File();
    }

    return {};
}

} // namespace kelvjuce
