// Turns a press, drag and release into one host change gesture on a parameter, in pixels per unit.
#include "ui/widgets/common/ParameterDragGesture.h"

#include "vimbrel/widgets/PrimaryButton.h"

#include <cmath>

namespace selvane::ui::widgets
{
ParameterDragGesture::ParameterDragGesture (juce::RangedAudioParameter* p, bool isHorizontal, double pixels)
    : parameter (p), horizontal (isHorizontal)
{
    setPixelsPerUnit (pixels);
}

// Closes any gesture still open, so the host is never left inside one.
ParameterDragGesture::~ParameterDragGesture() { end(); }

void ParameterDragGesture::setParameter (juce::RangedAudioParameter* p)
{
    // The open gesture closes on the parameter it began on before the pointer is swapped.
    end();
    parameter = p;
}

void ParameterDragGesture::setHorizontal (bool h) { horizontal = h; }

void ParameterDragGesture::setPixelsPerUnit (double pixels)
{
    // For example, 0, -5 or NaN all give 1 pixel per unit.
    pixelsPerUnit = std::isfinite (pixels) && pixels > 0.0 ? pixels : 1.0;
}

void ParameterDragGesture::begin (juce::Point<int> position)
{
    if (parameter == nullptr || dragging)
        return;
    startPosition = position.toFloat();
    pointer.begin (startPosition);
    startValue = parameter->getValue();
    // The start is a normalised value in 0..1; a non-finite one falls back to the default so the
    // arithmetic below stays finite.
    if (! std::isfinite (startValue))
        startValue = parameter->getDefaultValue();
    dragging = true;
    gesture.begin (*parameter);
}

// Only the first button drags: the drawn controls that use this have no menu for a right press.
void ParameterDragGesture::begin (const juce::MouseEvent& e)
{
    if (vimbrel::widgets::isPrimaryPress (e))
        begin (e.getPosition());
}

void ParameterDragGesture::dragTo (juce::Point<int> position) { dragToPoint (position.toFloat()); }

void ParameterDragGesture::dragTo (const juce::MouseEvent& e)
{
    // pointer.follow returns the point to use, scaled down while Shift is held.
    if (dragging)
        dragToPoint (pointer.follow (e.getPosition().toFloat(), e.mods.isShiftDown()));
}

void ParameterDragGesture::dragToPoint (juce::Point<float> position)
{
    // dragTo (Point) reaches here without its own check, so the dragging flag is tested here as
    // well.
    if (! dragging || parameter == nullptr || ! gesture.isOpen())
        return;
    // Screen y grows downward, so the vertical delta is flipped; with 200 pixels per unit and a
    // start of 0.5, moving 50 px up gives 0.75, and 150 px further clamps to 1.0.
    const double delta = horizontal ? position.x - startPosition.x : startPosition.y - position.y;
    const auto value = juce::jlimit (0.0, 1.0, static_cast<double> (startValue) + delta / pixelsPerUnit);
    // Past either limit the clamped value stops changing, and the host is not notified again.
    if (static_cast<float> (value) != parameter->getValue())
        parameter->setValueNotifyingHost (static_cast<float> (value));
}

void ParameterDragGesture::end()
{
    if (! dragging)
        return;
    // end is idempotent, so the destructor, setParameter and an owner's watcher may each call it.
    dragging = false;
    gesture.end();
}

StopShowingWatcher::StopShowingWatcher (juce::Component& c, std::function<void()> callback)
    : juce::ComponentMovementWatcher (&c), component (c), onStopShowing (std::move (callback))
{
}

void StopShowingWatcher::check()
{
    // This may fire more than once while hidden, so the callback must tolerate repeats, as end
    // does.
    if (! component.isShowing() && onStopShowing)
        onStopShowing();
}
} // namespace selvane::ui::widgets
