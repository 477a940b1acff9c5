#pragma once

#include <juce_graphics/juce_graphics.h>

/** The product's process-wide constants: the ten effect slots of a sound, the
    engine module each drives, the product's names, colours and the codes of the
    model-to-view messages. Immutable; read from any thread without locks.
*/

/** Number of effect slots in a sound. */
constexpr int numEffectSlots = 10;

/** Effect slots, in slot order (not the order of the catalogue document). */
enum EffectSlot
{
    slotMaster = 0,
    slotGate = 1,
    slotEq = 2,
    slotHall = 3,
    slotPlate = 4,
    slotRoom = 5,
    slotInverse = 6,
    slotSpacesSmall = 7,
    slotSpacesLarge = 8,
    slotSourceReverb = 9
};

/** The reverb slots: exactly one of them is the current reverb of a sound. */
constexpr int firstReverbSlot = slotHall;
constexpr int lastReverbSlot = slotSourceReverb;
constexpr int defaultReverbSlot = slotHall;

/** True for a slot 0..9. */
constexpr bool isEffectSlot (int slot) noexcept        { return (unsigned int) slot < (unsigned int) numEffectSlots; }

/** True for a reverb slot 3..9. */
constexpr bool isReverbSlot (int slot) noexcept        { return slot >= firstReverbSlot && slot <= lastReverbSlot; }

/** The catalogue id of a slot ("TA_HALL"); empty outside 0..9. */
juce::String effectSlotId (int slot);

/** The slot of a catalogue id (case-sensitive); -1 when none. */
int effectSlotIndex (const juce::String& id);

/** The algorithm selector's name of a reverb slot ("Spaces Small"); empty for any other slot. */
juce::String reverbSelectorName (int slot);

/** The engine module id of a slot (10, 11, 12, 20..26); -1 outside 0..9. */
int moduleIdForSlot (int slot) noexcept;

/** The product's name: processor name, preset records, data folders. */
extern const char* const productName;

/** The maker's name: the folder between the application-data folders and the product's. */
extern const char* const makerName;

/** The product's version: the application's version and the about panel's. */
extern const char* const productVersion;

/** The product's three colours. */
namespace ProductColours
{
    const juce::Colour background (0xff1f1f1f);
    const juce::Colour text (0xff999999);
    const juce::Colour accent (0xffff3333);
}

/** Codes of the model-to-view messages: the first field of a message text. */
namespace MessageCodes
{
    constexpr const char* presetLoaded = "cs";
    constexpr const char* editorRefresh = "ec";          // the reverb panel's own full refresh; never posted
    constexpr const char* tempoChanged = "cb";
    constexpr const char* tabChanged = "ct";
    constexpr const char* reverbChanged = "cr";
    constexpr const char* modifiedChanged = "cd";
    constexpr const char* presetNameChanged = "cn";
    constexpr const char* audioConfigChanged = "cw";
    constexpr const char* undoRedo = "ur";
    constexpr const char* userValueChanged = "pu";
    constexpr const char* normalValueChanged = "pn";
    constexpr const char* boolValueChanged = "pb";
    constexpr const char* syncChanged = "ps";
    constexpr const char* smartFaderChanged = "cm";
    constexpr const char* preferenceChanged = "cp";
}
