#pragma once

#include "kelvjuce/gui/ComponentContainer.h"

class Core;
class PresetIndicatorComponent;

/**
    PLACEHOLDERS for the editor's panels that are not built yet: the reverb panel
    (CoreEditor) and the preset manager panel (PresetManagerComponent). Each stand-in carries the panel's
    component name and is placed and sized by the editor exactly as the panel will be;
    the reverb panel's stand-in also holds the two buttons the editor listens to. Each goes
    when its panel is written; nothing outside EditorComponent uses them.
*/
namespace EditorPlaceholders
{
    /** Stands in for CoreEditor: "drawerButton" (a toggle whose state follows the drawer,
        open above 625 pixels of height) and "bottomPanel/showAboutButton" ("About"), at the
        reverb panel's positions. Shows the Core's preset name and modified mark once. */
    class CoreEditorPlaceholder : public kelvjuce::ComponentContainer
    {
    public:
        CoreEditorPlaceholder (const juce::String& name, Core& core, PresetIndicatorComponent& indicator);
        ~CoreEditorPlaceholder() override;

        void resized() override;

    private:
        JUCE_DECLARE_NON_COPYABLE (CoreEditorPlaceholder)
    };

    /** Stands in for PresetManagerComponent: an empty component of that name. */
    std::unique_ptr<juce::Component> createPresetManagerComponent (const juce::String& name);
}
