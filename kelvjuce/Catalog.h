#pragma once

#include "kelvjuce/Effect.h"

namespace kelvjuce
{

/** The list of effects the product offers, read once from the catalogue file; its
    effects serve only as the sources of clones.
*/
class Catalog
{
public:
    /** Creates an empty catalogue. */
    Catalog();

    virtual ~Catalog();

    /** Reads every child "entry" of the root, in document order (the root's own name is
        not checked). A later entry with a taken id takes that id's place.
    */
    static std::unique_ptr<Catalog> fromXml (const juce::XmlElement& root);

    /** True when an effect of that id exists. */
    bool containsEffect (const juce::String& id) const;

    /** Returns a clone of the effect of that id, every parameter at its default, or nullptr. */
    std::unique_ptr<Effect> createEffect (const juce::String& id) const;

    /** Returns the number of effects read, in file order. */
    int getNumEffects() const noexcept                  { return (int) effects.size(); }

    /** Returns the effect at a position in file order, or nullptr outside the range. */
    const Effect* getEffect (int index) const;

private:
    std::map<juce::String, const Effect*> effectsById;
    std::vector<std::unique_ptr<Effect>> effects;

    JUCE_DECLARE_NON_COPYABLE (Catalog)
};

} // namespace kelvjuce
