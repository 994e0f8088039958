// The note shown under the workspace while routing mode is on: which source is being routed and
// how to leave ("Esc to exit").
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace selvane::ui
{
class RoutingModeBanner : public juce::Component
{
public:
    RoutingModeBanner();

    // The routed source 1..16 shows the banner; 0 hides it.
    void setSource (int source);
    int getSource() const noexcept { return source; }
    juce::String getText() const;

    void paint (juce::Graphics&) override;

private:
    int source = 0;
};
} // namespace selvane::ui
