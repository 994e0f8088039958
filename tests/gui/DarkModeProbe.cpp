// Prints what JUCE answers for the desktop's dark mode on the current display, "dark" or "light":
// for theme_settings.sh, which checks that the theme a test display states is the one JUCE reads.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

int main()
{
    const juce::ScopedJuceInitialiser_GUI gui;
    std::puts (juce::Desktop::getInstance().isDarkModeActive() ? "dark" : "light");
    return 0;
}
