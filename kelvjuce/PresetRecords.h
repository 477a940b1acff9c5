#pragma once

#include "kelvjuce/PresetImporter.h"

#include <functional>
#include <optional>

namespace kelvjuce
{

/**
    The XML records in which presets and banks leave the store (files, clipboard): the
    writers, the readers with their acceptance rules, and the conversion of first-version
    presets through an installed importer.

    A preset record is "preset" with "manager_format_version", "name", "flag",
    "product_name" and "content" (Base64), plus "index" inside a bank record. A bank record
    is "bank" with "manager_format_version", "name" and "product_name", and one "preset"
    child per filled slot. Nothing here locks or touches a database.
*/
class PresetRecords
{
public:
    /** The record format written; records up to this version are read. */
    static constexpr int managerFormatVersion = 1;

    /** Names longer than this (the schema's VARCHAR(255)) are refused when stored, and cut to
        it when read from a record, as the name field cuts a typed one. */
    static constexpr int maxNameLength = 255;

    /** Contents larger than this are refused (a sound's state is a few kilobytes). */
    static constexpr size_t maxContentBytes = 16 * 1024 * 1024;

    /** Records carrying the given product name. */
    explicit PresetRecords (const juce::String& productName);

    const juce::String& getProductName() const noexcept   { return productName; }

    /** At most maxNameLength characters, none of them a control character. */
    static bool isStorableName (const juce::String& name) noexcept;
    static bool isStorableContent (const juce::MemoryBlock& content) noexcept;

    /** Decides whether a content read from a record can be stored: the store refuses
        records whose content the product would refuse to load. */
    using ContentCheck = std::function<bool (const juce::MemoryBlock& content)>;

    /** Installs the content check of records (an empty one accepts every content). */
    void setContentCheck (ContentCheck check)             { contentCheck = std::move (check); }

    //==============================================================================
    /** A preset record of a slot's values. */
    std::unique_ptr<juce::XmlElement> createPresetXml (const juce::String& name, int flag,
                                                       const juce::MemoryBlock& content) const;

    /** A bank record without children; addToBankXml() appends the filled slots in order. */
    std::unique_ptr<juce::XmlElement> createBankXml (const juce::String& name) const;

    /** Appends a preset record to a bank record as the given slot. */
    static void addToBankXml (juce::XmlElement& bank, std::unique_ptr<juce::XmlElement> preset, int slot);

    //==============================================================================
    /** Checks a preset record and delivers the outputs asked for (the content is appended).
        A first-version preset is converted in place through the importer. */
    bool parsePresetXml (juce::XmlElement& record, juce::String* name, int* flag,
                         juce::MemoryBlock* content, const juce::String& nameForConvertedPreset) const;

    /** Converts a first-version preset in place and checks the format version. */
    bool upgradePresetXml (juce::XmlElement& record, const juce::String& nameForConvertedPreset) const;

    /** Checks a bank record and delivers its name. */
    bool parseBankXml (const juce::XmlElement& record, juce::String* name) const;

    /** True when the record's "manager_format_version" (missing reads as 0) is below 2. */
    static bool isReadableFormatVersion (const juce::XmlElement& record);

    /** True for a child of a bank record that is a preset record. */
    static bool isPresetXml (const juce::XmlElement& element);

    /** The slot a preset record inside a bank record names; false when it has no "index" or
        one that is not a plain decimal integer. The caller checks the range. */
    static bool getSlotIndex (const juce::XmlElement& preset, int& slot);

    //==============================================================================
    /** Installs an importer (null removes it), deleting an owned one it replaces; the
        same importer again only changes whether it is owned. */
    void setImporter (PresetImporter* newImporter, bool takeOwnership);

private:
    static bool hasReadableVersion (const juce::XmlElement& record, int highestVersion);

    /** The record's "name" cut to maxNameLength characters; none when it holds a character
        that no name may hold (wherever it stands). */
    static std::optional<juce::String> readName (const juce::XmlElement& record);


    const juce::String productName;
    juce::OptionalScopedPointer<PresetImporter> importer;
    ContentCheck contentCheck;

    JUCE_DECLARE_NON_COPYABLE (PresetRecords)
};

} // namespace kelvjuce
