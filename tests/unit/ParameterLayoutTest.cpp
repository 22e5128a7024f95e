#include <gtest/gtest.h>

#include "processor/VarnotteAudioProcessor.h"

TEST (ParameterLayoutTest, ProcessorHas209Parameters)
{
    VarnotteAudioProcessor processor;
    EXPECT_EQ (processor.getParameters().size(), 209);
}
