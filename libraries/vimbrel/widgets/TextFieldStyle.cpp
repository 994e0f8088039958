/*
 * Gives every single-line text field the same setup and themed colours, and guards what is typed
 * or pasted into it. styleTextEditor configures an editor and installs a WellFormedTextFilter;
 * setCheckedInputFilter installs one that wraps a caller's filter. The filter refuses a whole
 * insertion whose bytes are not well-formed UTF-8, keeps only line breaks and printable
 * characters, and only then passes the result to the wrapped filter, so the inner filter never
 * sees refused or control text.
 */
#include "vimbrel/widgets/TextFieldStyle.h"

#include "vimbrel/theme/Theme.h"
#include "vimbrel/Utf8.h"
#include "vimbrel/theme/Typography.h"

#include <cstring>

namespace vimbrel::widgets
{
void styleTextEditor (juce::TextEditor& editor, TextFieldKind kind)
{
    editor.setMultiLine (false, true);
    editor.setReturnKeyStartsNewLine (false);
    editor.setWantsKeyboardFocus (true);
    editor.setBorder (juce::BorderSize<int> (1, 8, 1, 8));
    editor.setIndents (8, 0);
    // The editor owns the filter (second argument true). A later setCheckedInputFilter replaces
    // it, but a later styleTextEditor would drop a caller's filter installed before it.
    editor.setInputFilter (new WellFormedTextFilter(), true);

    // A kind outside these four keeps the editor's current justification and font; only the
    // colours below are applied.
    if (kind == text_field::search || kind == text_field::name || kind == text_field::plain)
    {
        editor.setJustification (juce::Justification::centredLeft);
        editor.setFont (theme::fontFor (theme::text::body));
        // setFont only affects text typed from now on, so text already in the editor is restyled
        // here as well.
        editor.applyFontToAllText (theme::fontFor (theme::text::body));
    }
    else if (kind == text_field::numericValue)
    {
        editor.setJustification (juce::Justification::centredRight);
        editor.setFont (theme::fontFor (theme::text::value));
        editor.applyFontToAllText (theme::fontFor (theme::text::value));
    }

    using namespace theme::colour;
    const auto& theme = theme::currentTheme();
    editor.setColour (juce::TextEditor::backgroundColourId, theme.colour (theme.surfaceStyle (theme::surface::controlValue).fill));
    editor.setColour (juce::TextEditor::textColourId, theme.colour (textPrimary));
    editor.setColour (juce::TextEditor::outlineColourId, theme.colour (borderSubtle));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, theme.colour (borderFocus));
    editor.setColour (juce::TextEditor::highlightColourId, theme.colour (accentPrimary).withAlpha (0.35f));
    editor.setColour (juce::TextEditor::highlightedTextColourId, theme.colour (textPrimary));
    editor.setColour (juce::CaretComponent::caretColourId, theme.colour (accentPrimary));
    // Text already in the editor would otherwise keep its earlier colour.
    editor.applyColourToAllText (theme.colour (textPrimary));
}

WellFormedTextFilter::WellFormedTextFilter (std::unique_ptr<juce::TextEditor::InputFilter> innerFilter) : inner (std::move (innerFilter)) {}

juce::String WellFormedTextFilter::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    const char* bytes = newInput.toRawUTF8();
    // One bad byte refuses the whole insertion: the empty result inserts nothing.
    if (! isWellFormedUtf8 (bytes, std::strlen (bytes)))
        return {};
    juce::String kept;
    // The kept text is never longer than the input, so one allocation is enough.
    kept.preallocateBytes (std::strlen (bytes));
    // Keeps CR and LF and drops the other C0 controls (below 0x20), DEL (0x7f) and the C1 range
    // 0x80 to 0x9f; for example, a tab (0x09) is dropped and 'é' (0xe9) is kept.
    for (auto c : newInput)
        if (c == '\n' || c == '\r' || (c >= 0x20 && c != 0x7f && ! (c >= 0x80 && c < 0xa0)))
            kept += c; // the editor itself turns line breaks into spaces on one line
    // The wrapped filter only ever receives text that has already been checked and stripped.
    return inner != nullptr ? inner->filterNewText (editor, kept) : kept;
}

void setCheckedInputFilter (juce::TextEditor& editor, std::unique_ptr<juce::TextEditor::InputFilter> filter)
{
    // The new filter takes ownership of the caller's filter and replaces whatever filter the
    // editor had.
    editor.setInputFilter (new WellFormedTextFilter (std::move (filter)), true);
}
} // namespace vimbrel::widgets
