#include "kelvjuce/gui/FallbackTypeface.h"

#include <fontconfig/fontconfig.h>

#include <map>

namespace kelvjuce
{

namespace
{
    // Larger font files than this (a whole CJK collection is about 20 MB) are not loaded.
    constexpr juce::int64 maxFontFileBytes = 64 * 1024 * 1024;

    /** Characters of the text the typeface has no glyph for, each once. A typeface hands
        a character it lacks to JUCE's fallback typeface and draws that one's outline (the
        empty box when the fallback lacks it too): the same outline as the fallback's means
        the typeface has none of its own. */
    juce::String missingCharacters (juce::Typeface& typeface, const juce::String& text)
    {
        juce::String missing;
        const auto fallback = juce::Font (juce::Font::getFallbackFontName(), juce::Font::getFallbackFontStyle(), 10.0f)
                                  .getTypefacePtr();

        if (fallback == nullptr || fallback.get() == &typeface)
            return missing;

        for (auto t = text.getCharPointer(); ! t.isEmpty();)
        {
            const auto c = t.getAndAdvance();

            if (juce::CharacterFunctions::isWhitespace (c) || missing.containsChar (c))
                continue;

            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
            juce::Path own, fallbacks;

            if (glyphs.isEmpty() || ! typeface.getOutlineForGlyph (glyphs.getFirst(), own)
                || (fallback->getOutlineForGlyph (glyphs.getFirst(), fallbacks) && own == fallbacks))
                missing += juce::String::charToString (c);
        }

        return missing;
    }

    /** The file of the first installed scalable font, in fontconfig's order of preference
        for that weight, that has every one of the characters; the null file when none has.
        Only a file's first face can be loaded, so later faces of a collection are passed by. */
    juce::File findFontFileCovering (const juce::String& characters, bool bold)
    {
        auto* wanted = FcCharSetCreate();

        for (auto t = characters.getCharPointer(); ! t.isEmpty();)
            FcCharSetAddChar (wanted, (FcChar32) t.getAndAdvance());

        auto* pattern = FcPatternCreate();
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        FcPatternAddInteger (pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        juce::File found;
        FcResult result = FcResultNoMatch;

        if (auto* sorted = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result))
        {
            for (int i = 0; i < sorted->nfont && found == juce::File(); ++i)
            {
                auto* font = sorted->fonts[i];
                FcCharSet* has = nullptr;
                FcChar8* file = nullptr;
                int index = 0;

                if (FcPatternGetInteger (font, FC_INDEX, 0, &index) != FcResultMatch)
                    index = 0;

                if (index == 0 && FcPatternGetCharSet (font, FC_CHARSET, 0, &has) == FcResultMatch
                    && FcCharSetIsSubset (wanted, has) && FcPatternGetString (font, FC_FILE, 0, &file) == FcResultMatch)
                {
                    const juce::File candidate (juce::String::fromUTF8 (reinterpret_cast<const char*> (file)));

                    if (candidate.existsAsFile() && candidate.getSize() <= maxFontFileBytes)
                        found = candidate;
                }
            }

            FcFontSetDestroy (sorted);
        }

        FcPatternDestroy (pattern);
        FcCharSetDestroy (wanted);
        return found;
    }

    /** The typefaces found so far, by the characters asked for and by file, so that each
        question goes to fontconfig once and each font file is read once; and the characters
        a typeface was found to lack in a text, so that a repaint does not look again.
        Deleted when JUCE shuts down. */
    class FallbackTypefaces : private juce::DeletedAtShutdown
    {
    public:
        ~FallbackTypefaces() override { clearSingletonInstance(); }

        juce::Typeface::Ptr find (const juce::String& characters, bool bold)
        {
            const auto key = juce::String (bold ? "b" : "r") + characters;
            const auto known = byCharacters.find (key);

            if (known != byCharacters.end())
                return known->second;

            juce::Typeface::Ptr typeface;
            const auto file = findFontFileCovering (characters, bold);

            if (file != juce::File())
            {
                auto& loaded = byFile[file.getFullPathName()];

                if (loaded == nullptr)
                {
                    juce::MemoryBlock data;

                    if (file.loadFileAsData (data) && data.getSize() > 0)
                        loaded = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
                }

                typeface = loaded;
            }

            byCharacters[key] = typeface;
            return typeface;
        }

        /** missingCharacters, asked once per typeface and text. */
        juce::String missingIn (juce::Typeface& typeface, const juce::String& text)
        {
            const auto key = typeface.getName() + "\n" + typeface.getStyle() + "\n" + text;
            const auto known = missingByText.find (key);

            if (known != missingByText.end())
                return known->second;

            return missingByText[key] = missingCharacters (typeface, text);
        }

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (FallbackTypefaces)

    private:
        std::map<juce::String, juce::String> missingByText;
        std::map<juce::String, juce::Typeface::Ptr> byCharacters;
        std::map<juce::String, juce::Typeface::Ptr> byFile;
    };

    JUCE_IMPLEMENT_SINGLETON (FallbackTypefaces)
} // namespace

bool typefaceHasAllCharacters (juce::Typeface& typeface, const juce::String& text)
{
    return FallbackTypefaces::getInstance()->missingIn (typeface, text).isEmpty();
}

juce::Font fontForText (const juce::Font& font, const juce::String& text)
{
    auto typeface = font.getTypefacePtr();

    if (typeface == nullptr)
        return font;

    const auto missing = FallbackTypefaces::getInstance()->missingIn (*typeface, text);

    if (missing.isEmpty())
        return font;

    auto fallback = FallbackTypefaces::getInstance()->find (missing, font.isBold());

    if (fallback == nullptr)
        return font;

    return juce::Font (fallback).withHeight (font.getHeight()).withHorizontalScale (font.getHorizontalScale());
}

} // namespace kelvjuce
