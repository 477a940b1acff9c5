/*
 * Creates the product's look-and-feels and sets their colours and fonts. createInterface() makes
 * the general one: createDialogLookAndFeel() hands it to its caller without the product font,
 * while registerProductLookAndFeels() passes the font when there is one and adds the result to the
 * shared resources under a name. That function then builds the tab, tab-enable and knob variants
 * and hands them over in the same way. The typeface and images come from the same SharedRes
 * object, so they must be available there before the call to be picked up.
 */
#include "ui/ProductLookAndFeelSetup.h"

#include "core/ProductConstants.h"
#include "core/ResourceKeys.h"
#include "core/SharedRes.h"
#include "kelvjuce/gui/TextComponent.h"
#include "ui/CustomInterfaceLookAndFeel.h"
#include "ui/ProductLookAndFeels.h"

namespace
{
    constexpr float interfaceFontHeight = 14.0f;

    const juce::Colour transparent (0x00000000);
    // The first byte is alpha: 0x7f is 127 of 255, so this grey is about half opaque and what lies
    // behind shows through.
    const juce::Colour halfGrey (0x7f999999);

    // A null font is passed on as it is to the three setters; the colours are the same either way.
    std::unique_ptr<CustomInterfaceLookAndFeel> createInterface (const juce::Font* font)
    {
        auto look = std::make_unique<CustomInterfaceLookAndFeel>();
        look->setMenuFont (font);
        look->setButtonFont (font);
        look->setToggleButtonFont (font);

        using namespace ProductColours;
        // One row per colour id, so a widget is restyled by editing or adding a row. A highlighted
        // menu line swaps roles with a plain one: accent behind, background colour for the text.
        // In scroll bars only the thumb gets a visible colour.
        const std::pair<int, juce::Colour> colours[] = {
            { juce::AlertWindow::backgroundColourId, background },
            { juce::AlertWindow::textColourId, text },
            { juce::AlertWindow::outlineColourId, transparent },
            { juce::ComboBox::textColourId, accent },
            { juce::ComboBox::arrowColourId, accent },
            { juce::PopupMenu::textColourId, accent },
            { juce::PopupMenu::highlightedBackgroundColourId, accent },
            { juce::PopupMenu::highlightedTextColourId, background },
            { juce::PopupMenu::backgroundColourId, background },
            { juce::TextButton::textColourOffId, text },
            { juce::TextButton::textColourOnId, accent },
            { juce::Label::textColourId, text },
            { juce::ScrollBar::backgroundColourId, transparent },
            { juce::ScrollBar::trackColourId, transparent },
            { juce::ScrollBar::thumbColourId, halfGrey },
            { kelvjuce::TextComponent::textColourId, text },
            { juce::ProgressBar::backgroundColourId, juce::Colours::black },
            { juce::ProgressBar::foregroundColourId, accent },
            { juce::TooltipWindow::backgroundColourId, juce::Colour (0xffd6d6d6) },
            { juce::TooltipWindow::outlineColourId, background },
            { juce::TooltipWindow::textColourId, background },
            { juce::TextEditor::backgroundColourId, juce::Colours::black },
            { juce::TextEditor::textColourId, text },
            { juce::CaretComponent::caretColourId, text },
            { juce::TextEditor::highlightColourId, accent },
            { juce::TextEditor::highlightedTextColourId, juce::Colours::black },
            { juce::TextEditor::outlineColourId, halfGrey },
            { juce::TextEditor::focusedOutlineColourId, accent },
            // JUCE's dialogs (the file dialog, Audio Settings): their lists, fields and titles
            { juce::ListBox::backgroundColourId, juce::Colours::black },
            { juce::ListBox::outlineColourId, halfGrey },
            { juce::ListBox::textColourId, text },
            { juce::DirectoryContentsDisplayComponent::textColourId, text },
            { juce::DirectoryContentsDisplayComponent::highlightColourId, accent },
            { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, juce::Colours::black },
            { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, juce::Colours::black },
            { juce::FileBrowserComponent::currentPathBoxTextColourId, accent },
            { juce::FileBrowserComponent::currentPathBoxArrowColourId, accent },
            { juce::FileBrowserComponent::filenameBoxBackgroundColourId, juce::Colours::black },
            { juce::FileBrowserComponent::filenameBoxTextColourId, text },
            { juce::FileChooserDialogBox::titleTextColourId, text },
        };

        for (const auto& [id, colour] : colours)
            look->setColour (id, colour);

        return look;
    }
}

std::unique_ptr<juce::LookAndFeel> createDialogLookAndFeel()
{
    // The caller owns this instance; it is not added to the shared resources, and null stands for
    // "no product font".
    return createInterface (nullptr);
}

void registerProductLookAndFeels (SharedRes& shared)
{
    using namespace ProductColours;

    std::optional<juce::Font> font;
    if (auto typeface = shared.getTypeface (ResourceKeys::productTypeface))
        font = juce::Font (typeface).withHeight (interfaceFontHeight);

    // Points into the local optional above, so it is valid only until this function returns; null
    // means the typeface was not found.
    const auto* fontOrNone = font.has_value() ? &*font : nullptr;

    shared.addLookAndFeel ("interface", createInterface (fontOrNone));

    // The two states are inverses: accent text with no fill when off, background-coloured text on
    // an accent fill when on.
    auto tab = std::make_unique<TabButtonLookAndFeel>();
    tab->setButtonFont (fontOrNone);
    tab->setColour (juce::TextButton::textColourOffId, accent);
    tab->setColour (juce::TextButton::textColourOnId, background);
    tab->setColour (juce::TextButton::buttonOnColourId, accent);
    tab->setColour (juce::TextButton::buttonColourId, transparent);
    shared.addLookAndFeel ("tab-button", std::move (tab));

    auto tabEnable = std::make_unique<TabEnableButtonLookAndFeel>();
    tabEnable->setColour (juce::TextButton::buttonOnColourId, accent);
    tabEnable->setColour (juce::TextButton::buttonColourId, background);
    shared.addLookAndFeel ("tab-enable-button", std::move (tabEnable));

    // Stays null when the image is missing, and the knob is then built with a null dot.
    std::unique_ptr<juce::Drawable> dot;
    if (const auto* dotImage = shared.getImage ("images/parameter-knob-dot"))
    {
        // Held by its concrete type first because setImage() belongs to DrawableImage; the move
        // below turns it into the Drawable pointer passed to the knob.
        auto drawable = std::make_unique<juce::DrawableImage>();
        drawable->setImage (*dotImage);
        dot = std::move (drawable);
    }

    // The base image goes in as the plain pointer getImage() returned, while ownership of the dot
    // moves into the knob.
    auto knob = std::make_unique<ParameterKnobLookAndFeel> (shared.getImage ("images/parameter-knob-base"), std::move (dot));
    knob->setColour (juce::TextButton::buttonOnColourId, accent);
    knob->setColour (juce::TextButton::buttonColourId, background);
    shared.addLookAndFeel ("parameter-knob", std::move (knob));

    // Registered just as constructed, with no colours or fonts set here.
    shared.addLookAndFeel ("transparent-knob", std::make_unique<TransparentKnobLookAndFeel>());
}
