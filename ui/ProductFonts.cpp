/*
 * Looks the typeface up again on each call; a null instance and a missing typeface both end in the
 * fallback.
 */
#include "ui/ProductFonts.h"

#include "core/ResourceKeys.h"
#include "core/SharedRes.h"

juce::Font getProductFont (float heightPixels)
{
    if (auto* shared = SharedRes::getInstance())
        if (auto typeface = shared->getTypeface (ResourceKeys::productTypeface))
            return juce::Font (typeface).withHeight (heightPixels);

    return juce::Font (heightPixels, juce::Font::bold);
}
