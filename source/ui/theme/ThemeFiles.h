// Custom theme files: the product's token-section form, the widget library's forms, the
// template written into the themes folder, and reading a theme file safely.
#pragma once

#include "vimbrel/theme/ThemeJson.h"

#include <juce_core/juce_core.h>

namespace selvane::ui
{
// The template text: the current palette in the token-section form, one line of JSON.
juce::String makeCustomThemeTemplateJson();

// Sets the colour from json[section][key] ("#RRGGBB" or "#AARRGGBB", alpha first); leaves it
// unchanged when the section is not an object, the key is missing or the text is malformed.
void readThemeColour (const juce::var& json, const juce::String& section, const juce::String& key, juce::Colour& colour);

// Reads a token-section theme into the palette. Refused (error set when given, palette untouched)
// when json is not an object or holds no section object; otherwise the base tokens are reset to
// the first built-in dark palette, then every colour given is read.
bool applyTokenSectionTheme (const juce::var& json, juce::String* error);

// A library-form text read through the library's readers (a version-1 text migrated first). Any
// message, a contrast warning included, is copied into error: the caller treats it as failure.
vimbrel::theme::ThemeLoadResult parseVimbrelThemeJson (const juce::String& text, juce::String& error);

// Whether a text is in one of the library's forms: "schema" starting with "vimbrel.theme.", a
// "colors" object, or the flat version-1 form. Everything else goes to the token-section reader.
bool isLibraryThemeForm (const juce::var& parsed, const juce::String& text);

// Parses a theme text after the library's guard against texts that would overflow JUCE's JSON
// reader; a refused text gives void and the reason in error.
juce::var parseThemeText (const juce::String& text, juce::String& error);

// Classifies the text and installs it as the palette and the library's current theme. Empty on
// success; otherwise why it was refused, with nothing changed.
juce::String installThemeText (const juce::String& text);

// The text of a theme file, or why it cannot be imported. Only a regular file is opened (a FIFO
// would block and a device never ends), at most vimbrel::theme::maximumThemeTextLength bytes are
// read, and the bytes must be UTF-8 before they become text.
struct ThemeFileText
{
    juce::String text;
    juce::String error;
};
ThemeFileText readThemeFile (const juce::File& file);

// Writes the text to a temporary file beside the target, checks the write and renames it over
// the target; false (and the target untouched) when any step fails.
bool writeTextFileReplacing (const juce::File& target, const juce::String& text);

// ~/.config/Selvane/Themes (it does not follow VIMBREL_SETTINGS_HOME).
juce::File themesFolderLocation();
} // namespace selvane::ui
