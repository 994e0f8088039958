// A one-line notice at the bottom of a parent: fades in, stays, fades out and deletes itself.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimbrel::widgets
{
class Toast : public juce::Component,
              private juce::Timer
{
public:
    // The text colour; any other value paints as info.
    using Tone = int;
    static constexpr Tone info = 0, success = 1, warning = 2, error = 3;

    // Longest time a toast stays fully visible; longer requests are cut to it.
    static constexpr int maximumDurationMs = 60000;
    static constexpr int width = 420, height = 44, bottomOffset = 68, stackStep = 52, fadeMs = 240;

    // Lifts the parent's toasts already shown and shows a new one; the pointer becomes null
    // once the toast has deleted itself. Callers may drop it.
    static juce::Component::SafePointer<Toast> show (juce::Component& parent, juce::String text, Tone tone, int durationMs);
    // Keeps the parent's new toasts this many pixels (and a small gap) above its bottom edge, clear
    // of a bar there; 0 puts them bottomOffset above it.
    static void setBottomClearance (juce::Component& parent, int pixels);
    // Keeps the parent's toasts within a band this many pixels tall above the clearance (0: no
    // limit). Where lifting an older toast would take it out of the band, the older ones stand
    // beside the newest instead, nearest first, left then right, and one with no place left goes.
    static void setStackRoom (juce::Component& parent, int pixels);

    ~Toast() override;

    const juce::String& getText() const noexcept { return text; }
    Tone getTone() const noexcept { return tone; }
    int getDurationMs() const noexcept { return durationMs; }

    void paint (juce::Graphics&) override;
    void parentHierarchyChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    Toast (juce::String text, Tone tone, int durationMs);

    void liftBy (int pixels);
    void moveTo (juce::Rectangle<int>);
    void scheduleFade();
    void requestDeletion();
    // Fades out when the stay ends, or is deleted when the fade-out ends, at this time.
    void wakeAt (double dueMs);
    void timerCallback() override;

    juce::String text;
    Tone tone = info;
    int durationMs = 0;
    double wakeMs = 0.0;
    bool fadeScheduled = false;
    bool deletionRequested = false;
    bool everHadParent = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toast)
};
} // namespace vimbrel::widgets
