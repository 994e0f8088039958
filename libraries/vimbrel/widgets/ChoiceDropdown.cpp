/*
 * Provides a ComboBox subclass bound to a choice parameter through TreeComboBoxBinding, plus a
 * label box for one control. Its showPopup replaces the stock pop-up with either an async menu
 * from buildShownMenu or, when filterable, a FilterMenu. Both paths end in takePopupResult, which
 * clears the pop-up state and selects the picked id for the binding to act on. FieldBox lays out
 * one unowned control below a text label, either compact or spaced.
 */
#include "vimbrel/widgets/ChoiceDropdown.h"

#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/CommandButton.h"

namespace vimbrel::widgets
{
namespace choice_dropdown
{
// What a closed pop-up's answer does: the box's pop-up state cleared, the picked item chosen.
void takePopupResult (juce::ComboBox& box, int result)
{
    // The pop-up flag is cleared even when the menu was dismissed. A result of 0 means nothing was
    // picked and leaves the selection as it was.
    box.hidePopup();
    if (result != 0)
        box.setSelectedId (result);
}
} // namespace choice_dropdown

ChoiceDropdown::ContainedComboBox::ContainedComboBox (ChoiceDropdown& owner) : juce::ComboBox (juce::String()), dropdown (owner) {}

juce::PopupMenu ChoiceDropdown::ContainedComboBox::buildPopupMenu() const
{
    // This is a copy, so ticking items never changes the box's own root menu. The const_cast is
    // there only because getRootMenu is non-const.
    auto menu = *const_cast<ContainedComboBox*> (this)->getRootMenu();
    if (menu.getNumItems() == 0)
    {
        // A single disabled item with id 1 that cannot be picked.
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);
    }
    else
    {
        const int selected = getSelectedId();
        // The iterator also walks submenus. Items with id 0, such as separators and headers, are
        // left alone.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            auto& item = it.getItem();
            if (item.itemID != 0)
                item.isTicked = item.itemID == selected;
        }
    }

    return menu;
}

void ChoiceDropdown::ContainedComboBox::showPopup()
{
    // JUCE marks the pop-up active before posting this call; a box disabled in between would
    // otherwise stay marked and never open again.
    if (! isEnabled())
    {
        hidePopup();
        return;
    }

    if (dropdown.filterable)
    {
        dropdown.showFilterMenu();
        return;
    }
    auto menu = dropdown.buildShownMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    // The callback runs after the menu closes, by which time the box may already be deleted.
    juce::Component::SafePointer<juce::ComboBox> safe (this);
    menu.showMenuAsync (dropdown.makePopupOptions(), [safe] (int result) {
        auto* alive = safe.getComponent();
        if (alive == nullptr)
            return;
        choice_dropdown::takePopupResult (*alive, result);
        // Focus is handed back to the box once the menu closes.
        if (auto* handler = alive->getAccessibilityHandler())
            handler->grabFocus();
    });
}

ChoiceDropdown::ChoiceDropdown (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& name)
    : box (std::make_unique<ContainedComboBox> (*this))
{
    box->setWantsKeyboardFocus (true);
    box->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    box->setTitle (name);
    box->setTooltip (name);
    box->setHelpText ("Choose " + name.toLowerCase() + ".");
    box->setJustificationType (juce::Justification::centredLeft);
    box->setScrollWheelEnabled (false);

    // Ids start at 1 because a ComboBox uses id 0 to mean no selection. If the parameter is
    // missing or not a choice parameter, the box stays empty.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (parameterId)))
        for (int i = 0; i < choice->choices.size(); ++i)
            box->addItem (choice->choices[i].toUpperCase(), i + 1);

    addAndMakeVisible (*box);
    // The binding is created after the items are added, so the ids it works with already exist in
    // the box.
    binding = std::make_unique<TreeComboBoxBinding> (state, parameterId, *box);
}

ChoiceDropdown::~ChoiceDropdown()
{
    // The filter list goes first and the binding second, both while the box is still alive.
    filterMenu.reset();
    binding.reset();
}

int ChoiceDropdown::getIdealWidth() const
{
    // A missing property converts to false, so the layout is non-compact by default.
    const bool compact = static_cast<bool> (box->getProperties()["vimbrel.compactChoice"]);
    const auto font = theme::fontFor (theme::text::value);
    int widest = 0;
    for (int i = 0; i < box->getNumItems(); ++i)
        widest = juce::jmax (widest, measureTextWidth (font, box->getItemText (i)));
    // For example, a widest item of 100px gives 142 when non-compact. An empty compact box gives
    // its 56px floor.
    return juce::jmax (compact ? 56 : 88, widest + (compact ? 28 : 42));
}

void ChoiceDropdown::setCompact (bool compact)
{
    box->getProperties().set ("vimbrel.compactChoice", compact);
    // The flag is written under a second key too, so code that reads either name sees the same
    // value.
    box->getProperties().set ("selvane.compactChoice", compact);
    resized();
    repaint();
    box->repaint();
}

void ChoiceDropdown::setJustification (juce::Justification justification) { box->setJustificationType (justification); }

void ChoiceDropdown::resized() { box->setBounds (getLocalBounds()); }

void ChoiceDropdown::setPopupMenuBuilder (std::function<juce::PopupMenu()> builder) { popupMenuBuilder = std::move (builder); }

juce::PopupMenu::Options ChoiceDropdown::makePopupOptions() const
{
    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (box.get())
                       .withItemThatMustBeVisible (box->getSelectedId())
                       .withInitiallySelectedItem (box->getSelectedId())
                       .withMinimumWidth (box->getWidth())
                       .withMaximumNumColumns (1)
                       .withStandardItemHeight (box->getHeight());
    // Parenting the menu to the top-level component keeps it inside the editor rather than in its
    // own desktop window. The owner itself is never used as the parent.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        options = options.withParentComponent (top);
    return options;
}

void ChoiceDropdown::showFilterMenu()
{
    const auto options = makePopupOptions();
    // The look-and-feel chooses the parent first. The top-level component is only the fallback.
    auto* parent = box->getLookAndFeel().getParentComponentForMenuOptions (options);
    if (parent == nullptr)
        parent = getTopLevelComponent();
    // The row height follows the box but is capped at 28px.
    filterMenu = std::make_unique<FilterMenu> (buildShownMenu(), juce::jmin (28, box->getHeight()));
    juce::Component::SafePointer<juce::ComboBox> safe (box.get());
    // The list gives the keyboard back to the box itself.
    filterMenu->show (*parent, *box, [safe] (int result) {
        if (auto* alive = safe.getComponent())
            choice_dropdown::takePopupResult (*alive, result);
    });
}

HeaderChoice::HeaderChoice (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& name)
    : ChoiceDropdown (state, parameterId, name)
{
    setCompact (true);
    setJustification (juce::Justification::centredLeft);
}

FieldBox::FieldBox (juce::String labelText) : label (std::move (labelText)) {}

FieldBox::~FieldBox() = default;

void FieldBox::setContent (juce::Component* newContent)
{
    // Setting the same content again does nothing.
    if (newContent == content.getComponent())
        return;
    // The old control is removed only if it is still this box's child, so a control already moved
    // elsewhere keeps its new parent.
    if (auto* old = content.getComponent(); old != nullptr && old->getParentComponent() == this)
        removeChildComponent (old);
    content = newContent;
    if (newContent != nullptr)
        addAndMakeVisible (newContent);
    resized();
}

void FieldBox::setCompact (bool shouldBeCompact)
{
    if (shouldBeCompact == compact)
        return;
    compact = shouldBeCompact;
    resized();
    repaint();
}

// Compact puts the label at the top, up to 22px high. Spaced starts it 30px down; for example,
// with a height of 100 the label spans 30 to 52.
juce::Rectangle<int> FieldBox::getLabelBounds() const
{
    const auto b = getLocalBounds();
    const int h = b.getHeight();
    if (compact)
        return { b.getX(), b.getY(), b.getWidth(), juce::jmin (h, 22) };
    const int top = juce::jmin (h, 30);
    return { b.getX(), b.getY() + top, b.getWidth(), juce::jmin (h - top, 22) };
}

void FieldBox::paint (juce::Graphics& g)
{
    theme::drawText (g, theme::text::label, label, getLabelBounds(), theme::currentTheme().colour (theme::colour::textMuted), labelJustification);
}

void FieldBox::resized()
{
    auto* c = content.getComponent();
    if (c == nullptr)
        return;
    const auto b = getLocalBounds();
    const int h = b.getHeight();
    if (compact)
    {
        const int top = juce::jmin (h, 22);
        // Compact places the content right under the 22px label row, up to 44px high.
        c->setBounds (b.getX(), b.getY() + top, b.getWidth(), juce::jmin (h - top, 44));
    }
    else
    {
        // Spaced starts the content 52px down and insets it 12px on each side. For example, with a
        // height of 80 the content starts at 52 and is 28px high.
        const int top = juce::jmin (h, 52);
        c->setBounds (b.getX() + 12, b.getY() + top, juce::jmax (0, b.getWidth() - 24), juce::jmin (h - top, 44));
    }
}
} // namespace vimbrel::widgets
