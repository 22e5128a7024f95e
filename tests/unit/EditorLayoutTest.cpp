/*
 * Checks the editor's fixed setup: child bounds at the 1180×720 design size and at the resize
 * limits, the size constrainer, letter spacing, and the texts, fonts, colours, tooltips and
 * attachments of labels, buttons, knobs and the output slider. The helpers in the anonymous
 * namespace build a synthetic double-click event and compare a table of member names with their
 * bounds through VarnotteEditorTestAccess.
 */
#include "helpers/EditorTestAccess.h"

namespace
{
    // Builds a two-click, undragged event at the component's centre, with the component as both
    // event and originating component, so mouseDoubleClick can be called directly without real
    // mouse input.
    juce::MouseEvent mouseEventOn (juce::Component& component)
    {
        const auto centre = component.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys(),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, now, centre, now, 2, false };
    }

    // One expected rectangle, keyed by the member name that VarnotteEditorTestAccess::child looks
    // up.
    struct ExpectedBounds
    {
        const char* member;
        int x, y, width, height;
    };

    // Each row runs under its own SCOPED_TRACE, so a failing rectangle reports the member it
    // belongs to.
    void expectBounds (VarnotteAudioProcessorEditor& editor, std::initializer_list<ExpectedBounds> table)
    {
        for (const auto& row : table)
        {
            SCOPED_TRACE (row.member);
            EXPECT_EQ (VarnotteEditorTestAccess::child (editor, row.member).getBounds(),
                       juce::Rectangle<int> (row.x, row.y, row.width, row.height));
        }
    }
}

//==============================================================================
TEST_F (EditorTest, EveryChildTakesItsDesignRectangleAtTheDesignSize)
{
    // All the rectangles below are at design scale, so a different starting size would make every
    // row fail.
    ASSERT_EQ (editor->getWidth(), 1180);
    ASSERT_EQ (editor->getHeight(), 720);

    expectBounds (*editor, {
        { "makerLabel", 55, 13, 190, 27 },
        { "versionLabel", 960, 24, 64, 24 },
        { "bypassButton", 1032, 16, 88, 32 },
        { "logoArea", 568, 16, 56, 32 },
        { "titleLabel", 34, 72, 238, 39 },
        { "taglineLabel", 35, 111, 235, 21 },
        { "inspectBandCaption", 35, 140, 220, 16 },
        { "previousBandButton", 34, 162, 34, 36 },
        { "bandNameLabel", 73, 158, 160, 43 },
        { "nextBandButton", 238, 162, 34, 36 },
        { "bandRangeLabel", 74, 202, 158, 19 },
        { "lowerEdgeEdit", 40, 224, 112, 32 },
        { "upperEdgeEdit", 160, 224, 112, 32 },
        { "detectorCaption", 35, 265, 200, 16 },
        { "detectorBox", 34, 282, 238, 34 },
        { "compBypassButton", 34, 325, 104, 34 },
        { "soloButton", 144, 325, 60, 34 },
        { "muteButton", 210, 325, 62, 34 },
        { "gainReductionLabel", 44, 370, 218, 24 },
        { "meterArea", 96, 408, 71, 151 },
        { "addBandButton", 34, 585, 112, 34 },
        { "removeBandButton", 153, 585, 119, 34 },
        { "spectrumCaption", 320, 66, 235, 20 },
        { "hintLabel", 640, 66, 508, 20 },
        { "spectrum", 295, 92, 871, 318 },
        // Column 3 starts at 730.5: its caption at 738.5 and its knob at 740.5 round to even.
        { "knobCaptions[0]", 303, 431, 129, 20 },
        { "knobCaptions[1]", 448, 431, 129, 20 },
        { "knobCaptions[2]", 593, 431, 129, 20 },
        { "knobCaptions[3]", 738, 431, 129, 20 },
        { "knobCaptions[4]", 882, 431, 72, 20 },
        { "knobCaptions[5]", 1029, 431, 129, 20 },
        { "knobs[0]", 305, 451, 125, 174 },
        { "knobs[1]", 450, 451, 125, 174 },
        { "knobs[2]", 595, 451, 125, 174 },
        { "knobs[3]", 740, 451, 125, 174 },
        { "knobs[4]", 886, 451, 125, 174 },
        { "knobs[5]", 1031, 451, 125, 174 },
        { "autoGainButton", 956, 431, 57, 20 },
        { "outputCaption", 488, 696, 96, 16 },
        { "lookaheadButton", 296, 656, 112, 32 },
        { "outputSlider", 490, 650, 623, 42 },
    });
}

TEST_F (EditorTest, LayoutScalesEachValueOnItsOwnAtTheSizeLimits)
{
    // 900×549 is the minimum size. Each of x, y, width and height is scaled and rounded by itself:
    // knobs[0] x 305 × 900/1180 ≈ 232.6 becomes 233, and width 125 becomes 95.3, then 95.
    editor->setSize (900, 549);
    expectBounds (*editor, {
        { "spectrum", 225, 70, 664, 242 },
        { "meterArea", 73, 311, 54, 115 },
        { "outputSlider", 374, 496, 475, 32 },
        { "lowerEdgeEdit", 31, 171, 85, 24 },
        { "upperEdgeEdit", 122, 171, 85, 24 },
        { "knobCaptions[0]", 231, 329, 99, 15 },
        { "knobs[0]", 233, 344, 95, 133 },
        { "autoGainButton", 729, 329, 44, 15 },
    });

    // 1600×976 is the maximum size, scaled the same way.
    editor->setSize (1600, 976);
    expectBounds (*editor, {
        { "spectrum", 400, 125, 1181, 431 },
        { "meterArea", 130, 553, 96, 205 },
        { "knobs[0]", 414, 611, 170, 236 },
        { "autoGainButton", 1296, 584, 78, 27 },
    });
}

TEST_F (EditorTest, SizeIsHeldBetweenTheLimitsAtTheDesignRatio)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 900);
    EXPECT_EQ (constrainer->getMinimumHeight(), 549);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 976);
    // Exact comparison: the ratio must be this very double, 1180 / 720.
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 1180.0 / 720.0);
    EXPECT_TRUE (editor->isResizable());

    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };

    // An oversized request is pulled down to the maximum and an undersized one raised to the
    // minimum; the tolerance of one pixel covers rounding when the aspect ratio is applied.
    for (const auto& c : { Case { 3000, 2000, 1600, 976 }, Case { 400, 300, 900, 549 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor->setBoundsConstrained ({ 0, 0, c.width, c.height });
        EXPECT_NEAR (editor->getWidth(), c.expectedWidth, 1);
        EXPECT_NEAR (editor->getHeight(), c.expectedHeight, 1);
    }
}

//==============================================================================
TEST (EditorLetterSpacing, PutsOneBlankAfterEveryCharacterButTheLast)
{
    // Letters are uppercased and each character, a space included, is followed by one blank except
    // the last, so a word gap becomes three blanks; empty and single-character input come back
    // unchanged apart from case.
    const std::pair<const char*, const char*> cases[] = {
        { "", "" },
        { "A", "A" },
        { "Ratio", "R A T I O" },
        { "Inspect band", "I N S P E C T   B A N D" },
        { "Spectrum / crossover", "S P E C T R U M   /   C R O S S O V E R" },
    };

    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (letterSpaced (text), juce::String (expected));
    }

    // Counted in characters, not bytes: the en dash stays whole.
    EXPECT_EQ (letterSpaced (juce::String::fromUTF8 ("a\xe2\x80\x93" "b")), juce::String::fromUTF8 ("A \xe2\x80\x93 B"));
}

//==============================================================================
TEST_F (EditorTest, LabelsCarryTheirTextsFontsColoursAndJustification)
{
    struct Case
    {
        const char* member;
        juce::String text;
        juce::Font font;
        juce::Colour colour;
        juce::Justification justification;
    };

    // Built from the flag values so they compare with getJustificationType.
    const auto left = juce::Justification (juce::Justification::centredLeft);
    const auto centred = juce::Justification (juce::Justification::centred);

    // The four band labels and both edge fields start empty; their texts are written only by the
    // first tick.
    const Case cases[] = {
        { "makerLabel", "Q U E N B Y   P R O D U C T I O N", lightFont (12.0f), juce::Colour (0xffa8adb7), left },
        { "titleLabel", "Varnotte", titleFont (30.0f), primaryTextColour, left },
        { "taglineLabel", "D Y N A M I C   M U L T I B A N D   C O M P R E S S O R", lightFont (11.0f), mutedTextColour, left },
        { "versionLabel", "v0.1.12", lightFont (12.0f), mutedTextColour, left },
        { "inspectBandCaption", "I N S P E C T   B A N D", lightFont (11.0f), mutedTextColour, left },
        { "detectorCaption", "D E T E C T O R   I N P U T", lightFont (11.0f), mutedTextColour, left },
        { "spectrumCaption", "S P E C T R U M   /   C R O S S O V E R", lightFont (11.0f), mutedTextColour, left },
        { "outputCaption", "M A S T E R   O U T P U T", lightFont (11.0f), mutedTextColour, left },
        { "knobCaptions[0]", "T H R E S H O L D", lightFont (11.0f), mutedTextColour, centred },
        { "knobCaptions[1]", "R A T I O", lightFont (11.0f), mutedTextColour, centred },
        { "knobCaptions[2]", "A T T A C K", lightFont (11.0f), mutedTextColour, centred },
        { "knobCaptions[3]", "R E L E A S E", lightFont (11.0f), mutedTextColour, centred },
        { "knobCaptions[4]", "M A K E U P", lightFont (11.0f), mutedTextColour, centred },
        { "knobCaptions[5]", "K N E E", lightFont (11.0f), mutedTextColour, centred },
        { "bandNameLabel", "", titleFont (24.0f), accentColour, centred },
        { "bandRangeLabel", "", numericFont (13.0f), mutedTextColour, centred },
        { "lowerEdgeEdit", "", numericFont (13.0f), accentColour, centred },
        { "upperEdgeEdit", "", numericFont (13.0f), accentColour, centred },
        { "gainReductionLabel", "", numericFont (14.0f), highlightColour, centred },
        { "hintLabel", "Double-click to add/remove a split | drag split points | drag a band's level line",
          lightFont (12.0f), mutedTextColour, juce::Justification (juce::Justification::centredRight) },
    };

    // Before the first tick the band texts are still empty.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.member);
        auto& l = label (c.member);
        EXPECT_EQ (l.getText(), c.text);
        // Labels carry no component name; the tests find them by member name alone.
        EXPECT_EQ (l.getName(), juce::String());
        // Checked with operator== instead of EXPECT_EQ, and both fonts are printed through
        // toString on failure.
        EXPECT_TRUE (l.getFont() == c.font) << l.getFont().toString() << " vs " << c.font.toString();
        EXPECT_EQ (l.findColour (juce::Label::textColourId), c.colour);
        EXPECT_EQ (l.getJustificationType(), c.justification);
        EXPECT_EQ (l.getParentComponent(), editor.get());
    }

    // The title keeps the look-and-feel's label colour.
    EXPECT_FALSE (label ("titleLabel").isColourSpecified (juce::Label::textColourId));

    for (const auto* member : { "lowerEdgeEdit", "upperEdgeEdit" })
    {
        SCOPED_TRACE (member);
        auto& field = label (member);
        // The edge fields share one background and outline colour and take the accent colour as
        // outline while editing.
        EXPECT_EQ (field.findColour (juce::Label::backgroundColourId), juce::Colour (0xff0c0c0e));
        EXPECT_EQ (field.findColour (juce::Label::outlineColourId), juce::Colour (0x5936d7ff));
        EXPECT_EQ (field.findColour (juce::Label::outlineWhenEditingColourId), accentColour);
        // Before the first tick neither edge field opens on any click; the tick decides their
        // editability.
        EXPECT_FALSE (field.isEditable());
    }
}

TEST_F (EditorTest, HintLabelIsAChildButNeverShown)
{
    auto& hint = label ("hintLabel");
    EXPECT_EQ (hint.getParentComponent(), editor.get());
    EXPECT_FALSE (hint.isVisible());
    // The hint stays hidden after a refresh too.
    runTicks();
    EXPECT_FALSE (hint.isVisible());

    // Every other child listed by the test access is parented to the editor and visible.
    for (const auto& [member, component] : VarnotteEditorTestAccess::children (*editor))
    {
        SCOPED_TRACE (member);
        EXPECT_EQ (component->getParentComponent(), editor.get());
        EXPECT_EQ (component->isVisible(), member != "hintLabel");
    }
}

TEST_F (EditorTest, ButtonsKeepTheirNamesAndShowTheirTexts)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool toggles;
        juce::String tooltip;
    };

    // Buttons are found by name, and the shown text may differ from it, as with LOOKAHEAD, COMP
    // BYPASS and AUTO GAIN; an empty tooltip means none is set.
    const Case cases[] = {
        { "BYPASS", "BYPASS", true, {} },
        { "LOOKAHEAD", "LOOKAHEAD  5 ms", true,
          "Delays the audio a few milliseconds so every band's compressor can react just before a transient arrives, "
          "instead of after. Adds that same amount of processing latency while enabled." },
        { "<", "<", false, {} },
        { ">", ">", false, {} },
        { "+ ADD BAND", "+ ADD BAND", false, {} },
        { "- REMOVE", "- REMOVE", false, {} },
        { "COMP BYPASS", "BYPASS", true, "Bypass compression for the selected band" },
        { "SOLO", "SOLO", true, {} },
        { "MUTE", "MUTE", true, {} },
        { "AUTO GAIN", "AUTO", true,
          "Applies make-up gain scaled to how much this band is currently reducing (up to half the maximum, at 0 dBFS). "
          "Zero when nothing is being compressed. Perfectly synced to the compressor's own envelope, so it can't lag "
          "or pump. Combine with Makeup gain for extra trim." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& b = button (c.name);
        EXPECT_EQ (b.getButtonText(), c.text);
        EXPECT_EQ (b.getClickingTogglesState(), c.toggles);
        EXPECT_EQ (b.getTooltip(), c.tooltip);
    }

    // Only the AUTO GAIN button carries the "smallButton" property; SOLO, checked next, lacks the
    // key entirely.
    EXPECT_TRUE (static_cast<bool> (button ("AUTO GAIN").getProperties()["smallButton"]));
    EXPECT_FALSE (button ("SOLO").getProperties().contains ("smallButton"));
}

TEST_F (EditorTest, KnobsDetectorAndOutputAreSetUp)
{
    struct Case
    {
        const char* suffix;
        double doubleClickValue;
        juce::String tooltip;
    };

    // Rows follow knob order 0 to 5: threshold, ratio, attack, release, makeup and knee, as the
    // knob captions name them.
    const Case cases[] = {
        { " dB", -18.0, "Lowering Threshold increases gain reduction. Raise Makeup gain, or enable Auto Gain, to trim the level back up." },
        { ":1", 4.0, {} },
        { " ms", 20.0, {} },
        { " ms", 120.0, {} },
        { " dB", 0.0, "Manual trim applied after compression." },
        { " dB", 6.0, "Width of the soft-knee transition around Threshold. 0 dB is a hard knee (compression starts abruptly at "
                      "Threshold); wider values blend in more gradually." },
    };

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        auto& knob = VarnotteEditorTestAccess::knob (*editor, i);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (knob.isTextBoxEditable());
        EXPECT_EQ (knob.getTextBoxWidth(), 74);
        EXPECT_EQ (knob.getTextBoxHeight(), 23);
        EXPECT_EQ (knob.getTextValueSuffix(), juce::String (cases[i].suffix));
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
        EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), cases[i].doubleClickValue);
        EXPECT_EQ (knob.getTooltip(), cases[i].tooltip);
    }

    auto& box = dynamic_cast<juce::ComboBox&> (child ("detectorBox"));
    // ASSERT guards the loop below, which reads five items by index.
    ASSERT_EQ (box.getNumItems(), 5);
    const char* items[] = { "Internal", "Sidechain 1", "Sidechain 2", "Sidechain 3", "Sidechain 4" };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (box.getItemText (i), juce::String (items[i]));
        // Item ids run from 1, one above the index, which matches the id-to-parameter offset seen
        // when the detector is set in the band tests.
        EXPECT_EQ (box.getItemId (i), i + 1);
    }

    EXPECT_EQ (box.getTooltip(), juce::String ("Each band may use its own external sidechain bus"));
    EXPECT_EQ (box.getSelectedId(), 1); // set by the attachment from band 0's "sidechain"

    auto& output = dynamic_cast<juce::Slider&> (child ("outputSlider"));
    EXPECT_EQ (output.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (output.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_TRUE (output.isTextBoxEditable());
    EXPECT_EQ (output.getTextBoxWidth(), 75);
    EXPECT_EQ (output.getTextBoxHeight(), 24);
    EXPECT_EQ (output.getTextValueSuffix(), juce::String (" dB"));
}

TEST_F (EditorTest, SliderTextBoxesPaintInTheLookAndFeelsColours)
{
    // The colours the box's label paints with, straight after construction.
    const juce::uint32 text = 0xff36d7ff, background = 0xff0c0c0e, outline = 0x7336d7ff;
    // The six knobs and the output slider all use the same text box colours.
    const char* const sliders[] = { "knobs[0]", "knobs[1]", "knobs[2]", "knobs[3]", "knobs[4]", "knobs[5]", "outputSlider" };

    for (const auto* name : sliders)
    {
        SCOPED_TRACE (name);
        juce::Label* textBox = nullptr;

        // A slider's text box is a Label child; the last Label found is the one checked.
        for (auto* c : child (name).getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (c))
                textBox = l;

        ASSERT_NE (textBox, nullptr);
        EXPECT_EQ (textBox->findColour (juce::Label::textColourId).getARGB(), text);
        EXPECT_EQ (textBox->findColour (juce::Label::backgroundColourId).getARGB(), background);
        EXPECT_EQ (textBox->findColour (juce::Label::outlineColourId).getARGB(), outline);
    }
}

TEST_F (EditorTest, GlobalControlsAreBoundToTheirParameters)
{
    // Synchronous notifications write through the attachments at once.
    button ("BYPASS").setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue ("bypass"), 1.0f);

    button ("LOOKAHEAD").setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue ("lookahead"), 1.0f);

    auto& output = dynamic_cast<juce::Slider&> (child ("outputSlider"));
    output.setValue (-6.0, juce::sendNotificationSync);
    EXPECT_NEAR (parameterValue ("output"), -6.0f, 1.0e-4f);

    // The attachment also works the other way: a parameter change moves the slider.
    setParameter ("output", 3.0f);
    EXPECT_NEAR (output.getValue(), 3.0, 1.0e-4);
}

TEST_F (EditorTest, DoubleClickValuesMatchTheParameterDefaults)
{
    const juce::String ids[] = { thresholdId (0), ratioId (0), attackId (0), releaseId (0), gainId (0), kneeId (0) };

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (ids[i]);
        auto& knob = VarnotteEditorTestAccess::knob (*editor, i);
        auto* parameter = processor.apvts.getParameter (ids[i]);
        // The parameter stores its default normalised, so it is converted back into the knob's
        // range before the comparison.
        const float defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        EXPECT_NEAR (knob.getDoubleClickReturnValue(), defaultValue, 1.0e-4);

        // Moving to the maximum first makes sure the double-click must actually change the value;
        // the next check proves the maximum differs from the default.
        knob.setValue (knob.getMaximum(), juce::sendNotificationSync);
        EXPECT_NE (parameterValue (ids[i]), defaultValue);
        knob.mouseDoubleClick (mouseEventOn (knob));
        EXPECT_NEAR (parameterValue (ids[i]), defaultValue, 1.0e-3f);
    }
}
