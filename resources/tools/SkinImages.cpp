#include "SkinImages.h"

namespace
{
    const juce::Colour background (0xff1f1f1f);
    const juce::Colour text (0xff999999);
    const juce::Colour accent (0xffff3333);

    const juce::Colour smartColours[] = { juce::Colour (0xffff3333), juce::Colour (0xffffa033),
                                          juce::Colour (0xffe6d84a), juce::Colour (0xff5ccf5c),
                                          juce::Colour (0xff4aa8e6), juce::Colour (0xffb07ae6) };

    juce::Rectangle<float> areaOf (int w, int h, float inset = 0.0f)
    {
        return juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (inset);
    }

    // Fader thumbs: a bevelled cap with a centre line.
    void drawThumb (juce::Graphics& g, int w, int h, juce::Colour line)
    {
        auto r = areaOf (w, h, 1.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6a6a6a), 0.0f, r.getY(),
                                                 juce::Colour (0xff2a2a2a), 0.0f, r.getBottom(), false));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (juce::Colour (0xff101010));
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
        g.setColour (line);
        g.fillRect (r.withSizeKeepingCentre (r.getWidth() - 6.0f, 2.0f));
    }

    void drawBigKnob (juce::Graphics& g, int w, int h)      { drawThumb (g, w, h, juce::Colours::white); }
    void drawBalanceKnob (juce::Graphics& g, int w, int h)
    {
        auto r = areaOf (w, h, 1.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff707070), r.getX(), r.getY(),
                                                 juce::Colour (0xff303030), r.getRight(), r.getBottom(), false));
        g.fillEllipse (r);
        g.setColour (accent);
        g.fillRect (r.withSizeKeepingCentre (2.0f, r.getHeight() - 4.0f));
    }

    template <int n>
    void drawSmartKnob (juce::Graphics& g, int w, int h)     { drawThumb (g, w, h, smartColours[n]); }

    void drawDrawerButton (juce::Graphics& g, int w, int h, bool open, juce::Colour fill)
    {
        auto r = areaOf (w, h, 1.0f);
        g.setColour (fill);
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (text);
        g.drawRoundedRectangle (r, 4.0f, 1.0f);

        juce::Path arrow;
        const float cx = r.getCentreX(), cy = r.getCentreY();
        if (open)
            arrow.addTriangle (cx - 6.0f, cy - 3.0f, cx + 6.0f, cy - 3.0f, cx, cy + 4.0f);
        else
            arrow.addTriangle (cx - 6.0f, cy + 3.0f, cx + 6.0f, cy + 3.0f, cx, cy - 4.0f);
        g.setColour (accent);
        g.fillPath (arrow);
    }

    void drawDrawerOpenNormal (juce::Graphics& g, int w, int h)   { drawDrawerButton (g, w, h, true,  juce::Colour (0xff2a2a2a)); }
    void drawDrawerOpenOver (juce::Graphics& g, int w, int h)     { drawDrawerButton (g, w, h, true,  juce::Colour (0xff353535)); }
    void drawDrawerOpenDown (juce::Graphics& g, int w, int h)     { drawDrawerButton (g, w, h, true,  juce::Colour (0xff151515)); }
    void drawDrawerCloseNormal (juce::Graphics& g, int w, int h)  { drawDrawerButton (g, w, h, false, juce::Colour (0xff2a2a2a)); }
    void drawDrawerCloseOver (juce::Graphics& g, int w, int h)    { drawDrawerButton (g, w, h, false, juce::Colour (0xff353535)); }
    void drawDrawerCloseDown (juce::Graphics& g, int w, int h)    { drawDrawerButton (g, w, h, false, juce::Colour (0xff151515)); }

    void drawKnobBase (juce::Graphics& g, int w, int h)
    {
        auto r = areaOf (w, h, 2.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a5a5a), r.getX(), r.getY(),
                                                 juce::Colour (0xff1a1a1a), r.getRight(), r.getBottom(), false));
        g.fillEllipse (r);
        g.setColour (juce::Colour (0xff0c0c0c));
        g.drawEllipse (r, 1.5f);
    }

    void drawKnobDot (juce::Graphics& g, int w, int h)
    {
        // The dot sits at 12 o'clock; the look-and-feel rotates it.
        const float d = (float) juce::jmin (w, h) * 0.14f;
        g.setColour (accent);
        g.fillEllipse ((float) w * 0.5f - d * 0.5f, (float) h * 0.12f, d, d);
    }

    void drawSyncButton (juce::Graphics& g, int w, int h, bool on)
    {
        auto r = areaOf (w, h, 1.0f);
        g.setColour (on ? accent : juce::Colour (0xff3a3a3a));
        g.fillRoundedRectangle (r, 2.0f);
        g.setColour (on ? background : text);
        g.setFont (juce::Font ((float) h * 0.7f, juce::Font::bold));
        g.drawText ("S", r, juce::Justification::centred);
    }

    void drawSyncOff (juce::Graphics& g, int w, int h)   { drawSyncButton (g, w, h, false); }
    void drawSyncOn (juce::Graphics& g, int w, int h)    { drawSyncButton (g, w, h, true); }

    void drawPanel (juce::Graphics& g, int w, int h, juce::Colour top, juce::Colour bottom)
    {
        auto r = areaOf (w, h);
        g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) h, false));
        g.fillRect (r);
        g.setColour (juce::Colour (0xff0e0e0e));
        g.drawRect (r, 1.0f);
    }

    void drawGraph (juce::Graphics& g, int w, int h)
    {
        drawPanel (g, w, h, juce::Colour (0xff141414), juce::Colour (0xff0a0a0a));
        g.setColour (juce::Colour (0xff262626));
        for (int x = 20; x < w; x += 20)  g.drawVerticalLine (x, 1.0f, (float) h - 1.0f);
        for (int y = 20; y < h; y += 20)  g.drawHorizontalLine (y, 1.0f, (float) w - 1.0f);
    }

    void drawPreferences (juce::Graphics& g, int w, int h) { drawPanel (g, w, h, juce::Colour (0xff232323), juce::Colour (0xff181818)); }

    void drawSource (juce::Graphics& g, int w, int h)
    {
        drawPanel (g, w, h, juce::Colour (0xff141414), juce::Colour (0xff0a0a0a));
        const juce::Point<float> origin ((float) w * 0.5f, (float) h - 10.0f);
        g.setColour (juce::Colour (0xff2c2c2c));
        for (int i = 1; i <= 6; ++i)
        {
            const float radius = (float) (h - 15) * (float) i / 6.0f;
            juce::Path arc;
            arc.addCentredArc (origin.x, origin.y, radius, radius, 0.0f,
                               -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
            g.strokePath (arc, juce::PathStrokeType (1.0f));
        }
    }

    void drawWood (juce::Graphics& g, int w, int h)
    {
        g.fillAll (juce::Colour (0xff2b1d14));
        juce::Random random (1234);     // fixed seed: the same grain on every build

        for (int y = 0; y < h; y += 2)
        {
            const float shade = 0.85f + 0.3f * random.nextFloat();
            g.setColour (juce::Colour (0xff3a2819).withMultipliedBrightness (shade).withAlpha (0.6f));
            g.drawHorizontalLine (y, 0.0f, (float) w);
        }

        g.setColour (juce::Colour (0x40000000));
        g.drawRect (areaOf (w, h), 2.0f);
    }

    void drawUndoRedo (juce::Graphics& g, int w, int h, bool redo)
    {
        auto r = areaOf (w, h, 3.0f);
        juce::Path arc;
        arc.addCentredArc (r.getCentreX(), r.getCentreY() + 2.0f, r.getWidth() * 0.35f, r.getHeight() * 0.3f,
                           0.0f, -1.6f, 1.6f, true);
        g.setColour (text);
        g.strokePath (arc, juce::PathStrokeType (2.0f));

        const float tipX = redo ? r.getCentreX() + r.getWidth() * 0.35f : r.getCentreX() - r.getWidth() * 0.35f;
        const float tipY = r.getCentreY() + 2.0f;
        juce::Path head;
        head.addTriangle (tipX - 4.0f, tipY - 1.0f, tipX + 4.0f, tipY - 1.0f, tipX, tipY + 5.0f);
        g.fillPath (head);
    }

    void drawUndo (juce::Graphics& g, int w, int h)   { drawUndoRedo (g, w, h, false); }
    void drawRedo (juce::Graphics& g, int w, int h)   { drawUndoRedo (g, w, h, true); }

    void drawHardware (juce::Graphics& g, int w, int h, bool open)
    {
        auto r = areaOf (w, h, 2.0f);
        g.setColour (open ? accent : juce::Colour (0xff3a3a3a));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (open ? background : text);
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
    }

    void drawHwClosed (juce::Graphics& g, int w, int h)   { drawHardware (g, w, h, false); }
    void drawHwOpen (juce::Graphics& g, int w, int h)     { drawHardware (g, w, h, true); }

    void drawLogo (juce::Graphics& g, int w, int h)
    {
        auto r = areaOf (w, h);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font ((float) h * 0.7f, juce::Font::bold));
        g.drawText ("SORVANE", r.removeFromLeft ((float) w * 0.78f), juce::Justification::centredRight);
        g.setColour (accent);
        g.drawText ("2", r, juce::Justification::centred);
    }

    void drawAboutLogo (juce::Graphics& g, int w, int h)
    {
        g.setColour (text);
        g.setFont (juce::Font ((float) h * 0.6f, juce::Font::bold));
        g.drawText ("Kelvane", areaOf (w, h), juce::Justification::centred);
    }

    void drawComboBackground (juce::Graphics& g, int w, int h)
    {
        auto r = areaOf (w, h, 1.0f);
        g.setColour (juce::Colour (0xff111111));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (juce::Colour (0xff3a3a3a));
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
    }

    void drawKnobBackground (juce::Graphics& g, int w, int h)
    {
        auto r = areaOf (w, h, 2.0f);
        g.setColour (juce::Colour (0xff191919));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (juce::Colour (0xff2e2e2e));
        g.drawRoundedRectangle (r, 4.0f, 1.0f);
    }

    void drawSmartDrag (juce::Graphics& g, int w, int h)
    {
        auto r = areaOf (w, h, 1.0f);
        g.setColour (accent.withAlpha (0.8f));
        g.fillRoundedRectangle (r, 3.0f);
    }

    void drawMeter (juce::Graphics& g, int w, int h, bool lit, bool left)
    {
        g.fillAll (juce::Colour (0xff0c0c0c));
        const int segments = 31;
        const float segmentHeight = (float) (h - 20) / (float) segments;

        for (int i = 0; i < segments; ++i)
        {
            const float y = (float) h - 4.0f - (float) (i + 1) * segmentHeight;
            const auto colour = i >= segments - 3 ? accent : (i >= segments - 8 ? juce::Colour (0xffe6c84a)
                                                                                 : juce::Colour (0xff4ad04a));
            g.setColour (lit ? colour : colour.withBrightness (0.18f));
            g.fillRect (4.0f, y + 1.0f, (float) w - 8.0f, segmentHeight - 2.0f);
        }

        // Overload lamp on top.
        g.setColour (lit ? accent : juce::Colour (0xff301010));
        g.fillRect (juce::Rectangle<float> (4.0f, 2.0f, (float) w - 8.0f, 10.0f));
        juce::ignoreUnused (left);
    }

    void drawMeterOffLeft (juce::Graphics& g, int w, int h)   { drawMeter (g, w, h, false, true); }
    void drawMeterOffRight (juce::Graphics& g, int w, int h)  { drawMeter (g, w, h, false, false); }
    void drawMeterOn (juce::Graphics& g, int w, int h)        { drawMeter (g, w, h, true, true); }
}

const std::vector<SkinImage>& getSkinImages()
{
    static const std::vector<SkinImage> images {
        { "slider-big-knob",           22, 30, drawBigKnob },
        { "slider-balance-knob",       6, 6, drawBalanceKnob },
        { "slider-smart0-knob",        40, 24, drawSmartKnob<0> },
        { "slider-smart1-knob",        40, 24, drawSmartKnob<1> },
        { "slider-smart2-knob",        40, 24, drawSmartKnob<2> },
        { "slider-smart3-knob",        40, 24, drawSmartKnob<3> },
        { "slider-smart4-knob",        40, 24, drawSmartKnob<4> },
        { "slider-smart5-knob",        40, 24, drawSmartKnob<5> },
        { "drawer-open-normal",        16, 15, drawDrawerOpenNormal },
        { "drawer-open-over",          16, 15, drawDrawerOpenOver },
        { "drawer-open-down",          16, 15, drawDrawerOpenDown },
        { "drawer-close-normal",       16, 15, drawDrawerCloseNormal },
        { "drawer-close-over",         16, 15, drawDrawerCloseOver },
        { "drawer-close-down",         16, 15, drawDrawerCloseDown },
        { "parameter-knob-base",       37, 29, drawKnobBase },
        { "parameter-knob-dot",        5, 5, drawKnobDot },
        { "parameter-knob-sync-off",   17, 17, drawSyncOff },
        { "parameter-knob-sync-on",    17, 17, drawSyncOn },
        { "smart-sync-off",            17, 17, drawSyncOff },
        { "smart-sync-on",             17, 17, drawSyncOn },
        { "bg-graph",                 324, 172, drawGraph },
        { "bg-preferences",           570, 302, drawPreferences },
        { "bg-source",                216, 172, drawSource },
        { "bg-wood-big",              659, 700, drawWood },
        { "bg-wood-small",            659, 467, drawWood },
        { "button-redo",               12, 11, drawRedo },
        { "button-undo",               12, 11, drawUndo },
        { "hw-closed",                 618, 509, drawHwClosed },
        { "hw-open",                   618, 719, drawHwOpen },
        { "logo-sorvane2",            330, 64, drawLogo },
        { "parameter-combo-bg-double", 216, 86, drawComboBackground },
        { "parameter-combo-bg-single", 108, 86, drawComboBackground },
        { "parameter-knob-bg",        108, 86, drawKnobBackground },
        { "smart-display-drag",        89, 32, drawSmartDrag },
        { "vmeter-off-left",           32, 206, drawMeterOffLeft },
        { "vmeter-off-right",          32, 206, drawMeterOffRight },
        { "vmeter-on",                 32, 206, drawMeterOn },
        { "about/logo-kelvane",       160,  40, drawAboutLogo },
    };

    return images;
}
