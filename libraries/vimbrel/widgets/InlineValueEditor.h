// A themed one-line text editor opened over a control so the user can type a value.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace vimbrel::widgets::inline_value_editor
{
struct Config
{
    juce::String text;                               // shown fully selected
    juce::Font font;
    juce::Justification justification { juce::Justification::centred };
    std::optional<juce::Colour> textColour;          // default text.primary (also caret)
    std::optional<juce::Colour> highlightColour;     // default accent.primary at 35 %
    std::optional<juce::Colour> backgroundColour;
    std::optional<juce::Colour> outlineColour;
    std::optional<juce::Colour> focusedOutlineColour;
    juce::BorderSize<int> border { 1, 8, 1, 8 };
    int leftIndent = 0;
    int topIndent = 0;
    std::function<void (const juce::String& text)> onCommit; // Return, or focus moving away
    std::function<void()> onCancel;                           // Escape
};

// Opens the editor as a child of `host` over `bounds` and gives it keyboard focus. The caller
// owns it and closes editing by destroying it, typically from onCommit or onCancel. Editing
// ends once: after the first commit or cancel the editor ignores further keys and focus changes.
std::unique_ptr<juce::TextEditor> begin (juce::Component& host, juce::Rectangle<int> bounds, Config config);
} // namespace vimbrel::widgets::inline_value_editor
