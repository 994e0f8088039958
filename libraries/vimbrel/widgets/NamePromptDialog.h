// A modal prompt for one line of text (a preset name) raised with one call and then forgotten.
// Exactly one callback runs, after the dialog is gone; the accepted name is trimmed.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vimbrel::widgets
{
struct NamePromptDialog
{
    struct Config
    {
        juce::String title;
        juce::String message;
        juce::String initialText;
        juce::String acceptLabel { "Save" };
        juce::String cancelLabel { "Cancel" };
        juce::String accessibleTitle { "Name prompt dialog" };
    };

    // Covers the parent with the prompt and returns at once; the accept button is enabled only
    // while the trimmed text is not empty. A prompt whose parent is deleted while it is open goes
    // away without calling anything.
    static void show (juce::Component& parent, Config config, std::function<void (juce::String)> onAccept,
                      std::function<void()> onCancel);

    // How many name prompts are open.
    static int getNumOpen();
};
} // namespace vimbrel::widgets
