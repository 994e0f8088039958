// Builds each destination's card-and-caption name and puts it on the items of a destination box.
#include "ui/matrix/DestinationNames.h"

namespace selvane::ui::matrix
{
namespace
{
// Index = destination index (the choice index of a target's destination parameter).
const char* const kNames[] {
    "OFF",
    "FILTER|CUTOFF",     "DRIVE|AMOUNT",      "AMP|GAIN",          "OSC 1|SHAPE",        "OSC 2|SHAPE",
    "SUB|LEVEL",         "VOICE|PITCH",       "OSC 1|LEVEL",       "OSC 2|LEVEL",        "OSC LINK|DETUNE",
    "OSC LINK|DETUNE HZ", "OSC LINK|PHASE",   "SUB|SHAPE",         "FILTER|RESO",        "FILTER|ENV",
    "OSC LINK|DRIFT",    "LFO|RATE",          "LFO|DEPTH",         "MASTER|OUTPUT",      "NOISE|LEVEL",
    "OSC 1|PW",          "OSC 2|PW",          "OSC LINK|MORPH",    "OSC LINK|BEAT",      "OSC LINK|SPREAD",
    "FILTER|PHASE MIX",  "FILTER|NOTCH",      "DRIVE|FEEDBACK",    "MB DRIVE|LOW",       "MB DRIVE|MID",
    "MB DRIVE|HIGH",     "MOD FX|RATE",       "MOD FX|DEPTH",      "POST EQ|NOTCH",      "OSC 1|A",
    "OSC 1|D",           "OSC 1|S",           "OSC 1|R",           "OSC 2|A",            "OSC 2|D",
    "OSC 2|S",           "OSC 2|R",           "AMP|A",             "AMP|D",              "AMP|S",
    "AMP|R",             "FILTER|A",          "FILTER|D",          "FILTER|S",           "FILTER|R",
    "PERFORM|MACRO 1",   "PERFORM|MACRO 2",   "PERFORM|MACRO 3",   "PERFORM|MACRO 4",    "OSC 1|SEMI",
    "OSC 1|FINE",        "OSC 2|SEMI",        "OSC 2|FINE",
};
constexpr int kCount = static_cast<int> (sizeof (kNames) / sizeof (kNames[0]));
static_assert (kCount == 59, "one name per destination choice");
} // namespace

juce::String destinationName (int destination)
{
    if (destination < 0 || destination >= kCount)
        return {};
    return juce::String (kNames[destination]).replace ("|", juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")));
}

void nameDestinationItems (juce::ComboBox& box)
{
    // Read before renaming: the box counts an item selected only while its label shows its text.
    const int selected = box.getSelectedId();
    for (int i = 0; i < box.getNumItems(); ++i)
        if (const auto id = box.getItemId (i); id >= 1 && id <= kCount)
            box.changeItemText (id, destinationName (id - 1));
    if (selected != 0)
        box.setSelectedId (selected, juce::dontSendNotification);
}

juce::PopupMenu groupedDestinationMenu (int selectedId)
{
    juce::PopupMenu menu;
    menu.addItem (1, destinationName (0), true, selectedId == 1);
    // Cards in the order they first appear; each card's destinations in index order.
    juce::StringArray cards;
    for (int d = 1; d < kCount; ++d)
        cards.addIfNotAlreadyThere (juce::String (kNames[d]).upToFirstOccurrenceOf ("|", false, false));
    constexpr int kRowsPerColumn = 20;
    int rows = 1;
    for (const auto& card : cards)
    {
        int count = 0;
        for (int d = 1; d < kCount; ++d)
            count += juce::String (kNames[d]).startsWith (card + "|") ? 1 : 0;
        if (rows + count + 1 > kRowsPerColumn)
        {
            menu.addColumnBreak();
            rows = 0;
        }
        menu.addSectionHeader (card);
        ++rows;
        for (int d = 1; d < kCount; ++d)
            if (juce::String (kNames[d]).startsWith (card + "|"))
            {
                menu.addItem (d + 1, destinationName (d), true, d + 1 == selectedId);
                ++rows;
            }
    }
    return menu;
}

void makeDestinationList (vimbrel::widgets::ChoiceDropdown& dropdown)
{
    nameDestinationItems (dropdown.getComboBox());
    // Fifty-eight destinations read best grouped by card, the current one ticked, and found by typing.
    dropdown.setPopupMenuBuilder ([box = &dropdown.getComboBox()] { return groupedDestinationMenu (box->getSelectedId()); });
    dropdown.setFilterable (true);
}
} // namespace selvane::ui::matrix
