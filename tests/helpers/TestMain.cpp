#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// One framework instance for the whole run: message manager, fonts and components work
// headless, without a display.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
