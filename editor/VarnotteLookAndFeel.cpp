/*
 * Builds the fonts and the drawing style for the plug-in's controls. Font bytes embedded in the
 * binary are checked by their header, turned into a typeface once per pointer and size, and cached
 * in a locked shared list. The four font helpers all go through that cache. The look-and-feel sets
 * its colours and loads the knob picture once in its constructor. It then draws toggle-aware
 * buttons, a custom horizontal slider and a rotary knob, and falls back to the framework's drawing
 * for other slider styles.
 */
#include "VarnotteLookAndFeel.h"

#include <BinaryData.h>

#include <cmath>
#include <vector>

namespace
{
// The framework's font engine on Linux crashes on bytes it cannot open as a font, so only data
// that starts like a TrueType or OpenType file (or a collection of them) is handed to it.
bool looksLikeFontFile (const void* data, int size)
{
    // A font file opens with a 12-byte offset table, so shorter data cannot be one.
    if (data == nullptr || size < 12)
        return false;

    // The first four bytes, read big-endian, hold the outline tag: 0x00010000 for TrueType
    // outlines, "true" for the older TrueType tag, "OTTO" for CFF outlines and "ttcf" for a
    // collection.
    const auto tag = juce::ByteOrder::bigEndianInt (data);
    return tag == 0x00010000 || tag == juce::ByteOrder::bigEndianInt ("OTTO")
        || tag == juce::ByteOrder::bigEndianInt ("true") || tag == juce::ByteOrder::bigEndianInt ("ttcf");
}

//==============================================================================
// Building a typeface from font-file bytes parses the whole file, so each embedded typeface is
// made once and shared; the fonts made from it are identical to fresh ones. Deleted with the
// framework's other shutdown objects, before the font engine goes away.
class EmbeddedTypefaces : private juce::DeletedAtShutdown
{
public:
    EmbeddedTypefaces() = default;
    // Clears the singleton pointer so a later getInstance() never returns this deleted object.
    ~EmbeddedTypefaces() override { clearSingletonInstance(); }

    // Entries are keyed by the data pointer and size, not by content, so the same bytes at two
    // addresses are parsed twice. The search is linear, which is cheap for the handful of fonts
    // used here.
    juce::Typeface::Ptr get (const void* data, int size)
    {
        const juce::ScopedLock lock (entriesLock);

        for (const auto& entry : entries)
            if (entry.data == data && entry.size == size)
                return entry.typeface;

        juce::Typeface::Ptr typeface;

        if (looksLikeFontFile (data, size))
            typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

        // A null result is stored too, so bytes that failed the header check are never checked or
        // parsed again.
        entries.push_back ({ data, size, typeface });
        return typeface;
    }

    // With false, getInstance() may build a fresh instance if it is called after shutdown has
    // deleted this one.
    JUCE_DECLARE_SINGLETON (EmbeddedTypefaces, false)

private:
    struct Entry
    {
        const void* data;
        int size;
        juce::Typeface::Ptr typeface;
    };

    juce::CriticalSection entriesLock;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedTypefaces)
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaces)

juce::Point<float> pointOnCircle (float centreX, float centreY, float radius, float angle)
{
    // Angles run clockwise from straight up because screen y grows downwards. Angle 0 gives
    // (centreX, centreY - radius), and pi/2 gives (centreX + radius, centreY).
    return { centreX + radius * std::sin (angle), centreY - radius * std::cos (angle) };
}
} // namespace

//==============================================================================
juce::Font makeEmbeddedFont (const void* data, int size, float height)
{
    // The lookup takes the lock on every call, so fonts can be made from any thread.
    const auto typeface = EmbeddedTypefaces::getInstance()->get (data, size);

    // Bytes that are not a usable font file give no typeface, or one without a name; the
    // framework's default typeface stands in rather than a font that draws nothing.
    if (typeface == nullptr || typeface->getName().isEmpty())
        return juce::Font (height);

    // The font takes the shared typeface and only its height is set, so the cached typeface itself
    // is never changed.
    juce::Font font (typeface);
    font.setHeight (height);
    return font;
}

// Each call makes a new Font, but repeated calls reuse the one cached typeface for that embedded
// file.
juce::Font titleFont (float height)
{
    return makeEmbeddedFont (BinaryData::OxaniumBold_ttf, BinaryData::OxaniumBold_ttfSize, height);
}

juce::Font lightFont (float height)
{
    return makeEmbeddedFont (BinaryData::BarlowCondensedLight_ttf, BinaryData::BarlowCondensedLight_ttfSize, height);
}

juce::Font mediumFont (float height)
{
    return makeEmbeddedFont (BinaryData::BarlowCondensedMedium_ttf, BinaryData::BarlowCondensedMedium_ttfSize, height);
}

juce::Font numericFont (float height)
{
    return makeEmbeddedFont (BinaryData::RajdhaniMedium_ttf, BinaryData::RajdhaniMedium_ttfSize, height);
}

//==============================================================================
VarnotteLookAndFeel::VarnotteLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, accentColour);
    setColour (juce::Slider::textBoxBackgroundColourId, fieldBackgroundColour);
    setColour (juce::Slider::textBoxOutlineColourId, accentColour.withAlpha (0.45f));
    setColour (juce::ComboBox::backgroundColourId, controlBackgroundColour);
    setColour (juce::ComboBox::textColourId, primaryTextColour);
    setColour (juce::ComboBox::outlineColourId, accentColour.withAlpha (0.35f));
    setColour (juce::ComboBox::arrowColourId, accentColour);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff141517));
    setColour (juce::PopupMenu::textColourId, primaryTextColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accentColour.withAlpha (0.3f));
    setColour (juce::Label::textColourId, primaryTextColour);

    // If decoding fails, knobImage stays invalid and drawRotarySlider draws its plain disc
    // instead.
    knobImage = juce::ImageFileFormat::loadFrom (BinaryData::knobv2_png, (size_t) BinaryData::knobv2_pngSize);
}

VarnotteLookAndFeel::~VarnotteLookAndFeel() = default;

//==============================================================================
void VarnotteLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The rectangle is inset by one pixel so the 1 px outline is not clipped at the edges. jmax
    // keeps the size at zero or more for buttons under 2 px.
    const auto area = juce::Rectangle<float> (1.0f, 1.0f,
                                              juce::jmax (0.0f, (float) button.getWidth() - 2.0f),
                                              juce::jmax (0.0f, (float) button.getHeight() - 2.0f));
    const auto cornerSize = 5.0f;
    const auto isOn = button.getToggleState();

    // A toggled-on button is filled with the accent colour, and an off one with a dark fill.
    g.setColour (isOn ? accentColour.withAlpha (0.88f) : juce::Colour (0xff0d1217));
    g.fillRoundedRectangle (area, cornerSize);

    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
    {
        // The white overlay is twice as strong when pressed (0.12) as when hovered (0.06).
        g.setColour (juce::Colours::white.withAlpha (shouldDrawButtonAsDown ? 0.12f : 0.06f));
        g.fillRoundedRectangle (area, cornerSize);
    }

    g.setColour (isOn ? accentColour : outlineColour);
    g.drawRoundedRectangle (area, cornerSize, 1.0f);
}

juce::Font VarnotteLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    const auto height = (float) buttonHeight;
    // A button marks itself small through its "smallButton" property. At height 24, a small button
    // gets min(12.48, 10.5) = 10.5 and a normal one gets min(11.52, 14) = 11.52.
    const auto isSmall = static_cast<bool> (button.getProperties().getWithDefault ("smallButton", false));

    return mediumFont (isSmall ? juce::jmin (0.52f * height, 10.5f)
                               : juce::jmin (0.48f * height, 14.0f));
}

void VarnotteLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // The text colour swaps with the fill: dark ink on an accent-filled on button, accent text on
    // a dark off button.
    g.setColour (button.getToggleState() ? inkColour : accentColour);
    // Text is kept 5 px from the sides and 2 px from top and bottom, on one line only.
    g.drawFittedText (button.getButtonText(),
                      5, 2, juce::jmax (0, button.getWidth() - 10), juce::jmax (0, button.getHeight() - 4),
                      juce::Justification::centred, 1, 0.0f);
}

juce::Font VarnotteLookAndFeel::getPopupMenuFont()
{
    return lightFont (15.0f);
}

juce::Font VarnotteLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return mediumFont (14.0f);
}

//==============================================================================
void VarnotteLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float minSliderPos, float maxSliderPos,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // A non-finite position draws as the start of the range, so no geometry is ever made from it.
    const bool isVertical = style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical
                         || style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical;
    // A vertical slider's range starts at its bottom edge, a horizontal one's at its left edge.
    const auto rangeStart = isVertical ? (float) (y + height) : (float) x;

    // Each of the three position parameters is replaced in place through its pointer, so the
    // base-class call below also gets the cleaned values.
    for (auto* position : { &sliderPos, &minSliderPos, &maxSliderPos })
        if (! std::isfinite (*position))
            *position = rangeStart;

    // Only LinearHorizontal gets the custom drawing; every other style goes to the V4 drawing.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto left = (float) x;
    const auto top = (float) y;
    const auto trackWidth = (float) width;
    const auto areaHeight = (float) height;
    // With a 20 px area, the 5 px track starts 8.4 px down, and the thumb spans 4.4 px to 15.6 px.
    const auto trackTop = top + 0.42f * areaHeight;
    const auto trackHeight = 5.0f;

    g.setColour (juce::Colour (0xff090a0c));
    g.fillRoundedRectangle (left, trackTop, trackWidth, trackHeight, 2.5f);

    g.setColour (accentColour.withMultipliedAlpha (slider.isEnabled() ? 0.9f : 0.35f));
    // The filled part runs from the left edge to sliderPos. If sliderPos is left of x, jmin and
    // jmax shrink its width to zero.
    g.fillRoundedRectangle (juce::jmin (left, sliderPos), trackTop, juce::jmax (0.0f, sliderPos - left), trackHeight, 2.5f);
    // The 6 px thumb is centred on sliderPos and keeps the dimmed colour when the slider is
    // disabled.
    g.fillRoundedRectangle (sliderPos - 3.0f, top + 0.22f * areaHeight, 6.0f, 0.56f * areaHeight, 3.0f);
}

void VarnotteLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                            juce::Slider& slider)
{
    // A non-finite proportion is drawn as the start of the rotary range.
    if (! std::isfinite (sliderPosProportional))
        sliderPosProportional = 0.0f;

    // All radii scale from half the smaller side: ticks run from 87% to 100%, the arc sits at 82%
    // and the knob face at 76%, so they never overlap.
    const auto radius = (float) juce::jmin (width, height) * 0.5f;
    const auto centreX = (float) x + (float) width * 0.5f;
    const auto centreY = (float) y + (float) height * 0.5f;
    const auto arcRadius = 0.82f * radius;
    const auto knobRadius = 0.76f * radius;
    // With a start of -2.4 rad, an end of 2.4 rad and a proportion of 0.25, the value angle is
    // -2.4 + 0.25 × 4.8 = -1.2 rad.
    const auto valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const auto isEnabled = slider.isEnabled();
    const juce::PathStrokeType arcStroke (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path backgroundArc;
    backgroundArc.addCentredArc (centreX, centreY, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (dividerColour);
    g.strokePath (backgroundArc, arcStroke);

    // A disabled knob shows only the background arc, and none of its ticks are lit.
    if (isEnabled)
    {
        juce::Path valueArc;
        valueArc.addCentredArc (centreX, centreY, arcRadius, arcRadius, 0.0f, rotaryStartAngle, valueAngle, true);
        g.setColour (accentColour);
        g.strokePath (valueArc, arcStroke);
    }

    // The loop draws 21 ticks, both ends included. A tick is lit when its angle is at or below the
    // value angle, so at proportion 0 only the first tick is lit.
    for (int i = 0; i <= 20; ++i)
    {
        const auto angle = rotaryStartAngle + ((float) i / 20.0f) * (rotaryEndAngle - rotaryStartAngle);
        const auto inner = pointOnCircle (centreX, centreY, 0.87f * radius, angle);
        const auto outer = pointOnCircle (centreX, centreY, radius, angle);

        g.setColour (isEnabled && valueAngle >= angle ? accentColour : tickColour);
        g.drawLine (inner.x, inner.y, outer.x, outer.y, 1.4f);
    }

    const juce::Rectangle<float> knobArea (centreX - knobRadius, centreY - knobRadius, 2.0f * knobRadius, 2.0f * knobRadius);

    if (knobImage.isValid())
    {
        // Saving the state confines the clip, rotation and opacity below to the knob picture.
        const juce::Graphics::ScopedSaveState savedState (g);

        juce::Path face;
        face.addEllipse (knobArea);
        g.reduceClipRegion (face);

        // The picture's pointer stands straight up, which is the middle of the range.
        g.addTransform (juce::AffineTransform::rotation (valueAngle - (rotaryStartAngle + rotaryEndAngle) / 2.0f,
                                                         centreX, centreY));
        g.setOpacity (isEnabled ? 1.0f : 0.5f);
        g.drawImage (knobImage, knobArea, juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        // Without a picture, the knob is a plain disc with a pointer line reaching 70% of the knob
        // radius.
        g.setColour (controlBackgroundColour.brighter (0.15f));
        g.fillEllipse (knobArea);

        const auto tip = pointOnCircle (centreX, centreY, 0.7f * knobRadius, valueAngle);
        g.setColour (accentColour);
        g.drawLine (centreX, centreY, tip.x, tip.y, 2.0f);
    }
}
