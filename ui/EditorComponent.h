#pragma once

#include "kelvjuce/gui/ComponentContainer.h"
#include "kelvjuce/gui/LayoutScrollComponent.h"
#include "ui/PresetIndicatorComponent.h"
#include "ui/PresetManagerComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class Core;
class ProAudioProcessorImpl;

/**
    The processor's editor and the main window's whole content, 890 pixels wide: the
    preset manager panel at the left with the preset indicator above it, the reverb panel
    at the right, and the about panel that covers everything while it is shown.

    The height follows the reverb panel's drawer: 742 open, 509 closed (above 625 counts
    as open); the drawer state is kept in the preference drawerOpenAtStartup. Building it
    makes the "interface" look-and-feel JUCE's default. Message thread only.
*/
class EditorComponent : public juce::AudioProcessorEditor,
                        public juce::Button::Listener
{
public:
    static constexpr int editorWidth = 890;
    static constexpr int drawerOpenHeight = 742;
    static constexpr int drawerClosedHeight = 509;

    /** Heights above this one count as drawer open. */
    static constexpr int drawerClosedMaximumHeight = 625;

    EditorComponent (ProAudioProcessorImpl& owner, Core& core);
    ~EditorComponent() override;

    /** The editor factory the application installs into the processor. */
    static juce::AudioProcessorEditor* createForProcessor (ProAudioProcessorImpl& processor);

    /** Stores the drawer state as the preference drawerOpenAtStartup and takes the
        matching height; the main window follows. */
    void setDrawerOpen (bool open);

    /** Shows the about panel from the start of its text, or hides it. */
    void showAbout (bool show);

    /** "drawerButton", "showAboutButton" and "hideAboutButton"; other buttons do nothing. */
    void buttonClicked (juce::Button* button) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Four nested rounded rectangles, light edge to dark face. */
    static void drawBevelPanel (juce::Graphics& g, float x, float y, float width, float height);

    bool isAboutShown() const;
    PresetIndicatorComponent* getPresetIndicator() const noexcept       { return presetIndicatorComponent.get(); }
    PresetManagerComponent* getPresetManagerComponent() const noexcept  { return presetManagerComponent.get(); }
    kelvjuce::ComponentContainer* getCoreEditor() const noexcept        { return coreEditor.get(); }
    kelvjuce::LayoutScrollComponent* getAboutComponent() const noexcept { return aboutComponent.get(); }
    juce::TextButton* getHideAboutButton() const noexcept               { return hideAboutButton.get(); }

private:
    // Declared in the reverse order of deletion: the "Hide" button first, then the
    // about panel, the reverb panel, the preset indicator and the preset manager panel.
    std::unique_ptr<kelvjuce::PresetManager> closedStore;       // stands in when there are no shared resources
    std::unique_ptr<PresetManagerComponent> presetManagerComponent;
    std::unique_ptr<PresetIndicatorComponent> presetIndicatorComponent;
    std::unique_ptr<kelvjuce::ComponentContainer> coreEditor;
    std::unique_ptr<kelvjuce::LayoutScrollComponent> aboutComponent;
    std::unique_ptr<juce::TextButton> hideAboutButton;

    juce::LookAndFeel* defaultLookAndFeel = nullptr;
    juce::WeakReference<juce::LookAndFeel> replacedDefaultLookAndFeel;  // JUCE's default again once gone

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorComponent)
};
