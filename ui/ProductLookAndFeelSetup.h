#pragma once

class SharedRes;

/** Builds the product's five look-and-feels with their fonts, images and colours and
    registers them in the shared resources being built: "interface", "tab-button",
    "tab-enable-button", "parameter-knob" and "transparent-knob". Installed with
    SharedRes::setProductLookAndFeelFactory before the first processor starts. */
void registerProductLookAndFeels (SharedRes& shared);
