/*
 * Draws and runs the preset strip: two chevron arrows and a browse button at fixed widths around a
 * name field that shows the preset name, a modified mark and a counter. The owner feeds the name,
 * position and label through the setters and gets clicks back through the on* callbacks, each
 * copied before it is called. A press in the name field opens a NameEditor over it. Return or
 * focus loss commits, Escape cancels, and both paths go through releaseNameEditor before laying
 * out again. While the editor exists, paint draws nothing, so the editor alone covers the field.
 */
#include "vimbrel/widgets/PresetNavigator.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/TextFieldStyle.h"

namespace vimbrel::widgets
{
namespace
{
// Fixed pixel widths shared by resized and getNameArea, which must agree: the name area is what is
// left after the same arrow, gap and browse strips. At the default width of 420 the name area is
// 420 - (44 + 8) - (96 + 8 + 44 + 8) = 212 pixels wide.
constexpr int arrowWidth = 44, browseWidth = 96, navGap = 8;

// The rename opens at a press on the name; a double-click's second press then lands in the open
// field, where it would drop the whole name's selection for one word's. That press (and its
// drag, release and double-click) is left to the field's opening, which selected the whole name.
class NameEditor final : public juce::TextEditor
{
public:
    // A single-line editor with no password character.
    NameEditor() : juce::TextEditor (juce::String(), 0) {}

    // The first press this editor sees, if its click count is above one, is the second press of
    // the double-click that opened the field, and it is skipped. skippingPress then keeps that
    // press's drag, release and double-click away from the editor. Because seenPress stays true
    // afterwards, later double-clicks inside the open field select words as usual.
    void mouseDown (const juce::MouseEvent& e) override
    {
        skippingPress = ! seenPress && e.getNumberOfClicks() > 1;
        seenPress = true;
        if (! skippingPress)
            juce::TextEditor::mouseDown (e);
    }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! skippingPress)
            juce::TextEditor::mouseDrag (e);
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! skippingPress)
            juce::TextEditor::mouseUp (e);
    }
    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (! skippingPress)
            juce::TextEditor::mouseDoubleClick (e);
    }

private:
    bool seenPress = false, skippingPress = false;
};

// Builds the state a themed button paints with: hover and down come from the paintButton
// arguments, and focus and enablement from the button itself.
theme::SurfaceState stateOf (const juce::Button& b, bool highlighted, bool down, theme::SurfaceVariant kind)
{
    theme::SurfaceState s;
    s.hovered = highlighted;
    s.pressed = down;
    s.focused = b.hasKeyboardFocus (false);
    s.enabled = b.isEnabled();
    s.variant = kind;
    return s;
}

// Shared setup for all three buttons: an accessible title, a tooltip, keyboard focus and the
// pointing-hand cursor.
void makeFocusableButton (juce::Button& b, const juce::String& title, const juce::String& tooltip)
{
    b.setTitle (title);
    b.setTooltip (tooltip);
    b.setWantsKeyboardFocus (true);
    b.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}
} // namespace

PresetNavigator::ArrowButton::ArrowButton (const juce::String& name, bool isNext) : PrimaryButton (name), next (isNext) {}

// Draws an 18 by 22 chevron centred in the button, pointing right for next and left for previous,
// in the disabled, highlighted or muted text colour.
void PresetNavigator::ArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    theme::paintControlSurface (g, getLocalBounds().toFloat(), stateOf (*this, highlighted, down, theme::variant::iconCommand));
    using namespace theme::colour;
    g.setColour (theme::colourOf (! isEnabled() ? textDisabled : highlighted ? textPrimary : textMuted));
    const auto b = getLocalBounds().toFloat();
    // In a 44-wide button the chevron spans x 13 to 31, since (44 - 18) / 2 = 13.
    const float left = b.getX() + (b.getWidth() - 18.0f) * 0.5f, right = left + 18.0f;
    const float top = b.getY() + (b.getHeight() - 22.0f) * 0.5f, middle = top + 11.0f, bottom = top + 22.0f;
    juce::Path chevron;
    if (next)
    {
        chevron.startNewSubPath (left, top);
        chevron.lineTo (right, middle);
        chevron.lineTo (left, bottom);
    }
    else
    {
        chevron.startNewSubPath (right, top);
        chevron.lineTo (left, middle);
        chevron.lineTo (right, bottom);
    }
    g.strokePath (chevron, juce::PathStrokeType (1.5f));
}

PresetNavigator::BrowseButton::BrowseButton() : PrimaryButton ("BROWSE") {}

// The label is centred in the area left of a small right-pointing chevron. 4 pixels are taken on
// the left and 8 + 9 on the right, so at a width of 96 the text box is 79 wide. The chevron's tip
// sits 7.5 pixels in from the right edge.
void PresetNavigator::BrowseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    theme::paintControlSurface (g, getLocalBounds().toFloat(), stateOf (*this, highlighted, down, theme::variant::command));
    const auto colour = theme::colourOf (isEnabled() ? theme::colour::textPrimary : theme::colour::textDisabled);
    const auto b = getLocalBounds();
    const juce::Rectangle<int> textArea (b.getX() + 4, b.getY(), juce::jmax (0, b.getWidth() - 8 - 9), b.getHeight());
    theme::drawText (g, theme::text::button, getButtonText(), textArea, colour, juce::Justification::centred);

    const float r = static_cast<float> (b.getX() + b.getWidth()) - 9.0f;
    const float cy = static_cast<float> (b.getY()) + static_cast<float> (b.getHeight()) * 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (r - 2.5f, cy - 4.0f);
    chevron.lineTo (r + 1.5f, cy);
    chevron.lineTo (r - 2.5f, cy + 4.0f);
    g.setColour (colour.withAlpha (isEnabled() ? 0.74f : 0.32f));
    g.strokePath (chevron, juce::PathStrokeType (1.25f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

PresetNavigator::PresetNavigator()
    : previousButton (std::make_unique<ArrowButton> ("prev", false)),
      nextButton (std::make_unique<ArrowButton> ("next", true)),
      browseButton (std::make_unique<BrowseButton>())
{
    makeFocusableButton (*previousButton, "Previous preset", "Load the previous preset in this category.");
    makeFocusableButton (*nextButton, "Next preset", "Load the next preset in this category.");
    makeFocusableButton (*browseButton, "Browse presets", "Open the preset browser.");
    addAndMakeVisible (*previousButton);
    addAndMakeVisible (*nextButton);
    addAndMakeVisible (*browseButton);
    // Copies: a callback may replace itself or delete the navigator.
    previousButton->onClick = [this] { if (auto f = onPrevious) f(); };
    nextButton->onClick = [this] { if (auto f = onNext) f(); };
    browseButton->onClick = [this] { if (auto f = onBrowse) f(); };
    setTooltip ("Click name to rename - right-click for preset actions");
    // The default size. resized gives every button the full height, so this height is also theirs.
    setSize (420, 44);
}

PresetNavigator::~PresetNavigator()
{
    presetMenuCallback = nullptr;
    // The editor's destruction can raise its focus loss, whose handler calls commitPresetNameEdit.
    // releaseNameEditor has already cleared nameEditor by then, so that commit returns at once.
    releaseNameEditor();
}

void PresetNavigator::setPresetName (juce::String name, bool isModified)
{
    // The sound becoming modified while its name is typed is the same preset: the rename stays.
    if (nameEditor != nullptr && name != nameBeingEdited)
        cancelPresetNameEdit();
    plainName = std::move (name);
    modified = isModified;
    // The marker is added only to a modified, non-empty name: a modified "Pad" shows "Pad *",
    // while an empty name stays empty rather than showing a bare marker.
    presetName = modified && plainName.isNotEmpty() ? plainName + " *" : plainName;
    repaint();
}

void PresetNavigator::setPosition (int newPosition, int newCount)
{
    // Both values are kept at 1 or more, so setPosition (0, 0) shows 01 / 01.
    position = juce::jmax (1, newPosition);
    count = juce::jmax (1, newCount);
    repaint();
}

void PresetNavigator::setPresetMenuCallback (std::function<void (juce::Component&)> callback) { presetMenuCallback = std::move (callback); }

void PresetNavigator::setCounterLabel (juce::String label)
{
    // An unchanged label skips the repaint.
    if (label == counterLabel)
        return;
    counterLabel = std::move (label);
    repaint();
}

juce::String PresetNavigator::getCounterText() const
{
    // The position is zero-padded to two digits: position 3 of 12 reads 03 / 12.
    return counterLabel.isNotEmpty() ? counterLabel : juce::String::formatted ("%02d / %02d", position, count);
}

juce::Rectangle<int> PresetNavigator::getNameArea() const
{
    auto area = getLocalBounds();
    area.removeFromLeft (arrowWidth + navGap);
    area.removeFromRight (browseWidth + navGap + arrowWidth + navGap);
    return area;
}

// Insets the name area by 8 on each side. It then takes the counter from the right, at its text
// width plus 8, leaves an 8-pixel gap and gives the rest to the name. The counter never takes more
// than the inner width, so on a narrow strip the name shrinks first, down to nothing. For the
// 212-wide area the inner box is 196 wide.
void PresetNavigator::counterLayout (juce::Rectangle<int>& counter, juce::Rectangle<int>& name) const
{
    const auto area = getNameArea();
    auto inner = juce::Rectangle<int> (area.getX() + 8, area.getY(), juce::jmax (0, area.getWidth() - 16), area.getHeight());
    const int counterWidth = juce::jmin (inner.getWidth(), measureTextWidth (theme::fontFor (theme::text::label), getCounterText()) + 8);
    counter = inner.removeFromRight (counterWidth);
    inner.removeFromRight (8);
    name = inner;
}

juce::Rectangle<int> PresetNavigator::getCounterArea() const
{
    juce::Rectangle<int> counter, name;
    counterLayout (counter, name);
    return counter;
}

juce::Rectangle<int> PresetNavigator::getNameTextArea() const
{
    juce::Rectangle<int> counter, name;
    counterLayout (counter, name);
    return name;
}

// Removes the same strips in the same order as getNameArea, so an open editor covers exactly the
// name area.
void PresetNavigator::resized()
{
    auto area = getLocalBounds();
    previousButton->setBounds (area.removeFromLeft (arrowWidth));
    area.removeFromLeft (navGap);
    browseButton->setBounds (area.removeFromRight (browseWidth));
    area.removeFromRight (navGap);
    nextButton->setBounds (area.removeFromRight (arrowWidth));
    area.removeFromRight (navGap);
    if (nameEditor != nullptr)
        nameEditor->setBounds (area);
}

void PresetNavigator::paint (juce::Graphics& g)
{
    // With the editor open nothing is painted: the editor lies over the name area.
    if (nameEditor != nullptr)
        return;
    juce::Rectangle<int> counter, name;
    counterLayout (counter, name);

    theme::SurfaceState s;
    s.hovered = nameHovered;
    s.variant = theme::variant::textInput;
    theme::paintControlSurface (g, getNameArea().toFloat(), s);
    const auto nameColour = theme::colourOf (theme::colour::textPrimary);
    // The two strings differ only when the marker was appended.
    if (presetName != plainName)
    {
        // The modified mark is drawn whole after the name: a long name gives way to it rather
        // than cutting it off with the rest of its end.
        const juce::String mark = presetName.substring (plainName.length());
        const auto font = theme::fontFor (theme::text::subtitle);
        // The mark keeps its full width, up to the width of the name box. The name gets the rest
        // and is then narrowed to its own text width, so the mark follows the text directly
        // instead of sitting at the far right.
        const int markWidth = juce::jmin (name.getWidth(), measureTextWidth (font, mark) + 1);
        auto nameOnly = name.withTrimmedRight (markWidth);
        nameOnly.setWidth (juce::jmin (nameOnly.getWidth(), measureTextWidth (font, plainName) + 1));
        theme::drawText (g, theme::text::subtitle, plainName, nameOnly, nameColour, juce::Justification::centredLeft);
        theme::drawText (g, theme::text::subtitle, mark, name.withLeft (nameOnly.getRight()).withWidth (markWidth), nameColour,
                         juce::Justification::centredLeft);
    }
    else
    {
        theme::drawText (g, theme::text::subtitle, presetName, name, nameColour, juce::Justification::centredLeft);
    }
    theme::drawText (g, theme::text::label, getCounterText(), counter, theme::colourOf (theme::colour::textMuted), juce::Justification::centredLeft);
}

void PresetNavigator::mouseMove (const juce::MouseEvent& e)
{
    // Hover is tracked only over the name area, and only a change repaints that area.
    const bool inside = getNameArea().contains (e.getPosition());
    if (inside == nameHovered)
        return;
    nameHovered = inside;
    repaint (getNameArea());
}

void PresetNavigator::mouseExit (const juce::MouseEvent&)
{
    if (! nameHovered)
        return;
    nameHovered = false;
    repaint (getNameArea());
}

// Presses outside the name area are left alone here, since the buttons take their own. A
// popup-menu press calls a copy of the owner's menu callback; any other press opens the rename.
void PresetNavigator::mouseDown (const juce::MouseEvent& e)
{
    if (! getNameArea().contains (e.getPosition()))
        return;
    if (e.mods.isPopupMenu())
    {
        if (auto callback = presetMenuCallback)
            callback (*this);
        return;
    }
    beginPresetNameEdit();
}

// A second open is ignored. The rename starts from the name without its marker, and that name is
// kept in nameBeingEdited, so setPresetName and the commit can tell whether the preset changed in
// the meantime. The editor is laid out through resized before its text is selected and it takes
// focus.
void PresetNavigator::beginPresetNameEdit()
{
    if (nameEditor != nullptr)
        return;
    nameBeingEdited = plainName;
    nameEditor = std::make_unique<NameEditor>();
    nameEditor->setText (plainName, true);
    styleTextEditor (*nameEditor, text_field::name);
    nameEditor->setFont (theme::fontFor (theme::text::subtitle));
    nameEditor->applyFontToAllText (theme::fontFor (theme::text::subtitle));
    nameEditor->setIndents (8, 0);
    // The editor may be destroyed inside these: they call a member and touch nothing after.
    nameEditor->onReturnKey = [this] { commitPresetNameEdit(); };
    nameEditor->onEscapeKey = [this] { cancelPresetNameEdit(); };
    nameEditor->onFocusLost = [this] { commitPresetNameEdit(); };
    addAndMakeVisible (*nameEditor);
    resized();
    nameEditor->selectAll();
    nameEditor->grabKeyboardFocus();
    repaint();
}

void PresetNavigator::releaseNameEditor()
{
    // Cleared before destruction: the focus change the destruction raises finds no editor.
    auto doomed = std::move (nameEditor);
    doomed.reset();
}

void PresetNavigator::commitPresetNameEdit()
{
    // The trimmed text is read before the editor goes. The rename is passed on only if it is
    // non-empty and the shown name is still the one the rename began from; otherwise the field
    // just closes. Because the modified flag is kept, a modified preset renamed to Bass shows
    // "Bass *".
    if (nameEditor == nullptr)
        return;
    const auto text = nameEditor->getText().trim();
    const bool sameDocument = plainName == nameBeingEdited;
    releaseNameEditor();
    resized();
    repaint();
    if (text.isNotEmpty() && sameDocument)
    {
        setPresetName (text, modified);
        if (auto callback = onRename) // last: the owner may delete the navigator
            callback (text);
    }
}

// Closes the editor without reading it; the shown name stays as it was.
void PresetNavigator::cancelPresetNameEdit()
{
    if (nameEditor == nullptr)
        return;
    releaseNameEditor();
    resized();
    repaint();
}
} // namespace vimbrel::widgets
