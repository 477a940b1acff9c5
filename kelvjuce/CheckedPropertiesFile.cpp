/*
 * Property values are saved through the checked file writer while JUCE's own saving stays switched
 * off. A change reaches propertyChanged, which saves at once unless a WriteBatch is open; then the
 * end of the outermost batch saves. Both go through saveChecked to writeChecked, which builds the
 * XML or binary bytes and clears the needs-saving flag after a successful write. A failed write
 * therefore leaves the values pending, to be tried again at the next change, batch end or
 * destruction.
 */
#include "kelvjuce/CheckedPropertiesFile.h"

#include "kelvjuce/CheckedFileWriter.h"
#include "kelvjuce/XmlGuard.h"

namespace kelvjuce
{

namespace
{
    // JUCE's markers and names for its two forms (juce_PropertiesFile.cpp).
    const int binaryMagicNumber = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
    constexpr const char* fileTag = "PROPERTIES";
    constexpr const char* valueTag = "VALUE";
    constexpr const char* nameAttribute = "name";
    constexpr const char* valueAttribute = "val";

    /** Steps over one null-terminated string; false when the data ends first. */
    bool skipString (const char*& position, const char* end)
    {
        // With position at end the search covers zero bytes and finds nothing, so a string
        // expected past the data counts as missing.
        const auto* terminator = static_cast<const char*> (std::memchr (position, 0, (size_t) (end - position)));

        if (terminator == nullptr)
            return false;

        position = terminator + 1;
        return true;
    }
}

CheckedPropertiesFile::CheckedPropertiesFile (const juce::File& f, const Options& fileOptions)
    : PropertiesFile (f, withoutJuceSaving (fileOptions)),
      format (fileOptions.storageFormat)
{
}

CheckedPropertiesFile::~CheckedPropertiesFile()
{
    // This must happen here, as the base class destructor runs later with its saving turned off.
    if (needsToBeSaved())
        saveChecked();
}

juce::PropertiesFile::Options CheckedPropertiesFile::withoutJuceSaving (Options fileOptions)
{
    // doNotSave stops the base class from writing, its destructor included; a negative delay means
    // it neither starts a save timer nor saves at once.
    fileOptions.doNotSave = true;
    fileOptions.millisecondsBeforeSaving = -1;
    return fileOptions;
}

void CheckedPropertiesFile::propertyChanged()
{
    // The base call comes first because it sets the needs-saving flag that batch ends and the
    // destructor test.
    PropertiesFile::propertyChanged();

    if (openBatches == 0)
        saveChecked();
}

CheckedPropertiesFile::WriteBatch::WriteBatch (CheckedPropertiesFile* fileToBatch)
    : file (fileToBatch)
{
    if (file != nullptr)
        ++file->openBatches;
}

CheckedPropertiesFile::WriteBatch::~WriteBatch()
{
    // The count drops before it is tested: with two nested batches the inner one goes from 2 to 1
    // and writes nothing, the outer from 1 to 0 and writes. The file must outlive its batches.
    if (file != nullptr && --file->openBatches == 0 && file->needsToBeSaved())
        file->saveChecked();
}

juce::Result CheckedPropertiesFile::saveChecked()
{
    const auto result = writeChecked (*this, format);

    // Results of fail, fail, ok, fail call the handler twice, for the first and the last.
    if (result.failed() && ! lastWriteFailed && onWriteFailed != nullptr)
        onWriteFailed (result);

    lastWriteFailed = result.failed();
    return result;
}

juce::Result CheckedPropertiesFile::writeChecked (juce::PropertiesFile& properties, StorageFormat storageFormat)
{
    // Held until the flag is cleared, so no change can slip in between the bytes written and the
    // mark that they are saved.
    const juce::ScopedLock lock (properties.getLock());
    const auto& values = properties.getAllProperties();
    const auto& file = properties.getFile();

    const auto result = storageFormat == storeAsXML ? writeXmlFileChecked (file, toXmlForm (values))
                                                    : [&]
                                                      {
                                                          jassert (storageFormat == storeAsBinary);
                                                          const auto bytes = toBinaryForm (values);
                                                          return writeFileChecked (file, bytes.getData(), bytes.getSize());
                                                      }();

    if (result.wasOk())
        properties.setNeedsToBeSaved (false);

    return result;
}

juce::MemoryBlock CheckedPropertiesFile::toBinaryForm (const juce::StringPairArray& values)
{
    // Integers are little-endian and strings end in a zero byte: the single pair "a" = "b" gives 4
    // + 4 + 2 + 2 = 12 bytes.
    juce::MemoryOutputStream out;
    out.writeInt (binaryMagicNumber);
    out.writeInt (values.size());

    for (int i = 0; i < values.size(); ++i)
    {
        out.writeString (values.getAllKeys()[i]);
        out.writeString (values.getAllValues()[i]);
    }

    return out.getMemoryBlock();
}

juce::XmlElement CheckedPropertiesFile::toXmlForm (const juce::StringPairArray& values)
{
    juce::XmlElement doc (fileTag);

    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = doc.createNewChildElement (valueTag);
        e->setAttribute (nameAttribute, values.getAllKeys()[i]);

        // As JUCE does: a value that reads as XML is kept as an element. The value came
        // from the file, so it meets the guard for outside XML before JUCE's reader.
        if (auto child = xml::parseOutsideText (values.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute (valueAttribute, values.getAllValues()[i]);
    }

    return doc;
}

bool CheckedPropertiesFile::isCompleteBinaryFile (const juce::File& file, juce::int64 maxBytes)
{
    const auto size = file.getSize();

    // Eight bytes are the marker and the count; a file of just those, with a count of 0, is
    // complete.
    if (! file.existsAsFile() || size < 8 || size > maxBytes)
        return false;

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() != size)
        return false;

    const auto* position = static_cast<const char*> (bytes.getData());
    const auto* end = position + bytes.getSize();

    if ((int) juce::ByteOrder::littleEndianInt (position) != binaryMagicNumber)
        return false;

    const auto numValues = (int) juce::ByteOrder::littleEndianInt (position + 4);
    position += 8;

    // A negative count would skip the loop below and let a bare header pass.
    if (numValues < 0)
        return false;

    // A name and a value are skipped per entry. A count larger than the data holds ends at the
    // first missing string, so the loop cannot run far past the real entries.
    for (int i = 0; i < numValues; ++i)
        if (! skipString (position, end) || ! skipString (position, end))
            return false;

    return position == end;
}

} // namespace kelvjuce
