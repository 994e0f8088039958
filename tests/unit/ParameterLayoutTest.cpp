#include "processor/PluginProcessor.h"
#include <gtest/gtest.h>
TEST (ParameterLayout, HasAllParameters)
{
    SelvaneAudioProcessor p;
    EXPECT_EQ ((int) p.getParameterList().size(), 361);
}
