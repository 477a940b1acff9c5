/*
 * Fills a scrolling text component from top to bottom with images and coloured text, then sets its
 * margins, scrolling and background and hands ownership to the caller. The add calls follow the
 * reading order, so moving one moves that piece of text. The shared resources may be absent; the
 * text is added all the same.
 */
#include "ui/AboutPanel.h"

#include "core/ProductConstants.h"
#include "core/SharedRes.h"
#include "ui/ProductFonts.h"

namespace
{
    constexpr float headingHeight = 18.0f;
    constexpr float noticeHeight = 15.0f;

    struct Section
    {
        const char* heading;
        const char* entries;
    };

    // Entries end in their own newline and may span several lines. Headings carry none, because
    // create() appends it.
    const Section credits[] = {
        { "Design and DSP", "Kelvane\n" },
        { "Reverb algorithms", "Hall, Plate, Room, Inverse,\nSpaces Small, Spaces Large, Source\n" },
        { "User interface", "Kelvane\n" },
        { "Thanks to", "everyone who tried the early versions\nand told us what they heard\n" },
    };

    const char* const notices =
        "\nThis program uses JUCE 7 (juce.com), used under the terms of the GNU General Public License, version 3.\n"
        "\nThis program uses SQLite (sqlite.org), which is in the public domain.\n"
        "\nThe typefaces are DejaVu Sans and DejaVu Sans Mono (dejavu-fonts.github.io). DejaVu fonts are based on "
        "Bitstream Vera fonts, Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved. Bitstream Vera is a "
        "trademark of Bitstream, Inc. Changes by the DejaVu authors are in the public domain.\n"
        "\nAll other parts Copyright (c) Kelvane. All rights reserved.\n";
}

std::unique_ptr<kelvjuce::LayoutScrollComponent> AboutPanel::create (const juce::String& componentName)
{
    auto about = std::make_unique<kelvjuce::LayoutScrollComponent> (componentName, juce::Justification::centred);
    auto& tokens = about->getTokens();
    auto* shared = SharedRes::getInstance();
    const auto heading = getProductFont (headingHeight);
    const auto notice = getProductFont (noticeHeight);

    // The test covers missing shared resources; a null result from getImage() itself is passed on
    // as it is.
    tokens.addImage (shared != nullptr ? shared->getImage ("images/logo-sorvane2") : nullptr);
    tokens.addText (juce::String ("\nVersion: ") + productVersion + "\n", heading, juce::Colours::white);

    for (const auto& section : credits)
    {
        // The text before this ends in a newline, so one more leaves a single empty line above the
        // heading.
        tokens.addText ("\n", heading, juce::Colours::white);
        tokens.addText (juce::String (section.heading) + "\n", heading, ProductColours::accent);
        tokens.addText (section.entries, heading, juce::Colours::white);
    }

    tokens.addText ("\n", heading, juce::Colours::white);

    if (shared != nullptr)
        tokens.addImage (shared->getImage ("images/about/logo-kelvane"));

    tokens.addText (notices, notice, juce::Colours::white);

    about->setLeftMargin (310);
    about->setRightMargin (250);
    about->setScrollInterval (50);
    about->setDragScrollEnabled (true);
    // At alpha 0.8 a fifth of what lies behind still shows through.
    about->setBackgroundColour (juce::Colours::black.withAlpha (0.8f));
    about->setBottomMargin (38);
    about->setFadeHeight (10);
    return about;
}
