#pragma once

#include "kelvjuce/PresetManager.h"

#include <juce_core/juce_core.h>

/**
    What restoring the factory presets does to the user's store, put as the question asked
    before it. The restore copies factory bank i over user bank i, whatever its name: a bank
    the user made and placed first (with "+" before the factory bank) is lost with it.
*/
namespace FactoryRestore
{
    /** The confirmation text: the general warning, followed by one sentence for each user bank
        the factory banks will replace whose name differs from the factory bank's, with the
        number of presets it holds. Without a factory store (missing or unreadable) or without
        such a bank, the general warning alone. Message thread. */
    juce::String makeQuestion (const kelvjuce::PresetManager& user, const kelvjuce::PresetManager* factory);
}
