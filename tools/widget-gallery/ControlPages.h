// Gallery pages of the controls: knobs, scrub fields, source chips, the depth slider and bipolar
// bars in their states, each at 100 % and 150 %.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace gallery
{
juce::Image knobsPage (float scale);
juce::Image scrubFieldsPage (float scale);
juce::Image sourceChipsPage (float scale);
juce::Image depthSliderPage (float scale);
juce::Image bipolarBarsPage (float scale);
} // namespace gallery
