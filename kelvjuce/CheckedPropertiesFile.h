#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace kelvjuce
{

/**
    A JUCE properties file whose writes go through writeFileChecked: JUCE's own save would
    take a write that failed at its last flush for a good one and put the short file in
    place of the old. Read as JUCE reads it; written in the same bytes JUCE writes, in XML
    or its plain binary form, at every change, or once at the end of a WriteBatch for the
    changes made within it. Message thread only.
*/
class CheckedPropertiesFile : public juce::PropertiesFile
{
public:
    /** Reads the file as JUCE does. The options' save delay and doNotSave are not used:
        every change is written at once. */
    CheckedPropertiesFile (const juce::File& file, const Options& options);

    /** Writes anything not yet saved. */
    ~CheckedPropertiesFile() override;

    /** Writes every value now. */
    juce::Result saveChecked();

    /** While one lives, changes to the file are only noted; when the outermost one ends,
        what changed is written once. A null file makes a batch that does nothing. */
    class WriteBatch
    {
    public:
        explicit WriteBatch (CheckedPropertiesFile* fileToBatch);
        ~WriteBatch();

    private:
        CheckedPropertiesFile* const file;

        JUCE_DECLARE_NON_COPYABLE (WriteBatch)
    };

    /** Called with the failure when a write fails after the last one succeeded, so a full
        disk is told once, not at every change. */
    std::function<void (const juce::Result&)> onWriteFailed;

    /** Writes the values of a properties file in the given form (XML or plain binary)
        through writeFileChecked and marks it saved when that succeeded. */
    static juce::Result writeChecked (juce::PropertiesFile& properties, StorageFormat format);

    /** The bytes JUCE's plain binary form holds for these values. */
    static juce::MemoryBlock toBinaryForm (const juce::StringPairArray& values);

    /** The document JUCE's XML form holds for these values. */
    static juce::XmlElement toXmlForm (const juce::StringPairArray& values);

    /** True when the file is JUCE's plain binary form ("PROP") from its count to the last
        value's end, within maxBytes: a file cut short, an empty one, one with bytes after
        the last value or one in another form is false. */
    static bool isCompleteBinaryFile (const juce::File& file, juce::int64 maxBytes);

protected:
    void propertyChanged() override;

private:
    static Options withoutJuceSaving (Options fileOptions);

    StorageFormat format;
    int openBatches = 0;
    bool lastWriteFailed = false;

    JUCE_DECLARE_NON_COPYABLE (CheckedPropertiesFile)
};

} // namespace kelvjuce
