#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class SourcePositionComponent;

/** Told when the user moves a source of a SourcePositionComponent. */
class SourcePositionComponentListener
{
public:
    virtual ~SourcePositionComponentListener() = default;

    /** Source sourceIndex now sits on ring distanceStep at angle -1 (left edge) .. +1 (right edge). */
    virtual void sourcePositionChanged (SourcePositionComponent* component, int sourceIndex, int distanceStep, float angle) = 0;
};

/**
    A small polar view of sound sources in front of a listener: each source sits on one of
    a fixed number of distance rings and at an angle within a symmetric sector, and the
    user drags it with the mouse. It knows nothing of parameters: it keeps a ring step and
    an angle per source, draws them with a caption, and tells its listeners when the user
    moves a source. Message thread only.
*/
class SourcePositionComponent : public juce::Component
{
public:
    SourcePositionComponent (const juce::String& name, int numSources, int numRings);
    ~SourcePositionComponent() override;

    /** The picture drawn first (not owned) and how it is fitted; repaints. */
    void setBackgroundImage (const juce::Image* image, juce::RectanglePlacement placement);

    void setMargins (float top, float bottom, float side);
    void setMinDistance (float distance);
    void setMaxDistance (float distance);
    void setMarkerRadius (float radius);

    /** Names a source (drawn in its marker and caption); repaints on a change. */
    void setSourceName (int index, const juce::String& name);

    /** Shows or hides a source; repaints on a change. */
    void setSourceVisible (int index, bool visible);

    /** Moves a source; nothing happens when both values are as stored. Otherwise repaints
        and, with notify, tells every listener (the last added first). */
    void setSourcePosition (int index, int distanceStep, float angle, bool notify);

    /** setSourcePosition with the other value as stored, without notification. */
    void setSourceDistanceStep (int index, int distanceStep);
    void setSourceAngle (int index, float angle);

    int getSourceDistanceStep (int index) const             { return sources[(size_t) index].distanceStep; }
    float getSourceAngle (int index) const                  { return sources[(size_t) index].angle; }
    const juce::String& getSourceName (int index) const     { return sources[(size_t) index].name; }
    bool isSourceVisible (int index) const                  { return sources[(size_t) index].visible; }

    /** Where the source's marker was drawn last. */
    juce::Point<float> getSourceMarkerCentre (int index) const;

    /** The caption of a source: "L: Center", "L: 30 Left", "R: 15 Right". */
    juce::String getSourceCaption (int index) const;

    /** The polar origin and the pixels per distance unit of the last paint. */
    juce::Point<float> getCentre() const noexcept           { return { centreX, centreY }; }
    float getScale() const noexcept                         { return scale; }

    /** Appends a listener (not owned); null and duplicates are ignored. */
    void addListener (SourcePositionComponentListener* listener);
    void removeListener (SourcePositionComponentListener* listener);

    /** The source whose marker, as last drawn, lies within the marker radius of the point,
        the one drawn on top where markers overlap; a hidden source or one never drawn is
        never found. -1 for none. */
    int findSourceAt (float x, float y) const;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    struct Source
    {
        juce::String name;
        int distanceStep = 0;
        float angle = 0.0f;
        bool visible = true;
        bool drawn = false;                         // markerX and markerY are from a paint
        float markerX = 0.0f, markerY = 0.0f;
    };

    void updateGeometry();
    float ringRadius (int step) const;

    int numRings;
    float minDistance = 0.0f;
    float maxDistance = 1.0f;
    float angleRange = juce::MathConstants<float>::pi / 6.0f;
    const float listenerRadius = 5.0f;
    float markerRadius = 5.0f;
    float marginTop = 0.0f, marginBottom = 0.0f, marginSide = 0.0f;
    std::vector<Source> sources;
    float centreX = 0.0f, centreY = 0.0f, scale = 0.0f;
    int draggedSource = -1;
    juce::Array<SourcePositionComponentListener*> listeners;
    const juce::Image* backgroundImage = nullptr;
    juce::RectanglePlacement placement { juce::RectanglePlacement::centred };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourcePositionComponent)
};
