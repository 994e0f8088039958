/*
 * Builds a JUCE CustomTypeface from a font file held in memory by reading the file's first face
 * through FreeType, one glyph at a time as JUCE asks for characters it does not yet have. The
 * constructor copies the bytes, opens a private FreeType library and a memory face on that copy,
 * prefers a Unicode charmap and sets the ascent from the face's metrics. loadGlyphIfPossible loads
 * an unscaled, unhinted outline, converts it to a juce::Path normalised to a font height of 1, and
 * adds the glyph with its advance and kerning. The destructor frees the face and then the library.
 */
#include "vimbrel/theme/FontFileTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace vimbrel::theme
{
namespace
{
// Each face has a FreeType library of its own: faces made or dropped on different threads then
// never share one (FreeType wants a library's faces created and freed one at a time).
class FontFileTypeface final : public juce::CustomTypeface
{
public:
    // The constructor has no way to report failure, so make inspects face afterwards; returning
    // nullptr drops the only reference, which deletes the half-built typeface.
    static juce::Typeface::Ptr make (const void* data, std::size_t size)
    {
        juce::Typeface::Ptr typeface (new FontFileTypeface (data, size));
        return static_cast<FontFileTypeface*> (typeface.get())->face != nullptr ? typeface : nullptr;
    }

    ~FontFileTypeface() override
    {
        // Either pointer may be null when construction stopped early; the face is released before
        // the library it was created from.
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    bool loadGlyphIfPossible (juce::juce_wchar character) override
    {
        if (face == nullptr)
            return false;
        // FT_Get_Char_Index gives 0 for an unmapped character, and glyph 0 is then loaded like any
        // other.
        const auto glyphIndex = FT_Get_Char_Index (face, static_cast<FT_ULong> (character));
        // FT_LOAD_NO_SCALE keeps coordinates in font units; glyphs that are not outlines
        // (bitmap-only faces) are refused.
        if (FT_Load_Glyph (face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
            || face->glyph->format != ft_glyph_format_outline)
            return false;

        // Font units are divided by the full height, ascender minus a negative descender: ascender
        // 800 and descender -200 give 1/1000, so a glyph 800 units tall becomes 0.8.
        const auto scale = 1.0f / static_cast<float> (face->ascender - face->descender);
        juce::Path shape;
        if (! outlineToPath (shape, face->glyph->outline, scale))
            return false;
        // The advance is scaled by the same factor, so widths and shapes share the unit-height
        // space.
        addGlyph (character, shape, static_cast<float> (face->glyph->metrics.horiAdvance) * scale);
        if ((face->face_flags & FT_FACE_FLAG_KERNING) != 0)
            addKerningWith (static_cast<juce::uint32> (character), glyphIndex);
        return true;
    }

private:
    // fileData is a copy, and FT_New_Memory_Face reads from that buffer for as long as the face
    // lives, so it must outlive face.
    FontFileTypeface (const void* data, std::size_t size) : fileData (data, size)
    {
        // Pointers are reset to null on failure so that make and the destructor see an unopened
        // face.
        if (FT_Init_FreeType (&library) != 0)
        {
            library = nullptr;
            return;
        }
        if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (fileData.getData()), static_cast<FT_Long> (fileData.getSize()), 0, &face) != 0)
        {
            face = nullptr;
            return;
        }
        // Without a Unicode charmap the face's first charmap is used, so characters are at least
        // looked up through some mapping.
        if (FT_Select_Charmap (face, ft_encoding_unicode) != 0 && face->num_charmaps > 0)
            FT_Set_Charmap (face, face->charmaps[0]);
        setCharacteristics (face->family_name, face->style_name,
                            static_cast<float> (face->ascender) / static_cast<float> (face->ascender - face->descender), L' ');
    }

    // The outline's contours as a path, its points scaled and its y turned down; false for a
    // cubic segment that does not close properly.
    static bool outlineToPath (juce::Path& path, const FT_Outline& outline, float scaleX)
    {
        // FreeType's y grows upward and JUCE's downward, hence the negated y scale.
        const auto scaleY = -scaleX;
        const auto* contours = outline.contours;
        const auto* tags = outline.tags;
        const auto* points = outline.points;
        for (int c = 0; c < outline.n_contours; ++c)
        {
            // contours[c] is the index of the last point of contour c; with contours {3, 9} the
            // points are 0..3 and 4..9.
            const int startPoint = c == 0 ? 0 : contours[c - 1] + 1;
            const int endPoint = contours[c];
            for (int p = startPoint; p <= endPoint; ++p)
            {
                const auto x = scaleX * static_cast<float> (points[p].x);
                const auto y = scaleY * static_cast<float> (points[p].y);
                if (p == startPoint)
                {
                    // A contour beginning on an off-curve conic point has no on-curve start: it
                    // starts at its last point if that is on the curve, otherwise at the midpoint
                    // of the two off-curve points.
                    if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Conic)
                    {
                        auto x2 = scaleX * static_cast<float> (points[endPoint].x);
                        auto y2 = scaleY * static_cast<float> (points[endPoint].y);
                        if (FT_CURVE_TAG (tags[endPoint]) != FT_Curve_Tag_On)
                        {
                            x2 = (x + x2) * 0.5f;
                            y2 = (y + y2) * 0.5f;
                        }
                        path.startNewSubPath (x2, y2);
                    }
                    else
                    {
                        path.startNewSubPath (x, y);
                    }
                }

                // The first on-curve point was already placed by startNewSubPath; later ones
                // become straight lines.
                if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_On)
                {
                    if (p != startPoint)
                        path.lineTo (x, y);
                }
                else if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Conic)
                {
                    // A conic control ends on the next point, wrapping to the contour's start; two
                    // controls in a row imply an on-curve midpoint, e.g. controls at x 0 and 10
                    // end the curve at x 5. An on-curve end is consumed by ++p so it is not drawn
                    // again as a line.
                    const int next = p == endPoint ? startPoint : p + 1;
                    auto x2 = scaleX * static_cast<float> (points[next].x);
                    auto y2 = scaleY * static_cast<float> (points[next].y);
                    if (FT_CURVE_TAG (tags[next]) == FT_Curve_Tag_Conic)
                    {
                        x2 = (x + x2) * 0.5f;
                        y2 = (y + y2) * 0.5f;
                    }
                    else
                    {
                        ++p;
                    }
                    path.quadraticTo (x, y, x2, y2);
                }
                else if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Cubic)
                {
                    // A cubic needs two control points followed by an on-curve end, the end
                    // wrapping to the start; p += 2 skips the second control and the end.
                    const int next1 = p + 1;
                    const int next2 = p == endPoint - 1 ? startPoint : p + 2;
                    if (p >= endPoint || FT_CURVE_TAG (tags[next1]) != FT_Curve_Tag_Cubic || FT_CURVE_TAG (tags[next2]) != FT_Curve_Tag_On)
                        return false;
                    path.cubicTo (x, y,
                                  scaleX * static_cast<float> (points[next1].x), scaleY * static_cast<float> (points[next1].y),
                                  scaleX * static_cast<float> (points[next2].x), scaleY * static_cast<float> (points[next2].y));
                    p += 2;
                }
            }
            // Closing adds the final segment back to the contour's first point.
            path.closeSubPath();
        }
        return true;
    }

    // The kerning of this glyph before every character the face maps.
    void addKerningWith (juce::uint32 character, FT_UInt glyphIndex)
    {
        // Walks every character the charmap maps (the walk ends when FreeType returns glyph 0) and
        // stores only non-zero unscaled kerning, divided by the same height as the outlines.
        const auto height = static_cast<float> (face->ascender - face->descender);
        FT_UInt rightGlyph = 0;
        auto rightCharacter = FT_Get_First_Char (face, &rightGlyph);
        while (rightGlyph != 0)
        {
            FT_Vector kerning;
            if (FT_Get_Kerning (face, glyphIndex, rightGlyph, ft_kerning_unscaled, &kerning) == 0 && kerning.x != 0)
                addKerningPair (static_cast<juce::juce_wchar> (character), static_cast<juce::juce_wchar> (rightCharacter),
                                static_cast<float> (kerning.x) / height);
            rightCharacter = FT_Get_Next_Char (face, rightCharacter, &rightGlyph);
        }
    }

    juce::MemoryBlock fileData;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};
} // namespace

// Empty or null data gives null before any FreeType library is created.
juce::Typeface::Ptr typefaceFromFontFile (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    return FontFileTypeface::make (data, size);
}
} // namespace vimbrel::theme
