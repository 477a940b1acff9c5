/*
 * Sends a click on the window's button straight to the audio settings dialog, whichever button it
 * was; the rest is left to the base window.
 */
#include "app/CustomStandaloneFilterWindow.h"

#include "core/ProductConstants.h"

CustomStandaloneFilterWindow::CustomStandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour)
    : StandaloneFilterWindow (title, backgroundColour)
{
}

CustomStandaloneFilterWindow::~CustomStandaloneFilterWindow() = default;

void CustomStandaloneFilterWindow::buttonClicked (juce::Button*)
{
    showAudioSettingsDialog (ProductColours::background, 500, 350);
}
