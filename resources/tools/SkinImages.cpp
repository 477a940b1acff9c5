/*
 * Supplies a table of named pictures, each with a pixel size and a routine that paints it into a
 * juce::Graphics of that size. A caller takes the table from getSkinImages and runs the routines
 * itself; building the table draws nothing. Most pictures are put together from a few shared
 * helpers for wells, plates, fader caps and captions, and thin wrappers fix the extra arguments so
 * that the routines share the form (g, w, h). The one piece of changeable state is the typeface,
 * which is read whenever text is drawn, so setSkinTypeface has to run before the pictures with
 * lettering are painted.
 */
#include "SkinImages.h"

// The skin's pictures: one dark hardware unit with wooden cheeks, grey captions and the
// red accent. Everything is drawn from these routines at the widgets' own sizes; the wood
// grain comes from a fixed seed, so every build draws the same pixels.

namespace
{
    const juce::Colour background (0xff1f1f1f);
    const juce::Colour text (0xff999999);
    const juce::Colour accent (0xffff3333);
    const juce::Colour faceTop (0xff2b2b2b), faceBottom (0xff1c1c1c);
    const juce::Colour well (0xff0d0d0d);
    // Both are translucent (ARGB, alpha 0x26 is about 15%, 0xcc is 80%), so the same pair shades
    // whatever face colour lies beneath.
    const juce::Colour edgeLight (0x26ffffff), edgeDark (0xcc000000);

    // Indexed 0 to 5 by the smart fader caps, the display tags on the unit and the tags in the
    // drawer. The order is what ties a cap to its display, and the loops in drawHardware count to
    // six, so keep six entries.
    const juce::Colour smartColours[] = { juce::Colour (0xffff3333), juce::Colour (0xffff9933),
                                          juce::Colour (0xffe6d84a), juce::Colour (0xff5ccf5c),
                                          juce::Colour (0xff4aa8e6), juce::Colour (0xffb07ae6) };

    // Null until setSkinTypeface is called; skinFont tests for that on each use.
    juce::Typeface::Ptr skinTypeface;

    /** The skin's own bold typeface at a height; JUCE's bold sans until one is given. */
    juce::Font skinFont (float height)
    {
        // The font is built afresh on each call, so a typeface set later shows in the next picture
        // drawn. A font made from a typeface alone has a default height, hence withHeight.
        if (skinTypeface != nullptr)
            return juce::Font (skinTypeface).withHeight (height);

        return juce::Font (height, juce::Font::bold);
    }

    // An inset of 0.5 puts a one-pixel stroke on pixel centres: for a width of 16 the edges lie at
    // 0.5 and 15.5, so the outline fills columns 0 and 15 instead of smearing over two columns or
    // being cut at the border.
    juce::Rectangle<float> areaOf (int w, int h, float inset = 0.0f)
    {
        return juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (inset);
    }

    void caption (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> area, float height,
                  juce::Colour colour = text, juce::Justification justification = juce::Justification::centred)
    {
        // Leaves its colour and font set in g, so callers choose their own colour again before
        // drawing on. The final false turns off the trailing dots for text wider than the area.
        g.setColour (colour);
        g.setFont (skinFont (height));
        g.drawText (s, area, justification, false);
    }

    /** A recess: dark face, a shadow along its top and left, light along its bottom and right. */
    void drawWell (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour face = well)
    {
        g.setColour (face);
        g.fillRoundedRectangle (r, corner);
        g.setColour (edgeDark);
        // The outline is pulled in by half a pixel to stay inside r, and it runs right round the
        // recess.
        g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
        g.setColour (edgeLight);
        // The light lies in the pixel row just outside r: for a bottom of 320 it is drawn at
        // 320.5, which is row 320. Leave that row free under a well. The ends stop short by the
        // corner radius to keep off the rounded corners.
        g.drawLine (r.getX() + corner, r.getBottom() + 0.5f, r.getRight() - corner, r.getBottom() + 0.5f, 1.0f);
    }

    /** A raised plate: vertical gradient, light top edge, dark outline. */
    void drawPlate (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour top, juce::Colour bottom)
    {
        g.setGradientFill (juce::ColourGradient::vertical (top, r.getY(), bottom, r.getBottom()));
        g.fillRoundedRectangle (r, corner);
        g.setColour (juce::Colour (0xff070707));
        g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
        g.setColour (edgeLight);
        // At 1.5 below the top the highlight falls just inside the one-pixel outline: for a plate
        // at y 0 the outline takes row 0 and the light row 1.
        g.drawLine (r.getX() + corner, r.getY() + 1.5f, r.getRight() - corner, r.getY() + 1.5f, 1.0f);
    }

    void drawScrew (juce::Graphics& g, float cx, float cy)
    {
        // The gradient runs from the upper left to the lower right, as if lit from there. With its
        // outline the head reaches 4.5 pixels from (cx, cy).
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a5a5a), cx - 3.0f, cy - 3.0f,
                                                 juce::Colour (0xff1a1a1a), cx + 3.0f, cy + 3.0f, false));
        g.fillEllipse (cx - 4.0f, cy - 4.0f, 8.0f, 8.0f);
        g.setColour (juce::Colour (0xff0a0a0a));
        g.drawEllipse (cx - 4.0f, cy - 4.0f, 8.0f, 8.0f, 1.0f);
        g.drawLine (cx - 2.5f, cy + 2.5f, cx + 2.5f, cy - 2.5f, 1.2f);
    }

    //==============================================================================
    // Fader caps: a grey cap with grip lines and a centre mark in the given colour.
    void drawFaderCap (juce::Graphics& g, int w, int h, juce::Colour mark)
    {
        auto r = areaOf (w, h, 0.5f);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff8a8a8a), r.getY(), juce::Colour (0xff3a3a3a), r.getBottom()));
        g.fillRoundedRectangle (r, 2.5f);
        // This inner gradient runs dark to light, the reverse of the one on the cap, which makes
        // the middle look hollowed. The inset follows the height: 5.4 pixels at top and bottom for
        // a cap 30 high.
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff4a4a4a), r.getY(), juce::Colour (0xff6e6e6e), r.getBottom()));
        g.fillRoundedRectangle (r.reduced (2.0f, (float) h * 0.18f), 1.5f);
        g.setColour (juce::Colour (0xff101010));
        g.drawRoundedRectangle (r, 2.5f, 1.0f);

        g.setColour (juce::Colour (0x55000000));
        // Grip lines come every 3 pixels, leaving out those within 2 of the middle to make room
        // for the mark. For h 24 the centre is 12 and y runs 4.5, 7.5, 10.5, 13.5, 16.5, 19.5;
        // 10.5 and 13.5 are skipped, so rows 4, 7, 16 and 19 are drawn.
        for (float y = r.getY() + 4.0f; y < r.getBottom() - 3.0f; y += 3.0f)
            if (std::abs (y - r.getCentreY()) > 2.0f)
                g.drawHorizontalLine ((int) y, r.getX() + 3.0f, r.getRight() - 3.0f);

        g.setColour (mark);
        // The integer division keeps the two-pixel mark on whole rows: h 30 gives rows 14 and 15.
        g.fillRect (juce::Rectangle<float> (r.getX() + 2.0f, (float) (h / 2) - 1.0f, r.getWidth() - 4.0f, 2.0f));
    }

    void drawBigKnob (juce::Graphics& g, int w, int h)      { drawFaderCap (g, w, h, juce::Colours::white); }

    void drawBalanceKnob (juce::Graphics& g, int w, int h)
    {
        auto r = areaOf (w, h);
        g.setColour (juce::Colour (0xffd0d0d0));
        g.fillRoundedRectangle (r, 1.0f);
        g.setColour (accent);
        g.fillRect (juce::Rectangle<float> ((float) w / 2.0f - 0.5f, 0.0f, 1.0f, (float) h));
    }

    // Turns a colour index into a routine of its own, so the table can list one for each cap. n
    // must be 0 to 5, the range of smartColours.
    template <int n>
    void drawSmartKnob (juce::Graphics& g, int w, int h)     { drawFaderCap (g, w, h, smartColours[n]); }

    // Drawer buttons: a round dark button with a chevron, brighter when hovered, pressed in.
    void drawDrawerButton (juce::Graphics& g, int w, int h, bool open, int state)
    {
        auto r = areaOf (w, h, 0.5f);
        // Indexed by state, which must be 0 (normal), 1 (hovered) or 2 (pressed), as the six
        // wrappers below pass it.
        const juce::Colour faces[] = { juce::Colour (0xff3a3a3a), juce::Colour (0xff4a4a4a), juce::Colour (0xff202020) };
        g.setGradientFill (juce::ColourGradient::vertical (faces[state], r.getY(), faces[state].darker (0.5f), r.getBottom()));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (juce::Colour (0xff080808));
        g.drawRoundedRectangle (r, 3.0f, 1.0f);

        juce::Path chevron;
        // The half-pixel drop of the chevron, with the darker face, gives the pressed look; the
        // button's outline stays where it is.
        const float cx = r.getCentreX(), cy = r.getCentreY() + (state == 2 ? 0.5f : 0.0f);
        // Since y grows downwards, the open pictures get a chevron pointing down and the close
        // pictures one pointing up.
        if (open)
        {
            chevron.startNewSubPath (cx - 4.0f, cy - 2.0f);
            chevron.lineTo (cx, cy + 2.0f);
            chevron.lineTo (cx + 4.0f, cy - 2.0f);
        }
        else
        {
            chevron.startNewSubPath (cx - 4.0f, cy + 2.0f);
            chevron.lineTo (cx, cy - 2.0f);
            chevron.lineTo (cx + 4.0f, cy + 2.0f);
        }

        g.setColour (state == 1 ? accent.brighter (0.3f) : accent);
        g.strokePath (chevron, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // These six fix the direction and the state, giving each button picture a plain (g, w, h)
    // routine for the table.
    void drawDrawerOpenNormal (juce::Graphics& g, int w, int h)   { drawDrawerButton (g, w, h, true, 0); }
    void drawDrawerOpenOver (juce::Graphics& g, int w, int h)     { drawDrawerButton (g, w, h, true, 1); }
    void drawDrawerOpenDown (juce::Graphics& g, int w, int h)     { drawDrawerButton (g, w, h, true, 2); }
    void drawDrawerCloseNormal (juce::Graphics& g, int w, int h)  { drawDrawerButton (g, w, h, false, 0); }
    void drawDrawerCloseOver (juce::Graphics& g, int w, int h)    { drawDrawerButton (g, w, h, false, 1); }
    void drawDrawerCloseDown (juce::Graphics& g, int w, int h)    { drawDrawerButton (g, w, h, false, 2); }

    // The parameter knob: a ring of scale ticks around a dark knob centred at (18.5, 14.5).
    void drawKnobBase (juce::Graphics& g, int, int)
    {
        // The width and height passed in are ignored: this point is the middle of the 37 x 29 size
        // in the table, and the longest ticks reach 14.5 from it, exactly to the top edge. A new
        // size in the table needs new numbers here.
        const float cx = 18.5f, cy = 14.5f;

        g.setColour (juce::Colour (0xff5a5a5a));
        for (int i = 0; i <= 10; ++i)
        {
            // Angles are measured clockwise from straight up, from -135 to +135 degrees in steps
            // of 27, leaving the gap at the bottom. Tick 5 has angle 0 and runs from (18.5, 1.5)
            // to (18.5, 0). The cosine is subtracted because y grows downwards.
            const auto angle = juce::MathConstants<float>::pi * (-0.75f + 1.5f * (float) i / 10.0f);
            const auto s = std::sin (angle), c = std::cos (angle);
            g.drawLine (cx + 13.0f * s, cy - 13.0f * c, cx + 14.5f * s, cy - 14.5f * c, i % 5 == 0 ? 1.4f : 1.0f);
        }

        // Three discs painted from the largest to the smallest: a near-black rim of radius 12, the
        // body of 11 and the cap of 8.5. The order matters, as each covers the middle of the one
        // before. The ticks start at 13, a pixel clear of the rim.
        g.setColour (juce::Colour (0xff050505));
        g.fillEllipse (cx - 12.0f, cy - 12.0f, 24.0f, 24.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff555555), cx - 6.0f, cy - 9.0f,
                                                 juce::Colour (0xff151515), cx + 6.0f, cy + 10.0f, false));
        g.fillEllipse (cx - 11.0f, cy - 11.0f, 22.0f, 22.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2e2e2e), cx, cy - 8.0f,
                                                 juce::Colour (0xff1c1c1c), cx, cy + 8.0f, false));
        g.fillEllipse (cx - 8.5f, cy - 8.5f, 17.0f, 17.0f);
    }

    void drawKnobDot (juce::Graphics& g, int w, int h)
    {
        g.setColour (accent.darker (0.4f));
        g.fillEllipse (areaOf (w, h));
        g.setColour (accent.brighter (0.2f));
        // The inset of one pixel leaves the darker disc showing as a rim; in the 5 pixel dot the
        // bright part is 3 across.
        g.fillEllipse (areaOf (w, h, 1.0f));
    }

    // Sync switches: a small key with a note sign; lit red when on.
    void drawSyncButton (juce::Graphics& g, int w, int h, bool on)
    {
        auto r = areaOf (w, h, 0.5f);
        drawPlate (g, r, 2.5f, on ? accent : juce::Colour (0xff3c3c3c), on ? accent.darker (0.5f) : juce::Colour (0xff222222));

        // The glyph turns nearly black on the lit red face, and is caption grey on the dark one.
        const auto ink = on ? juce::Colour (0xff1a0505) : text;
        g.setColour (ink);
        // The note is built from the centre of the key: an oval head at the lower left, an upright
        // stem at its right side and a slanted flag at the top. The offsets are fixed pixels,
        // fitted to the 17 x 17 keys.
        g.fillEllipse (r.getCentreX() - 4.0f, r.getCentreY() + 1.0f, 5.0f, 4.0f);
        g.fillRect (r.getCentreX(), r.getCentreY() - 5.0f, 1.2f, 8.0f);
        g.drawLine (r.getCentreX() + 0.6f, r.getCentreY() - 5.0f, r.getCentreX() + 4.0f, r.getCentreY() - 2.5f, 1.4f);
    }

    // The parameter and smart sync entries in the table share these two, so a change here alters
    // both sets.
    void drawSyncOff (juce::Graphics& g, int w, int h)   { drawSyncButton (g, w, h, false); }
    void drawSyncOn (juce::Graphics& g, int w, int h)    { drawSyncButton (g, w, h, true); }

    //==============================================================================
    // Displays: black glass with a faint grid.
    void drawGlass (juce::Graphics& g, int w, int h)
    {
        auto r = areaOf (w, h);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff111111), 0.0f, juce::Colour (0xff080808), (float) h));
        g.fillRect (r);
        g.setColour (juce::Colour (0xff000000));
        // drawRect lays its line inside the rectangle, so the area needs no half-pixel inset here,
        // unlike the stroked rounded outlines.
        g.drawRect (r, 1.0f);
    }

    void drawGraph (juce::Graphics& g, int w, int h)
    {
        drawGlass (g, w, h);
        g.setColour (juce::Colour (0xff232323));

        // decades from 20 Hz to 20 kHz across the width, quarters up the height
        for (int decade = 0; decade < 3; ++decade)
            for (int step = 1; step <= 9; ++step)
            {
                // A line stands for 20 * step * 10^decade Hz on a logarithmic scale. At w 324 a
                // decade takes 108 pixels: decade 1, step 2 is 400 Hz, at 324 * 1.301 / 3 = 140.5,
                // so column 140. Steps end at 9 because a tenth would fall on the next decade's
                // first line.
                const auto x = (float) w * ((float) decade + std::log10 ((float) step)) / 3.0f;
                g.setColour (step == 1 ? juce::Colour (0xff303030) : juce::Colour (0xff1e1e1e));
                g.drawVerticalLine ((int) x, 1.0f, (float) h - 1.0f);
            }

        for (int i = 1; i < 4; ++i)
        {
            g.setColour (i == 2 ? juce::Colour (0xff303030) : juce::Colour (0xff1e1e1e));
            // Multiplying before dividing keeps the rounding of each line separate: h 172 gives
            // rows 43, 86 and 129. The middle one is brighter.
            g.drawHorizontalLine (h * i / 4, 1.0f, (float) w - 1.0f);
        }
    }

    void drawSource (juce::Graphics& g, int w, int h)
    {
        drawGlass (g, w, h);
        const juce::Point<float> centre ((float) w * 0.5f, (float) h * 0.5f);

        for (int i = 1; i <= 7; ++i)
        {
            // Seven evenly spaced rings sized from the height, with 8 pixels left above and below
            // the outermost: h 172 gives an outer radius of 78 and steps of about 11. The width
            // has to be at least the height, or the rings run off the sides.
            const float radius = ((float) h * 0.5f - 8.0f) * (float) i / 7.0f;
            g.setColour (i == 7 ? juce::Colour (0xff353535) : juce::Colour (0xff222222));
            g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, 1.0f);
        }

        g.setColour (juce::Colour (0xff222222));
        g.drawHorizontalLine ((int) centre.y, 8.0f, (float) w - 8.0f);
        g.drawVerticalLine ((int) centre.x, 8.0f, (float) h - 8.0f);
    }

    void drawPreferences (juce::Graphics& g, int w, int h)
    {
        auto r = areaOf (w, h);
        drawPlate (g, r, 4.0f, juce::Colour (0xff2a2a2a), juce::Colour (0xff171717));
        // The trim comes after the inset, so the well starts at y 36 and leaves a band above it
        // for the title (y 7 to 25) and its red underline (27 to 29).
        drawWell (g, r.reduced (10.0f).withTrimmedTop (26.0f), 3.0f, juce::Colour (0xff141414));
        caption (g, "PREFERENCES", { 14.0f, 7.0f, 300.0f, 18.0f }, 14.0f, text, juce::Justification::centredLeft);
        g.setColour (accent);
        g.fillRect (14.0f, 27.0f, 28.0f, 2.0f);
    }

    // Parameter cells: a faint recessed tile; the knob cell has a shallow round seat.
    void drawCellTile (juce::Graphics& g, int w, int h)
    {
        // The inset of 3 leaves a margin in which the light line under the tile has room: at h 86
        // the tile ends at 83 and the line fills row 83.
        auto r = areaOf (w, h, 3.0f);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff161616), r.getY(), juce::Colour (0xff111111), r.getBottom()));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (juce::Colour (0xff060606));
        g.drawRoundedRectangle (r.reduced (0.5f), 3.0f, 1.0f);
        g.setColour (juce::Colour (0x14ffffff));
        g.drawLine (r.getX() + 3.0f, r.getBottom() + 0.5f, r.getRight() - 3.0f, r.getBottom() + 0.5f, 1.0f);
    }

    // Serves both combo widths in the table; the double one, 216, is two cells of 108.
    void drawComboBackground (juce::Graphics& g, int w, int h)     { drawCellTile (g, w, h); }

    void drawKnobBackground (juce::Graphics& g, int w, int h)
    {
        drawCellTile (g, w, h);
        // the knob sits at (35, 18, 36, 38) in its cell: a seat under it
        g.setColour (juce::Colour (0x40000000));
        // The first two sums give (36.5, 20.5), so the disc is centred at (53.5, 37.5), on the
        // middle of the knob's box across and half a pixel below it down. Moving that box means
        // moving this seat too.
        g.fillEllipse (35.0f + 18.5f - 17.0f, 18.0f + 19.0f - 16.5f, 34.0f, 34.0f);
    }

    void drawSmartDrag (juce::Graphics& g, int w, int h)
    {
        auto r = areaOf (w, h, 0.5f);
        // Alpha 0xcc lets about a fifth of what lies underneath show through. The table gives this
        // picture 89 x 32, the size of the smart display wells in drawHardware.
        g.setColour (juce::Colour (0xcc101010));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (accent);
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
        caption (g, "ASSIGN", r, 13.0f, accent);
    }

    void drawUndoRedo (juce::Graphics& g, int w, int h, bool redo)
    {
        // a hooked arrow: the shaft curls back over the top
        juce::Path arrow;
        const float W = (float) w, H = (float) h;
        // The points are fractions of the width and height, so the shape follows the picture's
        // size; the stroke width below is fixed in pixels. The head's tip lies at x 0 and points
        // left.
        arrow.startNewSubPath (W * 0.2f, H * 0.45f);
        arrow.cubicTo (W * 0.35f, H * 0.05f, W * 0.9f, H * 0.1f, W * 0.85f, H * 0.9f);
        juce::Path head;
        head.addTriangle (0.0f, H * 0.45f, W * 0.45f, H * 0.2f, W * 0.38f, H * 0.75f);

        if (redo)
        {
            // Scaling by -1 puts the shape at negative x, and the shift by W brings it back into
            // the picture, so x becomes W - x. At W 12 the tip moves from 0 to 12 and the shaft's
            // start from 2.4 to 9.6.
            const auto mirror = juce::AffineTransform::scale (-1.0f, 1.0f).translated (W, 0.0f);
            arrow.applyTransform (mirror);
            head.applyTransform (mirror);
        }

        g.setColour (text);
        g.strokePath (arrow, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.fillPath (head);
    }

    void drawUndo (juce::Graphics& g, int w, int h)   { drawUndoRedo (g, w, h, false); }
    void drawRedo (juce::Graphics& g, int w, int h)   { drawUndoRedo (g, w, h, true); }

    //==============================================================================
    // The wood the unit sits in: dark walnut with a fixed-seed grain.
    void drawWood (juce::Graphics& g, int w, int h)
    {
        g.fillAll (juce::Colour (0xff2a1a10));
        // The columns take one number each and the pores then take three each, in this order. An
        // extra call, or a different width, shifts the sequence for everything after it. Both wood
        // pictures are 659 wide, so they get the same stripes.
        juce::Random random (20100101);

        for (int x = 0; x < w; ++x)
        {
            // The inner sine bends the phase of the outer one, so the stripes are unevenly spaced,
            // from about 23 to 45 pixels apart, and don't look like a regular wave. The result
            // lies between 0 and 1.
            const auto grain = 0.5f + 0.5f * std::sin ((float) x * 0.21f + 3.0f * std::sin ((float) x * 0.023f));
            // Ranges from 0.75 to 1.17 of the base brightness; the random part gives neighbouring
            // columns a slight roughness.
            const auto shade = 0.75f + 0.3f * grain + 0.12f * random.nextFloat();
            g.setColour (juce::Colour (0xff3b2617).withMultipliedBrightness (shade));
            g.drawVerticalLine (x, 0.0f, (float) h);
        }

        // pores: short dark streaks along the grain
        for (int i = 0; i < w * h / 160; ++i)
        {
            // The count follows the area, one streak for 160 pixels, so the tall and the short
            // picture are equally dense: 2883 streaks at 659 x 700. Each leans 0.3 pixels and is 4
            // to 14 long.
            const auto x = random.nextFloat() * (float) w;
            const auto y = random.nextFloat() * (float) h;
            g.setColour (juce::Colour (0x30000000));
            g.drawLine (x, y, x + 0.3f, y + 4.0f + 10.0f * random.nextFloat(), 1.0f);
        }

        // A shadow down the left edge, fading to clear over 12 pixels; the fill covers just those
        // columns.
        g.setGradientFill (juce::ColourGradient::horizontal (juce::Colour (0x60000000), 0.0f, juce::Colour (0x00000000), 12.0f));
        g.fillRect (0, 0, 12, h);
    }

    //==============================================================================
    // The hardware unit, in the reverb panel's coordinates less 30 on x (the sprite's left).
    constexpr float hwX = 30.0f;

    // Converts x alone: panel x 140 becomes 110 in the picture, and y is the same in both. In
    // drawHardware, rectangles and points given without this call are already in the picture's own
    // coordinates.
    juce::Rectangle<float> panelArea (float x, float y, float w, float h)  { return { x - hwX, y, w, h }; }

    // Draws the groove, its light edge and tick marks on both sides of a slider's rectangle.
    // thumbRadius has to be half the cap's height for the scale to match the travel: 15 for the 30
    // high big cap, 12 for the 24 high smart caps. ticks counts the intervals and must be above
    // zero, since it divides the travel; an even number gives long marks at both ends.
    void drawFaderSlot (juce::Graphics& g, juce::Rectangle<float> slider, float thumbRadius, int ticks, bool labels)
    {
        // the travel runs between the thumb's centre at each end
        const auto top = slider.getY() + thumbRadius, bottom = slider.getBottom() - thumbRadius;
        // For the IN slider, y 144 and height 169 with radius 15 give a travel from 159 to 298,
        // which is 139 pixels, or 13.9 between ticks.
        const auto cx = slider.getCentreX();

        g.setColour (juce::Colour (0xff050505));
        // The groove runs 2 pixels past the travel at either end, so its rounded ends lie beyond
        // the outermost ticks.
        g.fillRoundedRectangle (cx - 2.0f, top - 2.0f, 4.0f, bottom - top + 4.0f, 2.0f);
        g.setColour (edgeLight);
        g.drawVerticalLine ((int) (cx + 2.0f), top, bottom + 2.0f);

        for (int i = 0; i <= ticks; ++i)
        {
            const auto y = top + (bottom - top) * (float) i / (float) ticks;
            const bool major = i % 2 == 0;
            g.setColour (major ? juce::Colour (0xff6a6a6a) : juce::Colour (0xff444444));
            const auto len = major ? 5.0f : 3.0f;
            // The marks grow outwards from the slider's sides, overlapping them by one pixel, so
            // the cap doesn't cover their outer ends.
            g.drawHorizontalLine ((int) y, slider.getX() - len + 1.0f, slider.getX() + 1.0f);
            g.drawHorizontalLine ((int) y, slider.getRight() - 1.0f, slider.getRight() + len - 1.0f);
        }

        juce::ignoreUnused (labels);
    }

    void drawHardware (juce::Graphics& g, int w, int h, bool open)
    {
        // Equals the height of hw-closed in the table, so the closed face fills its picture.
        // Change the two together.
        const auto closedHeight = 509.0f;
        const auto faceHeight = open ? (float) h : closedHeight;

        // faceplate
        auto face = juce::Rectangle<float> (0.0f, 0.0f, (float) w, faceHeight);
        g.setGradientFill (juce::ColourGradient::vertical (faceTop, 0.0f, faceBottom, faceHeight));
        g.fillRect (face);

        // brushed finish: fine horizontal lines
        for (int y = 0; y < (int) faceHeight; y += 2)
        {
            // The alpha comes from the row number, so no random source is needed: rows 0, 2, 4, 6,
            // 8 get 2, 5, 3, 6, 4 out of 255, and then the pattern repeats. The odd rows stay
            // bare, which makes the lines.
            g.setColour (juce::Colour ((juce::uint8) 255, (juce::uint8) 255, (juce::uint8) 255, (juce::uint8) ((y * 7919) % 5 + 2)));
            g.drawHorizontalLine (y, 0.0f, (float) w);
        }

        g.setColour (edgeLight);
        g.drawHorizontalLine (0, 0.0f, (float) w);
        g.drawVerticalLine (0, 0.0f, faceHeight);
        g.setColour (edgeDark);
        g.drawVerticalLine (w - 1, 0.0f, faceHeight);

        // These positions are in the picture's own coordinates. Both rows of screws lie above the
        // drawer's lip at y 388, so they are in the same place whether it is open or closed.
        for (const auto x : { 12.0f, (float) w - 12.0f })
            for (const auto y : { 12.0f, 360.0f })
                drawScrew (g, x, y);

        // logo strip
        caption (g, "SORVANE", panelArea (145.0f, 40.0f, 200.0f, 34.0f), 30.0f, juce::Colour (0xffd8d8d8),
                 juce::Justification::centredLeft);
        // A separate caption because one call has one colour. Its x is set by hand to follow the
        // word, so a change of typeface, height or wording may need a new number here; drawLogo
        // measures its text instead.
        caption (g, "2", panelArea (296.0f, 40.0f, 40.0f, 34.0f), 30.0f, accent, juce::Justification::centredLeft);
        caption (g, "STEREO ALGORITHMIC REVERB", panelArea (330.0f, 52.0f, 200.0f, 16.0f), 10.0f, text,
                 juce::Justification::centredRight);

        // the main display well: algorithm, tabs and the parameter page
        drawWell (g, panelArea (140.0f, 82.0f, 340.0f, 238.0f), 5.0f, juce::Colour (0xff101010));

        // meters, with captions under them
        drawWell (g, panelArea (55.0f, 106.0f, 38.0f, 212.0f), 3.0f);
        // At 38 x 212 the well is 6 larger each way than the 32 x 206 meter pictures, which leaves
        // a border of 3 around a centred meter.
        drawWell (g, panelArea (572.0f, 106.0f, 38.0f, 212.0f), 3.0f);
        // The titles stand at y 80 and the channel letters at 93, above the wells, which start at
        // 106. The 54 wide titles start 8 pixels further left than the 38 wide wells, so both
        // share a centre.
        caption (g, "INPUT", panelArea (47.0f, 80.0f, 54.0f, 12.0f), 10.0f);
        caption (g, "OUTPUT", panelArea (564.0f, 80.0f, 54.0f, 12.0f), 10.0f);
        caption (g, "L    R", panelArea (55.0f, 93.0f, 38.0f, 12.0f), 9.0f);
        caption (g, "L    R", panelArea (572.0f, 93.0f, 38.0f, 12.0f), 9.0f);

        // level sliders: value displays above, slots below
        for (const auto& [x, y, name] : { std::tuple<float, float, const char*> { 94.0f, 112.0f, "IN" },
                                           { 484.0f, 113.0f, "DRY" }, { 528.0f, 113.0f, "WET" } })
        {
            drawWell (g, panelArea (x, y, 42.0f, 22.0f), 3.0f);
            caption (g, name, panelArea (x, y - 14.0f, 42.0f, 12.0f), 11.0f);
        }

        // The slots are centred under their value displays: 104 + 11 and 94 + 21 are both 115. DRY
        // and WET are 30 shorter, ending at 283 to clear the pan rails at 294, and have 8
        // intervals instead of 10 to keep nearly the same tick spacing (13.6 against 13.9).
        drawFaderSlot (g, panelArea (104.0f, 144.0f, 22.0f, 169.0f), 15.0f, 10, true);
        drawFaderSlot (g, panelArea (494.0f, 144.0f, 22.0f, 139.0f), 15.0f, 8, true);
        drawFaderSlot (g, panelArea (538.0f, 144.0f, 22.0f, 139.0f), 15.0f, 8, true);

        // pan rails under DRY and WET, with L and R
        for (const auto x : { 488.0f, 532.0f })
            for (const auto y : { 294.0f, 302.0f })
            {
                g.setColour (juce::Colour (0xff050505));
                g.fillRoundedRectangle (panelArea (x + 3.0f, y + 2.0f, 28.0f, 2.0f), 1.0f);
                g.setColour (juce::Colour (0xff555555));
                // The centre mark is at the middle of the 28 pixel rail, x + 3 + 14. It takes a
                // plain column number and not a rectangle, so hwX is subtracted here by hand. That
                // column is also the centre of the fader slot above: 488 + 17 = 494 + 11.
                g.drawVerticalLine ((int) (x + 17.0f - hwX), y + 1.0f, y + 5.0f);
            }
        caption (g, "PAN L", panelArea (474.0f, 309.0f, 46.0f, 10.0f), 8.0f);
        caption (g, "PAN R", panelArea (522.0f, 309.0f, 46.0f, 10.0f), 8.0f);

        // the six smart displays
        for (int n = 0; n < 6; ++n)
        {
            // Integer division keeps the wells on whole pixels: 0, 92, 185, 277, 370, 463.
            // Multiplying by n first stops the error from adding up, so the last well lands
            // exactly on 463. The gaps between the 89 wide wells are 3 or 4 pixels.
            const auto dx = (float) (463 * n / 5);
            drawWell (g, panelArea (56.0f + dx, 337.0f, 89.0f, 32.0f), 3.0f);
            // the fader's colour tag sits in the top-left corner, clear of the centred caption and value
            g.setColour (smartColours[n]);
            g.fillRect (panelArea (59.0f + dx, 340.0f, 8.0f, 2.0f));
        }

        // the drawer's lip
        g.setColour (juce::Colour (0xff0a0a0a));
        // The dark band takes rows 388 and 389, and the light line below it row 390.
        g.fillRect (0.0f, 388.0f, (float) w, 2.0f);
        g.setColour (edgeLight);
        g.drawHorizontalLine (390, 0.0f, (float) w);
        caption (g, open ? "CLOSE DRAWER" : "OPEN DRAWER", panelArea (86.0f, 399.0f, 120.0f, 15.0f), 9.0f, text,
                 juce::Justification::centredLeft);

        if (open)
        {
            // the drawer: a darker tray holding the six faders, fader slots at x 54 + sx
            auto tray = juce::Rectangle<float> (8.0f, 424.0f, (float) w - 16.0f, 250.0f);
            drawWell (g, tray, 6.0f, juce::Colour (0xff151515));
            caption (g, "SMART FADERS", { 20.0f, 428.0f, 200.0f, 12.0f }, 9.0f, text, juce::Justification::centredLeft);

            for (int n = 0; n < 6; ++n)
            {
                // The same whole-pixel spacing as the displays over a narrower span: 0, 90, 181,
                // 272, 363, 454.
                const auto sx = (float) (454 * n / 5);
                // The travel runs from 464 to 640, with 12 being half the height of a smart cap.
                drawFaderSlot (g, { 54.0f + sx, 452.0f, 42.0f, 200.0f }, 12.0f, 10, false);
                g.setColour (smartColours[n]);
                // The 20 wide tag is centred on the 42 wide slot, as 11 + 10 = 21.
                g.fillRect (juce::Rectangle<float> (54.0f + sx + 11.0f, 443.0f, 20.0f, 3.0f));
                // The printed numbers start at 1, while the colours and picture names count from
                // 0.
                caption (g, juce::String (n + 1), { 54.0f + sx, 654.0f, 42.0f, 14.0f }, 11.0f);
            }
        }
        else
        {
            // The closed unit ends here, so its last row gets a dark edge.
            g.setColour (edgeDark);
            g.drawHorizontalLine (h - 1, 0.0f, (float) w);
        }
    }

    void drawHwClosed (juce::Graphics& g, int w, int h)   { drawHardware (g, w, h, false); }
    void drawHwOpen (juce::Graphics& g, int w, int h)     { drawHardware (g, w, h, true); }

    //==============================================================================
    // Meters: 31 segments of 6 pixels from y 202 up to 16 in two columns (x 4..15 and
    // 16..27), and an overload lamp over each column in its 16 x 16 square.
    constexpr int meterSegments = 31;

    juce::Colour segmentColour (int segment)
    {
        // Segments count from 0 at the bottom. With 31 of them, 28 to 30 are red, 22 to 27 amber
        // and 0 to 21 green. The red test has to come first, since the red segments pass the amber
        // test as well.
        if (segment >= meterSegments - 3)
            return accent;
        if (segment >= meterSegments - 9)
            return juce::Colour (0xffffc233);
        return juce::Colour (0xff3ddc5a);
    }

    void drawMeter (juce::Graphics& g, int w, int h, bool lit)
    {
        // The background belongs to the unlit picture; the lit one paints just its segments and
        // lamps. Both use the same positions below, so a part of the lit picture laid over the
        // unlit one lines up.
        if (! lit)
        {
            g.fillAll (juce::Colour (0xff0a0a0a));
            g.setColour (juce::Colour (0xff000000));
            g.drawRect (areaOf (w, h), 1.0f);
        }

        for (int i = 0; i < meterSegments; ++i)
        {
            // Segment 0 has its top at 196 and fills rows 197 to 201; segment 30 has its top at 16
            // and fills 17 to 21. The row left out of each six is the dark gap, and rows 0 to 15
            // stay free for the lamps.
            const auto top = 202 - 6 * (i + 1);
            const auto colour = lit ? segmentColour (i) : segmentColour (i).withMultipliedBrightness (0.16f);
            g.setColour (colour);
            g.fillRect (4, top + 1, 12, 5);      // left column, gaps between rows
            g.fillRect (16, top + 1, 12, 5);     // right column

            if (lit)
            {
                g.setColour (juce::Colours::white.withAlpha (0.25f));
                // A paler row along the top of a lit segment gives it a raised edge.
                g.fillRect (4, top + 1, 12, 1);
                g.fillRect (16, top + 1, 12, 1);
            }
        }

        for (const auto x : { 0.0f, 16.0f })
        {
            const auto lamp = juce::Rectangle<float> (x + 3.0f, 3.0f, 10.0f, 10.0f);
            g.setColour (lit ? accent : juce::Colour (0xff3a0d0d));
            g.fillEllipse (lamp);
            g.setColour (lit ? juce::Colour (0xffffb0b0) : juce::Colour (0xff551818));
            // A 4 pixel glint, set one pixel up and left of the lamp's centre.
            g.fillEllipse (lamp.reduced (3.0f).translated (-1.0f, -1.0f));
        }
    }

    void drawMeterOffLeft (juce::Graphics& g, int w, int h)   { drawMeter (g, w, h, false); }
    void drawMeterOffRight (juce::Graphics& g, int w, int h)  { drawMeter (g, w, h, false); }
    void drawMeterOn (juce::Graphics& g, int w, int h)        { drawMeter (g, w, h, true); }

    //==============================================================================
    void drawLogo (juce::Graphics& g, int w, int h)
    {
        const auto font = skinFont ((float) h * 0.78f);
        const juce::String word ("SORVANE");
        const auto wordWidth = font.getStringWidthFloat (word);
        const auto twoWidth = font.getStringWidthFloat ("2");
        const auto gap = (float) h * 0.2f;
        // Centres the word, the gap and the digit as one group. The widths are measured with the
        // font that draws them, so the group stays centred when the typeface changes.
        const auto left = ((float) w - wordWidth - gap - twoWidth) / 2.0f;

        g.setFont (font);
        g.setColour (juce::Colours::white);
        // The 2 extra pixels are slack, so that rounding in the measured width doesn't cost the
        // last letter its place.
        g.drawText (word, juce::Rectangle<float> (left, 0.0f, wordWidth + 2.0f, (float) h), juce::Justification::centredLeft, false);
        g.setColour (accent);
        g.drawText ("2", juce::Rectangle<float> (left + wordWidth + gap, 0.0f, twoWidth + 2.0f, (float) h),
                    juce::Justification::centredLeft, false);
    }

    void drawAboutLogo (juce::Graphics& g, int w, int h)
    {
        caption (g, "KELVANE", areaOf (w, h), (float) h * 0.55f, text);
        g.setColour (accent);
        // A short red rule centred under the name: at 160 x 40 it covers x 68 to 92 and y 36 to
        // 38.
        g.fillRect ((float) w * 0.5f - 12.0f, (float) h - 4.0f, 24.0f, 2.0f);
    }
}

// Affects pictures drawn after the call; those already painted keep their lettering. Passing null
// goes back to JUCE's bold sans. It may come before or after getSkinImages, since the table holds
// routines and not finished pictures.
void setSkinTypeface (juce::Typeface::Ptr typeface)
{
    skinTypeface = std::move (typeface);
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<SkinImage>& getSkinImages()
{
    // An entry gives the name, the width, the height and the routine. The sizes aren't free to
    // change alone: the knob base, the unit, the meters and others use fixed coordinates that fit
    // the numbers here. Several routines serve more than one entry, so a change to one can show in
    // several pictures.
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
