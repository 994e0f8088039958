// A signed amount between -1 and +1 shown as a track filled from its centre, with a percentage
// readout. Not bound to a parameter: the owner wraps its writes in the gesture callbacks.
#pragma once

#include "vimbrel/widgets/FineDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vimbrel::widgets
{
class BipolarBar : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    BipolarBar();
    ~BipolarBar() override;

    // Every user edit is onGestureBegin, one or more onValueChange, onGestureEnd.
    std::function<void()> onGestureBegin;
    std::function<void (float)> onValueChange;
    std::function<void()> onGestureEnd;

    void setValue (float); // silent
    float getValue() const noexcept { return value; }
    void setTrackWidth (int);
    int getTrackWidth() const noexcept { return trackWidth; }
    void setShowValue (bool);
    // The fill's colour; transparent (the default) fills in the theme's display accent.
    void setFillColour (juce::Colour);
    juce::Colour getFillColour() const noexcept { return fillColour; }
    void setInteractive (bool);
    bool isInteractive() const noexcept { return interactive; }
    bool isHovered() const noexcept { return hovered; }
    bool isDragging() const noexcept { return dragging; }
    juce::Rectangle<int> getValueBox() const noexcept { return valueBox; }
    juce::TextEditor* getInlineEditor() const noexcept { return editor.get(); }

    // For pictures of its states (the widget gallery): paint as hovered, dragged or focused.
    void showStateForPicture (bool hovered, bool dragging, bool focused);

    // "+35%", "-100%", "0%": the value in whole percent, halves to even.
    static juce::String readoutText (float value);

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

private:
    void applyValue (float);
    void applyAsGesture (float);
    float valueAt (float x) const noexcept;
    bool isOnValueBox (juce::Point<int>) const noexcept;
    void beginGesture();
    void endGesture();

    float value = 0.0f;
    int trackWidth = 252;
    bool showValue = true;
    bool interactive = false;
    bool dragging = false;
    FineDragPointer dragPointer;
    bool gestureOpen = false;
    bool hovered = false;
    bool pictureDragging = false, pictureFocused = false;
    juce::Rectangle<int> valueBox;
    juce::Colour fillColour;
    std::unique_ptr<juce::TextEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BipolarBar)
};
} // namespace vimbrel::widgets
