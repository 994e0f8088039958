// Three small label-and-value controls for header strips, footers and settings rows, drawn by one
// painter so that they line up: a read-only readout, a slider dragged vertically (typed after a
// double-click) and an on/off toggle.
#pragma once

#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/FineDrag.h"
#include "vimbrel/widgets/PrimaryButton.h"
#include "vimbrel/widgets/TreeBindings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace vimbrel::widgets
{
using InlineChipKind = int;

namespace inline_chip
{
constexpr InlineChipKind slider = 0, toggle = 1, readout = 2;
constexpr int lineTrack = 0, boxedTrack = 1, statusTrack = 2;
} // namespace inline_chip

// What one chip draws; filled on the stack by each chip's paint.
struct InlineChipSpec
{
    juce::String label;
    juce::String valueText;
    bool hovered = false;
    bool pressed = false;
    bool on = false;
    bool focused = false;
    bool enabled = true;
    bool drawSurface = true;
    int trackStyle = inline_chip::lineTrack;
    InlineChipKind kind = inline_chip::slider;
    theme::TextRole valueTextRole = theme::text::value;
    juce::Colour valueColour;
    bool hasValueColour = false;
};

// Where the painter puts the label and the value; empty rectangles for what is not drawn.
struct InlineChipLayout
{
    juce::Rectangle<int> label;
    int gap = 0;
    juce::Rectangle<int> value;
    int glyphReserve = 0;
};
InlineChipLayout layoutInlineChip (juce::Rectangle<int> bounds, const InlineChipSpec&);

void drawInlineChip (juce::Graphics&, juce::Rectangle<int> bounds, const InlineChipSpec&);
void drawInlineChipBoxedTrack (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour display, juce::Colour border, bool hovered,
                               bool pressed, bool focused, bool enabled);
void drawInlineChipSwitch (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour accent, juce::Colour border, bool on, bool active,
                           bool enabled);

class InlineChipReadout : public juce::Component
{
public:
    explicit InlineChipReadout (juce::String label);
    ~InlineChipReadout() override;

    void setLabel (juce::String);
    void setValueText (juce::String);
    // Replaces the value's colour from now on, enabled or not.
    void setValueColour (juce::Colour);
    void setValueFontRole (theme::TextRole);

    void paint (juce::Graphics&) override;

private:
    juce::String label, valueText;
    juce::Colour valueColour;
    bool hasValueColour = false;
    theme::TextRole valueTextRole = theme::text::value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineChipReadout)
};

class InlineChipSlider : public juce::Slider
{
public:
    explicit InlineChipSlider (juce::String label);
    ~InlineChipSlider() override;

    // Binds to the parameter (replacing an earlier binding); only a bound chip takes typed values.
    void attach (juce::AudioProcessorValueTreeState&, const juce::String& parameterId);
    void setLabel (juce::String);
    void setTrackStyle (int);
    // An empty formatter brings back the two-decimal default.
    void setValueFormatter (std::function<juce::String (double)>);
    void setValueParser (std::function<std::optional<double> (const juce::String&)>);
    void setValueFontRole (theme::TextRole);

    juce::String getValueText() const { return formatter (getValue()); }
    const juce::String& getLabel() const noexcept { return label; }
    bool isEditing() const noexcept { return editor != nullptr; }
    juce::TextEditor* getEditor() const noexcept { return editor.get(); }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    // Dragging up raises the value at a steady rate: the whole range in fullDragPixels, or one
    // step per choiceStepPixels for a range of a few steps; a tenth of that with Shift.
    static constexpr int fullDragPixels = 200;
    static constexpr float choiceStepPixels = 20.0f;
    int dragPixelsForRange() const noexcept;
    // Arrow keys step 1 % of the travel, each step one gesture.
    bool keyPressed (const juce::KeyPress&) override;

private:
    void commitTypedText (const juce::String&);
    void closeEditor();

    juce::String label;
    std::function<juce::String (double)> formatter;
    std::function<std::optional<double> (const juce::String&)> parser;
    theme::TextRole valueTextRole = theme::text::value;
    int trackStyle = inline_chip::lineTrack;
    bool hovered = false, dragging = false;
    FineDragPointer dragPointer;
    std::unique_ptr<TreeSliderBinding> binding;
    std::unique_ptr<juce::TextEditor> editor; // after the binding: destroyed first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineChipSlider)
};

class InlineChipToggle : public PrimaryButton
{
public:
    explicit InlineChipToggle (juce::String label);
    ~InlineChipToggle() override;

    void attach (juce::AudioProcessorValueTreeState&, const juce::String& parameterId);
    void setValueFontRole (theme::TextRole);
    // On because something else does what it would (not its parameter): drawn on and disabled (the
    // owner's tooltip says why); its parameter keeps its value for when the other setting changes.
    void setImpliedOn (bool);
    bool isImpliedOn() const noexcept { return impliedOn; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::String label;
    bool impliedOn = false;
    std::function<juce::String (bool)> formatter;
    theme::TextRole valueTextRole = theme::text::value;
    std::unique_ptr<TreeButtonBinding> binding;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineChipToggle)
};
} // namespace vimbrel::widgets
