// One mouse press-drag-release as one host change gesture on a parameter.
#pragma once

#include "vimbrel/widgets/FineDrag.h"
#include "vimbrel/widgets/HeldGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace selvane::ui::widgets
{
// A plain value owned by the component it serves. A null parameter disables every operation.
// A second `begin` while a drag runs does nothing (a second touch on the same component), so a
// host never sees nested gestures; an owner that goes away or stops showing mid-drag calls `end`.
// A host's replacement of the parameters ends the gesture at once and the drag writes no more.
class ParameterDragGesture
{
public:
    ParameterDragGesture() = default;
    ParameterDragGesture (juce::RangedAudioParameter* parameter, bool horizontal, double pixelsPerUnit);
    ~ParameterDragGesture();

    // Ends any open drag first.
    void setParameter (juce::RangedAudioParameter*);
    void setHorizontal (bool);
    // Values of 0, below or not finite store 1.
    void setPixelsPerUnit (double);

    void begin (juce::Point<int> position);
    // Upward (or rightward when horizontal) movement raises the value by distance / pixelsPerUnit.
    void dragTo (juce::Point<int> position);
    // The same from mouse events: with Shift the value moves a tenth as far.
    void begin (const juce::MouseEvent&);
    void dragTo (const juce::MouseEvent&);
    void end();

    bool isDragging() const noexcept { return dragging; }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    double getPixelsPerUnit() const noexcept { return pixelsPerUnit; }

private:
    juce::RangedAudioParameter* parameter = nullptr;
    bool horizontal = false;
    double pixelsPerUnit = 1.0;
    bool dragging = false;
    vimbrel::widgets::HeldGesture gesture;
    juce::Point<float> startPosition;
    vimbrel::widgets::FineDragPointer pointer;
    void dragToPoint (juce::Point<float>);
    float startValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (ParameterDragGesture)
};

// Calls its callback when the watched component stops showing: it or an ancestor is hidden, or
// it leaves its window. Owners of a drag end it then, as no mouse-up may ever reach them.
class StopShowingWatcher : private juce::ComponentMovementWatcher
{
public:
    StopShowingWatcher (juce::Component&, std::function<void()> onStopShowing);

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { check(); }
    void componentVisibilityChanged() override { check(); }
    void check();

    juce::Component& component;
    std::function<void()> onStopShowing;
};
} // namespace selvane::ui::widgets
