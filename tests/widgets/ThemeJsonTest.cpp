// Theme JSON in its three generations, the contrast rules, and hostile theme files.
#include "vimbrel/theme/ThemeJson.h"

#include <gtest/gtest.h>

using namespace vimbrel::theme;

namespace
{
// Wraps loadThemeJson. A missing result is recorded as a test failure, and an empty
// ThemeLoadResult is returned so the caller can keep reading fields.
ThemeLoadResult load (const juce::String& json)
{
    auto result = loadThemeJson (json);
    EXPECT_TRUE (result.has_value());
    return result.value_or (ThemeLoadResult {});
}

juce::uint32 argb (const Theme& theme, int role) { return theme.colour (role).getARGB(); }

// True only when every colour role, from 0 up to colour::count, equals the built-in dark theme's
// colour. The rejection tests use it to show that no colour was half-applied.
bool hasBuiltInColours (const Theme& theme)
{
    const auto builtIn = makeBuiltInDarkTheme();
    for (int role = 0; role < colour::count; ++role)
        if (theme.colour (role) != builtIn.colour (role))
            return false;
    return true;
}

// The message starts as "stale" to prove that a passing check clears it rather than leaving it as
// it was.
TEST (ThemeContrast, TheBuiltInThemePassesEveryRule)
{
    juce::String message = "stale";
    EXPECT_TRUE (makeBuiltInDarkTheme().validateContrast (message));
    EXPECT_TRUE (message.isEmpty());
}

// A document that breaks a contrast rule is still accepted. The message gives the first failing
// rule: foreground role, background role, the ratio to two decimals, and the required minimum.
TEST (ThemeContrast, TheFirstFailingRuleNamesBothRolesAndTheRatio)
{
    struct Case { const char* colours; const char* message; };
    const Case cases[] {
        { R"({"text.muted": "#333333"})", "text.muted on surface.base contrast 1.56 below 4.5" },
        { R"({"border.subtle": "#0D2A2F"})", "border.subtle on surface.base contrast 1.30 below 2.0" },
        { R"({"accent.primaryText": "#C8F500"})", "accent.primaryText on accent.primary contrast 1.00 below 4.5" },
        { R"({"accent.live": "#1a1a1a"})", "accent.live on surface.base contrast 1.13 below 3.0" },
    };
    for (const auto& c : cases)
    {
        const auto result = load (juce::String (R"({"schema": "vimbrel.theme.v3", "colors": )") + c.colours + "}");
        EXPECT_TRUE (result.accepted) << c.colours;
        EXPECT_EQ (result.message, c.message);
    }
}

// Mid grey 0x80 gives about 0.216 rather than 0.5, which shows the sRGB curve is undone before
// weighting. The last check shows alpha has no effect.
TEST (ThemeContrast, LuminanceFollowsTheSrgbCurve)
{
    EXPECT_FLOAT_EQ (relativeLuminance (juce::Colours::white), 1.0f);
    EXPECT_FLOAT_EQ (relativeLuminance (juce::Colours::black), 0.0f);
    EXPECT_NEAR (relativeLuminance (juce::Colour (0xff808080)), 0.2158605f, 1.0e-5f);
    EXPECT_FLOAT_EQ (relativeLuminance (juce::Colour (0x00ffffff)), 1.0f); // alpha ignored
}

// The id is trimmed, so "  mine " becomes "mine". The one given colour replaces text.muted, and
// other roles such as text.primary keep their built-in values. All 20 colour roles and 14 surface
// styles are present.
TEST (ThemeJson, AV3DocumentWithOneColourKeepsEveryOtherRoleBuiltIn)
{
    const auto result = load (R"({"schema": "vimbrel.theme.v3", "id": "  mine ", "displayName": "Mine", "colors": {"text.muted": "#333333"}})");
    EXPECT_EQ (result.theme.id, "mine");
    EXPECT_EQ (result.theme.displayName, "Mine");
    EXPECT_EQ (argb (result.theme, colour::textMuted), 0xff333333u);
    EXPECT_EQ (argb (result.theme, colour::textPrimary), 0xfff7f5ddu);
    EXPECT_EQ (result.theme.colours.size(), 20u);
    EXPECT_EQ (result.theme.surfaces.size(), 14u);
}

// Accepted texts have six or eight hex digits, at most one leading '#', and surrounding spaces,
// which are trimmed. Eight digits are read as RRGGBBAA, so "ff3c76cc" gives ARGB 0xccff3c76. Three
// or four digits, stray characters and a "0x" prefix are rejected.
TEST (ThemeJson, ColourTextsReadSixOrEightHexDigits)
{
    struct Case { const char* value; bool accepted; juce::uint32 argb; };
    const Case cases[] {
        { "#FF3C76", true, 0xffff3c76 },  { "ff3c76", true, 0xffff3c76 },   { "  #ff3c76  ", true, 0xffff3c76 },
        { "ff3c76cc", true, 0xccff3c76 }, { "#FF3C7600", true, 0x00ff3c76 }, { "#abc", false, 0 },
        { "#abcd", false, 0 },            { "##ff3c76", false, 0 },          { "zzzzzz", false, 0 },
        { "ff3c7", false, 0 },            { "ff 3c76", false, 0 },           { "   ", false, 0 },
        { "#ff3c76cc1", false, 0 },       { "0xff3c76", false, 0 },
    };
    for (const auto& c : cases)
    {
        const auto parsed = parseColourText (c.value, true);
        EXPECT_EQ (parsed.has_value(), c.accepted) << c.value;
        if (parsed && c.accepted)
        {
            EXPECT_EQ (parsed->getARGB(), c.argb) << c.value;
        }
    }
    // With the second argument false, the eight-digit form is rejected.
    EXPECT_FALSE (parseColourText ("ff3c76cc", false).has_value());
}

// An empty colors object, a v3 document without colors, an empty string and null all keep the
// built-in colours. Each is accepted with no message and gets the default id "custom" and name
// "Custom".
TEST (ThemeJson, EmptyOrMissingColoursKeepTheBuiltInTheme)
{
    for (const char* json : { R"({"colors": {}})", R"({"schema": "vimbrel.theme.v3"})",
                              R"({"schema": "vimbrel.theme.v3", "colors": {"text.primary": ""}})",
                              R"({"colors": {"text.primary": null}})" })
    {
        const auto result = load (json);
        EXPECT_TRUE (result.accepted) << json;
        EXPECT_TRUE (result.message.isEmpty()) << json << ": " << result.message;
        EXPECT_TRUE (hasBuiltInColours (result.theme)) << json;
        EXPECT_EQ (result.theme.id, "custom");
        EXPECT_EQ (result.theme.displayName, "Custom");
    }
}

// One bad colour rejects the whole document, and every colour and surface stays built-in, though
// the id "t" is still read. Without the v3 schema the message reads "Missing or invalid colour
// role", and with it "Invalid colour role". A missing or non-object colors value, including under
// a v4 schema, gives the v2 message.
TEST (ThemeJson, AnInvalidColourRejectsTheWholeDocumentWithNothingHalfApplied)
{
    struct Case { const char* json; const char* message; };
    const Case cases[] {
        { R"({"id": "t", "colors": {"text.primary": "#ffffff", "accent.live": "   "}})", "Missing or invalid colour role: accent.live" },
        { R"({"id": "t", "schema": "vimbrel.theme.v3", "colors": {"text.primary": "#ffffff", "accent.live": "   "}})", "Invalid colour role: accent.live" },
        { R"({"id": "t", "colors": {"surface.base": "#123456", "border.focus": "garbage"}})", "Missing or invalid colour role: border.focus" },
        { R"({"id": "t", "colors": {"surface.base": "#123456", "text.muted": 3355443}})", "Missing or invalid colour role: text.muted" },
        { R"({"id": "t", "schema": "vimbrel.theme.v3", "colors": {"surface.base": "#12345g"}})", "Invalid colour role: surface.base" },
        { R"({"id": "t", "variant": "light", "surfaces": {}})", "Theme v2 requires a colors object." },
        { R"({"id": "t", "schema": "vimbrel.theme.v4", "colors": "#ffffff"})", "Theme v2 requires a colors object." },
    };
    for (const auto& c : cases)
    {
        const auto result = load (c.json);
        EXPECT_FALSE (result.accepted) << c.json;
        EXPECT_EQ (result.message, c.message);
        EXPECT_TRUE (hasBuiltInColours (result.theme)) << c.json;
        EXPECT_EQ (result.theme.surfaces, makeBuiltInDarkTheme().surfaces) << c.json;
        EXPECT_EQ (result.theme.id, "t");
    }
}

// The main loader and each version reader reject a text that is not a JSON object, each with its
// own wording. Truncated JSON counts as not an object. On this rejection the theme has id
// "vimbrel.dark" and no colours, unlike a bad colour, which leaves the built-in colours in place.
TEST (ThemeJson, TextsThatAreNotObjectsAreRejectedByEachReader)
{
    EXPECT_EQ (load ("[1, 2]").message, "Theme must be a JSON object.");
    EXPECT_EQ (load ("").message, "Theme must be a JSON object.");
    EXPECT_EQ (load ("{\"colors\": ").message, "Theme must be a JSON object.");
    EXPECT_EQ (readThemeV2 ("42")->message, "Theme v2 must be a JSON object.");
    EXPECT_EQ (readThemeV3 ("\"text\"")->message, "Theme v3 must be a JSON object.");
    const auto rejected = load ("[]");
    EXPECT_FALSE (rejected.accepted);
    EXPECT_EQ (rejected.theme.id, "vimbrel.dark");
    EXPECT_TRUE (rejected.theme.colours.empty());
}

// Only the exact word "light" makes a light theme. A different case or a leading space leaves the
// theme dark.
TEST (ThemeJson, OnlyTheExactWordLightMakesALightTheme)
{
    struct Case { const char* variant; bool dark; };
    for (const auto& c : { Case { "light", false }, Case { "Light", true }, Case { "dark", true }, Case { " light", true } })
        EXPECT_EQ (load (juce::String (R"({"colors": {}, "variant": ")") + c.variant + "\"}").theme.dark, c.dark) << c.variant;
}

// Each surface entry replaces only the fields it names, and the rest keep the built-in style.
// Radius 40 is clamped to 32, midPoint 0 to 0.05, stroke 9 to 4, topLift -1 to 0 and
// highlightAlpha 2 to 0.6. Shadow "xl" gives 0 and "lg" gives 3. An unknown border role leaves
// borderSubtle. An entry that is not an object is ignored, and the text "12" is read as 12.
TEST (ThemeJson, SurfaceEntriesOverlayTheBuiltInStyleAndAreClamped)
{
    const auto result = load (R"({"schema": "vimbrel.theme.v3", "surfaces": {
        "surface.card": {"radius": 40, "shadow": "xl", "midPoint": 0},
        "surface.control": {"fill": "accent.selection", "border": "not.a.role", "shadow": "lg", "stroke": 9,
                            "topLift": -1, "bottomShade": 0.3, "highlightAlpha": 2, "recessed": true},
        "rail.header": "not an object",
        "app.canvas": {"radius": "12"}}})");
    const auto card = result.theme.surfaceStyle (surface::card);
    EXPECT_EQ (card.radius, 32.0f);
    EXPECT_EQ (card.shadow, 0);
    EXPECT_EQ (card.midPoint, 0.05f);
    EXPECT_EQ (card.topLift, 0.045f);

    const auto control = result.theme.surfaceStyle (surface::control);
    EXPECT_EQ (control.fill, colour::accentSelection);
    EXPECT_EQ (control.border, colour::borderSubtle);
    EXPECT_EQ (control.shadow, 3);
    EXPECT_EQ (control.stroke, 4.0f);
    EXPECT_EQ (control.topLift, 0.0f);
    EXPECT_EQ (control.bottomShade, 0.3f);
    EXPECT_EQ (control.highlightAlpha, 0.6f);
    EXPECT_TRUE (control.recessed);

    EXPECT_EQ (result.theme.surfaceStyle (surface::railHeader), makeBuiltInDarkTheme().surfaceStyle (surface::railHeader));
    EXPECT_EQ (result.theme.surfaceStyle (surface::appCanvas).radius, 12.0f);
}

// A number written as text that overflows, or is "nan", keeps the current value. The text "0.02"
// is read normally.
TEST (ThemeJson, ANumberWrittenAsTextWithAHugeExponentKeepsTheCurrentValue)
{
    const auto result = load (R"({"schema": "vimbrel.theme.v3", "surfaces": {
        "surface.card": {"radius": "1e99999999999", "stroke": "nan", "topLift": "0.02"}}})");
    const auto builtIn = makeBuiltInDarkTheme().surfaceStyle (surface::card);
    const auto card = result.theme.surfaceStyle (surface::card);
    EXPECT_EQ (card.radius, builtIn.radius);
    EXPECT_EQ (card.stroke, builtIn.stroke);
    EXPECT_EQ (card.topLift, 0.02f);
}

// Clamping also applies to fields kept from the base style, so radius 99 becomes 32 and midPoint 1
// becomes 0.95. Input that is not an object returns the base style unchanged and unclamped.
TEST (ThemeJson, ClampsApplyToValuesKeptFromTheCurrentStyle)
{
    SurfaceStyle wild;
    wild.radius = 99.0f;
    wild.midPoint = 1.0f;
    const auto read = readSurfaceStyle (juce::JSON::parse ("{}"), wild);
    EXPECT_EQ (read.radius, 32.0f);
    EXPECT_EQ (read.midPoint, 0.95f);
    EXPECT_EQ (readSurfaceStyle (juce::var (3), wild), wild); // not an object: unchanged
}

// Flat v1 keys are mapped to v2 role names, and all 20 roles are written out. accentModRing fills
// both accent.secondary and accent.modRing. Hex is written uppercase with '#'. A five-digit value
// is dropped and an unknown key is ignored. The output is one line beginning with the schema and
// then the id, and it loads back to the same colours.
TEST (ThemeV1, MigratesToV2TextThatReadsBackAsTheSameColours)
{
    const juce::String v1 = R"({"bgGround": "#010203", "accentModRing": "abcdef", "accentLive": "#12345", "unknown": "#ffffff"})";
    ASSERT_TRUE (isThemeV1 (v1));
    juce::String error = "stale";
    const auto v2 = migrateThemeV1 (v1, &error);
    EXPECT_TRUE (error.isEmpty());

    const auto document = juce::JSON::parse (v2);
    EXPECT_EQ (document["schema"].toString(), "vimbrel.theme.v2");
    EXPECT_EQ (document["id"].toString(), "migrated");
    EXPECT_EQ (document["displayName"].toString(), "Migrated Theme");
    EXPECT_EQ (document["variant"].toString(), "dark");
    const auto colours = document["colors"];
    EXPECT_EQ (colours["surface.base"].toString(), "#010203");
    EXPECT_EQ (colours["accent.secondary"].toString(), "#ABCDEF");
    EXPECT_EQ (colours["accent.modRing"].toString(), "#ABCDEF");
    EXPECT_EQ (colours["accent.live"].toString(), "#FF3C76"); // five digits: ignored
    EXPECT_EQ (colours.getDynamicObject()->getProperties().size(), 20);
    EXPECT_TRUE (v2.startsWith ("{\"schema\": \"vimbrel.theme.v2\", \"id\""));
    EXPECT_FALSE (v2.containsChar ('\n'));

    const auto result = load (v2);
    EXPECT_TRUE (result.accepted);
    EXPECT_EQ (argb (result.theme, colour::surfaceBase), 0xff010203u);
}

// The id and display name are carried over when present. isThemeV1 looks for the marker keys
// bgGround, bgSurface or accentPrimary, whatever their value type. bgPanel is not a marker, and a
// non-object or empty text is never v1.
TEST (ThemeV1, KeepsTheDocumentIdentityAndRecognisesItsMarkerKeys)
{
    const auto v2 = migrateThemeV1 (R"({"accentPrimary": "#00ff00", "id": "old", "displayName": "Old One"})", nullptr);
    EXPECT_EQ (juce::JSON::parse (v2)["id"].toString(), "old");
    EXPECT_EQ (juce::JSON::parse (v2)["displayName"].toString(), "Old One");

    struct Case { const char* json; bool v1; };
    const Case cases[] {
        { R"({"bgGround": "#000000"})", true }, { R"({"bgSurface": 1})", true }, { R"({"accentPrimary": null})", true },
        { R"({"bgPanel": "#000000"})", false }, { R"({"colors": {}})", false }, { "[\"bgGround\"]", false }, { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isThemeV1 (c.json), c.v1) << c.json;
}

// Input that is not an object gives an empty string and writes the error through the pointer. A
// null pointer is accepted, and the result is still empty.
TEST (ThemeV1, ANonObjectReportsThroughTheErrorPointer)
{
    juce::String error;
    EXPECT_TRUE (migrateThemeV1 ("[1]", &error).isEmpty());
    EXPECT_EQ (error, "Theme v1 must be a JSON object.");
    EXPECT_TRUE (migrateThemeV1 ("nonsense", nullptr).isEmpty());
}

// Hostile theme files: every reader returns, with a message or a usable theme, never a crash.
TEST (ThemeJsonBadInput, NoDocumentCrashesHangsOrYieldsAnUnusableTheme)
{
    // Builds depth '[' characters followed by depth ']' characters, which is a valid JSON array
    // nested depth levels deep.
    const auto nested = [] (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };
    // A null-terminated JSON object whose id string holds bytes that are not valid UTF-8. The
    // trailing zero is left out of the length when the string is built below.
    const char invalidUtf8[] = { '{', '"', 'i', 'd', '"', ':', '"', '\xff', '\xfe', '\xc3', '"', ',', '"', 'c', 'o', 'l', 'o', 'r', 's', '"', ':', '{', '}', '}', 0 };

    struct Case { const char* what; juce::String text; bool accepted; const char* message; };
    // The limits are on total size and on nesting depth, for both arrays and objects. Brackets
    // inside strings do not count toward depth. Fields of the wrong type are ignored rather than
    // rejecting the document. Duplicate keys are accepted. Numbers too long to read are rejected
    // before parsing.
    const Case cases[] {
        { "empty", "", false, "Theme must be a JSON object." },
        { "white space", " \n\t ", false, "Theme must be a JSON object." },
        { "50 MB", "{\"id\": \"" + juce::String::repeatedString ("a", 50 * 1024 * 1024) + "\"}", false, "Theme JSON is too large." },
        { "nested 100000 deep", nested (100000), false, "Theme JSON is nested too deeply." },
        { "nested objects deep", juce::String::repeatedString ("{\"a\":", 5000) + "1" + juce::String::repeatedString ("}", 5000), false, "Theme JSON is nested too deeply." },
        { "brackets inside strings", "{\"id\": \"" + juce::String::repeatedString ("[", 500) + "\", \"colors\": {}}", true, "" },
        { "wrong types everywhere", R"({"schema": 3, "id": {}, "displayName": [1], "variant": 7, "colors": {}, "surfaces": "x"})", true, "" },
        { "surface of wrong types", R"({"colors": {}, "surfaces": {"surface.card": {"radius": {}, "stroke": [], "fill": 5, "shadow": 2, "recessed": {}, "midPoint": "abc"}}})", true, "" },
        { "colour as number", R"({"colors": {"text.primary": 16777215}})", false, "Missing or invalid colour role: text.primary" },
        { "colour as object", R"({"schema": "vimbrel.theme.v3", "colors": {"text.primary": {"r": 1}}})", false, "Invalid colour role: text.primary" },
        { "colour as bool", R"({"colors": {"text.primary": true}})", false, "Missing or invalid colour role: text.primary" },
        { "colors as array", R"({"colors": ["#ffffff"]})", false, "Theme v2 requires a colors object." },
        { "duplicate keys", R"({"colors": {"text.primary": "#000000", "text.primary": "#F7F5DD"}, "id": "a", "id": "b"})", true, "" },
        { "3 hex digits", R"({"colors": {"semantic.warn": "#fb3"}})", false, "Missing or invalid colour role: semantic.warn" },
        { "4 hex digits", R"({"colors": {"semantic.warn": "#fb3a"}})", false, "Missing or invalid colour role: semantic.warn" },
        { "6 hex digits", R"({"colors": {"semantic.warn": "#ffb23e"}})", true, "" },
        { "8 hex digits", R"({"colors": {"semantic.warn": "#ffb23eff"}})", true, "" },
        { "garbage colour", R"({"colors": {"semantic.warn": "#ffb2!e"}})", false, "Missing or invalid colour role: semantic.warn" },
        { "huge numbers", R"({"colors": {}, "surfaces": {"surface.card": {"radius": 1e999, "stroke": -1e999}}})", true, "" },
        // Found by fuzzing: JUCE's JSON reader overflows on such an integer.
        { "integer longer than 64 bits", R"({"colors": {}, "x": 11111111111111111111111111111})", false, "Theme JSON holds a number too long to read." },
        { "long fraction and exponent", R"({"colors": {}, "x": 1.11111111111111111111111111e-5})", true, "" },
        { "exponent of many digits", R"({"colors": {}, "x": 1e00008001011197})", false, "Theme JSON holds a number too long to read." },
        { "minus before a quoted run of digits", R"({"colors": {}, "x": -"44444444444444444444444444444})", false, "Theme JSON holds a number too long to read." },
        { "minus, spaces, a letter", R"({"colors": {}, "x": -  z44444444444444444444})", false, "Theme JSON holds a number too long to read." },
        { "negative numbers", R"({"colors": {}, "x": - 5, "y": -0.5e-3, "z": [-1, -2]})", true, "" },
        { "non-UTF-8 bytes", juce::String::fromUTF8 (invalidUtf8, static_cast<int> (sizeof (invalidUtf8) - 1)), true, "" },
        { "truncated", R"({"colors": {"text.primary": "#fff)", false, "Theme must be a JSON object." },
    };

    // Every case must return a value and keep every surface style finite with a radius of at most
    // 32, whether accepted or rejected.
    for (const auto& c : cases)
    {
        const auto result = loadThemeJson (c.text);
        ASSERT_TRUE (result.has_value()) << c.what;
        EXPECT_EQ (result->accepted, c.accepted) << c.what << ": " << result->message;
        EXPECT_EQ (result->message, c.message) << c.what;
        for (int role = 0; role < surface::count; ++role)
        {
            const auto style = result->theme.surfaceStyle (role);
            for (float v : { style.radius, style.stroke, style.topLift, style.bottomShade, style.midPoint, style.highlightAlpha })
                EXPECT_TRUE (std::isfinite (v)) << c.what;
            EXPECT_LE (style.radius, 32.0f) << c.what;
        }
        // The other entry points take the same text without harm.
        isThemeV1 (c.text);
        juce::String error;
        migrateThemeV1 (c.text, &error);
    }
}
} // namespace
