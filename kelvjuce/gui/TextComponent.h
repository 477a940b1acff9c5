#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvjuce
{

/** A component that shows word-wrapped text, wrapped at its own width with left
    justification, in its textColourId colour over its backgroundColourId colour.
    Message thread only.
*/
class TextComponent : public juce::Component
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x20002b00,
        textColourId = 0x20002c00
    };

    /** Gives the current look-and-feel the default colours it lacks: black text on a
        transparent background. */
    explicit TextComponent (const juce::String& name);
    ~TextComponent() override;

    /** Copies the text, wraps it at the current width and repaints. */
    void setText (const juce::AttributedString& newText);

    /** The height of the wrapped text in pixels. */
    int getTextHeight() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void colourChanged() override;

private:
    void ensureDefaultColours();
    void wrapText();

    juce::AttributedString text;
    juce::TextLayout layout;
    int lastWrapWidth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextComponent)
};

} // namespace kelvjuce
