/*
 * Shows a preset name and a change mark as two labels side by side; the setters replace label
 * text, and resized() shares out the width.
 */
#include "ui/PresetIndicatorComponent.h"

#include "kelvjuce/gui/FallbackTypeface.h"
#include "ui/ProductFonts.h"

namespace
{
    constexpr float labelFontHeight = 18.0f;
    constexpr const char* dirtyMark = "*";
}

PresetIndicatorComponent::PresetIndicatorComponent (const juce::String& name)
    : juce::Component (name)
{
    for (auto* label : { &nameLabel, &dirtyLabel })
    {
        label->setFont (getProductFont (labelFontHeight));
        label->setBorderSize ({});
        addAndMakeVisible (label);
    }

    nameLabel.setJustificationType (juce::Justification::centredLeft);
    dirtyLabel.setJustificationType (juce::Justification::centred);
}

PresetIndicatorComponent::~PresetIndicatorComponent() = default;

void PresetIndicatorComponent::setName (const juce::String& newName)
{
    // The font is chosen anew from the product font for each name, so one picked for an earlier
    // name does not carry over.
    nameLabel.setFont (kelvjuce::fontForText (getProductFont (labelFontHeight), newName));
    nameLabel.setText (newName, juce::dontSendNotification);
}

void PresetIndicatorComponent::setDirty (bool isDirty)
{
    dirtyLabel.setText (isDirty ? dirtyMark : "", juce::dontSendNotification);
}

void PresetIndicatorComponent::resized()
{
    // Measured from the mark itself, even while the label is empty, so the name does not shift
    // when the mark comes and goes.
    const auto markWidth = dirtyLabel.getFont().getStringWidth (dirtyMark);
    dirtyLabel.setBounds (getWidth() - markWidth, 0, markWidth, getHeight());
    nameLabel.setBounds (0, 0, getWidth() - markWidth, getHeight());
}

void PresetIndicatorComponent::colourChanged()
{
    for (auto* label : { &nameLabel, &dirtyLabel })
        copyAllExplicitColoursTo (*label);
}
