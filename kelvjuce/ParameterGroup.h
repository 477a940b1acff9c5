#pragma once

#include <juce_core/juce_core.h>

namespace kelvjuce
{

/** A named group of an effect's parameters; the unnamed group has the empty name.

    Groups are read with the catalogue and shared, unchanged, by every effect cloned from it.
*/
struct ParameterGroup
{
    juce::String name;
    juce::String label;
    juce::StringArray parameterNames;       ///< in catalogue order
};

} // namespace kelvjuce
