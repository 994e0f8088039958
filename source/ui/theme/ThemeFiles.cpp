// Reads, checks and installs custom theme files in either form, and writes the template for new ones.
#include "ui/theme/ThemeFiles.h"
#include "ui/RegularFile.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/Palette.h"
#include "ui/theme/ThemeApplication.h"
#include "vimbrel/Utf8.h"

#include <array>
#include <cstring>

namespace selvane::ui
{
namespace
{
// A section of the token-section form. A key may recur in another section ("border" is in both
// border and control), because each key is read within its own section.
struct Section
{
    const char* name;
    std::vector<const char*> keys;
};

// The token-section form: sections and keys in palette order. The base tokens come first, then
// the derived control tokens (from "valueBg" on).
const std::array<Section, 7>& sections()
{
    // Order matters: forEachToken pairs the n-th key overall with the n-th palette colour. Adding,
    // removing or moving a key shifts every colour after it, in the template and in the reader.
    static const std::array<Section, 7> table { {
        { "bg", { "ground", "surface", "surface2", "panel" } },
        { "border", { "hair", "focus" } },
        { "text", { "primary", "secondary", "tertiary", "disabled" } },
        { "accent", { "primary", "display", "primaryText", "brand", "hero", "selection", "modRing", "ember", "live" } },
        { "semantic", { "warn", "error" } },
        { "source", { "velocity", "key", "modwheel", "aftertouch", "lfo1", "dcw1", "dcw2" } },
        { "control",
          { "fill", "fillActive", "border", "borderHover", "text", "value", "valueBg", "valueBgActive", "valueBorder",
            "valueMark", "toggleBg", "toggleBgActive", "toggleBorder", "toggleMark", "dropdownBg", "dropdownBgActive",
            "dropdownBorder", "dropdownMark", "buttonBg", "buttonBgActive", "buttonBorder", "buttonMark" } },
    } };
    return table;
}

// Visits every colour of the form in order with the palette colour it stands for.
template <typename Function>
void forEachToken (Function&& function)
{
    int index = 0;
    for (const auto& section : sections())
        for (const auto* key : section.keys)
        {
            // The index runs across sections: below token::baseCount it picks palette.base, and
            // from there palette.derived at index minus baseCount. Passing the colour by reference
            // lets the template read it and the reader write it.
            auto& colour = index < token::baseCount ? palette.base[(size_t) index]
                                                    : palette.derived[(size_t) (index - token::baseCount)];
            function (section.name, key, colour);
            ++index;
        }
}

bool isObject (const juce::var& v) { return v.getDynamicObject() != nullptr; }

juce::String hexColour (juce::Colour c)
{
    // Only the red, green and blue bytes are kept, zero-padded to six lower-case digits. ARGB
    // 0x800a0b0c gives "#0a0b0c", so the template drops alpha and reading it back makes the colour
    // opaque.
    return "#" + juce::String::toHexString ((int) (c.getARGB() & 0xFFFFFFu)).paddedLeft ('0', 6).toLowerCase();
}
} // namespace

juce::String makeCustomThemeTemplateJson()
{
    auto* root = new juce::DynamicObject();
    juce::var document (root);
    root->setProperty ("name", "Custom");
    // A section object is made when its first key is met and reused after that. The document ends
    // up with one object per section, each key holding the current palette colour.
    forEachToken ([root] (const char* section, const char* key, const juce::Colour& colour) {
        auto existing = root->getProperty (section);
        if (! isObject (existing))
        {
            existing = juce::var (new juce::DynamicObject());
            root->setProperty (section, existing);
        }
        existing.getDynamicObject()->setProperty (key, hexColour (colour));
    });
    return juce::JSON::toString (document, true, 15);
}

void readThemeColour (const juce::var& json, const juce::String& section, const juce::String& key, juce::Colour& colour)
{
    // Indexing a var that is not an object gives void, so a non-object root and a missing section
    // both end in the early return.
    const auto object = json[juce::Identifier (section)];
    if (! isObject (object))
        return;
    const auto value = object.getDynamicObject()->getProperty (key);
    if (! value.isString())
        return;
    // The library's check refuses a wrong length and characters that are not hex digits (which
    // JUCE's conversion would skip); the digits are then read alpha first.
    if (! vimbrel::theme::parseColourText (value.toString(), true))
        return;
    auto digits = value.toString().trim();
    if (digits.startsWithChar ('#'))
        digits = digits.substring (1);
    // Six digits get an opaque top byte, and eight are taken as they stand: "#336699" gives
    // 0xff336699, and "#80336699" gives 0x80336699.
    const auto bits = (juce::uint32) digits.getHexValue64();
    colour = juce::Colour (digits.length() == 6 ? (0xFF000000u | bits) : bits);
}

bool applyTokenSectionTheme (const juce::var& json, juce::String* error)
{
    // Stores the message only when the caller gave a place for it, and returns false so that each
    // refusal is a single return.
    const auto fail = [error] (const char* message) {
        if (error != nullptr)
            *error = message;
        return false;
    };
    if (! isObject (json) || json.isArray())
        return fail ("Theme JSON must be an object.");
    bool anySection = false;
    // One section object is enough. Missing or non-object sections and unknown keys are ignored.
    for (const auto& section : sections())
        anySection = anySection || isObject (json[section.name]);
    if (! anySection)
        return fail ("Theme JSON must use Selvane token sections or Vimbrel theme roles.");

    // The reset comes after both checks, so a refused text leaves the palette as it was. A colour
    // the file omits keeps the value set here, not one left by an earlier theme.
    applyPaletteRecord (kBuiltInThemes[0].dark.data());
    forEachToken ([&json] (const char* section, const char* key, juce::Colour& colour) {
        readThemeColour (json, section, key, colour);
    });
    return true;
}

vimbrel::theme::ThemeLoadResult parseVimbrelThemeJson (const juce::String& text, juce::String& error)
{
    vimbrel::theme::ThemeLoadResult result;
    auto libraryText = text;
    if (vimbrel::theme::isThemeV1 (text))
    {
        juce::String migrationError;
        libraryText = vimbrel::theme::migrateThemeV1 (text, &migrationError);
        // A message or an empty result both count as failure, with a generic message when the
        // migration gave none; the loader is then never reached.
        if (migrationError.isNotEmpty() || libraryText.isEmpty())
        {
            error = migrationError.isNotEmpty() ? migrationError : juce::String ("Theme v1 could not be read.");
            result.message = error;
            result.accepted = false;
            return result;
        }
    }
    if (auto loaded = vimbrel::theme::loadThemeJson (libraryText))
        result = std::move (*loaded);
    else
    {
        result.message = "Theme JSON could not be read.";
        result.accepted = false;
    }
    if (result.message.isNotEmpty())
        error = result.message;
    return result;
}

bool isLibraryThemeForm (const juce::var& parsed, const juce::String& text)
{
    if (isObject (parsed) && ! parsed.isArray())
    {
        if (parsed["schema"].toString().startsWith ("vimbrel.theme."))
            return true;
        const auto colours = parsed["colors"];
        if (isObject (colours) && ! colours.isArray())
            return true;
    }
    // The version-1 test reads the raw text, and it also decides for parsed values that are not
    // objects.
    return vimbrel::theme::isThemeV1 (text);
}

juce::var parseThemeText (const juce::String& text, juce::String& error)
{
    error = vimbrel::theme::precheckThemeText (text);
    if (error.isNotEmpty())
        return {};
    if (text.trim().isEmpty())
    {
        error = "Theme file is empty.";
        return {};
    }
    juce::var parsed;
    const auto result = juce::JSON::parse (text, parsed);
    if (result.wasOk())
        return parsed;
    // JSON that is a lone value ("#fff", 42) is JSON all the same: the caller says it is not an
    // object. Anything else says where reading stopped (JUCE's message starts "line:column:").
    if (const auto value = juce::JSON::fromString (text); ! value.isVoid() && ! text.trimStart().startsWithChar ('{')
                                                           && ! text.trimStart().startsWithChar ('['))
        return value;
    // A text that ends too early stops at its last line (JUCE names the object's first line).
    const auto message = result.getErrorMessage();
    const int line = message.contains ("Unexpected EOF") ? juce::StringArray::fromLines (text.trimEnd()).size()
                                                         : message.upToFirstOccurrenceOf (":", false, false).getIntValue();
    error = "Theme file is not valid JSON (line " + juce::String (juce::jmax (1, line)) + ").";
    return {};
}

juce::String installThemeText (const juce::String& text)
{
    juce::String error;
    const auto parsed = parseThemeText (text, error);
    if (error.isNotEmpty())
        return error;

    // Each path returns its reader's refusal before anything is installed. On success the library
    // path sets the library's theme, and the token path installs the palette it filled.
    if (isLibraryThemeForm (parsed, text))
    {
        auto result = parseVimbrelThemeJson (text, error);
        if (error.isNotEmpty() || ! result.accepted)
            return error.isNotEmpty() ? error : result.message;
        setCurrentTheme (std::move (result.theme));
        return {};
    }
    if (! applyTokenSectionTheme (parsed, &error))
        return error;
    installPaletteTheme();
    return {};
}

ThemeFileText readThemeFile (const juce::File& file)
{
    const auto refused = [&file] (const juce::String& why) { return ThemeFileText { {}, file.getFileName() + ": " + why }; };
    using Status = RegularFileBytes::Status;
    const auto read = readRegularFile (file, (size_t) vimbrel::theme::maximumThemeTextLength);
    if (read.status == Status::notRegular)
        return refused ("not a regular file.");
    if (read.status == Status::cannotOpen)
        return refused ("the file cannot be opened.");
    if (read.status == Status::readFailed)
        return refused ("the file cannot be read.");
    if (read.status == Status::tooLarge)
        return { {}, "Theme JSON is too large." };
    const auto* text = static_cast<const char*> (read.bytes.getData());
    const size_t total = read.bytes.getSize();
    // UTF-8 is checked on the raw bytes, before any conversion to a String.
    if (! vimbrel::isWholeText (text, total))
        return refused ("the file is not UTF-8 text.");
    // A byte-order mark, as some editors write, is not part of the JSON.
    const size_t skip = total >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
    return { juce::String::fromUTF8 (text + skip, (int) (total - skip)), {} };
}

bool writeTextFileReplacing (const juce::File& target, const juce::String& text)
{
    // JUCE deletes the temporary file when this object is destroyed, so a failed write leaves
    // nothing beside the target.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;
        // FileOutputStream opens an existing file at its end, so the stream is rewound and emptied
        // first. The text then goes out as UTF-8, with no byte-order mark and line endings as
        // given.
        out.setPosition (0);
        out.truncate();
        if (! out.writeText (text, false, false, nullptr))
            return false;
        out.flush();
        // The flush puts buffered bytes into the file first, so a failed write shows in the status
        // before the target is replaced.
        if (! out.getStatus().wasOk())
            return false;
    }
    // The stream's scope has already closed the file before it is renamed over the target.
    return temporary.overwriteTargetFileWithTemporary();
}

juce::File themesFolderLocation()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Selvane").getChildFile ("Themes");
}
} // namespace selvane::ui
