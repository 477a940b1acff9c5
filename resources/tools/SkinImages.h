#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The images of the skin archive, drawn in code so the product ships no
    binary artwork. Each entry is a repository key (without "images/" and the
    ".png" suffix) with its pixel size and the routine that draws it. */
struct SkinImage
{
    const char* key;
    int width;
    int height;
    void (*draw) (juce::Graphics&, int width, int height);
};

/** The typeface the images' captions use: the skin's own bold one. */
void setSkinTypeface (juce::Typeface::Ptr typeface);

/** Every image the product asks for, in archive order. */
const std::vector<SkinImage>& getSkinImages();
