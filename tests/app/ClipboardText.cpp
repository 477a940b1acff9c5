// Prints the text the X clipboard holds (its owner asked as a paste asks it), for the
// end-to-end tests that copy out of the program's windows. Exits 1 when there is none.
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main()
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    std::cout << text;
    return text.isEmpty() ? 1 : 0;
}
