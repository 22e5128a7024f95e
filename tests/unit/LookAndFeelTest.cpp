/*
 * Renders buttons, rotary sliders and linear sliders with VarnotteLookAndFeel into off-screen
 * images and checks colours, fonts and geometry at chosen points. The fixture owns one
 * look-and-feel per test; renderButton and renderRotary paint on black, while renderLinear uses a
 * transparent canvas and accepts any LookAndFeel_V4, so the same drawing can be compared with the
 * base class. coloursNear compares per channel with a tolerance, imagesEqual demands identical
 * ARGB pixels, and closestDistance finds how near any pixel in an area comes to a colour. Expected
 * fills are built by overlaying colours on the black background in the order the drawing is
 * expected to use.
 */
#include <gtest/gtest.h>

#include "editor/VarnotteLookAndFeel.h"

#include <cmath>
#include <limits>

namespace
{
// Buttons and rotaries are drawn over this, so expected colours are computed by overlaying onto
// black.
const auto background = juce::Colours::black;

::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // True when a channel is off by more than the tolerance; all four channels, alpha included,
    // must pass.
    const auto differs = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) > tolerance; };

    if (differs (actual.getAlpha(), expected.getAlpha()) || differs (actual.getRed(), expected.getRed())
        || differs (actual.getGreen(), expected.getGreen()) || differs (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionFailure() << "0x" << actual.toDisplayString (true) << " is not within " << tolerance
                                             << " of 0x" << expected.toDisplayString (true);

    return ::testing::AssertionSuccess();
}

bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    // Both images have their origin at 0, so this compares sizes; different sizes are unequal
    // before any pixel is read.
    if (a.getBounds() != b.getBounds())
        return false;

    // Exact ARGB equality: a single differing pixel makes the images unequal.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;

    return true;
}

// Sum of the channel differences to the pixel in the area that comes closest to the colour.
int closestDistance (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // Starts at the largest int, so an empty area returns it and fails any upper-bound check on
    // the result.
    auto best = std::numeric_limits<int>::max();

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Alpha is ignored; the distance is the sum of the RGB differences, e.g. pixel (10,
            // 20, 30) against colour (12, 18, 30) gives 4.
            best = juce::jmin (best, std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                                         + std::abs (p.getBlue() - colour.getBlue()));
        }
    }

    return best;
}

class LookAndFeelTest : public ::testing::Test
{
protected:
    // The button's own size sets the image, so it must be sized before rendering.
    juce::Image renderButton (juce::TextButton& button, bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (background);
        // The red passed here appears in none of the expected fills below, so the look-and-feel
        // must pick its own colours instead of this argument.
        lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
        lookAndFeel.drawButtonText (g, button, highlighted, down);
        return image;
    }

    juce::Image renderRotary (juce::Slider& slider, juce::Rectangle<int> area, float position)
    {
        // Ten extra pixels on the right and bottom keep antialiased edges, and the offset area of
        // one case, inside the image.
        juce::Image image (juce::Image::ARGB, area.getRight() + 10, area.getBottom() + 10, true);
        juce::Graphics g (image);
        g.fillAll (background);
        lookAndFeel.drawRotarySlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                      position, startAngle, endAngle, slider);
        return image;
    }

    // A transparent canvas, so a pixel's alpha is the alpha it was drawn with.
    static juce::Image renderLinear (juce::LookAndFeel_V4& lnf, juce::Slider& slider, juce::Slider::SliderStyle style, float position)
    {
        // The slider fills (10, 10, 200, 40) of a 220 × 60 canvas, with 30 and 170 as the minimum
        // and maximum positions; being static and taking a LookAndFeel_V4, it can draw with the
        // base class too.
        juce::Image image (juce::Image::ARGB, 220, 60, true);
        juce::Graphics g (image);
        lnf.drawLinearSlider (g, 10, 10, 200, 40, position, 30.0f, 170.0f, style, slider);
        return image;
    }

    // A sweep of 1.6π; the tests place points with x by sine and y by minus cosine, so angles run
    // clockwise from straight up and this sweep leaves its gap at the bottom.
    static constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
    static constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

    // Each test gets a fresh fixture, so a test that empties knobImage affects no other.
    VarnotteLookAndFeel lookAndFeel;
};
} // namespace

//==============================================================================
TEST_F (LookAndFeelTest, DefaultColours)
{
    // Colour ids paired with the ARGB value that must be found exactly.
    const std::pair<int, juce::uint32> expected[] = {
        { juce::Slider::textBoxTextColourId, 0xff36d7ff },
        { juce::Slider::textBoxBackgroundColourId, 0xff0c0c0e },
        { juce::Slider::textBoxOutlineColourId, 0x7336d7ff },
        { juce::ComboBox::backgroundColourId, 0xff0d1115 },
        { juce::ComboBox::textColourId, 0xffeaf2f5 },
        { juce::ComboBox::outlineColourId, 0x5936d7ff },
        { juce::ComboBox::arrowColourId, 0xff36d7ff },
        { juce::PopupMenu::backgroundColourId, 0xff141517 },
        { juce::PopupMenu::textColourId, 0xffeaf2f5 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x4c36d7ff },
        { juce::Label::textColourId, 0xffeaf2f5 },
    };

    for (const auto& [colourId, argb] : expected)
    {
        SCOPED_TRACE (colourId);
        EXPECT_EQ (lookAndFeel.findColour (colourId).getARGB(), argb);
    }

    // Everything not set keeps the dark scheme of the base.
    juce::LookAndFeel_V4 base;
    // Ids the look-and-feel does not set must match a default LookAndFeel_V4.
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::thumbColourId), base.findColour (juce::Slider::thumbColourId));
    EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId),
               base.findColour (juce::ResizableWindow::backgroundColourId));
}

TEST_F (LookAndFeelTest, FontChoices)
{
    struct Case
    {
        const char* property; // value of "smallButton"; nullptr leaves the property unset
        int buttonHeight;
        float fontHeight;
    };

    // The heights fit 0.52 × height capped at 10.5 for small buttons (20 gives 10.4, 21 would give
    // 10.92 and gets 10.5), and 0.48 × height capped at 14 otherwise (29 gives 13.92, 30 would
    // give 14.4 and gets 14); a property set to false must act as unset.
    const Case cases[] = {
        { "true", 20, 10.4f }, { "true", 21, 10.5f }, { "true", 40, 10.5f },
        { nullptr, 20, 9.6f }, { nullptr, 25, 12.0f }, { nullptr, 29, 13.92f }, { nullptr, 30, 14.0f }, { nullptr, 80, 14.0f },
        { "false", 20, 9.6f }, { "false", 30, 14.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.property == nullptr ? "unset" : c.property) + ", height " + juce::String (c.buttonHeight));

        // A new button per case, so the property never carries over from the previous case.
        juce::TextButton button ("B");
        // The property is stored as a bool, true only for the string "true".
        if (c.property != nullptr)
            button.getProperties().set ("smallButton", juce::String (c.property) == "true");

        // The height comes from the argument: the button here has no size of its own.
        const auto font = lookAndFeel.getTextButtonFont (button, c.buttonHeight);
        EXPECT_NEAR (font.getHeight(), c.fontHeight, 1.0e-4f);
        EXPECT_EQ (font.getTypefaceName(), "Barlow Condensed");
        EXPECT_EQ (font.getTypefaceStyle(), "Medium");
    }

    juce::ComboBox box;
    const std::tuple<juce::Font, const char*, float> others[] = {
        { lookAndFeel.getPopupMenuFont(), "Light", 15.0f },
        { lookAndFeel.getComboBoxFont (box), "Medium", 14.0f },
    };

    // The popup menu and combo box fonts differ only in style and height.
    for (const auto& [font, style, height] : others)
    {
        EXPECT_EQ (font.getTypefaceName(), "Barlow Condensed");
        EXPECT_EQ (font.getTypefaceStyle(), style);
        EXPECT_FLOAT_EQ (font.getHeight(), height);
    }
}

//==============================================================================
TEST_F (LookAndFeelTest, ButtonColoursFollowToggleHoverAndPress)
{
    //  row 0:   outline (half covered: the 1-pixel stroke runs along y = 1)
    //  (10,20): fill with overlay, clear of the centred text
    const auto accent = juce::Colour (0xff36d7ff);
    const auto outline = juce::Colour (0xff34414b);
    const auto ink = juce::Colour (0xff07090b);

    // The three low bits choose on, highlighted and down, covering all eight combinations.
    for (int combination = 0; combination < 8; ++combination)
    {
        const auto isOn = (combination & 1) != 0;
        const auto highlighted = (combination & 2) != 0;
        const auto down = (combination & 4) != 0;
        SCOPED_TRACE (juce::String ("on ") + (isOn ? "1" : "0") + " highlighted " + (highlighted ? "1" : "0") + " down " + (down ? "1" : "0"));

        juce::TextButton button ("SOLO");
        button.setSize (120, 40);
        button.setToggleState (isOn, juce::dontSendNotification);

        // An on button takes the accent at 0.88 alpha over black, an off one a dark fill; pressing
        // adds 12% white and hovering 6%, and down wins when both are set.
        auto fill = background.overlaidWith (isOn ? accent.withAlpha (0.88f) : juce::Colour (0xff0d1217));
        if (down)
            fill = fill.overlaidWith (juce::Colours::white.withAlpha (0.12f));
        else if (highlighted)
            fill = fill.overlaidWith (juce::Colours::white.withAlpha (0.06f));

        const auto image = renderButton (button, highlighted, down);
        // (10, 20) lies left of the centred text, so it shows the fill alone.
        EXPECT_TRUE (coloursNear (image.getPixelAt (10, 20), fill, 2));
        // The one-pixel outline stroke centred on y = 1 covers half of row 0, so row 0 is an even
        // blend of background and outline colour, the outline being the accent on an on button.
        EXPECT_TRUE (coloursNear (image.getPixelAt (60, 0), background.interpolatedWith (isOn ? accent : outline, 0.5f), 3));

        // The text is ink on a lit button and accent on an unlit one, whatever the hover state.
        const juce::Rectangle<int> textArea (5, 2, 110, 36);
        // Antialiased text may not hit its colour exactly, so the check allows a distance of up to
        // 24 somewhere in the text area.
        EXPECT_LE (closestDistance (image, textArea, isOn ? ink : accent), 24);

        // A disabled button looks the same.
        button.setEnabled (false);
        // Disabling must change no pixel at all: there is no dimmed look for buttons.
        EXPECT_TRUE (imagesEqual (renderButton (button, highlighted, down), image));
    }
}

TEST_F (LookAndFeelTest, ButtonTooSmallForTextShowsNone)
{
    // One size too narrow and one too short for any text.
    for (const auto size : { juce::Point<int> (10, 30), juce::Point<int> (60, 4) })
    {
        SCOPED_TRACE (size.toString());

        juce::TextButton button ("X");
        button.setSize (size.x, size.y);

        // The reference has the background only, so drawButtonText must add nothing at either
        // size.
        juce::Image withoutText (juce::Image::ARGB, size.x, size.y, true);
        {
            juce::Graphics g (withoutText);
            g.fillAll (background);
            lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, false, false);
        }

        EXPECT_TRUE (imagesEqual (renderButton (button, false, false), withoutText));
    }
}

//==============================================================================
TEST_F (LookAndFeelTest, RotaryTicksArcAndPointer)
{
    struct Case
    {
        juce::Rectangle<int> area;
        float position;
        bool enabled;
        int litTicks;
    };

    // The lit count is the ticks up to the value: 0.26 × 20 = 5.2 lights ticks 0 to 5, six in all,
    // and 1.0 lights all 21; disabled sliders light none. In the last case the 320 × 200 area
    // gives radius 100 and centre (180, 110).
    const Case cases[] = {
        { { 0, 0, 200, 200 }, 0.0f, true, 1 },
        { { 0, 0, 200, 200 }, 0.26f, true, 6 },
        { { 0, 0, 200, 200 }, 0.5f, true, 11 },
        { { 0, 0, 200, 200 }, 1.0f, true, 21 },
        { { 0, 0, 200, 200 }, 1.0f, false, 0 },
        { { 0, 0, 200, 200 }, 0.5f, false, 0 },
        { { 20, 10, 320, 200 }, 0.5f, true, 11 }, // wider than high: radius from the height, centred
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString() + " position " + juce::String (c.position) + (c.enabled ? " enabled" : " disabled"));

        juce::Slider slider;
        slider.setEnabled (c.enabled);
        const auto image = renderRotary (slider, c.area, c.position);

        // Half the shorter side, e.g. 100 for the 320 × 200 area, matching the drawing's choice of
        // radius.
        const auto radius = (float) juce::jmin (c.area.getWidth(), c.area.getHeight()) * 0.5f;
        const auto centre = c.area.toFloat().getCentre();
        const auto pixelAt = [&] (float distance, float angle)
        {
            // The brightest pixel around the point: the strokes are thin and antialiased.
            juce::Colour brightest;
            const auto x = juce::roundToInt (centre.x + distance * std::sin (angle));
            const auto y = juce::roundToInt (centre.y - distance * std::cos (angle));

            // Searches the 3 × 3 neighbourhood by green channel, as thin antialiased strokes may
            // miss the rounded point.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (image.getPixelAt (x + dx, y + dy).getGreen() > brightest.getGreen())
                        brightest = image.getPixelAt (x + dx, y + dy);

            return brightest;
        };

        int lit = 0;
        for (int i = 0; i <= 20; ++i)
        {
            // Tick i sits at 93.5% of the radius, evenly spaced over the sweep, so tick 10 is at
            // its middle.
            const auto tick = pixelAt (0.935f * radius, startAngle + (float) i / 20.0f * (endAngle - startAngle));
            // Every tick must show at least faintly; only those brighter than 120 in green count
            // as lit.
            EXPECT_GT (tick.getGreen(), 40) << "tick " << i << " is not drawn";
            lit += tick.getGreen() > 120 ? 1 : 0;
        }
        EXPECT_EQ (lit, c.litTicks);

        // The value arc runs from the start angle to the value, and only while enabled.
        const auto arcStart = pixelAt (0.82f * radius, startAngle + 0.05f);
        const auto arcEnd = pixelAt (0.82f * radius, endAngle - 0.05f);
        EXPECT_EQ (arcStart.getGreen() > 120, c.enabled && c.position > 0.1f);
        EXPECT_EQ (arcEnd.getGreen() > 120, c.enabled && c.position >= 1.0f);
        // Even when the value arc does not reach the end, a dimmer background arc must be there.
        EXPECT_GT (arcEnd.getGreen(), 20) << "background arc missing";

        // The knob picture is turned so its pointer follows the value, at half opacity when disabled.
        const auto knobRadius = 0.76f * radius;
        const auto valueAngle = startAngle + c.position * (endAngle - startAngle);
        const auto pointer = pixelAt (0.55f * knobRadius, valueAngle);
        // An enabled pointer is bright blue, a disabled one between 100 and 150 in blue, and the
        // side opposite the pointer stays dark.
        EXPECT_GT (pointer.getBlue(), c.enabled ? 200 : 100);
        EXPECT_LT (pointer.getBlue(), c.enabled ? 256 : 150);
        EXPECT_LT (pixelAt (0.55f * knobRadius, valueAngle + juce::MathConstants<float>::pi).getBlue(), 90);
    }
}

TEST_F (LookAndFeelTest, RotaryWithoutKnobImageDrawsFlatDial)
{
    // With no knob image the look-and-feel must fall back to drawing a flat dial.
    lookAndFeel.knobImage = {};
    const juce::Rectangle<int> area (0, 0, 200, 200);
    // 0.76 of the 100-pixel radius of a 200 × 200 area, as in the image test above.
    const auto knobRadius = 76.0f;
    const auto brightestAround = [] (const juce::Image& image, juce::Point<int> p)
    {
        juce::Colour brightest;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.getPixelAt (p.x + dx, p.y + dy).getBlue() > brightest.getBlue())
                    brightest = image.getPixelAt (p.x + dx, p.y + dy);
        return brightest;
    };

    for (const auto position : { 0.0f, 0.5f, 0.8f })
    {
        juce::Slider enabled, disabled;
        disabled.setEnabled (false);
        const auto image = renderRotary (enabled, area, position);
        const auto disabledImage = renderRotary (disabled, area, position);

        const auto angle = startAngle + position * (endAngle - startAngle);
        const auto at = [] (float distance, float a)
        {
            // The same clockwise-from-up placement as pixelAt, centred on (100, 100).
            return juce::Point<int> (juce::roundToInt (100.0f + distance * std::sin (a)), juce::roundToInt (100.0f - distance * std::cos (a)));
        };

        for (const auto& [name, picture] : { std::pair<const char*, const juce::Image&> { "enabled", image }, { "disabled", disabledImage } })
        {
            SCOPED_TRACE (juce::String (name) + " at " + juce::String (position));

            const auto onPointer = at (0.5f * knobRadius, angle);
            const auto pastPointer = at (0.78f * knobRadius, angle);
            const auto opposite = at (0.5f * knobRadius, angle + juce::MathConstants<float>::pi);

            // The pointer is near the accent whether or not the slider is enabled.
            EXPECT_TRUE (coloursNear (brightestAround (picture, onPointer), juce::Colour (0xff36d7ff), 40));
            // Beyond the pointer's end and on the opposite side the dial shows its own body
            // colour, within 2 per channel.
            EXPECT_TRUE (coloursNear (picture.getPixelAt (pastPointer.x, pastPointer.y), juce::Colour (0xff2c3033), 2));
            EXPECT_TRUE (coloursNear (picture.getPixelAt (opposite.x, opposite.y), juce::Colour (0xff2c3033), 2));
        }

        // The dial itself does not change with the enabled state.
        EXPECT_TRUE (imagesEqual (image.getClippedImage ({ 50, 50, 100, 100 }), disabledImage.getClippedImage ({ 50, 50, 100, 100 })));
    }
}

//==============================================================================
TEST_F (LookAndFeelTest, HorizontalSliderValueColourFollowsEnabledState)
{
    // Area (10, 10, 200, 40): track from y = 26.8, 5 high; thumb from y = 18.8, 22.4 high.
    enum class Disabled { none, slider, parent };
    // The value colour's alpha is 230 when enabled and 89 when the slider or only its parent is
    // disabled, so a parent's state must count.
    const std::pair<Disabled, int> cases[] = { { Disabled::none, 230 }, { Disabled::slider, 89 }, { Disabled::parent, 89 } };

    for (const auto& [disabled, alpha] : cases)
    {
        SCOPED_TRACE ((int) disabled);

        juce::Component parent;
        juce::Slider slider;
        parent.addAndMakeVisible (slider);
        slider.setEnabled (disabled != Disabled::slider);
        parent.setEnabled (disabled != Disabled::parent);

        // Position 110 puts the thumb centre at x = 110, between the minimum 30 and maximum 170.
        const auto image = renderLinear (lookAndFeel, slider, juce::Slider::LinearHorizontal, 110.0f);
        const auto value = juce::Colour (0xff36d7ff).withAlpha ((juce::uint8) alpha);
        const auto track = juce::Colour (0xff090a0c);

        // x = 50 is left of the thumb, and y = 29 lies inside the track that spans 26.8 to 31.8.
        EXPECT_TRUE (coloursNear (image.getPixelAt (50, 29), track.overlaidWith (value), 2)); // value part, on the track
        // y = 40 is below the track but inside the thumb, which spans 18.8 to 41.2.
        EXPECT_TRUE (coloursNear (image.getPixelAt (110, 40), value, 2));             // thumb, below the track
        EXPECT_TRUE (coloursNear (image.getPixelAt (160, 29), track, 2));            // track past the thumb
        // On the transparent canvas alpha 0 means nothing was drawn at all above the track away
        // from the thumb.
        EXPECT_EQ (image.getPixelAt (160, 22).getAlpha(), 0);                         // nothing above the track
    }
}

TEST_F (LookAndFeelTest, OtherLinearStylesAreTheBaseDrawing)
{
    juce::LookAndFeel_V4 base;
    juce::Slider slider;

    // Each of these styles must come out pixel for pixel as the base class draws it.
    for (const auto style : { juce::Slider::LinearVertical, juce::Slider::LinearBar, juce::Slider::LinearBarVertical,
                              juce::Slider::TwoValueHorizontal, juce::Slider::ThreeValueHorizontal })
    {
        SCOPED_TRACE ((int) style);
        slider.setSliderStyle (style);
        EXPECT_TRUE (imagesEqual (renderLinear (lookAndFeel, slider, style, 100.0f), renderLinear (base, slider, style, 100.0f)));
    }

    // ...while the horizontal style is drawn differently from the base.
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // Guards the comparison above: the horizontal style must differ, or identical images would
    // prove nothing.
    EXPECT_FALSE (imagesEqual (renderLinear (lookAndFeel, slider, juce::Slider::LinearHorizontal, 100.0f),
                               renderLinear (base, slider, juce::Slider::LinearHorizontal, 100.0f)));
}

TEST_F (LookAndFeelTest, NonFinitePositionsDrawAsTheStartOfTheRange)
{
    juce::Slider slider;
    const juce::Rectangle<int> area (0, 0, 120, 120);
    // The rotary drawn at position 0 is the picture any non-finite position must reproduce.
    const auto startOfRotary = renderRotary (slider, area, 0.0f);

    // renderLinear draws in (10, 10, 200, 40): a horizontal range starts at x = 10, a vertical one at y = 50.
    const std::pair<juce::Slider::SliderStyle, float> linearStarts[] = {
        { juce::Slider::LinearHorizontal, 10.0f }, { juce::Slider::LinearVertical, 50.0f }, { juce::Slider::LinearBar, 10.0f },
    };

    // NaN and both infinities are each checked on the rotary and on all three linear styles.
    for (const auto position : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (position);
        EXPECT_TRUE (imagesEqual (renderRotary (slider, area, position), startOfRotary));

        for (const auto& [style, start] : linearStarts)
        {
            SCOPED_TRACE ((int) style);
            // One slider serves every style, so its style is set before each render.
            slider.setSliderStyle (style);
            EXPECT_TRUE (imagesEqual (renderLinear (lookAndFeel, slider, style, position),
                                      renderLinear (lookAndFeel, slider, style, start)));
        }
    }
}
