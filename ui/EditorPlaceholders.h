#pragma once

#include "kelvjuce/gui/ComponentContainer.h"

class Core;
class PresetIndicatorComponent;

/**
    PLACEHOLDER for the editor's panel that is not built yet: the reverb panel (CoreEditor).
    The stand-in carries the panel's component name, is placed and sized by the editor
    exactly as the panel will be, and holds the two buttons the editor listens to. It goes
    when its panel is written; nothing outside EditorComponent uses it.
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
}
