// The user preset folder as the browser lists it: one entry per "*.xml" file directly in it.
#pragma once

#include "presets/Catalogue.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace selvane::ui::views
{
// The entry of one user preset file. A file the reader refuses is still an entry, named by its
// file name, with no description or tags, and not available.
presets::Catalogue::Entry parseUserPresetEntry (const juce::File& file);
// The same from a document already read (null when the reader refused the file).
presets::Catalogue::Entry userPresetEntryFromXml (const juce::File& file, const juce::XmlElement* xml);

// The "*.xml" names directly in the folder (not recursive), as files. A name that is not valid
// UTF-8 is skipped with a log line: it cannot become text safely.
std::vector<juce::File> listUserPresetFiles (const juce::File& folder);

// Display-name order: natural (numbers by value), ignoring case the same in every locale; the key
// decides ties so that the order is always the same.
int compareNaturalIgnoringCase (const juce::String& a, const juce::String& b);
// The same for texts already folded (text::foldCase), as a sort that keeps its keys uses it.
int compareNaturalFolded (const juce::String& x, const juce::String& y);
bool userEntryComesBefore (const presets::Catalogue::Entry& a, const presets::Catalogue::Entry& b);
} // namespace selvane::ui::views
