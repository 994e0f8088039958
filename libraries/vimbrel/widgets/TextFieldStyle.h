// The common look of every single-line text field.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vimbrel::widgets
{
using TextFieldKind = int;

namespace text_field
{
constexpr TextFieldKind search = 0, name = 1, numericValue = 2, plain = 3;
} // namespace text_field

// Single line, themed colours, 1/8 px borders; numeric value fields are right-aligned in the
// value font, the other kinds left-aligned in the body font. Typed or pasted text that is not
// well-formed UTF-8 is refused (see WellFormedTextFilter).
void styleTextEditor (juce::TextEditor&, TextFieldKind kind);

// Refuses text whose bytes are not strict UTF-8 (JUCE's X11 clipboard reader copies another
// program's bytes into a string unchecked) and drops control characters; then hands the text to
// an optional filter of the caller's.
class WellFormedTextFilter : public juce::TextEditor::InputFilter
{
public:
    explicit WellFormedTextFilter (std::unique_ptr<juce::TextEditor::InputFilter> inner = nullptr);
    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;

private:
    std::unique_ptr<juce::TextEditor::InputFilter> inner;
};

// Installs a caller's own filter behind the UTF-8 check.
void setCheckedInputFilter (juce::TextEditor&, std::unique_ptr<juce::TextEditor::InputFilter> filter);
} // namespace vimbrel::widgets
