#pragma once

#include "app/StandaloneFilterWindow.h"
#include "kelvjuce/gui/WindowEventDrain.h"

/** The product's main window: the Options button opens the "Audio Settings" dialog
    directly, in the product's background colour. At its frames the program's windows
    repaint what a closed menu, dialog, alert or tooltip uncovers (the event drain). */
class CustomStandaloneFilterWindow : public StandaloneFilterWindow
{
public:
    CustomStandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour);
    ~CustomStandaloneFilterWindow() override;

    /** Opens the audio settings dialog at 500 x 350. */
    void buttonClicked (juce::Button* button) override;

private:
    kelvjuce::WindowEventDrain eventDrain { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomStandaloneFilterWindow)
};
