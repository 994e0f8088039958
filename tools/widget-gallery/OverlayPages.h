// Gallery pages of the overlays and playing surfaces: floating panel, dialogs, toasts, meters,
// performance controls, keyboard and step grid, each at 100 % and 150 %.
#pragma once

#include "GalleryPages.h"

namespace gallery
{
juce::Image floatingPanelPage (float scale);
juce::Image dialogsPage (float scale);
juce::Image toastsAndMetersPage (float scale);
juce::Image performancePage (float scale);
juce::Image stepGridPage (float scale);
} // namespace gallery
