// The one reader of user preset files: the browser's scan, digest, loading and audition and the
// "load preset from file" command all read a preset file through it.
#pragma once

#include "ui/RegularFile.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace selvane::ui
{
// The folder the save commands write and the browser lists: ~/.config/Selvane/User. It does not
// follow VIMBREL_SETTINGS_HOME.
juce::File userPresetFolder();

// The preset document of a file, or null. Only a regular file is opened (a FIFO would block the
// reader and a device never ends); at most kMaxStateBytes are read, the bytes must be strict
// UTF-8, and the text then goes through the guarded state reader.
std::unique_ptr<juce::XmlElement> readUserPresetFile (const juce::File& file);

// The same checks for bytes already in memory (what readUserPresetFile does after reading).
std::unique_ptr<juce::XmlElement> parseUserPresetText (const char* data, size_t size);
} // namespace selvane::ui
