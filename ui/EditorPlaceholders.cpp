/*
 * Returns a bare JUCE component that carries only the given name.
 */
#include "ui/EditorPlaceholders.h"

namespace EditorPlaceholders
{

std::unique_ptr<juce::Component> createPresetManagerComponent (const juce::String& name)
{
    return std::make_unique<juce::Component> (name);
}

} // namespace EditorPlaceholders
