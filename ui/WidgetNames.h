#pragma once

#include "kelvjuce/TokenList.h"

#include <juce_core/juce_core.h>

/** The reverb panel's widget names: the kind words that start composite names
    ("paramSlider;time", "smartSlider;3"), the names that stand alone, and the
    builders of both. The builder and the edit dispatch take their names from here
    (the tests spell them out, as a check of both), so a misspelt name fails to compile
    instead of matching nothing.
*/
namespace WidgetNames
{
    /** Kind words: field 0 of a composite name; field 1 is a parameter name, a tab or a fader. */
    namespace Kind
    {
        inline constexpr const char* page = "pp";                          ///< "pp;slot;group"
        inline constexpr const char* paramSlider = "paramSlider";
        inline constexpr const char* paramDisplay = "paramDisplay";
        inline constexpr const char* paramEditor = "paramEditor";
        inline constexpr const char* paramLabel = "paramLabel";
        inline constexpr const char* paramCombo = "paramCombo";
        inline constexpr const char* paramSyncButton = "paramSyncButton";
        inline constexpr const char* paramBackground = "paramBg";
        inline constexpr const char* decParamButton = "decParamButton";
        inline constexpr const char* incParamButton = "incParamButton";
        inline constexpr const char* paramTabButton = "paramTabButton";
        inline constexpr const char* paramTabEnableButton = "paramTabEnableButton";
        inline constexpr const char* smartSlider = "smartSlider";
        inline constexpr const char* smartDisplaySlider = "smartDisplaySlider";
        inline constexpr const char* smartDisplay = "smartDisplay";
        inline constexpr const char* smartLabel = "smartLabel";
        inline constexpr const char* smartSyncButton = "smartSyncButton";
        inline constexpr const char* smartEditor = "smartEditor";
    }

    /** Names that stand alone: the selector, the Source display, the drawer, the
        bottom bar's and the preference panel's buttons. */
    inline constexpr const char* algoCombo = "algoCombo";
    inline constexpr const char* sourcePosition = "sourcePosition";
    inline constexpr const char* drawerButton = "drawerButton";
    inline constexpr const char* undoButton = "undoButton";
    inline constexpr const char* redoButton = "redoButton";
    inline constexpr const char* preferencesButton = "preferencesButton";
    inline constexpr const char* manualButton = "manualButton";
    inline constexpr const char* showAboutButton = "showAboutButton";
    inline constexpr const char* tooltipsButton = "tooltipsButton";
    inline constexpr const char* confirmLosingChangesButton = "confirmLosingChangesButton";
    inline constexpr const char* ignoreMasterParametersWithPresetButton = "ignoreMasterParametersWithPresetButton";
    inline constexpr const char* resetSlidersButton = "resetSlidersButton";
    inline constexpr const char* restoreFactoryPresetsButton = "restoreFactoryPresetsButton";
    inline constexpr const char* closePreferencesButton = "closePreferencesButton";

    /** The widgets of one master level: its parameter, fader, value display and value editor. */
    struct LevelWidgets
    {
        const char* parameter;
        const char* slider;
        const char* display;
        const char* editor;
    };

    inline constexpr LevelWidgets levelWidgets[] = {
        { "in_level", "inLevelSlider", "inLevelDisplay", "inLevelEditor" },
        { "dry_level", "dryLevelSlider", "dryLevelDisplay", "dryLevelEditor" },
        { "wet_level", "wetLevelSlider", "wetLevelDisplay", "wetLevelEditor" }
    };

    inline constexpr const LevelWidgets& inLevel = levelWidgets[0];
    inline constexpr const LevelWidgets& dryLevel = levelWidgets[1];
    inline constexpr const LevelWidgets& wetLevel = levelWidgets[2];

    /** The master's four pan sliders and their parameters. */
    struct PanWidget
    {
        const char* parameter;
        const char* slider;
    };

    inline constexpr PanWidget panWidgets[] = {
        { "dry_L_pan", "dryLPanSlider" },
        { "dry_R_pan", "dryRPanSlider" },
        { "wet_L_pan", "wetLPanSlider" },
        { "wet_R_pan", "wetRPanSlider" }
    };

    /** A composite name: the kind word and one field ("paramSlider;time"). */
    inline juce::String composite (const char* kind, const juce::String& field)     { return juce::String (kind) + ";" + field; }
    inline juce::String composite (const char* kind, int field)                     { return composite (kind, juce::String (field)); }

    /** The path of a child below its parent's path ("pp;3;general/paramSlider;time"). */
    inline juce::String pathBelow (const juce::String& parentPath, const juce::String& childName)   { return parentPath + "/" + childName; }

    /** Field 0 of a widget name: its kind word, or the whole of a name that stands alone. */
    inline juce::String kindOf (const juce::String& widgetName)                     { return kelvjuce::TokenList (widgetName).get (0); }

    /** Field n of a widget name; empty when it has fewer fields. */
    inline juce::String fieldOf (const juce::String& widgetName, int index)         { return kelvjuce::TokenList (widgetName).get (index); }

    /** True when a widget name is of the given kind. */
    inline bool isKind (const juce::String& widgetName, const char* kind)           { return kindOf (widgetName) == kind; }
}
