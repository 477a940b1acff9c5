#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    PLACEHOLDERS for the editor's panels that are not built yet: the preset manager panel
    (PresetManagerComponent) and the about panel's scrolling text
    (kelvjuce::LayoutScrollComponent). Each stand-in carries the panel's component name
    and is placed and sized by the editor exactly as the panel will be. Each goes when its
    panel is written; nothing outside EditorComponent uses them.
*/
namespace EditorPlaceholders
{
    /** Stands in for PresetManagerComponent: an empty component of that name. */
    std::unique_ptr<juce::Component> createPresetManagerComponent (const juce::String& name);

    /** Stands in for the about panel's scrolling text: an empty component of that name. */
    std::unique_ptr<juce::Component> createAboutComponent (const juce::String& name);
}
