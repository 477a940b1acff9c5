#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The reverb panel's page tabs ("tab-button"): an accent caption on nothing when off,
    a dark caption on the accent when on; only the top corners are rounded. */
class TabButtonLookAndFeel : public juce::LookAndFeel_V2
{
public:
    /** An optional font; none returns to JUCE's. */
    void setButtonFont (const juce::Font* font);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** The caption as JUCE draws it, but across the tab's whole width less 2 pixels a side:
        JUCE's own indents would squeeze the longer captions ("Reverb", "Early2") narrower
        than the others. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Font buttonFont;
    bool buttonFontGiven = false;
};

/** The round on/off lamps of the EQ and Gate tabs ("tab-enable-button"). */
class TabEnableButtonLookAndFeel : public juce::LookAndFeel_V2
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
};

/** The parameter knobs ("parameter-knob"): a fixed base picture with a dot circling its
    centre (18.5, 14.5) at radius 9; angle 0 is straight up. Borrows the base image,
    owns the dot drawable. */
class ParameterKnobLookAndFeel : public juce::LookAndFeel_V2
{
public:
    /** Centre of the knob in the base picture and the dot's orbit radius, in pixels. */
    static constexpr float knobCentreX = 18.5f, knobCentreY = 14.5f, dotOrbitRadius = 9.0f;

    ParameterKnobLookAndFeel (const juce::Image* baseImage, std::unique_ptr<juce::Drawable> dotDrawable);
    ~ParameterKnobLookAndFeel() override;

    /** Where the dot's top-left goes for a knob drawn in (x, y, width, height). */
    juce::Point<float> getDotTopLeft (int x, int y, int width, int height, float angleRadians) const;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    const juce::Image* base;
    std::unique_ptr<juce::Drawable> dot;
    juce::Point<float> dotOffset;
};

/** Knobs laid invisibly over other drawings ("transparent-knob"): draws nothing. */
class TransparentKnobLookAndFeel : public juce::LookAndFeel_V2
{
public:
    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}
};
