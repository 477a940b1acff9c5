/*
 * Keeps the text as given and a layout wrapped from it, so painting only fills the background and
 * draws the ready layout. The text, the width and the text colour shape that layout, and a change
 * of any of them leads back to wrapText. getTextHeight therefore answers for the last wrap.
 */
#include "kelvjuce/gui/TextComponent.h"

namespace kelvjuce
{

TextComponent::TextComponent (const juce::String& name)
    : juce::Component (name)
{
    ensureDefaultColours();
}

TextComponent::~TextComponent() = default;

void TextComponent::setText (const juce::AttributedString& newText)
{
    text = newText;
    wrapText();
    repaint();
}

int TextComponent::getTextHeight() const
{
    // Rounds up, so a height of 30.2 gives 31 and the last line keeps its room.
    return (int) std::ceil (layout.getHeight());
}

void TextComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
    layout.draw (g, getLocalBounds().toFloat());
}

void TextComponent::resized()
{
    if (getWidth() != lastWrapWidth)
        wrapText();
}

void TextComponent::lookAndFeelChanged()
{
    ensureDefaultColours();
    wrapText();
}

void TextComponent::colourChanged()
{
    wrapText();
    repaint();
}

void TextComponent::ensureDefaultColours()
{
    auto& current = getLookAndFeel();

    // Writes into the look-and-feel itself, which other components may share; a colour already
    // specified there stays.
    if (! current.isColourSpecified (textColourId))
        current.setColour (textColourId, juce::Colour (0xff000000));

    if (! current.isColourSpecified (backgroundColourId))
        current.setColour (backgroundColourId, juce::Colour (0x00000000));
}

void TextComponent::wrapText()
{
    // The whole text is drawn in the text colour; the layout keeps no colours of its own.
    auto wrapped = text;
    wrapped.setJustification (juce::Justification::topLeft);
    wrapped.setColour (findColour (textColourId));

    lastWrapWidth = getWidth();
    layout.createLayout (wrapped, (float) lastWrapWidth);
}

} // namespace kelvjuce
