#include "ui/EditorPlaceholders.h"

#include "core/Core.h"
#include "ui/PresetIndicatorComponent.h"

namespace EditorPlaceholders
{

namespace
{
    // The reverb panel's geometry of the two buttons.
    const juce::Rectangle<int> drawerButtonBounds (66, 399, 16, 15);
    const juce::Rectangle<int> showAboutButtonBounds (512, 0, 71, 25);
    constexpr int bottomPanelWidth = 668;
    constexpr int bottomPanelHeight = 35;
    constexpr int drawerOpenMinimumHeight = 626;
}

CoreEditorPlaceholder::CoreEditorPlaceholder (const juce::String& name, Core& core, PresetIndicatorComponent& indicator)
    : kelvjuce::ComponentContainer (name)
{
    auto* drawerButton = new juce::TextButton ("drawerButton");
    drawerButton->setClickingTogglesState (true);
    drawerButton->setBounds (drawerButtonBounds);
    addComponent (drawerButton, true);

    auto* bottomPanel = new juce::Component ("bottomPanel");
    bottomPanel->setSize (bottomPanelWidth, bottomPanelHeight);
    addComponent (bottomPanel, true);

    auto* showAboutButton = new juce::TextButton ("showAboutButton");
    showAboutButton->setButtonText ("About");
    showAboutButton->setBounds (showAboutButtonBounds);
    addComponent (showAboutButton, true, "bottomPanel");

    indicator.setName (core.getPresetName());
    indicator.setDirty (core.isModified());
}

CoreEditorPlaceholder::~CoreEditorPlaceholder() = default;

void CoreEditorPlaceholder::resized()
{
    if (auto* drawerButton = getButton ("drawerButton"))
        drawerButton->setToggleState (getHeight() >= drawerOpenMinimumHeight, juce::dontSendNotification);

    if (auto* bottomPanel = getComponent ("bottomPanel"))
        bottomPanel->setTopLeftPosition (0, getHeight() - bottomPanel->getHeight());
}

std::unique_ptr<juce::Component> createPresetManagerComponent (const juce::String& name)
{
    return std::make_unique<juce::Component> (name);
}

} // namespace EditorPlaceholders
