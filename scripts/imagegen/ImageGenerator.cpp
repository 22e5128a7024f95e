// Draws the editor's three images and writes them as PNG files into the folder given as the
// only argument:
//     background-v2.png  1180 x 720, RGB   the quiet dark backdrop with the editor's panel frames
//     quenby_logo.png     592 x 380, RGBA  the maker's mark
//     knob-v2.png         512 x 512, RGBA  a dark machined knob face, pointer straight up
//
// Run scripts/make-images.sh from the repository; it builds this program and writes the
// images into resources/. The output is deterministic (fixed random seeds).

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
const juce::Colour accent { 0xff36d7ff };
const juce::Colour paleText { 0xffeaf2f5 };

int clampByte (int v) { return juce::jlimit (0, 255, v); }

juce::Colour offsetGrey (juce::Colour c, int delta)
{
    return juce::Colour ((juce::uint8) clampByte (c.getRed() + delta),
                         (juce::uint8) clampByte (c.getGreen() + delta),
                         (juce::uint8) clampByte (c.getBlue() + delta),
                         c.getAlpha());
}

// Monochrome noise of +-amount levels; breaks up the banding of the dark gradients.
void addGrain (juce::Image& image, int amount, juce::int64 seed)
{
    juce::Random random (seed);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < data.height; ++y)
    {
        for (int x = 0; x < data.width; ++x)
        {
            const auto c = data.getPixelColour (x, y);
            const auto delta = random.nextInt (2 * amount + 1) - amount;

            if (c.getAlpha() != 0)
                data.setPixelColour (x, y, offsetGrey (c, delta));
        }
    }
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream);
}

//==============================================================================
void drawPanel (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto corner = 8.0f;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0d1115), area.getX(), area.getY(),
                                             juce::Colour (0xff090c0f), area.getX(), area.getBottom(), false));
    g.fillRoundedRectangle (area, corner);

    // A faint lit top edge, then the frame.
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    g.drawHorizontalLine (juce::roundToInt (area.getY() + 1.0f), area.getX() + corner, area.getRight() - corner);

    g.setColour (juce::Colour (0xff1b232a));
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);

    // A short accent mark at the top-left corner of every panel.
    g.setColour (accent.withAlpha (0.55f));
    g.fillRect (juce::Rectangle<float> (area.getX() + 14.0f, area.getY(), 22.0f, 1.5f));
}

juce::Image drawBackground()
{
    const int width = 1180, height = 720;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0b0e12), 0.0f, 0.0f,
                                             juce::Colour (0xff060809), 0.0f, (float) height, false));
    g.fillAll();

    // A cold glow behind the spectrum area, barely there.
    g.setGradientFill (juce::ColourGradient (accent.withAlpha (0.05f), 730.0f, 250.0f,
                                             accent.withAlpha (0.0f), 730.0f + 620.0f, 250.0f, true));
    g.fillAll();

    // Vignette towards the corners.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.0f), 590.0f, 360.0f,
                                             juce::Colours::black.withAlpha (0.45f), 590.0f + 760.0f, 360.0f, true));
    g.fillAll();

    // Panel frames of the editor's layout: header, band column, display and knobs, master strip.
    drawPanel (g, { 10.0f, 8.0f, 1160.0f, 48.0f });
    drawPanel (g, { 20.0f, 62.0f, 262.0f, 652.0f });
    drawPanel (g, { 288.0f, 62.0f, 882.0f, 578.0f });
    drawPanel (g, { 288.0f, 646.0f, 882.0f, 68.0f });

    addGrain (image, 2, 0x76617221);
    return image;
}

//==============================================================================
juce::Image drawLogo()
{
    const int width = 592, height = 380;
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    const juce::Point<float> centre (296.0f, 182.0f);
    const auto outerRadius = 160.0f;
    const auto ringThickness = 38.0f;
    const auto ringRadius = outerRadius - ringThickness * 0.5f;

    // The ring of the Q.
    g.setColour (paleText);
    juce::Path ring;
    const auto innerRadius = outerRadius - ringThickness;
    ring.addEllipse (centre.x - outerRadius, centre.y - outerRadius, outerRadius * 2.0f, outerRadius * 2.0f);
    ring.addEllipse (centre.x - innerRadius, centre.y - innerRadius, innerRadius * 2.0f, innerRadius * 2.0f);
    ring.setUsingNonZeroWinding (false);
    g.fillPath (ring);

    // The tail, cutting through the ring at the lower right.
    const auto tailAngle = juce::MathConstants<float>::pi * 0.75f;
    const auto tailStart = centre.getPointOnCircumference (ringRadius - 34.0f, tailAngle);
    const auto tailEnd = centre.getPointOnCircumference (outerRadius + 22.0f, tailAngle);
    g.setColour (accent);
    g.drawLine ({ tailStart, tailEnd }, ringThickness);

    // Four band bars inside the ring, standing on a common base line.
    const float barWidth = 32.0f, barGap = 14.0f, baseY = centre.y + 62.0f;
    const float barHeights[] = { 64.0f, 132.0f, 100.0f, 150.0f };
    const auto left = centre.x - (4.0f * barWidth + 3.0f * barGap) * 0.5f;

    for (int i = 0; i < 4; ++i)
    {
        const auto x = left + (float) i * (barWidth + barGap);
        g.setColour (i == 3 ? accent : paleText.withAlpha (0.9f));
        g.fillRoundedRectangle ({ x, baseY - barHeights[i], barWidth, barHeights[i] }, 6.0f);
    }

    return image;
}

//==============================================================================
juce::Image drawKnob()
{
    const int size = 512;
    const auto centre = (float) size * 0.5f;
    const auto outerRadius = 255.0f;
    const auto faceRadius = 222.0f;

    juce::Image image (juce::Image::ARGB, size, size, true);

    {
        juce::Graphics g (image);

        // Chamfered rim: lit from the upper left.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a535c), centre - outerRadius, centre - outerRadius,
                                                 juce::Colour (0xff08090b), centre + outerRadius, centre + outerRadius, false));
        g.fillEllipse (centre - outerRadius, centre - outerRadius, outerRadius * 2.0f, outerRadius * 2.0f);

        const auto skirt = outerRadius - 12.0f;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff15191d), centre, centre - skirt,
                                                 juce::Colour (0xff0b0d10), centre, centre + skirt, false));
        g.fillEllipse (centre - skirt, centre - skirt, skirt * 2.0f, skirt * 2.0f);
    }

    // The face, turned on a lathe: concentric grooves of random depth and a bow-tie sheen
    // across the diagonal, computed pixel by pixel.
    {
        juce::Random random (0x6b6e6f62);
        std::vector<int> grooves ((size_t) (faceRadius * 3.0f) + 2);

        for (auto& groove : grooves)
            groove = random.nextInt (9) - 4;

        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                const auto dx = (float) x + 0.5f - centre;
                const auto dy = (float) y + 0.5f - centre;
                const auto radius = std::sqrt (dx * dx + dy * dy);

                if (radius > faceRadius + 1.0f)
                    continue;

                const auto angle = std::atan2 (dy, dx);
                const auto sheen = std::pow (std::abs (std::cos (angle + juce::MathConstants<float>::pi * 0.25f)), 6.0f);
                const auto depth = radius / faceRadius;
                const auto base = 30.0f - 10.0f * depth;
                const auto level = base + 26.0f * sheen * (0.35f + 0.65f * depth) + (float) grooves[(size_t) (radius * 3.0f)];

                const auto grey = clampByte (juce::roundToInt (level));
                auto colour = juce::Colour ((juce::uint8) grey, (juce::uint8) clampByte (grey + 3), (juce::uint8) clampByte (grey + 6));

                // Antialiased edge of the face against the skirt.
                const auto coverage = juce::jlimit (0.0f, 1.0f, faceRadius + 0.5f - radius);
                colour = data.getPixelColour (x, y).interpolatedWith (colour, coverage);
                data.setPixelColour (x, y, colour);
            }
        }
    }

    {
        juce::Graphics g (image);

        // Edge of the face: a dark cut with a lit lip inside it.
        g.setColour (juce::Colour (0xff040506));
        g.drawEllipse (centre - faceRadius, centre - faceRadius, faceRadius * 2.0f, faceRadius * 2.0f, 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        const auto lip = faceRadius - 3.0f;
        g.drawEllipse (centre - lip, centre - lip, lip * 2.0f, lip * 2.0f, 1.5f);

        // The pointer: an accent line set into a dark groove, from near the centre to the rim.
        const juce::Line<float> pointer (centre, centre - 78.0f, centre, centre - faceRadius + 14.0f);
        g.setColour (juce::Colour (0xff050607));
        g.drawLine (pointer, 26.0f);
        juce::Path line;
        line.startNewSubPath (pointer.getStart());
        line.lineTo (pointer.getEnd());
        g.setColour (accent);
        g.strokePath (line, juce::PathStrokeType (13.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // A small dished centre.
        const auto hub = 30.0f;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0c0e10), centre - hub, centre - hub,
                                                 juce::Colour (0xff2a3036), centre + hub, centre + hub, false));
        g.fillEllipse (centre - hub, centre - hub, hub * 2.0f, hub * 2.0f);
        g.setColour (juce::Colour (0xff050607));
        g.drawEllipse (centre - hub, centre - hub, hub * 2.0f, hub * 2.0f, 2.0f);
    }

    addGrain (image, 2, 0x6b6e6f63);
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: VarnotteImages <output folder>\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const std::pair<const char*, juce::Image> images[] = {
        { "background-v2.png", drawBackground() },
        { "quenby_logo.png", drawLogo() },
        { "knob-v2.png", drawKnob() },
    };

    for (const auto& [name, image] : images)
    {
        const auto file = folder.getChildFile (name);

        if (! writePng (image, file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        std::cout << file.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight()
                  << ", " << file.getSize() << " bytes\n";
    }

    return 0;
}
