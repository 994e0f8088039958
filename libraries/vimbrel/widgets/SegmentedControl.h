// Every entry of a choice parameter as a row of radio cells; a click writes the parameter.
#pragma once

#include "vimbrel/widgets/ParameterBinding.h"
#include "vimbrel/widgets/PrimaryButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace vimbrel::widgets
{
class SegmentCell : public PrimaryButton
{
public:
    explicit SegmentCell (juce::String text);
    // The upper-cased text in the overline font plus 24 px, at least 44.
    int getPreferredWidth() const;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    // Where the caption is drawn, clear of the edges, and the font it is drawn in: the overline
    // role's, or tighter and smaller (down to 9 px) when the caption is wider than that area.
    juce::Rectangle<int> textArea() const;
    juce::Font textFont() const;

private:
    static constexpr int kTextInset = 3;
    static constexpr float kSmallestTextHeight = 9.0f;
};

class SegmentedControl : public juce::Component
{
public:
    // One cell per label; cells beyond the parameter's choices are disabled.
    SegmentedControl (juce::AudioParameterChoice&, juce::StringArray labels);
    ~SegmentedControl() override;

    // Called after a click changed the parameter (not for host changes).
    std::function<void (int index)> onChange;

    // Valid for 0 .. number of labels - 1.
    SegmentCell& getCell (int index) { return *cells[static_cast<size_t> (index)]; }
    int getNumCells() const noexcept { return static_cast<int> (cells.size()); }
    int getRadioGroup() const noexcept { return radioGroup; }
    // Refreshes that followed host changes, for tests.
    int getRefreshCount() const noexcept { return refreshCount; }

    void resized() override;

private:
    void cellClicked (int index);
    void syncFromParameter();

    juce::AudioParameterChoice& parameter;
    std::vector<std::unique_ptr<SegmentCell>> cells;
    std::vector<int> preferredWidths;
    int radioGroup;
    int refreshCount = 0;
    // Follows the parameter from any thread: there the change only raises a flag, which the shared
    // delivery timer turns into one refresh on the message thread; changes in between coalesce.
    // Last member, so it goes first: no refresh reaches a control being destroyed.
    std::unique_ptr<ParameterBinding> listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedControl)
};
} // namespace vimbrel::widgets
