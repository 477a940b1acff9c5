#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class BandComponent;

/** Told when the user moves a band level or a crossover of a BandComponent. */
class BandComponentListener
{
public:
    virtual ~BandComponentListener() = default;

    /** A band's level changed to newValue (in the y range). */
    virtual void bandLevelChanged (BandComponent* component, int bandIndex, float newValue) = 0;

    /** A crossover moved to newValue (in the x range). */
    virtual void crossoverChanged (BandComponent* component, int crossoverIndex, float newValue) = 0;
};

/** A value on an axis from its proportion 0..1, linear or logarithmic. */
float bandValueFromProportion (float minimum, float maximum, float proportion, bool logarithmic);

/** The proportion 0..1 of a value on an axis, linear or logarithmic. */
float bandProportionFromValue (float minimum, float maximum, float value, bool logarithmic);

/**
    A graphical editor of a multi-band decay: bands along a frequency axis separated by
    crossovers (one fewer than bands), each band with a level. The bands are drawn as a
    step outline over a grid; the user drags band levels up and down, crossovers left and
    right (never past their neighbours), or turns the wheel over a band. Every user change
    is reported to the listeners; setters can change the display without telling them.
    Message thread only.
*/
class BandComponent : public juce::Component
{
public:
    /** Bands start at 0; with 4 bands the crossovers start at 0, 0.25 and 0.5. */
    BandComponent (const juce::String& name, int numBands);
    ~BandComponent() override;

    /** Appends a listener (not owned); null and duplicates are ignored. */
    void addListener (BandComponentListener* listener);
    void removeListener (BandComponentListener* listener);

    /** The picture drawn behind everything (not owned) and how it is fitted; repaints. */
    void setBackgroundImage (const juce::Image* image, juce::RectanglePlacement placement);

    /** The x range, made logarithmic. Neither moves the stored positions nor repaints:
        call it before setting the crossovers. */
    void setXRange (float minimum, float maximum);

    /** The y range, made linear; the positions follow and the component repaints. */
    void setYRange (float minimum, float maximum);

    /** Grid and labels of an axis, from start in steps of step (a factor on a logarithmic
        axis); font height 0 draws the grid without labels. Repaints. */
    void setAxisLabels (bool xAxis, float start, float step, float fontHeight, const juce::String& unit);

    /** The band value labels: font height, decimals and suffix (only "x" gives labels). Repaints. */
    void setValueSuffix (float fontHeight, int decimals, const juce::String& suffix);

    /** Sets a band level, clamped to the y range; on a change repaints and, with notify, tells the listeners. */
    void setBandLevel (int bandIndex, float value, bool notify);

    /** Sets a crossover, clamped to the x range; on a change repaints and, with notify, tells the listeners. */
    void setCrossover (int crossoverIndex, float value, bool notify);

    int getNumBands() const noexcept                        { return (int) bandPositions.size(); }
    float getBandLevel (int bandIndex) const                { return bandValues[(size_t) bandIndex]; }
    float getCrossover (int crossoverIndex) const           { return crossoverValues[(size_t) crossoverIndex]; }

    /** The area the bands are drawn in; the axis labels lie around it. */
    juce::Rectangle<float> getPlotArea() const;

    /** The text of an x-axis or crossover label ("20.0 Hz", "2.00 kHz"). */
    juce::String getXLabelText (float value) const;

    /** The text of a band's value label ("x1.00"); empty unless the suffix is "x". */
    juce::String getValueLabelText (int bandIndex) const;

    /** The band and the crossover a press at the point would grab; -1 for none. */
    void findHit (float x, float y, int& band, int& crossover) const;

    int getGrabbedBand() const noexcept                     { return grabbedBand; }
    int getGrabbedCrossover() const noexcept                { return grabbedCrossover; }

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

private:
    struct AxisLabelSpec
    {
        bool enabled = false;
        float start = 0.0f;
        float step = 1.0f;
        float fontHeight = 0.0f;
        juce::String unit;
    };

    struct Span
    {
        float left, right;
    };

    void updateNormalisedPositions();
    Span getBandSpan (int bandIndex, const juce::Rectangle<float>& plot) const;
    float getBandY (int bandIndex, const juce::Rectangle<float>& plot) const;
    juce::Array<float> getGridValues (const AxisLabelSpec& spec, float minimum, float maximum, bool logarithmic) const;
    juce::String getAxisLabelText (float value, const juce::String& unit) const;
    void drawCentredLabel (juce::Graphics& g, const juce::String& text, float centreX, float y,
                           const juce::Rectangle<float>& plot, const juce::Font& font) const;
    void drawValueLabel (juce::Graphics& g, int bandIndex, const juce::Rectangle<float>& plot, float baseline, const juce::Font& font) const;

    std::vector<float> bandValues, bandPositions;
    std::vector<float> crossoverValues, crossoverPositions;
    float xMinimum = 0.0f, xMaximum = 1.0f, yMinimum = 0.0f, yMaximum = 1.0f;
    bool xLogarithmic = false, yLogarithmic = false;
    AxisLabelSpec xLabels, yLabels;
    float leftMargin = 0.0f;
    float valueFontHeight = 0.0f;
    int valueDecimals = 0;
    juce::String valueSuffix;
    juce::ListenerList<BandComponentListener> listeners;
    int grabbedBand = -1, grabbedCrossover = -1;
    float bandLowerLimit = 0.0f, bandUpperLimit = 1.0f;
    float crossoverLowerLimit = 0.0f, crossoverUpperLimit = 1.0f;
    const juce::Image* backgroundImage = nullptr;
    juce::RectanglePlacement placement { juce::RectanglePlacement::centred };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandComponent)
};
