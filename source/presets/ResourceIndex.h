// Name lookup of the embedded resources that are found at run time (presets, manifest,
// learning text, previews, application icon).
#pragma once

#include <juce_core/juce_core.h>

namespace BinaryData
{
// The bytes and byte count of the resource with exactly this name ("init_clean_xml"), or null
// and a size of 0. Allocation-free; safe from any thread.
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
} // namespace BinaryData

namespace selvane::presets
{
// The resource name of an embedded file name: spaces and full stops become underscores and
// every other character that is not a letter, digit or underscore is dropped
// ("init_clean.xml" -> "init_clean_xml").
juce::String resourceNameFor (const juce::String& fileName);
} // namespace selvane::presets
