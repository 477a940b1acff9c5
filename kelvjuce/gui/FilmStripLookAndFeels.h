#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvjuce
{

/** Frames shared by the film-strip looks: each a borrowed image (the resource
    repository owns it) and the offset at which it is drawn. Message thread only. */
class FilmStripBaseLookAndFeel : public juce::LookAndFeel_V2
{
public:
    struct Frame
    {
        const juce::Image* image = nullptr;
        juce::Point<int> offset;
    };

    explicit FilmStripBaseLookAndFeel (int numFrames);
    ~FilmStripBaseLookAndFeel() override;

    /** The frame shows the image at the offset; an index outside the frames is ignored. */
    void setFrame (int index, const juce::Image* image, juce::Point<int> offset = {});

    /** The frame, or an empty one for an index outside the frames. */
    Frame getFrame (int index) const;
    int getNumFrames() const noexcept           { return (int) frames.size(); }

private:
    std::vector<Frame> frames;
};

/** Draws a button as one of eight pictures: frames 0-3 off, 4-7 on, each group normal,
    mouse over, pressed, disabled. A missing frame falls back along a fixed list; a
    disabled button is drawn at opacity 0.2. */
class FilmStripButtonLookAndFeel : public FilmStripBaseLookAndFeel
{
public:
    FilmStripButtonLookAndFeel();

    /** The frame index drawn for the state, or -1 when none of its list has an image. */
    int chooseFrame (bool on, bool enabled, bool mouseOver, bool buttonDown) const;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
};

/** Draws a rotary slider as one frame of a strip chosen by its position. */
class FilmStripSliderLookAndFeel : public FilmStripBaseLookAndFeel
{
public:
    using FilmStripBaseLookAndFeel::FilmStripBaseLookAndFeel;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

/** Draws a linear slider as one thumb picture without a track. The thumb radius is half
    the image's larger side (0 for a null image, which draws nothing). */
class ThumbSliderLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ThumbSliderLookAndFeel (const juce::Image* thumbImage, float disabledOpacity);

    /** Top-left of the thumb for a slider position (halves round to even). */
    juce::Point<int> getThumbTopLeft (bool vertical, int x, int y, int width, int height, float sliderPos) const;

    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                     juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;

private:
    const juce::Image* thumb;
    int thumbRadius;
    float disabledOpacity;
};

} // namespace kelvjuce
