/*
 * Draws buttons and sliders from prepared images instead of vector shapes. The base class holds a
 * fixed number of frames, each an image pointer with an offset, and the button and rotary looks
 * pick one frame per paint from the widget's state or value. The linear slider look instead moves
 * a single thumb image along the track. Images are drawn at their own size, and disabled widgets
 * are drawn with a separate opacity.
 */
#include "kelvjuce/gui/FilmStripLookAndFeels.h"

namespace kelvjuce
{

FilmStripBaseLookAndFeel::FilmStripBaseLookAndFeel (int numFrames)
    : frames ((size_t) juce::jmax (0, numFrames))
{
}

FilmStripBaseLookAndFeel::~FilmStripBaseLookAndFeel() = default;

void FilmStripBaseLookAndFeel::setFrame (int index, const juce::Image* image, juce::Point<int> offset)
{
    // Only the pointer is stored, so the image must outlive its use here. An index outside the
    // frames is ignored.
    if (juce::isPositiveAndBelow (index, getNumFrames()))
        frames[(size_t) index] = { image, offset };
}

FilmStripBaseLookAndFeel::Frame FilmStripBaseLookAndFeel::getFrame (int index) const
{
    // An index outside the frames gives an empty frame, so callers need only test the image for
    // null.
    return juce::isPositiveAndBelow (index, getNumFrames()) ? frames[(size_t) index] : Frame();
}

//==============================================================================
FilmStripButtonLookAndFeel::FilmStripButtonLookAndFeel()
    : FilmStripBaseLookAndFeel (8)
{
}

int FilmStripButtonLookAndFeel::chooseFrame (bool on, bool enabled, bool mouseOver, bool buttonDown) const
{
    // preferences within one group: normal 0, over 1, pressed 2, disabled 3
    static constexpr int disabled[] = { 3, 0, -1 };
    static constexpr int pressed[] = { 2, 1, 0 };
    static constexpr int over[] = { 1, 0, -1 };
    static constexpr int normal[] = { 0, -1, -1 };

    // Disabled outranks pressed, and pressed outranks mouse-over.
    const int* order = ! enabled ? disabled : buttonDown ? pressed : mouseOver ? over : normal;
    // Frames 0 to 3 serve the off state and 4 to 7 the on state; the search never leaves its
    // group.
    const int group = on ? 4 : 0;

    // Takes the first listed frame that has an image; -1 ends a list early, and the count of 3
    // ends the full one. An on button being pressed tries 6, 5, then 4, so with only 4 and 5 set
    // it shows 5.
    for (int i = 0; i < 3 && order[i] >= 0; ++i)
        if (getFrame (group + order[i]).image != nullptr)
            return group + order[i];

    return -1;
}

void FilmStripButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                       bool isMouseOverButton, bool isButtonDown)
{
    const auto index = chooseFrame (button.getToggleState(), button.isEnabled(), isMouseOverButton, isButtonDown);

    // Without a usable frame nothing is drawn, not even a standard background.
    if (index < 0)
        return;

    const auto frame = getFrame (index);
    // Restores the graphics state on return, so the opacity does not leak into later drawing.
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (button.isEnabled() ? 1.0f : 0.2f);
    g.drawImageAt (*frame.image, frame.offset.x, frame.offset.y);
}

//==============================================================================
void FilmStripSliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float sliderPosProportional,
                                                   float, float, juce::Slider& slider)
{
    const auto numFrames = getNumFrames();
    // Splits the range into equal steps. With 10 frames, 0.55 gives frame 5, while 1.0 would give
    // 10 and is limited to 9. With no frames the index is 0 and getFrame returns an empty frame.
    const auto index = juce::jlimit (0, juce::jmax (0, numFrames - 1), (int) ((float) numFrames * sliderPosProportional));
    const auto frame = getFrame (index);

    if (frame.image == nullptr)
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (slider.isEnabled() ? 1.0f : 0.2f);
    g.drawImageAt (*frame.image, x + frame.offset.x, y + frame.offset.y);
}

//==============================================================================
ThumbSliderLookAndFeel::ThumbSliderLookAndFeel (const juce::Image* thumbImage, float opacityWhenDisabled)
    : thumb (thumbImage),
      thumbRadius (thumbImage != nullptr ? juce::jmax (thumbImage->getWidth(), thumbImage->getHeight()) / 2 : 0),
      disabledOpacity (opacityWhenDisabled)
{
}

// Centres the thumb on sliderPos along the track and in the middle across it. For a vertical
// slider with x 0, width 40, sliderPos 50 and a 20 by 30 thumb, the result is (10, 35).
juce::Point<int> ThumbSliderLookAndFeel::getThumbTopLeft (bool vertical, int x, int y, int width, int height, float sliderPos) const
{
    const auto w = thumb != nullptr ? thumb->getWidth() : 0;
    const auto h = thumb != nullptr ? thumb->getHeight() : 0;

    if (vertical)
        return { x + width / 2 - w / 2, juce::roundToInt (sliderPos) - h / 2 };

    return { juce::roundToInt (sliderPos) - w / 2, y + height / 2 - h / 2 };
}

// Draws no track, so whatever lies behind the slider stays visible.
void ThumbSliderLookAndFeel::drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                                         juce::Slider::SliderStyle, juce::Slider&)
{
}

void ThumbSliderLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                    float minSliderPos, float maxSliderPos,
                                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const bool vertical = style == juce::Slider::LinearVertical;

    // Styles other than the two plain linear ones keep the standard thumb, whether or not an image
    // is set.
    if (! vertical && style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V2::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    if (thumb == nullptr)
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (slider.isEnabled() ? 1.0f : disabledOpacity);
    const auto topLeft = getThumbTopLeft (vertical, x, y, width, height, sliderPos);
    g.drawImageAt (*thumb, topLeft.x, topLeft.y);
}

// JUCE's slider layout insets the track by this value, which leaves room for the thumb at both
// ends.
int ThumbSliderLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    return thumbRadius;
}

} // namespace kelvjuce
