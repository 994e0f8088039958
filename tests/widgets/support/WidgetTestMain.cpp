// Runs the widget tests with JUCE's message manager and windowing in place, set up as in the
// standalone application: in a plain executable JUCE would leave X errors to Xlib's default
// handler, which ends the process on the first harmless one (an atom the X server lacks).
// HOME is a scratch folder for the run.
#include "support/BrokenPipeReport.h"
#include "support/ScratchHome.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    selvane::test::reportBrokenPipes();
    selvane::test::ScratchHome home;
    ::testing::InitGoogleTest (&argc, argv);
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
