#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip above the preset lists: the name of the sound in use and, at its right
    edge, a "*" while the sound has unsaved changes. Colours set on the component are
    passed on to its two labels. Message thread only.
*/
class PresetIndicatorComponent : public juce::Component
{
public:
    explicit PresetIndicatorComponent (const juce::String& name);
    ~PresetIndicatorComponent() override;

    /** Shows the text as the preset name; the component's own name stays as it is. */
    void setName (const juce::String& newName) override;

    /** Shows "*" when the sound is modified, nothing otherwise. */
    void setDirty (bool isDirty);

    void resized() override;
    void colourChanged() override;

    juce::Label& getNameLabel() noexcept        { return nameLabel; }
    juce::Label& getDirtyLabel() noexcept       { return dirtyLabel; }

private:
    juce::Label nameLabel { "nameLabel", "Last Loaded Preset" };
    juce::Label dirtyLabel { "dirtyLabel", {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetIndicatorComponent)
};
