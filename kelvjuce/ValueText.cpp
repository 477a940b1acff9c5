#include "kelvjuce/ValueText.h"

#include <charconv>
#include <cmath>

namespace kelvjuce
{

namespace
{
    /** Above this the fixed-decimal writer's scaled integer would overflow, so the
        value is written with nine significant digits instead.
    */
    constexpr double largestFixedMagnitude = 1.0e15;

    bool endsInDigit (const juce::String& text)
    {
        return text.isNotEmpty() && juce::CharacterFunctions::isDigit (text.getLastCharacter());
    }

    /** True when the text is empty or what is left of it is the earlier display text,
        which starts after a blank. */
    bool endsHere (const juce::String& rest)
    {
        return rest.isEmpty() || juce::CharacterFunctions::isWhitespace (rest[0]);
    }

    /** True when the text starts with the unit (any case) and the unit ends there. */
    bool startsWithWholeUnit (const juce::String& text, const juce::String& unit)
    {
        return unit.isNotEmpty() && text.startsWithIgnoreCase (unit) && endsHere (text.substring (unit.length()));
    }

    /** The factor of a multiplier character, or 0 for any other character. */
    double multiplierFactor (juce::juce_wchar c)
    {
        constexpr juce::juce_wchar microSign = 0xb5, greekMu = 0x3bc;

        switch (c)
        {
            case 'm':                               return 1.0e-3;
            case 'u': case microSign: case greekMu: return 1.0e-6;
            case 'k': case 'K':                     return 1.0e3;
            default:                                return 0.0;
        }
    }

    /** The factor of what follows a typed number: nothing or the unit is 1, a multiplier
        alone or before the unit its factor; anything else is no factor. */
    std::optional<double> readMultiplier (const juce::String& suffix, const juce::String& unit)
    {
        if (endsHere (suffix) || startsWithWholeUnit (suffix, unit))
            return 1.0;

        const auto factor = multiplierFactor (suffix[0]);
        const auto afterFactor = suffix.substring (1);

        if (factor != 0.0 && (endsHere (afterFactor) || startsWithWholeUnit (afterFactor, unit)))
            return factor;

        return std::nullopt;
    }
}

juce::String formatSignificant (double value)
{
    if (std::isnan (value))
        return "nan";

    if (std::isinf (value))
        return value < 0 ? "-inf" : "inf";

    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 9);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

juce::String formatFixedDecimals (double value, int numDecimals)
{
    numDecimals = juce::jlimit (1, 9, numDecimals);

    if (! std::isfinite (value))
        return formatSignificant (value);

    const auto scale = std::pow (10.0, numDecimals);
    const auto scaled = std::floor (std::abs (value) * scale + 0.5);

    if (scaled >= largestFixedMagnitude)
        return formatSignificant (value);

    auto digits = juce::String ((juce::int64) scaled).paddedLeft ('0', numDecimals + 1);
    const auto split = digits.length() - numDecimals;

    return (value < 0 ? "-" : "") + digits.substring (0, split) + "." + digits.substring (split);
}

juce::String formatWholeNumber (double value)
{
    if (! std::isfinite (value) || std::abs (value) >= largestFixedMagnitude)
        return formatSignificant (value);

    // nearbyint rounds halfway cases to even under the default rounding mode
    return juce::String ((juce::int64) std::nearbyint (value));
}

juce::String formatNumberWithPrefix (float value, bool allowKilo, bool allowMilli,
                                     const juce::String& negativePrefix)
{
    // thresholds and scaling stay in single precision, so that 0.01f counts as 0.01
    const auto prefix = value < 0.0f ? negativePrefix : juce::String();
    const auto x = std::abs (value);

    if (x == 0.0f)
        return "0.0";

    if (allowMilli && x < 1.0f)
    {
        const auto y = (double) (x * 1000.0f);

        if (x < 0.01f)  return prefix + formatFixedDecimals (y, 2) + " m";
        if (x < 0.1f)   return prefix + formatFixedDecimals (y, 1) + " m";
        return prefix + formatWholeNumber (y) + " m";
    }

    if (allowKilo && x >= 1000.0f)
        return prefix + formatFixedDecimals ((double) (x / 1000.0f), x >= 10000.0f ? 1 : 2) + " k";

    if (x < 1.0f)    return prefix + formatFixedDecimals ((double) x, 3);
    if (x < 10.0f)   return prefix + formatFixedDecimals ((double) x, 2);
    if (x < 100.0f)  return prefix + formatFixedDecimals ((double) x, 1);
    return prefix + formatWholeNumber ((double) x);
}

juce::String formatParameterText (float normalisedValue, float userValue,
                                  const juce::String& unit, bool withUnit)
{
    const auto userText = [userValue] { return formatFixedDecimals ((double) userValue, 2); };

    if (unit == "Hz" || unit == "s")
    {
        auto text = formatNumberWithPrefix (userValue, withUnit, withUnit, "-");

        if (withUnit)
            text << (endsInDigit (text) ? " " : "") << unit;

        return text;
    }

    if (unit == "Qs")
        return normalisedValue == 0.0f ? juce::String ("Shelf") : userText();

    if (unit == "Qxl")
    {
        if (normalisedValue == 0.0f)  return "L-Shelf";
        if (normalisedValue == 1.0f)  return "HPF";
        return userText();
    }

    if (unit == "Qxh")
    {
        if (normalisedValue == 0.0f)  return "H-Shelf";
        if (normalisedValue == 1.0f)  return "LPF";
        return userText();
    }

    if (unit == "dB")
    {
        if (userValue <= -1000.0f)
            return "-oo";

        auto text = formatFixedDecimals ((double) userValue, 1);
        return withUnit ? text + " dB" : text;
    }

    auto text = formatNumberWithPrefix (userValue, false, false, "-");

    if (withUnit)
        text << (unit.isNotEmpty() && endsInDigit (text) ? " " : "") << unit;

    return text;
}

std::optional<float> parseParameterText (const juce::String& text, const juce::String& unit)
{
    auto typed = text.trim();

    if (unit == "dB" && typed.startsWithIgnoreCase ("-oo"))
        return -1000.0f;

    if (! typed.containsChar ('.'))
        typed = typed.replaceCharacter (',', '.');

    const auto start = typed.getCharPointer();
    auto afterNumber = start;
    const auto number = juce::CharacterFunctions::readDoubleValue (afterNumber);

    // the reader leaves the pointer where it was when it finds no digit
    if (afterNumber == start)
        return std::nullopt;

    const auto multiplier = readMultiplier (juce::String (afterNumber).trimStart(), unit);

    if (! multiplier.has_value())
        return std::nullopt;

    const auto value = (float) (number * *multiplier);

    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}

} // namespace kelvjuce
