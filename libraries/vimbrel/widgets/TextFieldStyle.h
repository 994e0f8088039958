// The common look of every single-line text field.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimbrel::widgets
{
using TextFieldKind = int;

namespace text_field
{
constexpr TextFieldKind search = 0, name = 1, numericValue = 2, plain = 3;
} // namespace text_field

// Single line, themed colours, 1/8 px borders; numeric value fields are right-aligned in the
// value font, the other kinds left-aligned in the body font.
void styleTextEditor (juce::TextEditor&, TextFieldKind kind);
} // namespace vimbrel::widgets
