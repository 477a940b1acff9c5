#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvjuce
{

/** One piece of laid-out text or picture; the layout sets its position and line. */
class LayoutToken
{
public:
    virtual ~LayoutToken() = default;

    /** Paints the token with the layout's origin at (originX, originY). */
    virtual void paint (juce::Graphics& g, int originX, int originY) const = 0;

    int x = 0, y = 0, width = 0, height = 0;
    int line = 0, lineHeight = 0;
    bool isWhitespace = false;
    bool forceBreak = false;
};

/** A word, a run of blanks or a line break, in its font and colour; vertically centred in its line. */
class TextLayoutToken : public LayoutToken
{
public:
    TextLayoutToken (const juce::String& text, const juce::Font& font, juce::Colour colour, bool isWhitespace);
    void paint (juce::Graphics& g, int originX, int originY) const override;

    const juce::String text;
    const juce::Font font;
    const juce::Colour colour;
};

/** A borrowed picture on a line of its own, sitting on the line's bottom. */
class ImageLayoutToken : public LayoutToken
{
public:
    explicit ImageLayoutToken (const juce::Image* image);
    void paint (juce::Graphics& g, int originX, int originY) const override;

    const juce::Image* const image;
};

/** Flows tokens into lines of a given width, left, right or centred, and paints them.
    Blanks never start a line and may run past the width. Message thread only. */
class TokenLayout
{
public:
    TokenLayout();
    ~TokenLayout();

    /** Appends the text cut into words, blank runs and line breaks ("\r\n" is one break). */
    void addText (const juce::String& text, const juce::Font& font, juce::Colour colour);

    /** Appends one picture token (borrowed; null takes no room). */
    void addImage (const juce::Image* image);

    void layout (int width, juce::Justification justification);

    int getLayoutWidth() const noexcept         { return layoutWidth; }
    int getNumLines() const noexcept            { return numLines; }

    /** The bottom of the lowest non-blank token; 0 without one. */
    int getHeight() const;

    /** The right end of the line's last non-blank token; 0 without one. */
    int getLineWidth (int line) const;

    void paint (juce::Graphics& g, int originX, int originY) const;

    /** Deletes every token; the last layout width stays. */
    void clear();

    int getNumTokens() const noexcept                   { return (int) tokens.size(); }
    const LayoutToken& getToken (int index) const       { return *tokens[(size_t) index]; }

private:
    std::vector<std::unique_ptr<LayoutToken>> tokens;
    int numLines = 0;
    int layoutWidth = -1;

    JUCE_DECLARE_NON_COPYABLE (TokenLayout)
};

} // namespace kelvjuce
