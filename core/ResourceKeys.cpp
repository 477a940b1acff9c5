/*
 * Lists the typeface and image keys the program needs and checks a filled repository against them.
 * SharedRes runs findMissing once the archive is loaded and the catalogue built, and joins the
 * result into its start-up error, so a key added here becomes a condition for starting.
 */
#include "core/ResourceKeys.h"

#include "core/ProductConstants.h"

namespace ResourceKeys
{

const juce::StringArray& getTypefaceKeys()
{
    static const juce::StringArray keys { productTypeface, plainTypeface, digitalTypeface };
    return keys;
}

const juce::StringArray& getImageKeys()
{
    // SharedRes::registerLookAndFeels builds the smart-fader keys at run time from the numbers 0
    // to 5, so a renamed image must change there as well as here.
    static const juce::StringArray keys {
        // look-and-feels
        "images/slider-big-knob", "images/slider-balance-knob",
        "images/slider-smart0-knob", "images/slider-smart1-knob", "images/slider-smart2-knob",
        "images/slider-smart3-knob", "images/slider-smart4-knob", "images/slider-smart5-knob",
        "images/drawer-open-normal", "images/drawer-open-over", "images/drawer-open-down",
        "images/drawer-close-normal", "images/drawer-close-over", "images/drawer-close-down",
        "images/parameter-knob-base", "images/parameter-knob-dot",
        "images/parameter-knob-sync-off", "images/parameter-knob-sync-on",
        "images/smart-sync-off", "images/smart-sync-on",

        // panels
        "images/bg-graph", "images/bg-preferences", "images/bg-source", "images/bg-wood-big", "images/bg-wood-small",
        "images/button-redo", "images/button-undo", "images/hw-closed", "images/hw-open", "images/logo-sorvane2",
        "images/parameter-combo-bg-double", "images/parameter-combo-bg-single", "images/parameter-knob-bg",
        "images/smart-display-drag", "images/vmeter-off-left", "images/vmeter-off-right", "images/vmeter-on",
        "images/about/logo-kelvane"
    };

    return keys;
}

juce::StringArray findMissing (const kelvjuce::StuffRepository& repository, const kelvjuce::Catalog* catalogue)
{
    juce::StringArray missing;

    if (! repository.hasXml (catalog))
        missing.add (catalog);

    // The document and the parsed catalogue are checked separately. Without the document SharedRes
    // passes an empty catalogue, so the result holds "catalog" plus one entry for each of the ten
    // slots, eleven in all before typefaces and images.
    for (int slot = 0; slot < numEffectSlots; ++slot)
        if (catalogue == nullptr || ! catalogue->containsEffect (effectSlotId (slot)))
            missing.add (juce::String (catalog) + ": " + effectSlotId (slot));

    for (const auto& key : getTypefaceKeys())
        if (repository.getTypeface (key) == nullptr)
            missing.add (key);

    for (const auto& key : getImageKeys())
        if (! repository.hasImage (key))
            missing.add (key);

    return missing;
}

} // namespace ResourceKeys
