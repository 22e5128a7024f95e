#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
// The editor's named colours.
inline const juce::Colour accentColour { 0xff36d7ff };
inline const juce::Colour controlBackgroundColour { 0xff0d1115 };
inline const juce::Colour primaryTextColour { 0xffeaf2f5 };
inline const juce::Colour inkColour { 0xff07090b };
inline const juce::Colour mutedTextColour { 0xff84919a };
inline const juce::Colour outlineColour { 0xff34414b };
inline const juce::Colour dividerColour { 0xff28323b };
inline const juce::Colour tickColour { 0xff3a444d };
inline const juce::Colour fieldBackgroundColour { 0xff0c0c0e };
inline const juce::Colour highlightColour { 0xffdff47a };

//==============================================================================
/** A font of the typeface in the given font-file bytes, at the given height in pixels. */
juce::Font makeEmbeddedFont (const void* data, int size, float height);

juce::Font titleFont (float height);   // Oxanium Bold
juce::Font lightFont (float height);   // Barlow Condensed Light
juce::Font mediumFont (float height);  // Barlow Condensed Medium
juce::Font numericFont (float height); // Rajdhani Medium

//==============================================================================
/** The editor's dark style: the palette on LookAndFeel_V4's dark scheme, embedded fonts for
    buttons, combo boxes and menus, and its own buttons, horizontal slider and rotary knob. */
class VarnotteLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VarnotteLookAndFeel();
    ~VarnotteLookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    juce::Image knobImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnotteLookAndFeel)
};
