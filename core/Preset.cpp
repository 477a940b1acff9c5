/*
 * Joins the parameter model, one catalogue effect for each slot, to the sound engine and keeps the
 * two in step. An edit finds its parameter by slot and name, hands the value to the engine and
 * stores the result in the parameter; the parameter getters read the model and do not ask the
 * engine. applyEffect is the bulk route, shared by the constructor and preset loading. Setters
 * return whether something changed, and the user-value setter also counts a request that had to be
 * adjusted. Neither they nor loading touch the modified flag, which callers control through
 * setModified.
 */
#include "core/Preset.h"

#include "kelvjuce/Parameter.h"
#include "kelvjuce/XmlHelpers.h"

#include <cmath>
#include <vector>

namespace
{
    namespace FloatSelector = kelvjuce::FloatSelector;
    namespace IntSelector = kelvjuce::IntSelector;
    namespace BoolSelector = kelvjuce::BoolSelector;
    namespace StringSelector = kelvjuce::StringSelector;
    namespace ParameterType = kelvjuce::ParameterType;

    // The engine's supported host rates.
    constexpr float minimumSampleRateHz = 11025.0f;
    constexpr float maximumSampleRateHz = 192000.0f;

    // createXml writes this number and readPresetXml demands exactly the same one, so raising it
    // makes every preset saved before unreadable unless the check is widened too.
    constexpr int presetVersion = 1;

    int readInt (const kelvjuce::Parameter& p, int selector)
    {
        // The result starts at zero and the success flag is ignored, so a selector for which the
        // parameter supplies nothing reads as 0. The other readers below work the same way.
        int result = 0;
        p.getIntValue (selector, result);
        return result;
    }

    float readFloat (const kelvjuce::Parameter& p, int selector)
    {
        float result = 0.0f;
        p.getFloatValue (selector, result);
        return result;
    }

    bool readBool (const kelvjuce::Parameter& p, int selector)
    {
        bool result = false;
        p.getBoolValue (selector, result);
        return result;
    }

    // The position matters to the caller that asks for a position label; the other callers leave
    // it at 0.
    juce::String readText (const kelvjuce::Parameter& p, int selector, int position = 0)
    {
        juce::String result;
        p.getStringValue (selector, result, position);
        return result;
    }

    /** The selectors of the part of a continuous or syncable parameter that edits address:
        the whole parameter, or the synced or unsynced half of a syncable one. */
    struct ActivePart
    {
        // The three selectors must belong to the same part: mixing halves would send one half's
        // value to the other half's engine row.
        int engineIndexSelector, normalisedSelector, userSelector;
    };

    ActivePart activePartOf (const kelvjuce::Parameter& p)
    {
        if (p.getTypeId() != ParameterType::syncable)
            return { IntSelector::engineIndex, FloatSelector::currentNormalised, FloatSelector::currentUser };

        // The flag is read at each call, so an edit follows the mode in force at that moment and
        // leaves the other half as it was.
        if (readBool (p, BoolSelector::syncFlag))
            return { IntSelector::syncedEngineIndex, FloatSelector::syncedCurrentNormalised, FloatSelector::syncedCurrentUser };

        return { IntSelector::unsyncedEngineIndex, FloatSelector::unsyncedCurrentNormalised, FloatSelector::unsyncedCurrentUser };
    }

    /** The effect's group at groupIndex; null for no effect or no such group. */
    const kelvjuce::ParameterGroup* findGroup (const kelvjuce::Effect* effect, int groupIndex)
    {
        return effect != nullptr ? effect->getParameterGroup (groupIndex) : nullptr;
    }
}

//==============================================================================
Preset::Preset (const kelvjuce::Catalog& catalogToUse)
    : catalog (catalogToUse)
{
    for (int slot = 0; slot < numEffectSlots; ++slot)
    {
        auto effect = catalog.createEffect (effectSlotId (slot));

        // The slot stays null. getEffect passes that on, and the getters then answer with zero,
        // false or empty text.
        if (effect == nullptr)
            continue;

        // Runs before applyEffect and works on the defaults; the current values are handled there.
        computeDefaultNormals (*effect, moduleIdForSlot (slot));
        // The effect must be in the array before applyEffect runs, because that method looks its
        // target up by slot and would otherwise find null and return.
        effects[(size_t) slot] = std::move (effect);

        // the effect is its own source: pushes every current value and fills in the normalised ones
        applyEffect (*effects[(size_t) slot]);
    }

    // Goes through the setter rather than assigning the member, so that the engine is told which
    // algorithm to run.
    setReverbSlot (defaultReverbSlot);
}

Preset::~Preset() = default;

void Preset::computeDefaultNormals (kelvjuce::Effect& effect, int moduleId)
{
    for (int i = 0; i < effect.getNumParameters(); ++i)
    {
        auto& p = *effect.getParameter (i);

        // Converts a default user value, stores the value the engine row takes, returns its normalised form.
        const auto convertDefault = [&] (int engineIndex, int userSelector)
        {
            // The default is first put into the form the engine row accepts, so that the stored
            // user value and the normalised value computed from it describe the same setting.
            const auto user = engineUserValue (moduleId, engineIndex, readFloat (p, userSelector));
            p.setFloatValue (userSelector, user, true);
            return engine.setParameter (moduleId, engineIndex, user, 1);
        };

        switch (p.getTypeId())
        {
            case ParameterType::continuous:
                p.setFloatValue (FloatSelector::defaultNormalised,
                                 convertDefault (readInt (p, IntSelector::engineIndex), FloatSelector::defaultUser), true);
                break;

            // A discrete default is an index and is left as it stands; only its normalised form is
            // derived.
            case ParameterType::discrete:
                p.setFloatValue (FloatSelector::defaultNormalised,
                                 engine.setParameter (moduleId, readInt (p, IntSelector::engineIndex),
                                                      readFloat (p, FloatSelector::defaultUser), 1), true);
                break;

            // Both halves get their defaults, whichever one the sync flag selects at present.
            case ParameterType::syncable:
                p.setFloatValue (FloatSelector::unsyncedDefaultNormalised,
                                 convertDefault (readInt (p, IntSelector::unsyncedEngineIndex), FloatSelector::unsyncedDefaultUser), true);
                p.setFloatValue (FloatSelector::syncedDefaultNormalised,
                                 convertDefault (readInt (p, IntSelector::syncedEngineIndex), FloatSelector::syncedDefaultUser), true);
                break;

            default:
                break;
        }
    }
}

float Preset::engineUserValue (int moduleId, int engineIndex, float userValue) const noexcept
{
    int32_t numRows = 0;
    const auto* table = engine.getParameterTable (moduleId, numRows);

    // The row converts the value in place through the pointer. Without a table, or with an index
    // outside it, the value comes back unchanged.
    if (table != nullptr && engineIndex >= 0 && engineIndex < numRows)
        table[engineIndex].userToNormal (&userValue);

    return userValue;
}

//==============================================================================
bool Preset::prepare (float sampleRate, int numInputs, int numOutputs) noexcept
{
    // A rate outside the range is clamped, not refused: 8000 Hz is passed on as 11025 Hz, and
    // 384000 Hz as 192000 Hz.
    return engine.prepare (juce::jlimit (minimumSampleRateHz, maximumSampleRateHz, sampleRate), numInputs, numOutputs);
}

void Preset::process (float* const* outputs, const float* const* inputs, int numFrames) noexcept
{
    engine.process (outputs, inputs, numFrames);
}

void Preset::setTempo (float bpm) noexcept
{
    engine.setTempo (bpm);
}

void Preset::getMeterLevels (float& inLeft, float& inRight, float& outLeft, float& outRight) noexcept
{
    // The engine numbers its meters 0 and 1 for the input pair and 2 and 3 for the output pair.
    inLeft = engine.getMeterLevel (0);
    inRight = engine.getMeterLevel (1);
    outLeft = engine.getMeterLevel (2);
    outRight = engine.getMeterLevel (3);
}

//==============================================================================
bool Preset::setReverbSlot (int slot)
{
    // Slots that hold other effects, such as the master, are refused before the engine or the
    // member is touched.
    if (! isReverbSlot (slot))
        return false;

    // the engine ignores a request for the algorithm it already runs
    engine.selectReverb (moduleIdForSlot (slot));

    // Compared after the engine call, so a repeated slot still reaches the engine and merely
    // returns false.
    const bool changed = slot != reverbSlot;
    reverbSlot = slot;
    return changed;
}

bool Preset::setModified (bool shouldBeModified) noexcept
{
    // The return value tells whether the flag really flipped, so a caller can react to changes
    // alone.
    if (modified == shouldBeModified)
        return false;

    modified = shouldBeModified;
    return true;
}

//==============================================================================
kelvjuce::Effect* Preset::getEffect (int slot) const noexcept
{
    // The one range check for slots that the lookups below rely on. Null means either a slot out
    // of range or one for which the catalogue gave no effect.
    return isEffectSlot (slot) ? effects[(size_t) slot].get() : nullptr;
}

kelvjuce::Parameter* Preset::findParameter (int slot, const juce::String& name) const
{
    // The getters and setters that take a name all search through here, so an unknown slot and an
    // unknown name give the same result.
    auto* effect = getEffect (slot);
    return effect != nullptr ? effect->getParameterByName (name) : nullptr;
}

bool Preset::hasParameter (int slot, const juce::String& name) const
{
    return findParameter (slot, name) != nullptr;
}

int Preset::getNumParameters (int slot) const
{
    auto* effect = getEffect (slot);
    return effect != nullptr ? effect->getNumParameters() : 0;
}

juce::String Preset::getParameterName (int slot, int index) const
{
    if (auto* effect = getEffect (slot))
        if (auto* p = effect->getParameter (index))
            return p->getName();

    return {};
}

int Preset::getNumParameterGroups (int slot) const
{
    auto* effect = getEffect (slot);
    return effect != nullptr ? effect->getNumParameterGroups() : 0;
}

juce::String Preset::getParameterGroupName (int slot, int groupIndex) const
{
    auto* group = findGroup (getEffect (slot), groupIndex);
    return group != nullptr ? group->name : juce::String();
}

juce::String Preset::getParameterGroupLabel (int slot, int groupIndex) const
{
    auto* group = findGroup (getEffect (slot), groupIndex);
    return group != nullptr ? group->label : juce::String();
}

juce::StringArray Preset::getParameterGroupMembers (int slot, int groupIndex) const
{
    auto* group = findGroup (getEffect (slot), groupIndex);
    return group != nullptr ? group->parameterNames : juce::StringArray();
}

int Preset::getParameterType (int slot, const juce::String& name) const
{
    auto* p = findParameter (slot, name);
    // Type 0 is the answer for a parameter that does not exist.
    return p != nullptr ? p->getTypeId() : 0;
}

juce::String Preset::getParameterLabel (int slot, const juce::String& name) const
{
    auto* p = findParameter (slot, name);
    return p != nullptr ? p->getLabel() : juce::String();
}

juce::String Preset::getParameterTooltip (int slot, const juce::String& name) const
{
    auto* p = findParameter (slot, name);
    return p != nullptr ? p->getTooltip() : juce::String();
}

juce::String Preset::getParameterGroup (int slot, const juce::String& name) const
{
    auto* p = findParameter (slot, name);
    return p != nullptr ? p->getGroup() : juce::String();
}

bool Preset::isParameterConstant (int slot, const juce::String& name) const
{
    auto* p = findParameter (slot, name);
    // False also covers a missing parameter, so it does not prove that the parameter can be
    // edited; hasParameter tells the two apart.
    return p != nullptr && p->isConstant();
}

float Preset::getParameterUserValue (int slot, const juce::String& name) const
{
    auto* p = findParameter (slot, name);
    return p != nullptr ? readFloat (*p, FloatSelector::currentUser) : 0.0f;
}

float Preset::getParameterNormalValue (int slot, const juce::String& name) const
{
    auto* p = findParameter (slot, name);
    // Asks for the whole parameter even when it is syncable, leaving the choice of half to the
    // Parameter, whereas the setters choose it through activePartOf.
    return p != nullptr ? readFloat (*p, FloatSelector::currentNormalised) : 0.0f;
}

float Preset::getParameterDefaultNormalValue (int slot, const juce::String& name) const
{
    auto* p = findParameter (slot, name);
    return p != nullptr ? readFloat (*p, FloatSelector::defaultNormalised) : 0.0f;
}

bool Preset::getParameterBoolValue (int slot, const juce::String& name) const
{
    auto* p = findParameter (slot, name);
    return p != nullptr && readBool (*p, BoolSelector::current);
}

bool Preset::isParameterSynced (int slot, const juce::String& name) const
{
    auto* p = findParameter (slot, name);
    return p != nullptr && readBool (*p, BoolSelector::syncFlag);
}

juce::String Preset::getParameterText (int slot, const juce::String& name, bool withUnit) const
{
    auto* p = findParameter (slot, name);
    return p != nullptr ? readText (*p, withUnit ? StringSelector::textWithUnit : StringSelector::textWithoutUnit)
                        : juce::String();
}

juce::String Preset::getParameterUnit (int slot, const juce::String& name) const
{
    auto* p = findParameter (slot, name);
    return p != nullptr ? readText (*p, StringSelector::unit) : juce::String();
}

int Preset::getParameterNumPositions (int slot, const juce::String& name) const
{
    auto* p = findParameter (slot, name);
    return p != nullptr ? readInt (*p, IntSelector::numPositions) : 0;
}

int Preset::getParameterCurrentIndex (int slot, const juce::String& name) const
{
    auto* p = findParameter (slot, name);
    return p != nullptr ? readInt (*p, IntSelector::currentIndex) : 0;
}

juce::String Preset::getParameterPositionLabel (int slot, const juce::String& name, int position) const
{
    auto* p = findParameter (slot, name);
    // The position is passed on without a range check here; getParameterNumPositions gives the
    // count.
    return p != nullptr ? readText (*p, StringSelector::positionLabel, position) : juce::String();
}

//==============================================================================
bool Preset::setParameterUserValue (int slot, const juce::String& name, float userValue)
{
    auto* p = findParameter (slot, name);

    // NaN and infinity are refused here because the discrete case converts the value to int, which
    // is undefined for NaN.
    if (p == nullptr || p->isConstant() || ! std::isfinite (userValue))
        return false;

    const int moduleId = moduleIdForSlot (slot);

    switch (p->getTypeId())
    {
        case ParameterType::continuous:
        case ParameterType::syncable:
        {
            const auto part = activePartOf (*p);
            const int engineIndex = readInt (*p, part.engineIndexSelector);
            // Must be read before the stores below, since the return value compares against it.
            const float oldUser = readFloat (*p, part.userSelector);

            // the engine's own user value replaces one that its taper cannot represent
            const float normalised = engine.setParameter (moduleId, engineIndex, userValue, 1);
            const float user = engine.setParameterNormalised (moduleId, engineIndex, normalised, 0);
            // Both forms come from the engine's two conversions, so the stored pair agrees even
            // when the requested value was out of reach.
            p->setFloatValue (part.normalisedSelector, normalised, false);
            p->setFloatValue (part.userSelector, user, false);
            // False only if the old value, the request and the result are all equal. If the
            // parameter holds 12.0 and a request for 12.3 comes back from the engine as 12.0, the
            // answer is true although the stored value is the same.
            return ! (oldUser == user && userValue == user);
        }

        case ParameterType::discrete:
        {
            const int oldIndex = readInt (*p, IntSelector::currentIndex);
            // jmax keeps the upper limit at 0 for an empty list, as jlimit needs its limits in
            // order. The inner clamp below keeps the cast within int, and the cast drops the
            // fraction: with four positions 2.7 becomes 2, 7.0 becomes 3 and -5.0 becomes 0.
            const int lastIndex = juce::jmax (0, readInt (*p, IntSelector::numPositions) - 1);

            // an index beyond the list is held at its end, as the engine row holds it
            const float index = (float) juce::jlimit (0, lastIndex, (int) juce::jlimit (-1.0e9f, 1.0e9f, userValue));
            engine.setParameter (moduleId, readInt (*p, IntSelector::engineIndex), index, 0);
            p->setFloatValue (FloatSelector::currentUser, index, false);
            // Compares the request, not the clamped index: with the last index 3 already set, a
            // request for 7 returns true and a request for 3 returns false.
            return userValue != (float) oldIndex;
        }

        // Booleans are refused here; they are set through setParameterBoolValue or
        // setParameterNormalValue.
        default:
            return false;
    }
}

bool Preset::setParameterNormalValue (int slot, const juce::String& name, float normalised)
{
    auto* p = findParameter (slot, name);

    if (p == nullptr || p->isConstant() || ! std::isfinite (normalised))
        return false;

    const int moduleId = moduleIdForSlot (slot);
    // Clamped before anything is compared, so 1.7 on a parameter already at 1.0 counts as no
    // change, unlike an adjusted request in setParameterUserValue.
    const float x = juce::jlimit (0.0f, 1.0f, normalised);

    switch (p->getTypeId())
    {
        case ParameterType::continuous:
        case ParameterType::syncable:
        {
            const auto part = activePartOf (*p);
            const float oldNormalised = readFloat (*p, part.normalisedSelector);
            const float user = engine.setParameterNormalised (moduleId, readInt (*p, part.engineIndexSelector), x, 0);
            // The normalised value is kept as given and only the user value is taken from the
            // engine; setParameterUserValue takes both from it.
            p->setFloatValue (part.normalisedSelector, x, false);
            p->setFloatValue (part.userSelector, user, false);
            return x != oldNormalised;
        }

        case ParameterType::discrete:
        {
            const float oldNormalised = readFloat (*p, FloatSelector::currentNormalised);
            const float user = engine.setParameterNormalised (moduleId, readInt (*p, IntSelector::engineIndex), x, 0);
            p->setFloatValue (FloatSelector::currentNormalised, x, false);
            p->setFloatValue (FloatSelector::currentUser, user, false);
            return x != oldNormalised;
        }

        // The value goes to the engine and the parameter without being rounded to 0 or 1 here, so
        // 0.3 is passed on as 0.3.
        case ParameterType::boolean:
        {
            const float oldValue = readFloat (*p, FloatSelector::currentNormalised);
            engine.setParameterNormalised (moduleId, readInt (*p, IntSelector::engineIndex), x, 0);
            p->setFloatValue (FloatSelector::currentNormalised, x, false);
            return x != oldValue;
        }

        default:
            return false;
    }
}

bool Preset::setParameterBoolValue (int slot, const juce::String& name, bool value)
{
    auto* p = findParameter (slot, name);

    if (p == nullptr || p->isConstant() || p->getTypeId() != ParameterType::boolean)
        return false;

    const bool oldValue = readBool (*p, BoolSelector::current);
    // The engine takes a switch as a normalised value, 1.0 for on and 0.0 for off.
    engine.setParameterNormalised (moduleIdForSlot (slot), readInt (*p, IntSelector::engineIndex), value ? 1.0f : 0.0f, 0);
    p->setBoolValue (BoolSelector::current, value, false);
    return value != oldValue;
}

bool Preset::setParameterSynced (int slot, const juce::String& name, bool shouldBeSynced)
{
    auto* p = findParameter (slot, name);

    if (p == nullptr || p->isConstant() || p->getTypeId() != ParameterType::syncable)
        return false;

    const bool oldValue = readBool (*p, BoolSelector::syncFlag);
    // The sync switch has an engine row of its own. Only the flag is written: the values of both
    // halves are left alone, and later edits go to the half it now selects.
    engine.setParameterNormalised (moduleIdForSlot (slot), readInt (*p, IntSelector::syncEngineIndex),
                                   shouldBeSynced ? 1.0f : 0.0f, 0);
    p->setBoolValue (BoolSelector::syncFlag, shouldBeSynced, false);
    return shouldBeSynced != oldValue;
}

//==============================================================================
void Preset::applyEffect (const kelvjuce::Effect& source)
{
    const int slot = effectSlotIndex (source.getId());
    auto* target = getEffect (slot);

    // A source whose id leads to no effect here is ignored as a whole, without an error.
    if (target == nullptr)
        return;

    const int moduleId = moduleIdForSlot (slot);
    target->setPowerOn (source.isPowerOn());

    // The loop runs over the target's parameters, so one that the source lacks keeps its present
    // value and an extra one in the source is ignored. Constant parameters are not skipped: the
    // setters refuse them, but here their values are passed to the engine.
    for (int i = 0; i < target->getNumParameters(); ++i)
    {
        auto& p = *target->getParameter (i);
        const auto* from = source.getParameterByName (p.getName());

        // A parameter of the same name but another type is skipped as well, because its selectors
        // would not fit.
        if (from == nullptr || from->getTypeId() != p.getTypeId())
            continue;

        // Stores a user value as the engine row takes it, applies it and stores its normalised form.
        const auto applyUser = [&] (int engineIndex, int userSelector, int normalisedSelector)
        {
            // Reads the source before the target is written. This matters in the constructor,
            // where both are the same object.
            const auto user = engineUserValue (moduleId, engineIndex, readFloat (*from, userSelector));
            p.setFloatValue (userSelector, user, true);
            p.setFloatValue (normalisedSelector, engine.setParameter (moduleId, engineIndex, user, 0), true);
        };

        switch (p.getTypeId())
        {
            case ParameterType::continuous:
                applyUser (readInt (p, IntSelector::engineIndex), FloatSelector::currentUser, FloatSelector::currentNormalised);
                break;

            case ParameterType::discrete:
            {
                // The index is copied as it stands, and no normalised form is stored with it.
                const auto index = readFloat (*from, FloatSelector::currentUser);
                p.setFloatValue (FloatSelector::currentUser, index, true);
                engine.setParameter (moduleId, readInt (p, IntSelector::engineIndex), index, 0);
                break;
            }

            case ParameterType::boolean:
            {
                const auto value = readBool (*from, BoolSelector::current);
                p.setBoolValue (BoolSelector::current, value, true);
                engine.setParameterNormalised (moduleId, readInt (p, IntSelector::engineIndex), value ? 1.0f : 0.0f, 0);
                break;
            }

            case ParameterType::syncable:
            {
                // Flag and both halves are all applied, so the half that is not in use is restored
                // too and is right when the user switches over.
                const auto sync = readBool (*from, BoolSelector::syncFlag);
                p.setBoolValue (BoolSelector::syncFlag, sync, true);
                engine.setParameterNormalised (moduleId, readInt (p, IntSelector::syncEngineIndex), sync ? 1.0f : 0.0f, 0);
                applyUser (readInt (p, IntSelector::unsyncedEngineIndex), FloatSelector::unsyncedCurrentUser, FloatSelector::unsyncedCurrentNormalised);
                applyUser (readInt (p, IntSelector::syncedEngineIndex), FloatSelector::syncedCurrentUser, FloatSelector::syncedCurrentNormalised);
                break;
            }

            default:
                break;
        }
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> Preset::createXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("preset");
    element->setAttribute ("version", presetVersion);
    // The reverb is saved as its effect's id and not as a number; readPresetXml turns it back into
    // a slot.
    element->setAttribute ("reverb", effectSlotId (reverbSlot));

    // Writes every effect present, including reverbs that are not selected. addChildElement takes
    // ownership of the element, hence the release().
    for (const auto& effect : effects)
        if (effect != nullptr)
            element->addChildElement (effect->createXml().release());

    return element;
}

namespace
{
    /** The checks of a preset element: the effects it carries, each read against the
        catalogue, and its reverb slot; false for anything loadFromXml refuses. */
    bool readPresetXml (const juce::XmlElement& element, const kelvjuce::Catalog& catalog,
                        std::vector<std::unique_ptr<kelvjuce::Effect>>& loaded, int& reverbSlot)
    {
        namespace xml = kelvjuce::xml;

        // A missing version is refused too, unless getInt's fallback happened to equal
        // presetVersion.
        if (! xml::hasTag (element, "preset") || xml::getInt (element, "version") != presetVersion)
            return false;

        for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        {
            // Children with other tags are skipped, so additions beside the effects do not make a
            // preset unreadable.
            if (! xml::hasTag (*child, "effect"))
                continue;

            auto effect = kelvjuce::Effect::fromPresetXml (*child, catalog);

            // One unreadable effect refuses the whole preset. The vector may already hold earlier
            // effects then, so callers must not use it after false.
            if (effect == nullptr)
                return false;

            // Document order is kept and a repeated effect is not refused; when both are applied,
            // the later one overwrites the earlier.
            loaded.push_back (std::move (effect));
        }

        reverbSlot = effectSlotIndex (xml::getText (element, "reverb"));
        // Text that leads to no reverb slot refuses the preset, so the setReverbSlot call in
        // loadFromXml cannot fail.
        return isReverbSlot (reverbSlot);
    }
}

bool Preset::isLoadableXml (const juce::XmlElement& element, const kelvjuce::Catalog& catalog)
{
    std::vector<std::unique_ptr<kelvjuce::Effect>> loaded;
    int reverbSlot = -1;
    // Uses the same check as loadFromXml and drops what it read, so the two agree on what is
    // loadable and no Preset is changed.
    return readPresetXml (element, catalog, loaded, reverbSlot);
}

bool Preset::loadFromXml (const juce::XmlElement* element, bool loadMaster)
{
    // check the whole document before applying any of it
    std::vector<std::unique_ptr<kelvjuce::Effect>> loaded;
    // Stays a local until the check has passed; a refused document leaves effects, engine and
    // reverb slot as they were.
    int slot = -1;

    if (element == nullptr || ! readPresetXml (*element, catalog, loaded, slot))
        return false;

    // Without loadMaster the master effect keeps its current settings. An effect missing from the
    // document does too, since nothing is reset first.
    for (const auto& effect : loaded)
        if (loadMaster || effectSlotIndex (effect->getId()) != slotMaster)
            applyEffect (*effect);

    // The result is ignored because true from this method means loaded, even when the reverb slot
    // stays the same.
    setReverbSlot (slot);
    return true;
}
