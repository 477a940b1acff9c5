#pragma once

#include "kelvjuce/gui/LayoutScrollComponent.h"

/** The about panel's rolling text: the logo, the version line, the credits and the
    licences of what the program ships, set up as the editor shows it (margins, fades,
    black at 0.8, one pixel every 50 ms, drag scrolling). Message thread only. */
namespace AboutPanel
{
    std::unique_ptr<kelvjuce::LayoutScrollComponent> create (const juce::String& componentName);
}
