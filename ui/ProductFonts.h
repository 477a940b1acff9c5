#pragma once

#include <juce_graphics/juce_graphics.h>

/** The product typeface (the skin archive's bold sans) at a height in pixels; JUCE's
    default bold sans-serif when the shared resources lack it. Message thread only. */
juce::Font getProductFont (float heightPixels);
