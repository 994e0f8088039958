/*
 * Reads the preset manifest and the recipe text files, checks them against each other, and turns a
 * recipe into complete preset values. readRecipes parses each line into a Recipe: parameter lines
 * are kept as raw text, while routes, macros and patterns are parsed here. RecipeResolver is built
 * from the describeParameters list and checks that text against each parameter. Its resolve
 * applies parameter lines, then routes, then macros onto a base, settles every value, and checks
 * the macro table. Every problem throws FactoryError through fail, with a "file:line (preset)"
 * location.
 */
#include "Recipes.h"

#include "processor/Vocabularies.h"

#include <cmath>
#include <regex>

namespace selvane::factory
{
namespace
{
// Error messages repeat these limits as literal text, so a change here must be made there too.
constexpr int kMinPatternNote = 24, kMaxPatternNote = 103;
constexpr int kMinStepCount = 8, kMaxStepCount = 32;
constexpr float kMinStepVelocity = 0.05f;
constexpr float kDefaultStepVelocity = 0.8f;
// resolve starts its search for a free slot here, then moves past any slot whose source is already
// set.
constexpr int kFirstFreeRouteSlot = 2; // slot 1 holds the default velocity route
constexpr int kMaxMacroNameLength = 8;
// Checked in resolve, not when the line is read.
constexpr double kMinLoudness = -40.0, kMaxLoudness = 0.0; // LUFS a recipe may ask the leveller for

// Never returns, so each check can be a bare if with no else.
[[noreturn]] void fail (const juce::String& message) { throw FactoryError (message.toStdString()); }

// A word's position in these lists is the value written to the matrix mode or curve parameter:
// "bidir" is 2, "exp" is 1.
const juce::StringArray kRouteModes { "up", "down", "bidir", "abs" };
const juce::StringArray kRouteCurves { "lin", "exp" };

// "cutoff 0.3, osc2 detune 0.1": a destination text (which may hold blanks) then a depth.
std::vector<RecipeTarget> parseTargets (const juce::String& text, const juce::String& where)
{
    // Parts are split on commas. Within a part, the last blank separates the depth from the
    // destination, so "osc2 detune 0.1" gives destination "osc2 detune" and depth "0.1".
    std::vector<RecipeTarget> targets;
    for (auto part : juce::StringArray::fromTokens (text, ",", ""))
    {
        part = part.trim();
        const auto depthText = part.fromLastOccurrenceOf (" ", false, false).trim();
        const auto destText = part.upToLastOccurrenceOf (" ", false, false).trim();
        const int destination = destinationFromText (destText);
        if (destination <= 0)
            fail (where + ": unknown destination \"" + destText + "\"");
        // The character check stops a partly numeric text such as "0.3x" from being read as a
        // number. Text such as "." passes this check, reads as 0, and is then refused by the
        // zero-depth rule below.
        if (! depthText.containsOnly ("-+.0123456789") || depthText.isEmpty())
            fail (where + ": depth of \"" + destText + "\" is not a number: \"" + depthText + "\"");
        const float depth = depthText.getFloatValue();
        // Refuses NaN, values outside -1..1 such as 1.5, and exactly 0.
        if (! std::isfinite (depth) || depth < -1.0f || depth > 1.0f || depth == 0.0f)
            fail (where + ": depth of \"" + destText + "\" must lie in -1..1 and not be 0");
        targets.push_back ({ destination, depth });
    }
    // resolve writes at most eight targets per slot or macro, hence the limit.
    if (targets.empty() || targets.size() > 8)
        fail (where + ": a route needs 1 to 8 targets");
    return targets;
}

// "lfo 1 mode bidir curve exp": the source's text with an optional mode and curve.
RecipeRoute parseRouteHead (const juce::String& head, const juce::String& where)
{
    // Tokens other than "mode" and "curve" are joined back into the source text, and each keyword
    // consumes the token after it. "lfo 1 mode bidir curve exp" gives source "lfo 1", mode 2 and
    // curve 1. A trailing keyword reads an empty next token and fails as unknown.
    RecipeRoute route;
    juce::StringArray source;
    const auto tokens = juce::StringArray::fromTokens (head.trim(), " ", "");
    for (int i = 0; i < tokens.size(); ++i)
    {
        const bool mode = tokens[i] == "mode", curve = tokens[i] == "curve";
        if (! mode && ! curve)
        {
            source.add (tokens[i]);
            continue;
        }
        const auto& table = mode ? kRouteModes : kRouteCurves;
        const int index = table.indexOf (tokens[i + 1]);
        if (index < 0)
            fail (where + ": unknown route " + tokens[i] + " \"" + tokens[i + 1] + "\" (" + table.joinIntoString (", ") + ")");
        (mode ? route.mode : route.curve) = index;
        ++i;
    }
    const auto sourceText = source.joinIntoString (" ");
    route.source = kModSourceChoices.indexOf (sourceText);
    // Index 0 is refused as well as -1, because resolve treats a slot whose source is 0 as free.
    if (route.source <= 0)
        fail (where + ": unknown modulation source \"" + sourceText + "\"");
    return route;
}

PatternData parsePattern (const juce::String& text, const juce::String& where)
{
    PatternData pattern;
    const auto countText = text.upToFirstOccurrenceOf (":", false, false).trim();
    if (! countText.containsOnly ("0123456789") || countText.isEmpty())
        fail (where + ": stepCount is not a number");
    pattern.stepCount = countText.getIntValue();
    if (pattern.stepCount < kMinStepCount || pattern.stepCount > kMaxStepCount)
        fail (where + ": stepCount " + countText + " lies outside 8..32");

    // Repeated blanks produce empty tokens, which are skipped without using up a step.
    const auto tokens = juce::StringArray::fromTokens (text.fromFirstOccurrenceOf (":", false, false), " ", "");
    int index = 0;
    for (const auto& raw : tokens)
    {
        if (raw.isEmpty())
            continue;
        // Checked before indexing, so no write goes past stepCount, which is at most 32.
        if (index >= pattern.stepCount)
            fail (where + ": more steps than stepCount");
        auto& step = pattern.steps[(size_t) index++];
        // A rest uses up a step but leaves it as default-constructed.
        if (raw == "-")
            continue;
        auto token = raw;
        float velocity = kDefaultStepVelocity;
        if (token.contains ("@"))
        {
            velocity = token.fromFirstOccurrenceOf ("@", false, false).getFloatValue();
            token = token.upToFirstOccurrenceOf ("@", false, false);
            // The negated form also refuses NaN. Unreadable text such as "36@x" reads as 0, which
            // lies below 0.05 and is refused.
            if (! (velocity >= kMinStepVelocity && velocity <= 1.0f))
                fail (where + ": step " + juce::String (index - 1) + " velocity outside 0.05..1");
        }
        int flags = 0;
        while (token.endsWithChar ('a') || token.endsWithChar ('t'))
        {
            flags |= token.endsWithChar ('a') ? PatternStep::kAccent : PatternStep::kTie;
            token = token.dropLastCharacters (1);
        }
        if (! token.containsOnly ("0123456789") || token.isEmpty())
            fail (where + ": step " + juce::String (index - 1) + " \"" + raw + "\" is not a note");
        const int note = token.getIntValue();
        if (note < kMinPatternNote || note > kMaxPatternNote)
            fail (where + ": step " + juce::String (index - 1) + " note " + juce::String (note) + " lies outside 24..103");
        step.note = note;
        step.flags = flags;
        step.velocity = velocity;
    }
    // Too few steps is refused as well: the count must match exactly.
    if (index != pattern.stepCount)
        fail (where + ": " + juce::String (index) + " steps written for a stepCount of " + juce::String (pattern.stepCount));
    return pattern;
}

// slotId ("mod", 3, "Source") gives "mod3Source".
juce::String slotId (const char* prefix, int slot, const char* suffix) { return prefix + juce::String (slot) + suffix; }
} // namespace

//==============================================================================
std::vector<ManifestEntry> readManifest (const juce::File& manifestFile)
{
    // Expects a presetManifest root with category children (id, name) holding preset children
    // (xml, displayName, flagship, an optional tryThis child). Other child tags are ignored.
    const auto root = juce::XmlDocument::parse (manifestFile);
    if (root == nullptr || root->getTagName() != "presetManifest")
        fail ("manifest " + manifestFile.getFullPathName() + " is not a preset manifest");

    std::vector<ManifestEntry> entries;
    for (const auto* category : root->getChildWithTagNameIterator ("category"))
    {
        int index = 0;
        for (const auto* preset : category->getChildWithTagNameIterator ("preset"))
        {
            ManifestEntry e;
            e.file = preset->getStringAttribute ("xml");
            e.name = e.file.upToLastOccurrenceOf (".xml", false, false);
            e.displayName = preset->getStringAttribute ("displayName");
            e.categoryId = category->getStringAttribute ("id");
            e.categoryName = category->getStringAttribute ("name");
            e.flagship = preset->getBoolAttribute ("flagship");
            e.hasTryThis = preset->getChildByName ("tryThis") != nullptr;
            // Counts from 0 and restarts in each category.
            e.indexInCategory = index++;
            entries.push_back (e);
        }
    }
    if (entries.empty())
        fail ("manifest " + manifestFile.getFullPathName() + " lists no presets");
    return entries;
}

std::vector<ParameterInfo> describeParameters (SelvaneAudioProcessor& processor)
{
    std::vector<ParameterInfo> out;
    // One entry per processor parameter, in the processor's list order. This is the order
    // PresetValues::values uses.
    for (auto* p : processor.getParameterList())
    {
        ParameterInfo info;
        info.id = p->getParameterID();
        const auto& range = p->getNormalisableRange();
        info.start = range.start;
        info.end = range.end;
        info.interval = range.interval;
        info.range = range;
        // The default as the parameter stores it: a round trip through the normalised form can
        // move it by a rounding step.
        info.defaultValue = range.convertFrom0to1 (p->getDefaultValue());
        // Snaps the default onto the interval grid. On a grid of 0.5 from 0, a default that comes
        // back as 2.4999998 becomes 2.5.
        if (range.interval > 0.0f)
            info.defaultValue = range.start + range.interval * std::round ((info.defaultValue - range.start) / range.interval);
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
        {
            info.isChoice = true;
            info.choices = choice->choices;
            // Choice and on/off defaults become whole indices, matching what valueFor returns for
            // their texts.
            info.defaultValue = (float) juce::roundToInt (info.defaultValue);
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
        {
            info.isBool = true;
            info.choices = { "off", "on" };
            info.defaultValue = (float) juce::roundToInt (info.defaultValue);
        }
        out.push_back (info);
    }
    return out;
}

int destinationFromText (const juce::String& text)
{
    // The matrix's display text is tried first, with index 0 excluded; a parameter ID falls
    // through to the lookup below.
    const int byChoice = kModDestinationChoices.indexOf (text);
    if (byChoice > 0)
        return byChoice;
    return modDestinationIndexOf (text);
}

juce::String parameterOfDestination (int destination) { return modDestinationParameterId (destination); }

//==============================================================================
std::map<juce::String, Recipe> readRecipes (const juce::File& folder)
{
    std::map<juce::String, Recipe> recipes;
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.txt");
    // Files are read in sorted order, so a duplicate preset across files is always reported at the
    // later file.
    std::sort (files.begin(), files.end());
    if (files.isEmpty())
        fail ("no recipes (*.txt) in " + folder.getFullPathName());

    for (const auto& file : files)
    {
        juce::StringArray lines;
        file.readLines (lines);
        // Reset for each file, so each file must open with a preset line.
        Recipe* current = nullptr;
        for (int n = 0; n < lines.size(); ++n)
        {
            // Text from "#" onward is dropped before the line is read.
            const auto line = lines[n].upToFirstOccurrenceOf ("#", false, false).trim();
            if (line.isEmpty())
                continue;
            const auto where = file.getFileName() + ":" + juce::String (n + 1)
                               + (current != nullptr ? " (" + current->name + ")" : juce::String());
            const auto word = line.upToFirstOccurrenceOf (" ", false, false);
            const auto rest = line.fromFirstOccurrenceOf (" ", false, false).trim();

            if (word == "preset")
            {
                // Checked with count, because the map's operator[] below would create the entry.
                if (recipes.count (rest) != 0)
                    fail (where + ": preset \"" + rest + "\" has a second recipe");
                // std::map does not move its nodes on later inserts, so current stays valid while
                // more recipes are added.
                auto& r = recipes[rest];
                r.name = rest;
                r.categoryId = file.getFileNameWithoutExtension();
                r.origin = file.getFileName() + ":" + juce::String (n + 1);
                current = &r;
                continue;
            }
            if (current == nullptr)
                fail (where + ": \"" + word + "\" before the first preset line");

            if (word == "loudness")
            {
                // Only the characters are checked here; resolve checks the -40..0 range.
                if (rest.isEmpty() || ! rest.containsOnly ("-+.0123456789"))
                    fail (where + ": loudness \"" + rest + "\" is not a number");
                current->loudness = rest.getDoubleValue();
            }
            else if (word == "route")
            {
                if (! line.contains (":"))
                    fail (where + ": a route needs \": destination depth\"");
                // The text before the colon is the source head, and the text after it is the
                // target list.
                auto route = parseRouteHead (rest.upToFirstOccurrenceOf (":", false, false), where);
                route.targets = parseTargets (rest.fromFirstOccurrenceOf (":", false, false), where);
                current->routes.push_back (route);
            }
            else if (word == "macro")
            {
                const auto head = juce::StringArray::fromTokens (rest.upToFirstOccurrenceOf (":", false, false).trim(), " ", "");
                const int m = head[0].getIntValue();
                // The "1234" check refuses text such as "2x", which getIntValue would read as 2.
                // The head must be exactly a number and a name.
                if (head.size() != 2 || m < 1 || m > kNumPerformMacros || ! head[0].containsOnly ("1234"))
                    fail (where + ": write \"macro <1-4> <NAME> : destination depth, ...\"");
                if (current->macros.count (m) != 0)
                    fail (where + ": macro " + head[0] + " is given twice");
                RecipeMacro macro;
                macro.name = head[1];
                if (macro.name.length() > kMaxMacroNameLength || macro.name != macro.name.toUpperCase())
                    fail (where + ": macro name \"" + macro.name + "\" must be upper case and at most 8 characters");
                macro.targets = parseTargets (rest.fromFirstOccurrenceOf (":", false, false), where + " macro " + head[0]);
                // parseTargets has thrown on an empty list, so front() has an element.
                const int first = macro.targets.front().destination;
                // resolve checks this rule again against the stored values after settling.
                if (parameterOfDestination (first).isEmpty() || (first >= ModDest::macro1 && first <= ModDest::macro4))
                    fail (where + ": macro " + head[0] + " target 1 must be a destination with a parameter (not amp, pitch or a macro)");
                current->macros[m] = macro;
            }
            else if (word == "pattern")
            {
                if (current->pattern)
                    fail (where + ": a second pattern");
                current->pattern = parsePattern (rest, where);
            }
            else
            {
                // Any other first word is taken as a parameter ID and checked only in resolve.
                // settingOrigins runs parallel to settings, so the same index gives each setting's
                // location.
                current->settings.push_back ({ word, rest });
                current->settingOrigins.push_back ({ word, where });
            }
        }
    }
    return recipes;
}

void checkRecipeBook (const std::vector<ManifestEntry>& manifest, const std::map<juce::String, Recipe>& recipes)
{
    // Each manifest entry must have a well-formed, unique name and a recipe in the file of its own
    // category. It carries a pattern exactly when its category is "performance". The second loop
    // then refuses recipes the manifest does not list. The first problem found throws.
    static const std::regex fileRule ("^[a-z][a-z0-9_]*\\.xml$");
    std::map<juce::String, const ManifestEntry*> byName;
    for (const auto& e : manifest)
    {
        if (! std::regex_match (e.file.toStdString(), fileRule))
            fail ("manifest entry \"" + e.file + "\": the file name must match ^[a-z][a-z0-9_]*\\.xml$");
        // Keyed by name, so the same file listed under two categories is also refused.
        if (! byName.emplace (e.name, &e).second)
            fail ("manifest entry \"" + e.file + "\" is listed twice");
        const auto found = recipes.find (e.name);
        if (found == recipes.end())
            fail ("manifest entry \"" + e.file + "\" has no recipe");
        if (found->second.categoryId != e.categoryId)
            fail (found->second.origin + " (" + e.name + "): the recipe sits in " + found->second.categoryId
                  + ".txt but the manifest lists it under " + e.categoryId);
        const bool performance = e.categoryId == "performance";
        if (performance != found->second.pattern.has_value())
            fail (found->second.origin + " (" + e.name + "): pattern: "
                  + (performance ? "a PERFORMANCE preset needs a pattern" : "only PERFORMANCE presets carry a pattern"));
    }
    for (const auto& [name, recipe] : recipes)
        if (byName.count (name) == 0)
            fail (recipe.origin + " (" + name + "): no manifest entry for this recipe");
}

//==============================================================================
RecipeResolver::RecipeResolver (std::vector<ParameterInfo> parameters) : list (std::move (parameters))
{
    // Maps each ID to its position in list, which is also its index in PresetValues::values.
    for (size_t i = 0; i < list.size(); ++i)
        indices[list[i].id] = (int) i;
}

int RecipeResolver::indexOf (const juce::String& id) const
{
    const auto found = indices.find (id);
    return found == indices.end() ? -1 : found->second;
}

float RecipeResolver::settled (int index, float v) const
{
    const auto& range = list[(size_t) index].range;
    constexpr int kMaxSteps = 16;
    // Repeats snap, normalise, clamp, denormalise and snap until the value comes back unchanged,
    // for at most 16 rounds. After 16 rounds the last value is returned, even if it has not
    // settled.
    for (int step = 0; step < kMaxSteps; ++step)
    {
        const float normalised = range.convertTo0to1 (range.snapToLegalValue (v));
        const float back = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
        if (back == v)
            break;
        v = back;
    }
    return v;
}

PresetValues RecipeResolver::defaults() const
{
    PresetValues v;
    // Settled defaults. The macro table and an empty pattern come from PresetValues' own
    // initialisers.
    for (size_t i = 0; i < list.size(); ++i)
        v.values.push_back (settled ((int) i, list[i].defaultValue));
    return v;
}

float RecipeResolver::valueFor (int index, const juce::String& text, const juce::String& where) const
{
    const auto& p = list[(size_t) index];
    // Choices match by exact text, and their index is the value. On/off uses "off" as 0 and "on"
    // as 1.
    if (p.isChoice || p.isBool)
    {
        const int choice = p.choices.indexOf (text); // exact text only: no numbers for choices
        if (choice < 0)
            fail (where + ": " + p.id + " has no choice \"" + text + "\" (" + p.choices.joinIntoString (", ") + ")");
        return (float) choice;
    }
    // "e" is allowed for exponents such as "1e-3". Range and grid checks follow, so a stray "e"
    // that reads as a valid number still has to land in range.
    if (text.isEmpty() || ! text.containsOnly ("-+.0123456789e"))
        fail (where + ": " + p.id + " value \"" + text + "\" is not a number");
    const double v = text.getDoubleValue();
    if (! std::isfinite (v))
        fail (where + ": " + p.id + " value is not finite");
    if (v < p.start || v > p.end)
        fail (where + ": " + p.id + " value " + text + " lies outside " + juce::String (p.start) + ".." + juce::String (p.end));
    if (p.interval > 0.0f)
    {
        // The value must lie on the grid to within a millionth of a step. With start 0 and
        // interval 0.5, "1.25" is 2.5 steps and is refused.
        const double steps = (v - p.start) / p.interval;
        if (std::abs (steps - std::round (steps)) > 1.0e-6)
            fail (where + ": " + p.id + " value " + text + " lies between the steps of " + juce::String (p.interval));
    }
    return (float) v;
}

PresetValues RecipeResolver::resolve (const Recipe& recipe, const PresetValues& base) const
{
    // The order matters. Parameter lines come first, so routes see any source slots those lines
    // fill. Values are settled before the macro check, so the table reads stored values.
    auto out = base;
    const auto here = [&recipe] (const juce::String& field) { return recipe.origin + " (" + recipe.name + ") " + field; };

    // operator[] inserts false for a new ID, so the first use passes and a second use fails.
    std::map<juce::String, bool> seen;
    for (size_t k = 0; k < recipe.settings.size(); ++k)
    {
        const auto& [id, text] = recipe.settings[k];
        const auto& where = recipe.settingOrigins[k].second;
        const int index = indexOf (id);
        if (index < 0)
            fail (where + ": unknown parameter \"" + id + "\"");
        if (seen[id])
            fail (where + ": " + id + " is set twice");
        seen[id] = true;
        if (id.startsWith ("macro") && id.endsWith ("Value"))
            fail (where + ": " + id + " must stay 0 in a preset");
        if (id == "holdReleaseMode" && text == "latch")
            fail (where + ": holdReleaseMode \"latch\" would keep playing after the key is released");
        out.values[(size_t) index] = valueFor (index, text, where);
    }

    const auto set = [this, &out] (const juce::String& id, float v) { out.values[(size_t) indexOf (id)] = v; };
    const auto get = [this, &out] (const juce::String& id) { return out.values[(size_t) indexOf (id)]; };

    int slot = kFirstFreeRouteSlot;
    for (const auto& route : recipe.routes)
    {
        // A slot is taken when its source is nonzero, whether in the base or from a parameter
        // line. If slot 2 is taken, two routes go to slots 3 and 4.
        while (slot <= 8 && get (slotId ("mod", slot, "Source")) != 0.0f)
            ++slot;
        if (slot > 8)
            fail (here ("route") + ": no free modulation slot left");
        set (slotId ("mod", slot, "Source"), (float) route.source);
        set (slotId ("matrix", slot, "Mode"), (float) route.mode);
        set (slotId ("matrix", slot, "Curve"), (float) route.curve);
        // All eight targets are written, with unused ones set to destination 0 and depth 0. This
        // clears whatever the base held in the slot.
        for (int t = 1; t <= 8; ++t)
        {
            const auto prefix = "mod" + juce::String (slot) + "Target" + juce::String (t);
            const bool used = t <= (int) route.targets.size();
            set (prefix + "Dest", used ? (float) route.targets[(size_t) t - 1].destination : 0.0f);
            set (prefix + "Depth", used ? route.targets[(size_t) t - 1].depth : 0.0f);
        }
        ++slot;
    }

    for (const auto& [m, macro] : recipe.macros)
    {
        for (int t = 1; t <= 8; ++t)
        {
            const auto prefix = "macro" + juce::String (m) + "Target" + juce::String (t);
            const bool used = t <= (int) macro.targets.size();
            set (prefix + "Dest", used ? (float) macro.targets[(size_t) t - 1].destination : 0.0f);
            set (prefix + "Depth", used ? macro.targets[(size_t) t - 1].depth : 0.0f);
        }
        const auto& first = macro.targets.front();
        // The table's depth is replaced after settling with the stored depth of target 1.
        out.macros[(size_t) m - 1] = { macro.name, parameterOfDestination (first.destination), first.depth };
    }

    for (size_t i = 0; i < out.values.size(); ++i)
        out.values[i] = settled ((int) i, out.values[i]);
    // The table mirrors each macro's first target as stored. A target set as a plain parameter
    // line bypasses the macro line, so the table could name one destination while the voice
    // plays another: refuse it rather than write a misleading table.
    for (int m = 1; m <= kNumPerformMacros; ++m)
    {
        // All four macros are checked, including those the recipe leaves alone. A parameter line
        // that changes a macro's first target therefore fails even without a macro line.
        const auto prefix = "macro" + juce::String (m) + "Target1";
        const int first = juce::roundToInt (get (prefix + "Dest"));
        const auto& table = out.macros[(size_t) m - 1];
        const auto parameter = parameterOfDestination (first);
        if (parameter.isEmpty() || (first >= ModDest::macro1 && first <= ModDest::macro4) || parameter != table.dest)
            fail (here (prefix + "Dest") + ": macro " + juce::String (m) + " " + table.name + " names \"" + table.dest
                  + "\" in its table but its first target is \"" + kModDestinationChoices[first]
                  + "\": give the targets on the macro line");
        out.macros[(size_t) m - 1].depth = get (prefix + "Depth");
    }

    // An unset loudness is not checked.
    if (recipe.loudness && ! (std::isfinite (*recipe.loudness) && *recipe.loudness >= kMinLoudness && *recipe.loudness <= kMaxLoudness))
        fail (here ("loudness") + ": the phrase's loudness must lie in " + juce::String (kMinLoudness, 0) + ".."
              + juce::String (kMaxLoudness, 0) + " LUFS");

    // Without a pattern, the base's pattern and hasPattern are kept unchanged.
    if (recipe.pattern)
    {
        out.pattern = *recipe.pattern;
        out.hasPattern = true;
    }
    return out;
}
} // namespace selvane::factory
