#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    PLACEHOLDER for the editor's panel that is not built yet: the preset manager panel
    (PresetManagerComponent). The stand-in carries the panel's component name and is
    placed and sized by the editor exactly as the panel will be. It goes when its panel is
    written; nothing outside EditorComponent uses it.
*/
namespace EditorPlaceholders
{
    /** Stands in for PresetManagerComponent: an empty component of that name. */
    std::unique_ptr<juce::Component> createPresetManagerComponent (const juce::String& name);
}
