// The names the player reads for modulation destinations: the card and the caption of the control
// ("OSC 1 · A", "AMP · R", "LFO · RATE"), so that controls with the same caption on different
// cards can be told apart in every menu and readout.
#pragma once

#include "vimbrel/widgets/ChoiceDropdown.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace selvane::ui::matrix
{
// "CARD · CAPTION" for destinations 1..58, "OFF" for 0, empty for anything else.
juce::String destinationName (int destination);
// Renames the items of a box filled with the destination choices (ids from 1) and shows the
// selected one by its new name.
void nameDestinationItems (juce::ComboBox&);
// The pop-up of a box over the destination choices (item id = choice index + 1): "OFF", then a
// heading per card with its destinations under it, in columns that never split a card, the
// item of `selectedId` ticked.
juce::PopupMenu groupedDestinationMenu (int selectedId);
// Names a destination box's items and makes its pop-up the grouped list, narrowed as the user types.
void makeDestinationList (vimbrel::widgets::ChoiceDropdown&);
} // namespace selvane::ui::matrix
