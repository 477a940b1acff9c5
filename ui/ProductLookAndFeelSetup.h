#pragma once

#include <memory>

class SharedRes;

namespace juce { class LookAndFeel; }

/** Builds the product's five look-and-feels with their fonts, images and colours and
    registers them in the shared resources being built: "interface", "tab-button",
    "tab-enable-button", "parameter-knob" and "transparent-knob". Installed with
    SharedRes::setProductLookAndFeelFactory before the first processor starts. */
void registerProductLookAndFeels (SharedRes& shared);

/** The "interface" look in JUCE's font, for the dialogs JUCE draws while no editor is
    open: the notices of a start (before the skin's fonts are read) and of a shut-down. */
std::unique_ptr<juce::LookAndFeel> createDialogLookAndFeel();
