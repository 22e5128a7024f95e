#include "VarnotteLookAndFeel.h"

// Placeholder bodies; the look-and-feel is being written.
juce::Font makeEmbeddedFont (const void*, int, float height) { return juce::Font (height); }
juce::Font titleFont (float height) { return juce::Font (height); }
juce::Font lightFont (float height) { return juce::Font (height); }
juce::Font mediumFont (float height) { return juce::Font (height); }
juce::Font numericFont (float height) { return juce::Font (height); }

VarnotteLookAndFeel::VarnotteLookAndFeel() = default;
VarnotteLookAndFeel::~VarnotteLookAndFeel() = default;

void VarnotteLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour, bool highlighted, bool down)
{
    juce::LookAndFeel_V4::drawButtonBackground (g, button, colour, highlighted, down);
}

juce::Font VarnotteLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return juce::LookAndFeel_V4::getTextButtonFont (button, buttonHeight);
}

void VarnotteLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    juce::LookAndFeel_V4::drawButtonText (g, button, highlighted, down);
}

juce::Font VarnotteLookAndFeel::getPopupMenuFont() { return juce::LookAndFeel_V4::getPopupMenuFont(); }
juce::Font VarnotteLookAndFeel::getComboBoxFont (juce::ComboBox& box) { return juce::LookAndFeel_V4::getComboBoxFont (box); }

void VarnotteLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float minPos, float maxPos,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, pos, minPos, maxPos, style, slider);
}

void VarnotteLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float start, float end,
                                            juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, pos, start, end, slider);
}
