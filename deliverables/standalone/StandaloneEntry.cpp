// The application object JUCE's standalone client starts.
#include "StandaloneApp.h"

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new selvane::standalone::StandaloneApp(); }
