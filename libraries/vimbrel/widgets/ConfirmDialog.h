// A modal question raised with one call and then forgotten: confirm, an optional secondary
// choice, cancel, and an optional checkbox. Exactly one callback runs, after the dialog is gone.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vimbrel::widgets
{
struct ConfirmDialog
{
    struct Config
    {
        juce::String title;
        juce::String message;                 // up to five lines are shown
        juce::String confirmLabel { "Confirm" };
        juce::String secondaryLabel;          // no secondary button when empty
        juce::String cancelLabel { "Cancel" }; // no cancel button when empty: a notice with one answer
        int kind = 0;                         // 1 = destructive: warning sign, confirm in the error colour
        juce::String checkboxLabel;           // no checkbox when empty
        bool checkboxTicked = false;
        std::function<void (bool)> onCheckbox; // the tick, when the dialog is confirmed
    };

    // Covers the parent with the dialog and returns at once. Any callback may be empty. A dialog
    // whose parent is deleted while it is open goes away without calling anything.
    static void show (juce::Component& parent, Config config, std::function<void()> onConfirm,
                      std::function<void()> onCancel, std::function<void()> onSecondary);

    // How many confirmation dialogs are open.
    static int getNumOpen();
};
} // namespace vimbrel::widgets
