// The chip that stands for one modulation source: a coloured dot and a label, dragged onto a
// destination or activated (click, Return, Space, accessibility) to choose one from a menu.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vimbrel::widgets
{
class SourceChip : public juce::Component,
                   public juce::TooltipClient
{
public:
    SourceChip (const juce::String& sourceId, const juce::String& label);
    ~SourceChip() override;

    void setOnActivate (std::function<void()>);
    // onDragEnd must not refer to the chip: a chip deleted mid-drag still calls it.
    void setDragCallbacks (std::function<void (const juce::String& sourceId, juce::Colour colour)> onDragStart,
                           std::function<void()> onDragEnd);
    void setSource (const juce::String& sourceId, const juce::String& label, const juce::String& description, juce::Colour colour,
                    bool inactive);
    void setDraggable (bool);
    void setCompact (bool);
    void setInactive (bool);

    const juce::String& getSourceId() const noexcept { return sourceId; }
    juce::String getHelpText() const { return helpText; }
    juce::String getTooltip() override { return helpText; }
    bool isDragging() const noexcept { return dragging; }
    bool isDraggable() const noexcept { return draggable; }

    // The picture under the mouse while dragging: label width + 56 (72..148) by 34. It is drawn
    // this far below and right of the pointer.
    juce::Image createDragImage() const;
    static constexpr int kDragImageGap = 20;

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    // The ring follows the keyboard focus.
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // For pictures of its states (the widget gallery): paint as hovered, pressed, dragging or
    // focused without a mouse or keyboard.
    void showStateForPicture (bool hovered, bool pressed, bool dragging, bool focused = false);

private:
    void refreshHelpText();
    void activate();
    static void paintGripDots (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour);

    juce::String sourceId, label, description;
    juce::Colour colour { 0x00000000 };
    bool inactive = false;
    bool draggable = true;
    bool compact = false;
    bool dragging = false;
    bool dragStartedThisPress = false;
    bool hovered = false;
    bool pressed = false;
    bool pictureFocused = false;
    std::function<void()> onActivate;
    std::function<void (const juce::String&, juce::Colour)> onDragStart;
    std::function<void()> onDragEnd;
    juce::String helpText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceChip)
};
} // namespace vimbrel::widgets
