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

// Shows a short notice over the editor. The toast overlay is not built yet: until it is, the
// notice goes to the log with its tone, so nothing the user should hear about is dropped.
void showNotice (juce::Component& editor, const juce::String& text, NoticeTone tone);
} // namespace selvane::ui
