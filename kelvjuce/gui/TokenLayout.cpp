/*
 * Cuts text into tokens and flows them, with pictures, into lines. addText and addImage append;
 * layout then gives each token its place, line number and line height, which paint reads, so
 * layout has to run after the last addition and before painting. Each run starts from the top left
 * again, so the same tokens can be laid out at another width. Line breaks count as whitespace:
 * they are not painted, and getHeight and getLineWidth pass over them.
 */
#include "kelvjuce/gui/TokenLayout.h"

namespace kelvjuce
{

namespace
{
    bool isLineBreak (juce::juce_wchar c) noexcept      { return c == '\r' || c == '\n'; }

    enum class CharacterClass { lineBreak, blank, word };

    CharacterClass classOf (juce::juce_wchar c) noexcept
    {
        if (isLineBreak (c))
            return CharacterClass::lineBreak;

        return juce::CharacterFunctions::isWhitespace (c) ? CharacterClass::blank : CharacterClass::word;
    }
}

TextLayoutToken::TextLayoutToken (const juce::String& textToUse, const juce::Font& fontToUse, juce::Colour colourToUse,
                                  bool whitespace)
    : text (textToUse), font (fontToUse), colour (colourToUse)
{
    isWhitespace = whitespace;
    forceBreak = text.containsAnyOf ("\r\n");
    // A line break takes no width but keeps its font's height, so an empty line is as high as its
    // font.
    width = text.containsOnly ("\r\n") ? 0 : font.getStringWidth (text);
    height = juce::roundToInt (font.getHeight());
}

void TextLayoutToken::paint (juce::Graphics& g, int originX, int originY) const
{
    if (isWhitespace)
        return;

    g.setFont (font);
    g.setColour (colour);
    g.drawSingleLineText (text.trimEnd(), originX + x,
                          originY + y + juce::roundToInt (font.getAscent()) + (lineHeight - height) / 2);
}

ImageLayoutToken::ImageLayoutToken (const juce::Image* imageToUse)
    : image (imageToUse)
{
    width = image != nullptr ? image->getWidth() : 0;
    height = image != nullptr ? image->getHeight() : 0;
    forceBreak = true;
}

void ImageLayoutToken::paint (juce::Graphics& g, int originX, int originY) const
{
    if (image != nullptr)
        g.drawImageAt (*image, originX + x, originY + y + lineHeight - height);
}

//==============================================================================
TokenLayout::TokenLayout() = default;
TokenLayout::~TokenLayout() = default;

void TokenLayout::addText (const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        const auto start = p;
        const auto kind = classOf (*p);

        if (kind == CharacterClass::lineBreak)
        {
            // After a final '\r', p[1] is the terminating null, so nothing past the end is read.
            const bool crlf = *p == '\r' && p[1] == '\n';
            ++p;
            if (crlf)
                ++p;
        }
        else
        {
            while (! p.isEmpty() && classOf (*p) == kind)
                ++p;
        }

        tokens.push_back (std::make_unique<TextLayoutToken> (juce::String (start, p), font, colour,
                                                             kind != CharacterClass::word));
    }
}

void TokenLayout::addImage (const juce::Image* image)
{
    tokens.push_back (std::make_unique<ImageLayoutToken> (image));
}

void TokenLayout::layout (int width, juce::Justification justification)
{
    int x = 0, y = 0, line = 0, lineHeight = 0;
    size_t lineStart = 0;

    const auto endLine = [&] (size_t end)
    {
        // The height is known only once the line is complete, so its tokens get it afterwards.
        for (auto i = lineStart; i < end; ++i)
            tokens[i]->lineHeight = lineHeight;
        lineStart = end;
    };

    for (size_t i = 0; i < tokens.size(); ++i)
    {
        auto& token = *tokens[i];
        token.x = x;
        token.y = y;
        token.line = line;
        lineHeight = juce::jmax (lineHeight, token.height);
        x += token.width;

        // The last token starts no new line, so a text ending in "\n" gets no empty line after it.
        if (i + 1 == tokens.size())
            break;

        const auto& next = *tokens[i + 1];

        // Looks one token ahead. With width 100, a word of 40 and a blank of 5 bring x to 45; a
        // next word of 60 would reach 105 and goes to a new line. A blank that comes next stays,
        // even past the width.
        if (token.forceBreak || (! next.isWhitespace && x + next.width > width))
        {
            endLine (i + 1);
            ++line;
            y += lineHeight;
            x = 0;
            lineHeight = 0;
        }
    }

    endLine (tokens.size());
    numLines = line + 1;

    if (! justification.testFlags (juce::Justification::left))
    {
        const bool centred = justification.testFlags (juce::Justification::horizontallyCentred);
        const bool right = justification.testFlags (juce::Justification::right);

        for (int l = 0; l < numLines; ++l)
        {
            // Trailing blanks do not count. An overlong word makes the room negative: width 100
            // and a word of 120, set right, give a shift of -20.
            const auto room = width - getLineWidth (l);
            const auto shift = centred ? room / 2 : (right ? room : 0);

            for (auto& token : tokens)
            {
                if (token->line != l)
                    continue;

                // A picture is centred in the room from its own x on, under right justification
                // too: width 100, picture 40 and x 0 give 30.
                if (dynamic_cast<ImageLayoutToken*> (token.get()) != nullptr)
                    token->x += (width - token->width - token->x) / 2;
                else
                    token->x += shift;
            }
        }
    }

    layoutWidth = width;
}

int TokenLayout::getHeight() const
{
    int height = 0;

    for (const auto& token : tokens)
        if (! token->isWhitespace)
            height = juce::jmax (height, token->y + token->height);

    return height;
}

int TokenLayout::getLineWidth (int line) const
{
    int lineWidth = 0;

    for (const auto& token : tokens)
        if (token->line == line && ! token->isWhitespace)
            lineWidth = juce::jmax (lineWidth, token->x + token->width);

    return lineWidth;
}

void TokenLayout::paint (juce::Graphics& g, int originX, int originY) const
{
    // Goes from last to first, so an earlier token lies over a later one where they overlap.
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it)
        (*it)->paint (g, originX, originY);
}

void TokenLayout::clear()
{
    tokens.clear();
    numLines = 0;
}

} // namespace kelvjuce
