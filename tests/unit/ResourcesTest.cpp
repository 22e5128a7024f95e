/*
 * Checks the assets and fonts that the editor's look-and-feel embeds. One test reads each PNG's
 * header by hand and then decodes it with the framework, so a wrong size or format shows in either
 * place. Another samples the knob picture at four points around its centre to find where its
 * pointer is drawn. The last two call the font helpers from VarnotteLookAndFeel.h, with both good
 * and unusable data, and check the typeface and height of what comes back.
 */
#include <gtest/gtest.h>

#include "editor/VarnotteLookAndFeel.h"

#include <BinaryData.h>

namespace
{
// The size and format that each embedded PNG must have, checked once in its raw header and once
// after decoding.
struct EmbeddedImage
{
    const char* name;
    const char* data;
    int size;
    int width;
    int height;
    int pngColourType; // 2: RGB, 6: RGBA
};

// Width, height and colour type must match what is stored in each file's IHDR chunk.
const EmbeddedImage embeddedImages[] = {
    { "background", BinaryData::backgroundv2_png, BinaryData::backgroundv2_pngSize, 1180, 720, 2 },
    { "logo", BinaryData::quenby_logo_png, BinaryData::quenby_logo_pngSize, 592, 380, 6 },
    { "knob", BinaryData::knobv2_png, BinaryData::knobv2_pngSize, 512, 512, 6 },
};

// PNG stores its integers most significant byte first, so the four bytes are shifted together in
// that order. For example, the bytes 00 00 04 9C give 0x49C, which is 1180.
int readBigEndian32 (const char* bytes)
{
    // Reading through unsigned bytes keeps a byte such as 0x9C from being sign-extended before it
    // is shifted.
    const auto* b = reinterpret_cast<const juce::uint8*> (bytes);
    return (int) (((juce::uint32) b[0] << 24) | ((juce::uint32) b[1] << 16) | ((juce::uint32) b[2] << 8) | (juce::uint32) b[3]);
}
} // namespace

TEST (Resources, ImagesDecodeAtTheirSizeAndFormat)
{
    for (const auto& expected : embeddedImages)
    {
        SCOPED_TRACE (expected.name);
        // The 8-byte signature plus a whole IHDR chunk with its length, type, 13 data bytes and
        // CRC take 33 bytes, so every offset read below falls inside the data.
        ASSERT_GT (expected.size, 33);

        // The PNG header: signature, then the IHDR chunk with width, height, bit depth and colour type.
        EXPECT_EQ (juce::String (expected.data + 12, 4), "IHDR");
        EXPECT_EQ (readBigEndian32 (expected.data + 16), expected.width);
        EXPECT_EQ (readBigEndian32 (expected.data + 20), expected.height);
        // Every image is expected to use 8 bits per sample.
        EXPECT_EQ ((int) (juce::uint8) expected.data[24], 8);
        EXPECT_EQ ((int) (juce::uint8) expected.data[25], expected.pngColourType);

        const auto image = juce::ImageFileFormat::loadFrom (expected.data, (size_t) expected.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), expected.width);
        EXPECT_EQ (image.getHeight(), expected.height);
        // Of the two colour types used here, only type 6 carries alpha, so the decoded image must
        // have an alpha channel exactly when the header says 6.
        EXPECT_EQ (image.hasAlphaChannel(), expected.pngColourType == 6);
    }
}

TEST (Resources, KnobPointerStandsStraightUp)
{
    // The look-and-feel draws the picture unrotated at mid-range, so the pointer must be at 12 o'clock.
    const auto knob = juce::ImageFileFormat::loadFrom (BinaryData::knobv2_png, (size_t) BinaryData::knobv2_pngSize);
    ASSERT_TRUE (knob.isValid());

    // Matches a bright blue-cyan pixel: strong blue and green with little red.
    const auto isAccent = [] (juce::Colour c) { return c.getBlue() > 200 && c.getGreen() > 160 && c.getRed() < 110; };

    // The picture is 512 by 512, so (256, 256) is its centre, and each probe lies 156 pixels from
    // it. Only the probe straight above the centre may hit the accent colour; the probes below,
    // left and right must not.
    EXPECT_TRUE (isAccent (knob.getPixelAt (256, 100)));
    EXPECT_FALSE (isAccent (knob.getPixelAt (256, 412)));
    EXPECT_FALSE (isAccent (knob.getPixelAt (100, 256)));
    EXPECT_FALSE (isAccent (knob.getPixelAt (412, 256)));
}

TEST (Resources, TypefacesLoadWithTheirFamilyAndStyle)
{
    struct Case
    {
        // Takes a height and returns the font, so the same height can be requested from each
        // helper in turn.
        juce::Font (*fontFunction) (float);
        const char* family;
        const char* style;
    };

    const Case cases[] = {
        { titleFont, "Oxanium", "Bold" },
        { lightFont, "Barlow Condensed", "Light" },
        { mediumFont, "Barlow Condensed", "Medium" },
        { numericFont, "Rajdhani", "Medium" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.family) + " " + c.style);

        // 17.5 is an arbitrary height that is not a whole number, so a font that rounds its height
        // fails the check on getHeight.
        const auto font = c.fontFunction (17.5f);
        const auto typeface = font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle(), c.style);
        EXPECT_EQ (font.getTypefaceName(), c.family);
        EXPECT_FLOAT_EQ (font.getHeight(), 17.5f);
        // A typeface that loaded but drew nothing would give this string a width of about zero.
        EXPECT_GT (font.getStringWidthFloat ("VARNOTTE 0.1"), 10.0f);

        // Every request gives the same typeface at the requested height.
        const auto again = c.fontFunction (9.0f);
        // The same typeface pointer at a second height shows that each call shares one loaded
        // typeface instead of loading a new one.
        EXPECT_EQ (again.getTypefacePtr(), typeface);
        EXPECT_FLOAT_EQ (again.getHeight(), 9.0f);
    }
}

TEST (Resources, BytesThatAreNoFontGiveTheDefaultTypeface)
{
    const char junk[] = "this is not a font file";
    // Three kinds of unusable input: bytes that are no font, a null pointer with size 0, and a
    // negative size.
    const struct
    {
        const void* data;
        int size;
    } cases[] = { { junk, (int) sizeof (junk) }, { nullptr, 0 }, { junk, -4 } };

    for (const auto& c : cases)
    {
        const auto font = makeEmbeddedFont (c.data, c.size, 12.0f);
        EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
        // In each case the result is the default sans-serif font, still at the requested height.
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    }
}
