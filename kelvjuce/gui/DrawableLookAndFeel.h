#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A look-and-feel drawn from drawables: window background and title-bar buttons,
    rotary knob, push and toggle buttons, label background and linear sliders, each
    placed by a table of metrics. Whatever has no part falls back to the standard
    drawing. The product does not construct one. Message thread only. */
namespace kelvjuce
{

class DrawableLookAndFeel : public juce::LookAndFeel_V2
{
public:
    enum Parts
    {
        windowBackground = 0,
        minimiseNormal = 1, minimiseOver, minimiseDown, minimiseDisabled,
        closeNormal = 5, closeOver, closeDown, closeDisabled,
        knobFixedPart = 9, knobRotatingPart = 10,
        pushNormal = 11, pushOver, pushDown,
        toggleOffNormal = 15, toggleOffOver, toggleOffDown,
        toggleOnNormal = 19, toggleOnOver, toggleOnDown,
        labelBackground = 23,
        verticalRail = 24, verticalThumb = 25,
        horizontalRail = 26, horizontalThumb = 27,
        numParts = 28
    };

    static constexpr int numMetrics = 73;

    DrawableLookAndFeel();
    ~DrawableLookAndFeel() override;

    /** Sets part n (0 .. 27); owned parts are deleted with the look or when replaced. */
    void setPart (int n, juce::Drawable* part, bool owned);
    void setMetric (int n, float value);

    juce::Drawable* getPart (int n) const noexcept;
    float getMetric (int n) const noexcept;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                     juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void fillResizableWindowBackground (juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                        juce::ResizableWindow&) override;
    void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                    juce::ResizableWindow&) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                        int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

private:
    /** Draws part n with its bounds' top-left at (x, y); false when the part is missing. */
    bool drawPartAt (juce::Graphics&, int n, float x, float y) const;

    struct Part
    {
        juce::Drawable* drawable = nullptr;
        bool owned = false;
    };

    Part parts[numParts];
    juce::Array<float> metrics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableLookAndFeel)
};

} // namespace kelvjuce
