// Runs the GoogleTest cases with JUCE's message manager in place, as in a host, in a scratch home.
#include "support/BrokenPipeReport.h"
#include "support/ScratchHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    selvane::test::reportBrokenPipes();
    selvane::test::ScratchHome home;
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
