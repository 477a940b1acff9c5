#pragma once

#include "kelvjuce/Catalog.h"
#include "kelvjuce/gui/StuffRepository.h"

/** The names under which the skin archive's resources are registered: the entry's path
    without its extension. Everything listed here must be present for the program to start.
*/
namespace ResourceKeys
{
    /** The effect catalogue document. */
    constexpr const char* catalog = "catalog";

    /** The product's typeface: a free bold sans, used for every product text. */
    constexpr const char* productTypeface = "fonts/DejaVu Sans Bold";

    /** The plain companion of the product typeface. */
    constexpr const char* plainTypeface = "fonts/DejaVu Sans";

    /** The typeface of the numeric displays. */
    constexpr const char* digitalTypeface = "fonts/DejaVu Sans Mono Bold";

    /** The parameter cells' arrows, drawn in code rather than read from the archive. */
    constexpr const char* decArrowDrawable = "param-dec-arrow";
    constexpr const char* incArrowDrawable = "param-inc-arrow";

    /** Every typeface key, in the order above. */
    const juce::StringArray& getTypefaceKeys();

    /** Every image key the look-and-feels and the panels ask for ("images/..."). */
    const juce::StringArray& getImageKeys();

    /** The required resources the repository lacks: the catalogue document, a catalogue id
        of an effect slot (given as "catalog: TA_..."), a typeface or an image. A null
        catalogue counts as lacking every effect. Empty when everything is there. */
    juce::StringArray findMissing (const kelvjuce::StuffRepository& repository, const kelvjuce::Catalog* catalogue);
}
