/*
 * Reads and writes theme JSON: a precheck screens text before the JSON parser sees it, v2 and v3
 * documents are read over a copy of the built-in dark theme, and v1 documents are rewritten as v2
 * text. loadThemeJson chooses the reader from the schema field; readTheme applies colours
 * all-or-nothing and then merges surface styles through readSurfaceStyle, which clamps every
 * number. A rejection returns the built-in tables with the document's identity and a message.
 * Contrast helpers compute luminance ratios, which validateContrast turns into a warning attached
 * to an accepted theme and legibleOn uses to find a readable text colour.
 */
#include "vimbrel/theme/ThemeJson.h"
#include "vimbrel/NumberText.h"

#include <cmath>

namespace vimbrel::theme
{
namespace
{
// Selects the rules inside readTheme: v2 requires a colors object and words its colour error
// differently.
enum class Version
{
    v2,
    v3
};

// A JSON object; JUCE's var also calls arrays objects.
bool isJsonObject (const juce::var& value) { return value.getDynamicObject() != nullptr; }

// Parses into an object; otherwise returns why not (the caller's own text for "not an object").
juce::String parseObject (const juce::String& text, juce::var& document, const juce::String& notAnObject)
{
    // Every parse here passes the precheck first, so the JSON reader only sees text within the
    // size, nesting and number-length limits.
    if (auto problem = precheckThemeText (text); problem.isNotEmpty())
        return problem;
    document = juce::JSON::parse (text);
    return isJsonObject (document) ? juce::String() : notAnObject;
}

// Text of a string or number; anything else reads as empty.
juce::String textOf (const juce::var& value)
{
    // Numbers become their text, so an id of 42 reads as "42"; booleans, objects and arrays read
    // as empty and then take the defaults.
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble())
        return value.toString();
    return {};
}

juce::var propertyOf (const juce::var& object, const char* name)
{
    // A non-object yields a void var, which the readers treat as an absent key.
    if (auto* dynamic = object.getDynamicObject())
        return dynamic->getProperty (juce::Identifier (name));
    return {};
}

juce::var propertyOf (const juce::var& object, const juce::String& name)
{
    return propertyOf (object, name.toRawUTF8());
}

// toDisplayString (false) leaves out alpha, so the result is "#RRGGBB" in upper case and any alpha
// is lost.
juce::String hexOf (juce::Colour colour) { return "#" + colour.toDisplayString (false).toUpperCase(); }

// A failed load: the given theme and message, with the flag false.
ThemeLoadResult rejected (Theme theme, juce::String message) { return { std::move (theme), std::move (message), false }; }

void readNumber (const juce::var& value, float& field)
{
    double number = 0.0;
    // Booleans count as numbers here, so true sets the field to 1.
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        number = static_cast<double> (value);
    else if (value.isString())
    {
        const auto read = vimbrel::readNumber (value.toString());
        if (! read)
            return;
        number = *read;
    }
    else
        return; // absent, or an object or array: keep the current value
    // NaN and infinities are dropped and the current value is kept; range limits are applied later
    // by readSurfaceStyle.
    if (std::isfinite (number))
        field = static_cast<float> (number);
}

std::optional<ThemeLoadResult> readTheme (const juce::String& jsonText, Version version)
{
    const bool v3 = version == Version::v3;
    juce::var document;
    if (auto problem = parseObject (jsonText, document, v3 ? "Theme v3 must be a JSON object." : "Theme v2 must be a JSON object.");
        problem.isNotEmpty())
        return rejected (Theme(), problem);

    // Starting from the built-in tables means every role the document omits keeps its built-in
    // value.
    auto theme = makeBuiltInDarkTheme();
    theme.id = textOf (propertyOf (document, "id")).trim();
    theme.displayName = textOf (propertyOf (document, "displayName")).trim();
    // Only the exact text "light" makes the theme light; a missing or misspelled variant stays
    // dark.
    theme.dark = textOf (propertyOf (document, "variant")) != "light";
    // The values were trimmed above, so an id of only spaces also becomes "custom".
    if (theme.id.isEmpty())
        theme.id = "custom";
    if (theme.displayName.isEmpty())
        theme.displayName = "Custom";

    // Rejections keep the document's identity over the untouched built-in tables.
    const auto identityOnly = theme;

    const auto colours = propertyOf (document, "colors");
    if (! isJsonObject (colours))
    {
        // v3 accepts a document without a colors object and keeps every built-in colour; v2
        // rejects it.
        if (! v3)
            return rejected (identityOnly, "Theme v2 requires a colors object.");
    }
    else
    {
        // Read every role before applying any, so a bad role leaves nothing half-applied.
        std::map<ColourRole, juce::Colour> read;
        for (ColourRole role = 0; role < colour::count; ++role)
        {
            const auto name = colourRoleName (role);
            const auto value = propertyOf (colours, name);
            if (value.isVoid() || (value.isString() && value.toString().isEmpty()))
                continue; // keeps the built-in colour
            // Colour values must be strings: a number or object gives nullopt and rejects the
            // whole theme, while 8-digit values with alpha are accepted.
            const auto parsed = value.isString() ? parseColourText (value.toString(), true) : std::nullopt;
            if (! parsed)
                return rejected (identityOnly, (v3 ? "Invalid colour role: " : "Missing or invalid colour role: ") + name);
            read[role] = *parsed;
        }
        for (const auto& [role, c] : read)
            theme.colours[role] = c;
    }

    // Surfaces are optional in both versions, and a surfaces value that is not an object is
    // ignored.
    if (const auto surfaces = propertyOf (document, "surfaces"); isJsonObject (surfaces))
    {
        for (SurfaceRole role = 0; role < surface::count; ++role)
        {
            const auto value = propertyOf (surfaces, surfaceRoleName (role));
            // Each surface is read over its current style, so a document may give only the keys it
            // changes, e.g. {"radius": 6} alters only the radius.
            if (! value.isVoid())
                theme.surfaces[role] = readSurfaceStyle (value, theme.surfaceStyle (role));
        }
    }

    juce::String message;
    // The contrast check never rejects: its message, empty when every rule passes, goes out with
    // the flag true.
    theme.validateContrast (message);
    return ThemeLoadResult { std::move (theme), message, true };
}

// Maps a v1 key to a colour role; alsoRole, when not -1, receives the same colour.
struct V1Key
{
    const char* key;
    ColourRole role;
    ColourRole alsoRole = -1;
};
} // namespace

juce::String precheckThemeText (const juce::String& text)
{
    // The limit counts UTF-8 bytes rather than characters, so multi-byte text reaches it sooner.
    if (text.getNumBytesAsUTF8() > static_cast<size_t> (maximumThemeTextLength))
        return "Theme JSON is too large.";

    // JUCE's JSON reader overflows on an integer part longer than a 64-bit integer holds, and on
    // an exponent of many digits; a number is followed through its parts to count both.
    enum class NumberPart { none, integer, fraction, exponent };
    auto part = NumberPart::none;
    int depth = 0, digits = 0;
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Digits inside string values are not counted, so long numeric text in a string passes.
        if (! inString)
        {
            if (c >= '0' && c <= '9')
            {
                // The first digit after a non-number character starts a new integer part, and
                // later digits of that run add to its count.
                if (part == NumberPart::none)
                {
                    part = NumberPart::integer;
                    digits = 0;
                }
                ++digits;
                // Fraction digits have no limit; only the integer part and the exponent are
                // counted against their maximums.
                if ((part == NumberPart::integer && digits > maximumThemeIntegerDigits)
                    || (part == NumberPart::exponent && digits > maximumThemeExponentDigits))
                    return "Theme JSON holds a number too long to read.";
                continue;
            }
            // A '.' or 'e' counts only directly after a number, so letters in words such as true
            // never start an exponent.
            if (part != NumberPart::none && (c == '.' || c == 'e' || c == 'E'))
            {
                part = c == '.' ? NumberPart::fraction : NumberPart::exponent;
                digits = 0;
                continue;
            }
            // One sign directly after 'e' keeps the number going, as in 1e-5; a sign anywhere else
            // ends it.
            if (part == NumberPart::exponent && digits == 0 && (c == '+' || c == '-'))
                continue;
            if (part == NumberPart::none && c == '-')
            {
                // JUCE's reader takes whatever follows a minus (past any spaces) as the first
                // digit and goes on multiplying: a quote or letter there with a run of digits
                // after it overflows as surely as a long number.
                while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
                    ++p;
                // The skipped spaces are consumed, so "- 5" passes, while any non-digit after the
                // minus, as in "-x", rejects the text.
                if (! p.isEmpty() && ! (*p >= '0' && *p <= '9'))
                    return "Theme JSON holds a number too long to read.";
                continue;
            }
        }
        // Any other character ends the number being followed, and the same character then updates
        // the string and bracket state.
        part = NumberPart::none;
        if (inString)
        {
            // A character after a backslash, including a quote, never ends the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            // Brackets and braces share one depth count; a stray closer never takes it below zero.
            if (++depth > maximumThemeNesting)
                return "Theme JSON is nested too deeply.";
        }
        else if (c == ']' || c == '}')
            depth = juce::jmax (0, depth - 1);
    }
    return {};
}


std::optional<juce::Colour> parseColourText (const juce::String& text, bool allowAlpha)
{
    // Surrounding spaces and one leading '#' are removed, so "#abcdef" and "abcdef" read the same.
    auto digits = text.trim();
    if (digits.startsWithChar ('#'))
        digits = digits.substring (1);
    const int length = digits.length();
    if (length != 6 && ! (allowAlpha && length == 8))
        return std::nullopt;
    // Every character must be a hex digit, because getHexValue64 would otherwise skip non-hex
    // characters and read a shorter value.
    for (auto p = digits.getCharPointer(); ! p.isEmpty();)
        if (juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance()) < 0)
            return std::nullopt;

    const auto value = static_cast<juce::uint64> (digits.getHexValue64());
    const auto byte = [value] (int shift) { return static_cast<juce::uint8> ((value >> shift) & 0xff); };
    if (length == 6)
        return juce::Colour (byte (16), byte (8), byte (0));
    // Eight digits read as RRGGBBAA with alpha last, e.g. "FF000080" is full red at alpha 128.
    return juce::Colour (byte (24), byte (16), byte (8), byte (0));
}

std::optional<ThemeLoadResult> loadThemeJson (const juce::String& jsonText)
{
    // This parse only reads the schema; the chosen reader parses the text again.
    juce::var document;
    if (auto problem = parseObject (jsonText, document, "Theme must be a JSON object."); problem.isNotEmpty())
        return rejected (Theme(), problem);
    // Only the exact schema "vimbrel.theme.v3" selects v3; any other value or none,
    // "vimbrel.theme.v2" included, is read as v2.
    if (textOf (propertyOf (document, "schema")) == "vimbrel.theme.v3")
        return readThemeV3 (jsonText);
    return readThemeV2 (jsonText);
}

std::optional<ThemeLoadResult> readThemeV2 (const juce::String& jsonText) { return readTheme (jsonText, Version::v2); }
std::optional<ThemeLoadResult> readThemeV3 (const juce::String& jsonText) { return readTheme (jsonText, Version::v3); }

SurfaceStyle readSurfaceStyle (const juce::var& surfaceObject, SurfaceStyle current)
{
    // A surface value that is not an object returns the style as given, without the clamps below.
    if (! isJsonObject (surfaceObject))
        return current;

    const auto roleOf = [&] (const char* key, ColourRole& field) {
        const auto value = propertyOf (surfaceObject, key);
        // Only a valid colour-role name replaces the field; a surface name or unknown text leaves
        // it unchanged.
        if (value.isString())
            if (const auto role = colourRoleFromName (value.toString()); role >= 0)
                field = role;
    };
    roleOf ("fill", current.fill);
    roleOf ("border", current.border);

    if (const auto shadow = propertyOf (surfaceObject, "shadow"); shadow.isString())
    {
        // The shadow is given by name, its index being the level 0..3; a number or unknown name
        // leaves it unchanged.
        const juce::StringArray levels { "none", "sm", "md", "lg" };
        if (const int level = levels.indexOf (shadow.toString()); level >= 0)
            current.shadow = level;
    }

    readNumber (propertyOf (surfaceObject, "radius"), current.radius);
    readNumber (propertyOf (surfaceObject, "stroke"), current.stroke);
    readNumber (propertyOf (surfaceObject, "topLift"), current.topLift);
    readNumber (propertyOf (surfaceObject, "bottomShade"), current.bottomShade);
    readNumber (propertyOf (surfaceObject, "midPoint"), current.midPoint);
    readNumber (propertyOf (surfaceObject, "highlightAlpha"), current.highlightAlpha);

    // Any scalar, strings included, is converted with var's own bool conversion; absent keys,
    // objects and arrays leave the flag unchanged.
    if (const auto recessed = propertyOf (surfaceObject, "recessed");
        recessed.isBool() || recessed.isInt() || recessed.isInt64() || recessed.isDouble() || recessed.isString())
        current.recessed = static_cast<bool> (recessed);

    // Clamping also covers values kept from current, e.g. a radius of 40 becomes 32 and a midPoint
    // of 0 becomes 0.05.
    current.radius = juce::jlimit (0.0f, 32.0f, current.radius);
    current.stroke = juce::jlimit (0.0f, 4.0f, current.stroke);
    current.topLift = juce::jlimit (0.0f, 0.2f, current.topLift);
    current.bottomShade = juce::jlimit (0.0f, 0.4f, current.bottomShade);
    current.midPoint = juce::jlimit (0.05f, 0.95f, current.midPoint);
    current.highlightAlpha = juce::jlimit (0.0f, 0.6f, current.highlightAlpha);
    return current;
}

bool isThemeV1 (const juce::String& jsonText)
{
    juce::var document;
    // Any precheck or parse failure, or a non-object, counts as not v1; the "-" message is never
    // shown.
    if (parseObject (jsonText, document, "-").isNotEmpty())
        return false;
    auto* object = document.getDynamicObject();
    // The pointer is non-null here because parseObject succeeded; any one of these three keys
    // marks the text as v1.
    return object->hasProperty ("bgGround") || object->hasProperty ("bgSurface") || object->hasProperty ("accentPrimary");
}

void readV1Colour (const juce::var& document, const char* key, Theme& theme, ColourRole role, ColourRole alsoRole)
{
    const auto value = propertyOf (document, key);
    // Integers are read as their decimal text, so 123456 becomes "123456" and then parses as hex;
    // floats, booleans and objects are skipped.
    if (! (value.isString() || value.isInt() || value.isInt64()))
        return;
    // v1 allows no alpha, and an invalid value is skipped silently, leaving the built-in colour.
    if (const auto parsed = parseColourText (value.toString(), false))
    {
        theme.colours[role] = *parsed;
        if (alsoRole >= 0)
            theme.colours[alsoRole] = *parsed;
    }
}

juce::String migrateThemeV1 (const juce::String& jsonText, juce::String* error)
{
    juce::var document;
    if (auto problem = parseObject (jsonText, document, "Theme v1 must be a JSON object."); problem.isNotEmpty())
    {
        if (error != nullptr)
            *error = problem;
        return {};
    }

    using namespace colour;
    // accentModRing fills two roles, accentSecondary and accentModRing; roles with no v1 key keep
    // their built-in colours.
    const V1Key keys[] {
        { "bgGround", surfaceBase },
        { "bgSurface", surfaceRaised },
        { "bgPanel", surfacePanel },
        { "bgSurface2", surfaceOverlay },
        { "borderHair", borderSubtle },
        { "borderFocus", borderFocus },
        { "textPrimary", textPrimary },
        { "textTertiary", textMuted },
        { "textDisabled", textDisabled },
        { "accentPrimary", accentPrimary },
        { "accentDisplay", accentDisplay },
        { "accentPrimaryText", accentPrimaryText },
        { "accentBrand", accentBrand },
        { "accentModRing", accentSecondary, accentModRing },
        { "accentSelection", accentSelection },
        { "accentEmber", accentEmber },
        { "accentLive", accentLive },
        { "semanticWarn", semanticWarn },
        { "semanticError", semanticError },
    };

    auto theme = makeBuiltInDarkTheme();
    for (const auto& entry : keys)
        readV1Colour (document, entry.key, theme, entry.role, entry.alsoRole);

    // Unlike readTheme, id and displayName are not trimmed here.
    auto id = textOf (propertyOf (document, "id"));
    auto displayName = textOf (propertyOf (document, "displayName"));

    auto colours = std::make_unique<juce::DynamicObject>();
    // All 20 roles are written, each merged over the built-in colour, so the result lists every
    // role.
    for (ColourRole role = 0; role < colour::count; ++role)
        colours->setProperty (juce::Identifier (colourRoleName (role)), hexOf (theme.colour (role)));

    auto migrated = std::make_unique<juce::DynamicObject>();
    // Labelled v2, and loadThemeJson reads it as v2 because only the v3 schema is matched.
    migrated->setProperty ("schema", "vimbrel.theme.v2");
    migrated->setProperty ("id", id.isNotEmpty() ? id : juce::String ("migrated"));
    migrated->setProperty ("displayName", displayName.isNotEmpty() ? displayName : juce::String ("Migrated Theme"));
    // The variant is written as dark whatever the v1 document held.
    migrated->setProperty ("variant", "dark");
    migrated->setProperty ("colors", juce::var (colours.release()));

    // Cleared on success so a caller can reuse the string; an empty return with the error set
    // means failure.
    if (error != nullptr)
        error->clear();
    // true puts the output on one line; 15 is the maximum number of decimal places.
    return juce::JSON::toString (juce::var (migrated.release()), true, 15);
}

juce::Colour legibleOn (juce::Colour text, juce::Colour ground, juce::Colour toward, float minimumRatio)
{
    // Ground alpha is forced to 1 and both colours are composited over it, so the ratio compares
    // the opaque colours that appear on screen.
    const auto solidGround = ground.withAlpha (1.0f);
    const auto ratio = [&solidGround] (juce::Colour c) { return contrastRatio (c, solidGround); };
    const auto solid = solidGround.overlaidWith (text), target = solidGround.overlaidWith (toward);
    // Tries 21 blends from the text colour to the target in steps of 0.05; the first that meets
    // the ratio wins, e.g. step 4 is 20% of the way. If none does, the fully blended target is
    // returned even though it still falls short.
    for (int step = 0; step <= 20; ++step)
        if (const auto c = solid.interpolatedWith (target, (float) step * 0.05f); ratio (c) >= minimumRatio)
            return c;
    return target;
}

float relativeLuminance (juce::Colour colour)
{
    // Converts one sRGB channel to linear light; the colour's alpha plays no part.
    const auto linear = [] (juce::uint8 component) {
        const float c = static_cast<float> (component) / 255.0f;
        return c <= 0.04045f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f);
    };
    // Weighted sum of the linear channels, from 0 for black to 1 for white.
    return 0.2126f * linear (colour.getRed()) + 0.7152f * linear (colour.getGreen()) + 0.0722f * linear (colour.getBlue());
}

float contrastRatio (juce::Colour a, juce::Colour b)
{
    const float la = relativeLuminance (a), lb = relativeLuminance (b);
    // Symmetric and between 1 and 21: white on black gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max (la, lb) + 0.05f) / (std::min (la, lb) + 0.05f);
}

bool Theme::checkContrast (ColourRole foreground, ColourRole background, float minimumRatio, juce::String& message) const
{
    // Colours come through colour(), so roles missing from this theme are compared using their
    // built-in values.
    const float ratio = contrastRatio (colour (foreground), colour (background));
    if (ratio >= minimumRatio)
        return true;
    // The message reads like "text.muted on surface.base contrast 3.20 below 4.5"; a passing check
    // leaves it untouched.
    message = colourRoleName (foreground) + " on " + colourRoleName (background) + " contrast "
              + juce::String (ratio, 2) + " below " + juce::String (minimumRatio, 1);
    return false;
}

bool Theme::validateContrast (juce::String& message) const
{
    using namespace colour;
    // Short-circuiting stops at the first failed check, so the message names that rule and no
    // later one.
    const auto textRules = [&] (ColourRole background) {
        return checkContrast (textPrimary, background, 4.5f, message)
               && checkContrast (textMuted, background, 4.5f, message)
               && checkContrast (borderSubtle, background, 2.0f, message);
    };

    // For each base background, text and border are checked first, then every accent at 3:1.
    for (auto background : { surfaceBase, surfaceRaised, surfacePanel, surfaceOverlay })
    {
        if (! textRules (background))
            return false;
        for (auto accent : { borderFocus, accentPrimary, accentDisplay, accentBrand, accentSecondary, accentModRing,
                             accentEmber, accentLive, semanticWarn, semanticError })
            if (! checkContrast (accent, background, 3.0f, message))
                return false;
    }

    // Each surface role's fill colour must also pass the text and border rules.
    for (SurfaceRole role = 0; role < surface::count; ++role)
        if (! textRules (surfaceStyle (role).fill))
            return false;

    if (! checkContrast (accentPrimaryText, accentPrimary, 4.5f, message))
        return false;

    // Reached only when every rule passes, so a stale message from an earlier call is removed.
    message.clear();
    return true;
}
} // namespace vimbrel::theme
