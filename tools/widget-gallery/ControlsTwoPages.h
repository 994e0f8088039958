// Gallery pages of the second set of controls: buttons, frames and panels, headers and empty
// states, the preset navigator, choices and inline chips, each at 100 % and 150 %.
#pragma once

#include "GalleryPages.h"

namespace gallery
{
juce::Image buttonsPage (float scale);
juce::Image framesPage (float scale);
juce::Image headersPage (float scale);
juce::Image navigatorPage (float scale);
juce::Image choicesPage (float scale);
juce::Image inlineChipsPage (float scale);
} // namespace gallery
