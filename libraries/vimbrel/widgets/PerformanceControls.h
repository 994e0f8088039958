// Playing surfaces for live control: a unipolar slider, a bipolar wheel that springs back to the
// centre and a pressure pad that springs back to 0. Each reports gestures and values through
// hooks; only mouse gestures are wrapped in begin / end calls.
#pragma once

#include "vimbrel/widgets/FineDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vimbrel::widgets
{
// What the three surfaces share: value, gesture state, keys and value text.
class PerformanceControl : public juce::Component
{
public:
    ~PerformanceControl() override;

    std::function<void()> onGestureBegin;
    std::function<void (float)> onValueChange;
    std::function<void()> onGestureEnd;

    // Clamped into the control's range; NaN leaves the value alone.
    void setValue (float newValue, bool notify);
    float getValue() const noexcept { return value; }
    bool isDragging() const noexcept { return dragging; }

    void setLabel (juce::String text);
    const juce::String& getLabel() const noexcept { return label; }
    void setValueFormatter (std::function<juce::String (float)> formatter);
    // The formatter's text, or the value in hundredths.
    juce::String getValueText() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    // The focus outline follows the focus: one control shows it at a time.
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

protected:
    PerformanceControl (juce::String label, float minimum, bool springBack, const juce::String& accessibleTitle);

    // The value a pointer at this height asks for, or NaN to leave the value alone.
    virtual float valueAtY (float y) const = 0;
    virtual bool showsPlusSign() const { return false; }

    void paintPanelAndText (juce::Graphics&) const;
    juce::Rectangle<float> trackBounds() const;

    juce::String label;
    std::function<juce::String (float)> valueFormatter;
    float value = 0.0f;
    bool hovered = false, dragging = false;
    FineDragPointer dragPointer;
    const float minimum;
    const bool springBack;

private:
    void endGesture (bool returnToRest);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceControl)
};

// Vertical strip 0..1 ("MOD").
class PerformanceSlider : public PerformanceControl
{
public:
    PerformanceSlider();
    void paint (juce::Graphics&) override;

private:
    float valueAtY (float y) const override;
};

// Vertical strip -1..1 ("PITCH") that returns to 0 on release.
class PerformanceWheel : public PerformanceControl
{
public:
    PerformanceWheel();
    void paint (juce::Graphics&) override;

private:
    float valueAtY (float y) const override;
    bool showsPlusSign() const override { return true; }
};

// Square pad 0..1 ("PRESS") that returns to 0 on release.
class PressurePad : public PerformanceControl
{
public:
    PressurePad();
    void paint (juce::Graphics&) override;

private:
    float valueAtY (float y) const override;
};
} // namespace vimbrel::widgets
