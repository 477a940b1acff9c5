#include "ui/ProductLookAndFeels.h"

#include "kelvjuce/gui/GuiHelpers.h"

void TabButtonLookAndFeel::setButtonFont (const juce::Font* font)
{
    kelvjuce::copyOptionalFont (buttonFont, buttonFontGiven, font);
}

void TabButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                 bool, bool)
{
    juce::Path tab;
    kelvjuce::addCornerRoundedRectangle (tab, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 1.0f,
                                         true, true, false, false);
    g.setColour (backgroundColour);
    g.fillPath (tab);
}

juce::Font TabButtonLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return buttonFontGiven ? buttonFont : juce::LookAndFeel_V2::getTextButtonFont (button, buttonHeight);
}

void TabButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (2, yIndent), juce::Justification::centred, 2);
}

//==============================================================================
void TabEnableButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                       const juce::Colour& backgroundColour, bool, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();

    g.setColour (backgroundColour);
    g.fillEllipse (1.5f, 1.5f, w - 3.0f, h - 3.0f);

    g.setColour (button.findColour (juce::TextButton::buttonOnColourId));
    g.drawEllipse (1.5f, 1.5f, w - 3.0f, h - 3.0f, 1.0f);
    g.setColour (button.findColour (juce::TextButton::buttonColourId));
    g.drawEllipse (0.5f, 0.5f, w - 1.0f, h - 1.0f, 1.0f);
}

//==============================================================================
ParameterKnobLookAndFeel::ParameterKnobLookAndFeel (const juce::Image* baseImage, std::unique_ptr<juce::Drawable> dotDrawable)
    : base (baseImage),
      dot (std::move (dotDrawable))
{
    if (dot != nullptr)
    {
        const auto bounds = dot->getDrawableBounds();
        dotOffset = { -0.5f * bounds.getWidth(), -0.5f * bounds.getHeight() };
    }
}

ParameterKnobLookAndFeel::~ParameterKnobLookAndFeel() = default;

juce::Point<float> ParameterKnobLookAndFeel::getDotTopLeft (int x, int y, int width, int height, float angle) const
{
    const auto ix = x + (width - (base != nullptr ? base->getWidth() : 0)) / 2;
    const auto iy = y + (height - (base != nullptr ? base->getHeight() : 0)) / 2;

    return { (float) ix + knobCentreX + dotOrbitRadius * std::sin (angle) + dotOffset.x,
             (float) iy + knobCentreY - dotOrbitRadius * std::cos (angle) + dotOffset.y };
}

void ParameterKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                                 juce::Slider&)
{
    const auto angle = rotaryStartAngle + (rotaryEndAngle - rotaryStartAngle) * sliderPosProportional;

    if (base != nullptr)
        g.drawImageAt (*base, x + (width - base->getWidth()) / 2, y + (height - base->getHeight()) / 2);

    if (dot != nullptr)
    {
        const auto topLeft = getDotTopLeft (x, y, width, height, angle);
        const auto bounds = dot->getDrawableBounds();
        dot->draw (g, 1.0f, juce::AffineTransform::translation (topLeft.x - bounds.getX(), topLeft.y - bounds.getY()));
    }
}
