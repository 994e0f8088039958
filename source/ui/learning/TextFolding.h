// Case-insensitive text that reads the same under every process locale. JUCE changes case through
// the C library's current locale: under "C" only ASCII letters change, and under a Turkish locale
// "I" lowers to a dotless i. Search, tags and every comparison that ignores case go through here.
#pragma once

#include <juce_core/juce_core.h>

namespace selvane::ui::text
{
// Unicode simple case folding (to lower case), one code point at a time.
juce::juce_wchar foldCharacter (juce::juce_wchar c) noexcept;
juce::juce_wchar upperCharacter (juce::juce_wchar c) noexcept;

juce::String foldCase (const juce::String& text);
juce::String toUpper (const juce::String& text);

bool equalsIgnoringCase (const juce::String& a, const juce::String& b);
// True when the folded haystack holds the folded needle; an empty needle is always found.
bool containsIgnoringCase (const juce::String& haystack, const juce::String& needle);

// Unicode letter and digit classes (any script), for names typed by the user.
bool isLetter (juce::juce_wchar c) noexcept;
bool isLetterOrDigit (juce::juce_wchar c) noexcept;
} // namespace selvane::ui::text
