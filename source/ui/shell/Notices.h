// Short notices to the user over the editor, such as a settings file that could not be saved.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace selvane::ui
{
enum class NoticeTone
{
    info,
    error
};

// Shows a short notice as a toast over the editor (over the component itself when it is not the
// editor) and writes it to the log with its tone.
void showNotice (juce::Component& editor, const juce::String& text, NoticeTone tone);
} // namespace selvane::ui
