/*
 * Shows a choice parameter as a row of toggle cells in one radio group, one cell per label. A
 * click on a cell that turns on writes its index to the parameter through the ParameterBinding and
 * then calls onChange. Changes arriving through the binding call syncFromParameter, which sets
 * toggle states without notification, so no click handler runs for them. resized shares the
 * control's width evenly among the cells.
 */
#include "vimbrel/widgets/SegmentedControl.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/CommandButton.h"

#include <atomic>

namespace vimbrel::widgets
{
namespace
{
// A process-wide atomic counter gives each control its own radio group id; the first is 2001.
int nextRadioGroup()
{
    static std::atomic<int> counter { 2000 };
    return ++counter;
}
} // namespace

SegmentCell::SegmentCell (juce::String label) : PrimaryButton (label)
{
    setClickingTogglesState (true);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setButtonText (label);
    setTitle (label);
    setSize (getPreferredWidth(), 44);
    repaint();
}

int SegmentCell::getPreferredWidth() const
{
    // A caption 15 px wide gets 44 px; one 40 px wide gets 64 px.
    return juce::jmax (44, measureTextWidth (theme::fontFor (theme::text::overline), getButtonText().toUpperCase()) + 24);
}

void SegmentCell::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    theme::SurfaceState s;
    s.hovered = highlighted;
    s.pressed = down;
    s.selected = getToggleState();
    s.focused = hasKeyboardFocus (false);
    s.enabled = isEnabled();
    s.variant = theme::variant::choice;
    theme::paintControlSurface (g, getLocalBounds().toFloat(), s);

    using namespace theme::colour;
    const auto& t = theme::currentTheme();
    // Disabled cells are dimmed; a selected or hovered cell uses primary text, any other muted.
    const auto colour = ! isEnabled() ? t.colour (textDisabled) : getToggleState() || highlighted ? t.colour (textPrimary) : t.colour (textMuted);
    g.setColour (colour);
    g.setFont (textFont());
    // One line with a minimum horizontal scale of 1.0, so the caption is never squeezed sideways.
    g.drawFittedText (getButtonText().toUpperCase(), textArea(), juce::Justification::centred, 1, 1.0f);
}

juce::Rectangle<int> SegmentCell::textArea() const
{
    // The inset is 3 px, but at most an eighth of the width: a 16 px cell keeps 2 px each side.
    return getLocalBounds().reduced (juce::jmin (kTextInset, getWidth() / 8), 0);
}

juce::Font SegmentCell::textFont() const
{
    // A narrow cell drops the caption's letter spacing, then its size, before its text meets the edges.
    return theme::fontFitting (theme::text::overline, getButtonText().toUpperCase(), static_cast<float> (textArea().getWidth()),
                               kSmallestTextHeight);
}

SegmentedControl::SegmentedControl (juce::AudioParameterChoice& p, juce::StringArray labels) : parameter (p), radioGroup (nextRadioGroup())
{
    int total = 0;
    for (int i = 0; i < labels.size(); ++i)
    {
        auto cell = std::make_unique<SegmentCell> (labels[i]);
        cell->setRadioGroupId (radioGroup, juce::sendNotification);
        cell->setEnabled (i < parameter.choices.size()); // a cell with no choice behind it writes nothing
        cell->onClick = [this, i] { cellClicked (i); };
        addAndMakeVisible (*cell);
        // Preferred widths are summed to give the control its starting width.
        preferredWidths.push_back (cell->getPreferredWidth());
        total += preferredWidths.back();
        cells.push_back (std::move (cell));
    }
    listener = std::make_unique<ParameterBinding> (parameter, [this] (float) {
        ++refreshCount;
        syncFromParameter();
    });
    syncFromParameter();
    setSize (total, 44);
}

SegmentedControl::~SegmentedControl()
{
    // The binding goes before the cells, so no refresh runs into a half-destroyed control.
    listener.reset();
}

void SegmentedControl::cellClicked (int index)
{
    // The radio group turns the previous cell off with a click of its own: only the cell that
    // came on acts.
    if (! cells[static_cast<size_t> (index)]->getToggleState())
        return;
    if (index >= parameter.choices.size())
    {
        // A disabled cell can still be turned on programmatically; the parameter's index is
        // restored over it.
        syncFromParameter();
        return;
    }
    // Re-clicking the current choice writes nothing and does not call onChange.
    if (index == parameter.getIndex())
        return;
    listener->setValueAsCompleteGesture (static_cast<float> (index));
    // A copy is called, so the callback may reassign onChange while it runs.
    if (auto callback = onChange)
        callback (index);
}

void SegmentedControl::syncFromParameter()
{
    const int current = parameter.getIndex();
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i]->setToggleState (static_cast<int> (i) == current, juce::dontSendNotification);
}

void SegmentedControl::resized()
{
    const int n = static_cast<int> (cells.size());
    if (n == 0)
        return;
    const auto b = getLocalBounds();
    const int width = juce::jmax (0, b.getWidth());
    int x = b.getX();
    for (int i = 0; i < n; ++i)
    {
        // Leftover pixels go one each to the first cells: 100 px over 3 cells gives 34, 33 and 33.
        const int w = width / n + (i < width % n ? 1 : 0);
        cells[static_cast<size_t> (i)]->setBounds (x, b.getY(), w, b.getHeight());
        x += w;
    }
}
} // namespace vimbrel::widgets
