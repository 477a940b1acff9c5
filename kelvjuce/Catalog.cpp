/*
 * Builds a set of effects from the "entry" children of an XML element, then finds them by id or by
 * index. The list owns the effects in document order and the id map only points at them;
 * createEffect hands out clones, so the stored ones stay as templates.
 */
#include "kelvjuce/Catalog.h"

#include "kelvjuce/XmlHelpers.h"

namespace kelvjuce
{

Catalog::Catalog() = default;
Catalog::~Catalog() = default;

std::unique_ptr<Catalog> Catalog::fromXml (const juce::XmlElement& root)
{
    auto catalog = std::make_unique<Catalog>();

    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (! xml::hasTag (*child, "entry"))
            continue;

        auto effect = Effect::fromCatalogXml (*child);

        // no preset could name an effect without an id, nor read it back
        if (effect->getId().isEmpty())
            continue;

        // The pointer is taken before the move empties effect. For a repeated id the map keeps the
        // later entry, while both stay reachable by index.
        catalog->effectsById[effect->getId()] = effect.get();
        catalog->effects.push_back (std::move (effect));
    }

    return catalog;
}

bool Catalog::containsEffect (const juce::String& id) const
{
    return effectsById.find (id) != effectsById.end();
}

std::unique_ptr<Effect> Catalog::createEffect (const juce::String& id) const
{
    const auto found = effectsById.find (id);
    return found != effectsById.end() ? found->second->clone() : nullptr;
}

const Effect* Catalog::getEffect (int index) const
{
    return juce::isPositiveAndBelow (index, getNumEffects()) ? effects[(size_t) index].get() : nullptr;
}

} // namespace kelvjuce
