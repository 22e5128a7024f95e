#include <gtest/gtest.h>

#include "processor/VarnotteAudioProcessor.h"

TEST (AudioThreadAllocationTest, Placeholder)
{
    VarnotteAudioProcessor processor;
    SUCCEED();
}
