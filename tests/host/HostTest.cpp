#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

TEST (HostTest, BundleExists)
{
    EXPECT_TRUE (juce::File (VARNOTTE_VST3_PATH).isDirectory());
}
