// Up to eight knobs side by side in equal slots.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace vimbrel::widgets
{
// Gap tokens: 1 → 4 px, 2 → 8, 3 → 12, 4 → 16, 5 → 24, 6 → 8, 7 → 12, any other → 0.
int spacingFor (int token);

class KnobRow : public juce::Component
{
public:
    static constexpr int maxKnobs = 8;

    explicit KnobRow (int sizeClass);
    ~KnobRow() override;

    // Takes the first eight in order; null entries keep their slot empty. Not owned: a knob
    // deleted while in the row leaves its slot empty.
    void setKnobs (const std::vector<juce::Component*>&);
    void setSpacing (int token);
    int getSpacing() const noexcept { return spacing; }
    int getCount() const noexcept { return count; }

    // The largest box one knob of the size class gets.
    static juce::Point<int> knobBoxFor (int sizeClass);

    void resized() override;

private:
    int sizeClass;
    std::array<juce::Component::SafePointer<juce::Component>, maxKnobs> knobs;
    int count = 0;
    int spacing = 12;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobRow)
};
} // namespace vimbrel::widgets
