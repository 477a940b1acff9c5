/*
 * Effects are built from catalogue XML, cloned, and saved to and restored from preset XML.
 * fromCatalogXml reads the fixed description: groups, parameters and their names. fromPresetXml
 * never builds an effect from the preset alone; it asks the catalogue for one by id and lays the
 * stored power state and parameter values over it. The effect owns its parameters in a list, while
 * a second index by name points into that list, so both are filled together by addParameter.
 */
#include "kelvjuce/Effect.h"

#include "kelvjuce/Catalog.h"
#include "kelvjuce/XmlHelpers.h"

namespace kelvjuce
{

Effect::Effect() = default;
Effect::~Effect() = default;

Parameter* Effect::getParameter (int index)
{
    return juce::isPositiveAndBelow (index, getNumParameters()) ? parameters[(size_t) index].get() : nullptr;
}

const Parameter* Effect::getParameter (int index) const
{
    return const_cast<Effect*> (this)->getParameter (index);
}

Parameter* Effect::getParameterByName (const juce::String& name)
{
    // A lookup with find leaves the index alone; operator[] would insert a null entry for an
    // unknown name.
    const auto found = parametersByName.find (name);
    return found != parametersByName.end() ? found->second : nullptr;
}

const Parameter* Effect::getParameterByName (const juce::String& name) const
{
    return const_cast<Effect*> (this)->getParameterByName (name);
}

const ParameterGroup* Effect::getParameterGroup (int index) const
{
    return juce::isPositiveAndBelow (index, getNumParameterGroups()) ? groups[(size_t) index].get() : nullptr;
}

void Effect::addParameter (std::unique_ptr<Parameter> parameter)
{
    if (parameter == nullptr)
        return;

    // The raw pointer is taken before the move empties the unique_ptr. It stays valid when the
    // vector grows, since the parameter itself does not move. A repeated name would redirect the
    // index while both parameters stayed in the list, so fromCatalogXml filters those out
    // beforehand.
    parametersByName[parameter->getName()] = parameter.get();
    parameters.push_back (std::move (parameter));
}

void Effect::addGroup (std::shared_ptr<ParameterGroup> group)
{
    // The index takes its own share first, because the move on the next line leaves the argument
    // null.
    groupsByName[group->name] = group;
    groups.push_back (std::move (group));
}

std::unique_ptr<Effect> Effect::clone() const
{
    auto copy = std::make_unique<Effect>();
    copy->id = id;
    copy->label = label;
    copy->hidden = hidden;
    copy->powerOn = powerOn;
    copy->processingWeight = processingWeight;
    // Groups are shared with the source, not copied, so a change to a group through one clone
    // would show in the others. Parameters are cloned singly below, and addParameter builds a
    // fresh name index; a copied one would point at the source's parameters.
    copy->groupsByName = groupsByName;
    copy->groups = groups;

    for (const auto& parameter : parameters)
        copy->addParameter (parameter->clone());

    return copy;
}

// Label, hidden flag, weight and groups are left out, as fromPresetXml gets them back from the
// catalogue by id. Constant parameters are left out too.
std::unique_ptr<juce::XmlElement> Effect::createXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("effect");
    element->setAttribute ("id", id);
    element->setAttribute ("power", powerOn ? 1 : 0);

    auto* list = element->createNewChildElement ("parameters");

    for (const auto& parameter : parameters)
        if (! parameter->isConstant())
            list->addChildElement (parameter->createXml().release());

    return element;
}

std::unique_ptr<Effect> Effect::fromCatalogXml (const juce::XmlElement& entry)
{
    auto effect = std::make_unique<Effect>();
    effect->id = xml::getText (entry, "id");
    effect->label = xml::getText (entry, "label");
    effect->hidden = xml::getBool (entry, "hidden");
    effect->processingWeight = (float) xml::getDouble (entry, "processing_weight");

    // declared groups first, the unnamed group last
    for (auto* child = entry.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        // Groups get a pass of their own so that a parameter may name a group declared after it in
        // the entry.
        if (xml::hasTag (*child, "paramgroup"))
        {
            auto group = std::make_shared<ParameterGroup>();
            group->name = xml::getText (*child, "name");
            group->label = xml::getText (*child, "label");
            effect->addGroup (std::move (group));
        }
    }

    auto unnamedGroup = std::make_shared<ParameterGroup>();
    // Kept as a plain pointer because the shared one is moved away; the effect's group list keeps
    // the group alive.
    auto* unnamed = unnamedGroup.get();
    effect->addGroup (std::move (unnamedGroup));

    for (auto* child = entry.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (! xml::hasTag (*child, "param"))
            continue;

        auto parameter = Parameter::fromCatalogXml (*child);

        // A preset addresses parameters by name: a second parameter of the same name would
        // take the first one's value when a preset is read, so the first one is kept.
        if (parameter == nullptr || effect->getParameterByName (parameter->getName()) != nullptr)
            continue;

        // A parameter whose group was not declared lands in the unnamed group instead of being
        // dropped.
        const auto found = effect->groupsByName.find (parameter->getGroup());
        auto* group = found != effect->groupsByName.end() ? found->second.get() : unnamed;

        // The name must be read before the parameter is moved into the effect.
        group->parameterNames.add (parameter->getName());
        effect->addParameter (std::move (parameter));
    }

    return effect;
}

std::unique_ptr<Effect> Effect::fromPresetXml (const juce::XmlElement& element, const Catalog& catalog)
{
    if (! xml::hasTag (element, "effect"))
        return nullptr;

    const auto effectId = xml::getText (element, "id");

    if (effectId.isEmpty() || ! catalog.containsEffect (effectId))
        return nullptr;

    auto effect = catalog.createEffect (effectId);

    if (effect == nullptr)
        return nullptr;

    effect->powerOn = xml::getBool (element, "power");

    // Without a list, or for parameters the list does not mention, the values the catalogue's
    // clone came with remain.
    if (auto* list = xml::getChild (element, "parameters"))
    {
        for (auto* child = list->getFirstChildElement(); child != nullptr; child = child->getNextElement())
        {
            if (! xml::hasTag (*child, "parameter"))
                continue;

            // Tells a missing name from an empty one, which the lookup below would handle as a
            // name like any other.
            if (! xml::hasAttribute (*child, "name"))
                return nullptr;

            auto* parameter = effect->getParameterByName (xml::getText (*child, "name"));

            // One unknown name or unreadable value rejects the whole effect. The half-restored
            // clone is discarded with it, and the catalogue's own effect is unaffected.
            if (parameter == nullptr || ! parameter->restoreFromXml (*child, nullptr))
                return nullptr;
        }
    }

    return effect;
}

} // namespace kelvjuce
