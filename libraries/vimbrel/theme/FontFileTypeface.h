// A typeface read from a font file held in memory (the embedded faces).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace vimbrel::theme
{
// The file's first face, its glyphs and kerning read through FreeType as JUCE reads them, so
// that text draws as with juce::Typeface::createSystemTypefaceFor (data, size). Unlike that
// call, it leaves the system's fonts alone: JUCE's first one scans every font file installed
// (FT_New_Face on each), which took about half the start of an editor. A system font asked for
// later (JUCE's fallback for a character these faces lack) still scans then, as before.
// Null when FreeType cannot read the file.
juce::Typeface::Ptr typefaceFromFontFile (const void* data, std::size_t size);
} // namespace vimbrel::theme
