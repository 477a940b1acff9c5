#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kelvjuce
{

/** Writes a number with nine significant digits, locale-free, in the shape of printf's
    "%.9g" (a float widened to double keeps its digits: 0.01f gives "0.00999999978",
    2 gives "2").
*/
juce::String formatSignificant (double value);

/** Writes a number with exactly the given number of decimals (at least 1), rounding the
    last digit half away from zero (1.125 with two decimals gives "1.13").
*/
juce::String formatFixedDecimals (double value, int numDecimals);

/** Writes a number rounded to the nearest integer, halfway cases going to the even one
    (100.5 gives "100", 101.5 gives "102").
*/
juce::String formatWholeNumber (double value);

/** Writes a value with three significant figures or so, scaled to " k" (x >= 1000, when
    allowKilo) or " m" (x < 1, when allowMilli); negativePrefix stands before a negative
    value. Zero reads "0.0". The result never ends in a unit.
*/
juce::String formatNumberWithPrefix (float value, bool allowKilo, bool allowMilli,
                                     const juce::String& negativePrefix);

/** Returns the display text of a parameter value, chosen by its unit ("Hz", "s", "dB",
    the equaliser quality units "Qs", "Qxl", "Qxh", or any other), with the unit appended
    when withUnit is set and the unit is one that is shown.
*/
juce::String formatParameterText (float normalisedValue, float userValue,
                                  const juce::String& unit, bool withUnit);

/** Reads a value typed in a parameter's unit: the leading number, scaled by what follows
    it. That may be nothing or the unit itself (any case): factor 1; or a multiplier
    ("m" 0.001, "u" or "µ" 0.000001, "k" or "K" 1000) alone or just before the unit. So
    with the unit "s", "10ms", "10 ms s" and "0.01 s" all read 0.01, and "4s ms" reads 4:
    what stands after a blank behind the first unit or multiplier is the rest of the text
    shown before, and is left alone. A comma is the decimal point in a text without a
    point ("2,5" reads 2.5). With the unit "dB", a text starting with "-oo" (any case)
    reads -1000.

    No value at all (std::nullopt) for a text without a number, for anything else after
    the number (another unit, an unknown multiplier such as "M" or "n"), and for a number
    a float cannot hold: typed text that cannot be read never moves a value.
*/
std::optional<float> parseParameterText (const juce::String& text, const juce::String& unit);

} // namespace kelvjuce
