#pragma once

#include <cstddef>

/** The skin archive built into the program: a ZIP of "catalog.xml", the images
    under "images/" and the typefaces under "fonts/", packed at build time. */
extern const unsigned char skinArchiveData[];
extern const std::size_t skinArchiveSize;
