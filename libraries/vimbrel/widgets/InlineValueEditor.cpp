#include "vimbrel/widgets/InlineValueEditor.h"

#include "vimbrel/theme/Theme.h"
#include "vimbrel/widgets/TextFieldStyle.h"

namespace vimbrel::widgets::inline_value_editor
{
namespace
{
// Opened from a pop-up menu's item, the editor takes the keyboard while its window's focus is
// still out; when the focus comes back, JUCE hands it to what had it before (the control under
// the editor) without telling the editor, so typing would reach the control and the editor would
// stay open. Until it commits or cancels, the editor takes such a focus back, and a key that
// reaches the control before it has (the focus news comes later) is the editor's too.
class ValueTextEditor final : public juce::TextEditor, private juce::FocusChangeListener, private juce::KeyListener
{
public:
    ValueTextEditor (juce::Component& host, std::shared_ptr<bool> isFinished)
        : juce::TextEditor (juce::String(), 0), control (&host), finished (std::move (isFinished))
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
        host.addKeyListener (this);
    }
    ~ValueTextEditor() override
    {
        if (control != nullptr)
            control->removeKeyListener (this);
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    }

private:
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        if (*finished || origin != control.getComponent() || hasKeyboardFocus (false) || ! isShowing())
            return false;
        grabKeyboardFocus();
        return juce::TextEditor::keyPressed (key);
    }
    using juce::TextEditor::keyPressed;

    void globalFocusChanged (juce::Component*) override
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (*finished || focused == nullptr || focused == this || ! isShowing())
            return;
        if (focused == getParentComponent() || focused == getTopLevelComponent())
            grabKeyboardFocus();
    }

    juce::Component::SafePointer<juce::Component> control;
    std::shared_ptr<bool> finished;
};
} // namespace

std::unique_ptr<juce::TextEditor> begin (juce::Component& host, juce::Rectangle<int> bounds, Config config)
{
    // Return and focus loss can both arrive (a Return whose commit leaves the editor open, then a
    // click elsewhere); only the first of commit and cancel counts.
    auto finished = std::make_shared<bool> (false);
    auto editor = std::make_unique<ValueTextEditor> (host, finished);
    styleTextEditor (*editor, text_field::numericValue);
    editor->setMultiLine (false);
    editor->setReturnKeyStartsNewLine (false);
    editor->setEscapeAndReturnKeysConsumed (true);

    editor->setBorder (config.border);
    editor->setIndents (config.leftIndent, config.topIndent);
    editor->setJustification (config.justification);
    editor->setFont (config.font);
    editor->applyFontToAllText (config.font);

    const auto& theme = theme::currentTheme();
    const auto textColour = config.textColour.value_or (theme.colour (theme::colour::textPrimary));
    const auto highlight = config.highlightColour.value_or (theme.colour (theme::colour::accentPrimary).withAlpha (0.35f));
    if (config.backgroundColour)
        editor->setColour (juce::TextEditor::backgroundColourId, *config.backgroundColour);
    if (config.outlineColour)
        editor->setColour (juce::TextEditor::outlineColourId, *config.outlineColour);
    if (config.focusedOutlineColour)
        editor->setColour (juce::TextEditor::focusedOutlineColourId, *config.focusedOutlineColour);
    editor->setColour (juce::TextEditor::textColourId, textColour);
    editor->setColour (juce::TextEditor::highlightedTextColourId, textColour);
    editor->setColour (juce::TextEditor::highlightColourId, highlight);
    editor->setColour (juce::CaretComponent::caretColourId, textColour);

    editor->setText (config.text, false);
    editor->selectAll();

    host.addAndMakeVisible (*editor);
    editor->setBounds (bounds);

    // The callbacks are copied to the stack before running because running them usually destroys
    // the editor.
    juce::Component::SafePointer<juce::TextEditor> weak (editor.get());
    auto commit = [finished, weak, onCommit = config.onCommit] {
        if (*finished || weak == nullptr)
            return;
        *finished = true;
        const auto text = weak->getText();
        if (auto callback = onCommit)
            callback (text);
    };
    editor->onReturnKey = commit;
    editor->onFocusLost = commit;
    editor->onEscapeKey = [finished, onCancel = config.onCancel] {
        if (*finished)
            return;
        *finished = true;
        if (auto callback = onCancel)
            callback();
    };

    editor->grabKeyboardFocus();
    return editor;
}
} // namespace vimbrel::widgets::inline_value_editor
