// A toggle button drawn as a tab or segment, in a normal or a destructive style.
#pragma once

#include "vimbrel/widgets/PrimaryButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimbrel::widgets
{
class Tab : public PrimaryButton
{
public:
    explicit Tab (juce::String text);
    ~Tab() override;

    // 0 normal, 1 destructive.
    void setStyle (int);
    int getStyle() const noexcept { return style; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    // Where the label is drawn, clear of the edges, and the font it is drawn in: the button
    // role's, or smaller (down to 9 px) when the label is wider than that area.
    juce::Rectangle<int> textArea() const;
    juce::Font textFont() const;

private:
    static constexpr int kTextInset = 3;
    static constexpr float kSmallestTextHeight = 9.0f;

    int style = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tab)
};
} // namespace vimbrel::widgets
