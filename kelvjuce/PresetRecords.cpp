/*
 * Builds preset and bank XML elements and turns such elements back into checked values. Writing
 * starts with createPresetXml() or createBankXml(), and addToBankXml() then joins presets to a
 * bank with their slot numbers. Reading a preset goes through upgradePresetXml() first, then tag,
 * attributes, product name, flag and content, and the caller's outputs are filled only once every
 * test has passed. A bank is tested on its own attributes alone, so its children still need
 * isPresetXml(), getSlotIndex() and parsePresetXml(). The importer and the content check are
 * optional state that only preset reading uses.
 */
#include "kelvjuce/PresetRecords.h"

#include "kelvjuce/Base64.h"
#include "kelvjuce/XmlHelpers.h"

#include <limits>

namespace kelvjuce
{

namespace
{
    // Writers and readers share these constants, so changing one makes records already saved
    // unreadable.
    const char* const presetTag = "preset";
    const char* const bankTag = "bank";
    const char* const versionAttribute = "manager_format_version";
    const char* const nameAttribute = "name";
    const char* const flagAttribute = "flag";
    const char* const productNameAttribute = "product_name";
    const char* const contentAttribute = "content";
    const char* const indexAttribute = "index";

    /** No control characters (C0, DEL, C1), surrogates or code points beyond U+10FFFF. */
    bool holdsOnlyNameCharacters (const juce::String& name) noexcept
    {
        for (auto p = name.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = (juce::uint32) p.getAndAdvance();

            if (c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
                return false;
        }

        return true;
    }
}

PresetRecords::PresetRecords (const juce::String& name)
    : productName (name)
{
}

bool PresetRecords::isStorableName (const juce::String& name) noexcept
{
    // Length counts characters, not bytes, and an empty name passes.
    return name.length() <= maxNameLength && holdsOnlyNameCharacters (name);
}

std::optional<juce::String> PresetRecords::readName (const juce::XmlElement& record)
{
    const auto name = xml::getText (record, nameAttribute);

    // The whole name is tested before the cut, so a control character at position 300 still
    // refuses the record.
    if (! holdsOnlyNameCharacters (name))
        return std::nullopt;

    return name.substring (0, maxNameLength);
}

bool PresetRecords::isStorableContent (const juce::MemoryBlock& content) noexcept
{
    // Exactly 16777216 bytes still pass; an empty block does not.
    return content.getSize() > 0 && content.getSize() <= maxContentBytes;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PresetRecords::createPresetXml (const juce::String& name, int flag,
                                                                  const juce::MemoryBlock& content) const
{
    // Nothing is checked while writing: parsePresetXml() would refuse a record made from empty
    // content and cut a name of 300 characters to 255.
    auto element = std::make_unique<juce::XmlElement> (presetTag);
    element->setAttribute (versionAttribute, managerFormatVersion);
    element->setAttribute (nameAttribute, name);
    element->setAttribute (flagAttribute, flag);
    element->setAttribute (productNameAttribute, productName);
    element->setAttribute (contentAttribute, base64Encode (content));
    return element;
}

std::unique_ptr<juce::XmlElement> PresetRecords::createBankXml (const juce::String& name) const
{
    auto element = std::make_unique<juce::XmlElement> (bankTag);
    element->setAttribute (versionAttribute, managerFormatVersion);
    element->setAttribute (nameAttribute, name);
    element->setAttribute (productNameAttribute, productName);
    return element;
}

void PresetRecords::addToBankXml (juce::XmlElement& bank, std::unique_ptr<juce::XmlElement> preset, int slot)
{
    preset->setAttribute (indexAttribute, slot);
    // The bank takes ownership and deletes the preset along with itself, hence the release().
    bank.addChildElement (preset.release());
}

//==============================================================================
bool PresetRecords::upgradePresetXml (juce::XmlElement& record, const juce::String& nameForConvertedPreset) const
{
    // A missing version marks a first-version preset. Without an importer it stays as it is and
    // counts as version 0 below.
    if (importer != nullptr && ! xml::hasAttribute (record, versionAttribute))
    {
        auto converted = importer->importPreset (record, nameForConvertedPreset, 0);

        if (converted == nullptr)
            return false;

        // This copies over the caller's element, so pointers to its former children become
        // invalid. The change remains even if a later test refuses the record.
        record = *converted;
    }

    return hasReadableVersion (record, managerFormatVersion);
}

bool PresetRecords::hasReadableVersion (const juce::XmlElement& record, int highestVersion)
{
    // Missing reads as version 0; a present one is a plain integer ("-1", "abc", "NaN" and
    // "4294967297" are refused, not read as some version).
    if (! xml::hasAttribute (record, versionAttribute))
        return true;

    // The value is compared before any narrowing to int. With a highest version of 1, 0 and 1 pass
    // and 2 is refused.
    const auto version = xml::readInteger (record, versionAttribute);
    return version.has_value() && *version >= 0 && *version <= highestVersion;
}

bool PresetRecords::parsePresetXml (juce::XmlElement& record, juce::String* name, int* flag,
                                    juce::MemoryBlock* content, const juce::String& nameForConvertedPreset) const
{
    // Conversion has to come first, because it can replace the tag and attributes tested after it.
    if (! upgradePresetXml (record, nameForConvertedPreset) || ! xml::hasTag (record, presetTag)
         || xml::hasUnreadableAttributes (record))
        return false;

    for (const auto* attribute : { nameAttribute, flagAttribute, productNameAttribute, contentAttribute })
        if (! xml::hasAttribute (record, attribute))
            return false;

    if (xml::getText (record, productNameAttribute) != productName)
        return false;

    const auto recordName = readName (record);
    // The limit below is 16777216 / 3 * 4 + 8 = 22369628 characters. The division rounds down, and
    // the 8 makes room for the last partial group: a full-size content needs 22369624.
    const auto contentText = xml::getText (record, contentAttribute);

    // Four characters carry three bytes: refuse an oversized content before decoding it.
    if (! recordName.has_value() || (size_t) contentText.length() > maxContentBytes / 3 * 4 + 8)
        return false;

    const auto recordFlag = xml::readInteger (record, flagAttribute);

    // Tested before the cast further down, so 3000000000 is refused instead of becoming another
    // flag.
    if (! recordFlag.has_value() || *recordFlag < std::numeric_limits<int>::min() || *recordFlag > std::numeric_limits<int>::max())
        return false;

    juce::MemoryBlock decoded;

    // The order matters: contentCheck only sees content that decoded and has a storable size.
    if (! base64Decode (decoded, contentText) || ! isStorableContent (decoded)
         || (contentCheck != nullptr && ! contentCheck (decoded)))
        return false;

    if (name != nullptr)
        *name = *recordName;

    if (flag != nullptr)
        *flag = (int) *recordFlag;

    // Appending keeps what the block already holds, so a caller wanting this content alone passes
    // an empty block.
    if (content != nullptr)
        content->append (decoded.getData(), decoded.getSize());

    return true;
}

bool PresetRecords::isReadableFormatVersion (const juce::XmlElement& record)
{
    // This limit is separate from managerFormatVersion: raising that constant alone would admit
    // newer presets but not newer banks.
    return hasReadableVersion (record, 1);
}

bool PresetRecords::parseBankXml (const juce::XmlElement& record, juce::String* name) const
{
    // Banks are never converted; one without a version is read as it stands.
    if (! isReadableFormatVersion (record) || ! xml::hasTag (record, bankTag) || xml::hasUnreadableAttributes (record)
         || ! xml::hasAttribute (record, nameAttribute) || ! xml::hasAttribute (record, productNameAttribute)
         || xml::getText (record, productNameAttribute) != productName)
        return false;

    const auto bankName = readName (record);

    if (! bankName.has_value())
        return false;

    if (name != nullptr)
        *name = *bankName;

    return true;
}

bool PresetRecords::isPresetXml (const juce::XmlElement& element)
{
    return xml::hasTag (element, presetTag);
}

bool PresetRecords::getSlotIndex (const juce::XmlElement& preset, int& slot)
{
    const auto index = xml::readInteger (preset, indexAttribute);

    // On failure slot keeps its old value.
    if (! index.has_value() || *index < 0 || *index > std::numeric_limits<int>::max())
        return false;

    slot = (int) *index;
    return true;
}

//==============================================================================
void PresetRecords::setImporter (PresetImporter* newImporter, bool takeOwnership)
{
    // A null importer is never marked as owned.
    importer.set (newImporter, takeOwnership && newImporter != nullptr);
}

} // namespace kelvjuce
