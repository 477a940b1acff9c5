// The effect catalogue: whatever a catalogue document holds, every effect read clones,
// has no null parameter, and its preset XML reads back into the same XML.
#include "FuzzSupport.h"

#include "kelvjuce/Catalog.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto root = fuzzsupport::parseOutsideXml (data, size);

    if (root == nullptr)
        return 0;

    const auto catalog = kelvjuce::Catalog::fromXml (*root);

    for (int i = 0; i < catalog->getNumEffects(); ++i)
    {
        const auto* effect = catalog->getEffect (i);
        FUZZ_CHECK (effect != nullptr);

        for (int p = 0; p < effect->getNumParameters(); ++p)
            FUZZ_CHECK (effect->getParameter (p) != nullptr);

        const auto clone = effect->clone();
        FUZZ_CHECK (clone != nullptr);
        FUZZ_CHECK (clone->getNumParameters() == effect->getNumParameters());

        for (int p = 0; p < clone->getNumParameters(); ++p)
            FUZZ_CHECK (clone->getParameter (p) != nullptr);

        // an effect whose id a later entry took is no longer reachable by id
        if (catalog->containsEffect (effect->getId()))
        {
            const auto fromCatalogue = catalog->createEffect (effect->getId());
            FUZZ_CHECK (fromCatalogue != nullptr);

            const auto xml = fromCatalogue->createXml();
            FUZZ_CHECK (xml != nullptr);

            const auto readBack = kelvjuce::Effect::fromPresetXml (*xml, *catalog);
            FUZZ_CHECK (readBack != nullptr);
            FUZZ_CHECK (readBack->createXml()->isEquivalentTo (xml.get(), false));
        }
    }

    return 0;
}
