/*
 * Compares the two stores bank by bank at equal indices and turns each difference in name into a
 * sentence of the question.
 */
#include "core/FactoryRestore.h"

namespace
{
    constexpr const char* generalWarning = "Do you really want to restore factory presets? This operation cannot be undone, "
                                           "and some of your presets may be overwritten";

    juce::String quoted (const juce::String& name)
    {
        // The quotation marks are UTF-8 bytes, and CharPointer_UTF8 makes juce::String decode them
        // as such; its plain char constructor expects ASCII.
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) + name + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d"));
    }

    int countPresets (const kelvjuce::PresetManager& store, int bank)
    {
        // Counts filled slots, since getNumPresets includes the empty ones.
        int filled = 0;

        for (int slot = 0; slot < store.getNumPresets (bank); ++slot)
            if (! store.isPresetEmpty (bank, slot))
                ++filled;

        return filled;
    }

    juce::String describeCount (int numPresets)
    {
        if (numPresets == 0)
            return "empty";

        return juce::String (numPresets) + (numPresets == 1 ? " preset" : " presets");
    }
}

juce::String FactoryRestore::makeQuestion (const kelvjuce::PresetManager& user, const kelvjuce::PresetManager* factory)
{
    juce::StringArray replaced;

    if (factory != nullptr)
    {
        // Only indices present in both stores are compared: with five user and three factory
        // banks, user banks 3 and 4 are not mentioned.
        const int numReplaced = juce::jmin (user.getNumBanks(), factory->getNumBanks());

        for (int bank = 0; bank < numReplaced; ++bank)
            if (user.getBankName (bank) != factory->getBankName (bank))
                replaced.add ("The bank " + quoted (user.getBankName (bank)) + " (" + describeCount (countPresets (user, bank))
                              + ") will be replaced by the factory bank " + quoted (factory->getBankName (bank)) + ".");
    }

    // Banks whose names match at every shared index also end here.
    if (replaced.isEmpty())
        return generalWarning;

    return "Do you really want to restore factory presets? This operation cannot be undone.\n\n" + replaced.joinIntoString ("\n");
}
