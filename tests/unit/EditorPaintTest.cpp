/*
 * Snapshots the editor at scale 1, so pixel coordinates are design coordinates, and checks colours
 * at fixed points: the panel grid, the meter segments lit by the selected band's gain reduction,
 * the scale marks and the background and logo images. The editor and processor come from the
 * EditorTest fixture. dropImages empties both images through the test access helper, so the
 * snapshot shows only painted colours. The image test snapshots once before dropping and once
 * after. coloursMatch compares per channel with a small tolerance to absorb rounding in blending.
 */
#include "helpers/EditorTestAccess.h"

namespace
{
    // Derived by overlaying in paint order, background then panel fill then divider stroke, so a
    // change to any layer's alpha moves the expectations below with it.
    const juce::Colour plainBackground { 0xff07090b };
    const juce::Colour panelFill = plainBackground.overlaidWith (juce::Colour (0xeb090d11));
    const juce::Colour divider = panelFill.overlaidWith (juce::Colour (0xcc28323b));
    const juce::Colour litSegment { 0xffd8f35a };
    const juce::Colour unlitSegment { 0xff20282e };

    ::testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected)
    {
        // Each of the four channels, alpha included, may differ by at most 2.
        const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs (static_cast<int> (a) - static_cast<int> (b)) <= 2; };

        if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
            && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
            return ::testing::AssertionSuccess();

        // The failure message shows both colours, alpha first, so the probe's trace line says what
        // was drawn instead.
        return ::testing::AssertionFailure() << actual.toDisplayString (true) << " instead of " << expected.toDisplayString (true);
    }

    // Centre of meter segment j at the design size: the column starts at y = 416, each segment
    // is 4.85 high and 6.85 below the one above; x = 150 is inside the 140..160 column.
    juce::Point<int> segmentCentre (int j)
    {
        // The cast truncates rather than rounds: j = 0 gives 416 + 2.425 = 418.425, so y = 418; j
        // = 19 gives 416 + 130.15 + 2.425 = 548.575, so y = 548.
        return { 150, static_cast<int> (416.0f + static_cast<float> (j) * 6.85f + 2.425f) };
    }
}

class EditorPaintTest : public EditorTest
{
protected:
    // The true flag clips the image to the editor's bounds, and the scale of 1.0 keeps one pixel
    // per design unit.
    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    void dropImages()
    {
        // Assigning empty images makes paint draw without them; the last test checks that the
        // plain background then shows at (10, 700).
        VarnotteEditorTestAccess::backgroundImage (*editor) = {};
        VarnotteEditorTestAccess::logoImage (*editor) = {};
    }
};

//==============================================================================
TEST_F (EditorPaintTest, PanelDividersAndMeterBodyLieOnTheDesignGrid)
{
    dropImages();
    const auto image = snapshot();

    struct Probe
    {
        const char* what;
        int x, y;
        juce::Colour expected;
    };

    // Each probe names what it should hit, so a failure's trace tells which part of the layout
    // moved.
    std::vector<Probe> probes {
        { "plain background", 10, 700, plainBackground },
        { "panel fill", 500, 628, panelFill },
        { "panel outline, top", 700, 418, juce::Colour (0xff28323b) },
        { "panel outline, bottom", 700, 633, juce::Colour (0xff28323b) },
        { "meter body outline", 133, 480, juce::Colour (0xff34414b) },
        { "meter body fill", 136, 480, juce::Colour (0xff050709) },
    };

    // One x per divider, each checked at its middle, first and last rows; the neighbours one pixel
    // left and right must be panel fill, so each divider is one pixel wide, and y = 624 must be
    // fill, so dividers stop above it.
    for (const int x : { 440, 585, 730, 876, 1021 })
    {
        probes.push_back ({ "divider", x, 500, divider });
        probes.push_back ({ "divider, first row", x, 431, divider });
        probes.push_back ({ "divider, last row", x, 621, divider });
        probes.push_back ({ "left of a divider", x - 1, 500, panelFill });
        probes.push_back ({ "right of a divider", x + 1, 500, panelFill });
        probes.push_back ({ "below a divider", x, 624, panelFill });
    }

    for (const auto& p : probes)
    {
        SCOPED_TRACE (juce::String (p.what) + " at " + juce::String (p.x) + ", " + juce::String (p.y));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (p.x, p.y), p.expected));
    }
}

TEST_F (EditorPaintTest, MeterLightsOneSegmentPerThreeDecibelsFromTheTop)
{
    // One segment per 3 dB, rounded to nearest and capped at 20: 1.4 / 3 = 0.47 lights none, 1.6 /
    // 3 = 0.53 lights one, 30 lights 10, 60 and 75 both light all 20, and a negative reduction
    // lights none.
    const std::pair<float, int> cases[] = { { -5.0f, 0 }, { 0.0f, 0 }, { 1.4f, 0 }, { 1.6f, 1 },
                                            { 30.0f, 10 }, { 60.0f, 20 }, { 75.0f, 20 } };

    for (const auto& [gainReductionDb, expectedLit] : cases)
    {
        SCOPED_TRACE (gainReductionDb);
        processor.bandCompressors[0].gainReductionDb = gainReductionDb;
        // The meter must read band 0 here; a band 1 value showing would light 15 segments and fail
        // the unlit checks.
        processor.bandCompressors[1].gainReductionDb = 45.0f; // not the selected band
        const auto image = snapshot();

        for (int j = 0; j < 20; ++j)
        {
            SCOPED_TRACE (j);
            const auto centre = segmentCentre (j);
            // Segments light from the top down: the first expectedLit indices are lit, the rest
            // unlit.
            EXPECT_TRUE (coloursMatch (image.getPixelAt (centre.x, centre.y), j < expectedLit ? litSegment : unlitSegment));
        }
    }
}

TEST_F (EditorPaintTest, MeterFollowsASelectionBeyondTheLastBand)
{
    // Band 2 is selected and then split 1 is turned off, so the selection lies beyond the last
    // active band; the meter must still read compressor 2 (60 dB, all lit) and not fall back to
    // band 1, which reads 0.
    processor.setSelectedBand (2);
    setParameter (splitActiveId (1), 0.0f); // as automation would, without re-clamping
    processor.bandCompressors[2].gainReductionDb = 60.0f;
    processor.bandCompressors[1].gainReductionDb = 0.0f;

    const auto image = snapshot();
    const auto bottom = segmentCentre (19);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (bottom.x, bottom.y), litSegment));
}

TEST_F (EditorPaintTest, ScaleMarksStandBesideTheMeter)
{
    dropImages();
    const auto image = snapshot();

    // Each mark's box, 30 x 14 at the left of the placeholder, centred on 408 + dB * 151 / 60.
    for (const int markDb : { 0, 12, 24, 36, 60 })
    {
        SCOPED_TRACE (markDb);
        // For markDb = 12: 408 + 12 × 151 / 60 = 438.2, rounded to 438; for 60 the centre is 559.
        const int centreY = juce::roundToInt (408.0f + static_cast<float> (markDb) * 151.0f / 60.0f);
        int inked = 0;

        // Counts pixels in the 13-row by 30-column box that are clearly brighter than the
        // background; any text there makes the count positive.
        for (int y = centreY - 6; y <= centreY + 6; ++y)
            for (int x = 96; x < 126; ++x)
                if (image.getPixelAt (x, y).getBrightness() > plainBackground.getBrightness() + 0.15f)
                    ++inked;

        EXPECT_GT (inked, 0);
    }
}

TEST_F (EditorPaintTest, ImagesFillTheBackgroundAndTheLogoArea)
{
    const auto& background = VarnotteEditorTestAccess::backgroundImage (*editor);
    ASSERT_TRUE (background.isValid());
    ASSERT_TRUE (VarnotteEditorTestAccess::logoImage (*editor).isValid());

    const auto logoInk = [] (const juce::Image& image)
    {
        int differing = 0;
        // Counts pixels in the 56 × 32 logo area that differ from its top-left pixel, so a uniform
        // area gives 0.
        const auto reference = image.getPixelAt (568, 16);

        for (int y = 16; y < 48; ++y)
            for (int x = 568; x < 624; ++x)
                if (image.getPixelAt (x, y) != reference)
                    ++differing;

        return differing;
    };

    const auto withImages = snapshot();

    // Stretched over the whole window: at the image's own size it lands pixel for pixel.
    if (background.getWidth() == 1180 && background.getHeight() == 720)
    {
        EXPECT_TRUE (coloursMatch (withImages.getPixelAt (10, 700), background.getPixelAt (10, 700)));
    }

    EXPECT_GT (logoInk (withImages), 0);

    // Without images the corner shows the plain background and the logo area must be entirely
    // uniform.
    dropImages();
    const auto plain = snapshot();
    EXPECT_TRUE (coloursMatch (plain.getPixelAt (10, 700), plainBackground));
    EXPECT_EQ (logoInk (plain), 0);
}
