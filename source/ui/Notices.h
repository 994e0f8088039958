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

// Shows a short notice over the editor as a toast in its tone, and writes it to the log.
void showNotice (juce::Component& editor, const juce::String& text, NoticeTone tone);
} // namespace selvane::ui
