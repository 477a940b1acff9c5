/*
 * Keeps a parameter that runs in one of two modes, synced or unsynced, each with its own
 * normalised and user values, and a flag that tells which mode applies. It drives three engine
 * rows, one per mode and one for the flag. Setting a value in one mode leaves the other alone, and
 * normalised and user values are stored side by side without conversion. Presets carry both user
 * values and the flag; restoreFromXml checks all of them before it stores the first. In synced
 * mode the text comes from the position labels, otherwise from the formatted unsynced value.
 */
#include "kelvjuce/EngineSyncableParameter.h"

#include "kelvjuce/ValueText.h"
#include "kelvjuce/XmlHelpers.h"

#include <cmath>

namespace kelvjuce
{

namespace
{
    // Each missing attribute has its own code, while both numbers share notFinite, so 405 does not
    // tell which of the two was unreadable.
    enum RestoreError
    {
        wrongTag = 400,
        wrongName = 401,
        missingUnsyncedValue = 402,
        missingSyncedValue = 403,
        missingSyncValue = 404,
        notFinite = 405         // also a text that is not a number
    };
}

const juce::String EngineSyncableParameter::typeName ("engine_syncable");

EngineSyncableParameter::EngineSyncableParameter (const juce::String& nameToUse, const juce::String& labelToUse,
                                                  const juce::String& tooltipToUse, const juce::String& groupToUse,
                                                  bool isConstant,
                                                  int unsyncedEngineIndexToUse, int syncedEngineIndexToUse,
                                                  int syncEngineIndexToUse,
                                                  float defaultUnsyncedUser, float defaultSyncedUser, bool defaultSync,
                                                  const juce::String& unitToUse, const juce::StringArray& positionLabelsToUse)
    : EngineParameter (nameToUse, labelToUse, tooltipToUse, groupToUse, isConstant),
      unsyncedEngineIndex (unsyncedEngineIndexToUse),
      syncedEngineIndex (syncedEngineIndexToUse),
      syncEngineIndex (syncEngineIndexToUse),
      unsynced (defaultUnsyncedUser),
      synced (defaultSyncedUser),
      sync (defaultSync),
      unit (unitToUse),
      positionLabels (positionLabelsToUse)
{
}

EngineSyncableParameter::EngineSyncableParameter (const juce::XmlElement& e)
    : EngineParameter (e),
      unsyncedEngineIndex (xml::getInt (e, "engine_unsynced")),
      syncedEngineIndex (xml::getInt (e, "engine_synced")),
      syncEngineIndex (xml::getInt (e, "engine_sync")),
      unsynced ((float) xml::getDouble (e, "default_unsynced")),
      synced ((float) xml::getDouble (e, "default_synced")),
      sync (xml::getBool (e, "default_sync")),
      unit (xml::getText (e, "unit")),
      positionLabels (readPositionLabels (e))
{
}

// Both modes are written whichever is in use, so a later switch of the flag finds the other mode's
// value as it was saved. The attribute names must match those in restoreFromXml, which requires
// all three.
void EngineSyncableParameter::writeValues (juce::XmlElement& element) const
{
    xml::setDouble (element, "unsynced_user_value", (double) unsynced.currentUser);
    xml::setDouble (element, "synced_user_value", (double) synced.currentUser);
    element.setAttribute ("sync_user_value", sync ? 1 : 0);
}

bool EngineSyncableParameter::restoreFromXml (const juce::XmlElement& element, int* errorCode)
{
    if (! checkElement (element, errorCode, wrongTag, wrongName))
        return false;

    // Presence is tested apart from content so that an absent value and an unreadable one give
    // different codes: without "unsynced_user_value" the result is 402, with the text "abc" it is
    // 405. The first gap found is the one reported, so an element lacking both the synced value
    // and the flag gives 403.
    if (! xml::hasAttribute (element, "unsynced_user_value"))  return fail (errorCode, missingUnsyncedValue);
    if (! xml::hasAttribute (element, "synced_user_value"))    return fail (errorCode, missingSyncedValue);
    if (! xml::hasAttribute (element, "sync_user_value"))      return fail (errorCode, missingSyncValue);

    const auto unsyncedUser = readFiniteFloat (element, "unsynced_user_value");
    const auto syncedUser = readFiniteFloat (element, "synced_user_value");

    if (! unsyncedUser.has_value() || ! syncedUser.has_value())
        return fail (errorCode, notFinite);

    // Storing starts only here, after the last check, so a failed restore leaves the parameter
    // unchanged. The setters' results are not looked at, and the normalised values of both modes
    // keep what they held.
    setFloatValue (FloatSelector::unsyncedCurrentUser, *unsyncedUser, false);
    setFloatValue (FloatSelector::syncedCurrentUser, *syncedUser, false);
    setBoolValue (BoolSelector::syncFlag, xml::getBool (element, "sync_user_value"), false);
    return true;
}

// The position is not stored but derived on each call from the normalised synced value. Setting
// syncedCurrentUser alone therefore moves neither this index nor the label shown;
// syncedCurrentNormalised has to be set too.
int EngineSyncableParameter::getSyncedPositionIndex() const noexcept
{
    return normalToPosition (synced.currentNormalised, positionLabels.size());
}

bool EngineSyncableParameter::setBoolValue (int selector, bool value, bool force)
{
    // The flag has no separate default to set; this one selector covers all that is stored.
    if (selector != BoolSelector::syncFlag || ! mayChange (force))
        return false;

    sync = value;
    return true;
}

bool EngineSyncableParameter::setFloatValue (int selector, float value, bool force)
{
    // NaN has to be stopped before the clamp below, which would let it through. The change check
    // covers the default values as well as the current ones.
    if (! std::isfinite (value) || ! mayChange (force))
        return false;

    // Only the normalised cases use the clamped number; the user cases store value itself, so 1.5
    // becomes 1.0 in one and stays 1.5 in the other.
    const auto normalised = juce::jlimit (0.0f, 1.0f, value);

    switch (selector)
    {
        case FloatSelector::syncedCurrentNormalised:    synced.currentNormalised = normalised; return true;
        case FloatSelector::syncedCurrentUser:          synced.currentUser = value; return true;
        case FloatSelector::unsyncedCurrentNormalised:  unsynced.currentNormalised = normalised; return true;
        case FloatSelector::unsyncedCurrentUser:        unsynced.currentUser = value; return true;
        case FloatSelector::syncedDefaultNormalised:    synced.defaultNormalised = normalised; return true;
        case FloatSelector::syncedDefaultUser:          synced.defaultUser = value; return true;
        case FloatSelector::unsyncedDefaultNormalised:  unsynced.defaultNormalised = normalised; return true;
        case FloatSelector::unsyncedDefaultUser:        unsynced.defaultUser = value; return true;
        default:                                        return false;
    }
}

bool EngineSyncableParameter::getBoolValue (int selector, bool& result) const
{
    if (selector != BoolSelector::syncFlag)
        return false;

    result = sync;
    return true;
}

bool EngineSyncableParameter::getFloatValue (int selector, float& result) const
{
    switch (selector)
    {
        // These four general selectors are answered from the mode that activeMode returns, so a
        // reader need not know which one applies. They can be read but not set: setFloatValue has
        // no case for them, and a writer must name the mode.
        case FloatSelector::currentNormalised:          result = activeMode().currentNormalised; return true;
        case FloatSelector::currentUser:                result = activeMode().currentUser; return true;
        case FloatSelector::defaultNormalised:          result = activeMode().defaultNormalised; return true;
        case FloatSelector::defaultUser:                result = activeMode().defaultUser; return true;
        // From here on the selector names the mode itself, so the answer does not depend on the
        // flag.
        case FloatSelector::syncedCurrentNormalised:    result = synced.currentNormalised; return true;
        case FloatSelector::syncedCurrentUser:          result = synced.currentUser; return true;
        case FloatSelector::unsyncedCurrentNormalised:  result = unsynced.currentNormalised; return true;
        case FloatSelector::unsyncedCurrentUser:        result = unsynced.currentUser; return true;
        case FloatSelector::syncedDefaultNormalised:    result = synced.defaultNormalised; return true;
        case FloatSelector::syncedDefaultUser:          result = synced.defaultUser; return true;
        case FloatSelector::unsyncedDefaultNormalised:  result = unsynced.defaultNormalised; return true;
        case FloatSelector::unsyncedDefaultUser:        result = unsynced.defaultUser; return true;
        default:                                        return false;
    }
}

bool EngineSyncableParameter::getIntValue (int selector, int& result) const
{
    switch (selector)
    {
        // Each of the three rows has its own selector. IntSelector::engineIndex, which the
        // single-row kinds answer, has no case here, so callers have to ask for the rows by these
        // names.
        case IntSelector::syncEngineIndex:      result = syncEngineIndex; return true;
        case IntSelector::syncedEngineIndex:    result = syncedEngineIndex; return true;
        case IntSelector::unsyncedEngineIndex:  result = unsyncedEngineIndex; return true;
        case IntSelector::numSyncedPositions:   result = positionLabels.size(); return true;
        case IntSelector::syncedPositionIndex:  result = getSyncedPositionIndex(); return true;
        default:                                return false;
    }
}

bool EngineSyncableParameter::getStringValue (int selector, juce::String& result, int) const
{
    switch (selector)
    {
        case StringSelector::textWithUnit:
            // A synced value shows its position label without adding the unit; an index outside
            // the list would give an empty string from juce::StringArray. The flag is read on each
            // call, so the text changes form as soon as the flag does.
            result = sync ? positionLabels[getSyncedPositionIndex()]
                          : formatParameterText (unsynced.currentNormalised, unsynced.currentUser, unit, true);
            return true;

        case StringSelector::unit:
            result = unit;
            return true;

        // Single position labels and the text without unit are not offered by this kind; result is
        // left untouched.
        default:
            return false;
    }
}

} // namespace kelvjuce
