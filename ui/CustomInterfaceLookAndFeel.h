#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The product's general look: flat dark bodies with a one-pixel dark outline and a faint
    inner light, the red accent for what is chosen, rounded tick boxes with a centre dot,
    thin scroll bars, two-tone frames around menus and alert boxes (whose icons stand inside
    the box: the warning in the accent red, the others in the text grey), tooltips with a
    bold heading line, level meters lit in the accent, and "-" and a red "X" as title-bar
    buttons.

    Registered as "interface" and made JUCE's default by the editor. Three optional fonts
    (buttons, toggle buttons, menus and combo boxes) replace JUCE's when set. Disabled
    widgets draw at 0.3 of their alpha. Message thread only.
*/
class CustomInterfaceLookAndFeel : public juce::LookAndFeel_V2
{
public:
    CustomInterfaceLookAndFeel();
    ~CustomInterfaceLookAndFeel() override;

    /** Each takes an optional font; none returns to JUCE's. */
    void setButtonFont (const juce::Font* font);
    void setToggleButtonFont (const juce::Font* font);
    void setMenuFont (const juce::Font* font);

    /** The tooltip's text: "*Heading* body" gives a bold heading line over plain text,
        13 pixels, at most 300 wide, balanced lines. */
    static juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour);

    /** Laid-out tooltip text plus 20 x 10 pixels. */
    juce::Rectangle<int> getTooltipSize (const juce::String& text) const;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection,
                              bool isScrollbarVertical, bool isMouseOverButton, bool isButtonDown) override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    /** An alert's icon filling the area: a triangle with "!" for a warning, a circle with "i"
        for information or "?" for a question, the sign cut out of the shape. */
    static void drawAlertIcon (juce::Graphics&, juce::MessageBoxIconType, juce::Rectangle<float> area, juce::Colour);

    /** Black right and bottom edges, a grey line inside the top and left. */
    static void drawTwoToneFrame (juce::Graphics&, int width, int height);

private:
    juce::Font buttonFont, toggleButtonFont, menuFont;
    bool buttonFontGiven = false, toggleButtonFontGiven = false, menuFontGiven = false;
};
