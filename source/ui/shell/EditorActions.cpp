// A/B snapshots, morph, grouped randomisation, undo and redo and user preset files, each one undo step.
#include "ui/shell/EditorActions.h"
#include "processor/PluginProcessor.h"
#include "ui/browser/PresetDigest.h"
#include "ui/browser/UserPresetFile.h"
#include "ui/learning/TextFolding.h"
#include "ui/shell/FolderReveal.h"
#include "ui/theme/ThemeFiles.h"

#include <cmath>

namespace selvane::ui
{
namespace
{
// The attribute names morph reads from each child of a snapshot: the parameter's id, and its value
// in plain units.
const juce::Identifier kIdAttribute { "id" }, kValueAttribute { "value" };

// One continuous parameter's draw. A unit value u in [0, 1) becomes u * scale + offset in the
// parameter's plain units. For example, filterCutoff (11880, 120) gives 120 up to just under
// 12000.
struct ContinuousDraw
{
    const char* id;
    float scale, offset;
};

// A named group for randomiseGroup: each choice parameter takes a uniform index, then each
// continuous one takes its draw.
struct GroupTable
{
    const char* name;
    std::vector<const char*> choices;
    std::vector<ContinuousDraw> continuous;
};

const std::vector<GroupTable>& groupTables()
{
    // Order matters. "full" walks these tables in turn, and choices are drawn before continuous
    // values, so a seed gives each parameter the same draw every time. osc2Detune (36, -18), for
    // example, spans -18 to 18, and driveMix (0.55, 0.45) spans 0.45 to 1.
    static const std::vector<GroupTable> tables {
        { "osc",
          { "osc1Wave", "osc2Wave" },
          { { "osc1DcwDepth", 0.9f, 0.0f }, { "osc2DcwDepth", 0.9f, 0.0f }, { "osc2Detune", 36.0f, -18.0f },
            { "reeseBeat", 8.0f, 0.0f }, { "reeseSpread", 0.65f, 0.0f }, { "pdMorphAmount", 0.6f, 0.0f } } },
        { "filter",
          { "filterModel" },
          { { "filterCutoff", 11880.0f, 120.0f }, { "filterReso", 0.72f, 0.0f }, { "filterEnvAmount", 50.0f, -18.0f } } },
        { "drive",
          { "driveMode" },
          { { "drive", 18.0f, 0.0f }, { "driveMix", 0.55f, 0.45f }, { "feedbackAmount", 0.35f, 0.0f },
            { "feedbackTone", 8820.0f, 180.0f } } },
        // Slot 1's depth is left alone: it is the slot a preset's main movement lives in.
        { "movement",
          { "lfo1Shape" },
          { { "lfo1Rate", 11.88f, 0.12f }, { "lfo1Depth", 1.0f, 0.0f }, { "mod2Target1Depth", 1.0f, -0.5f },
            { "mod3Target1Depth", 1.0f, -0.5f }, { "mod4Target1Depth", 1.0f, -0.5f }, { "mod5Target1Depth", 1.0f, -0.5f },
            { "mod6Target1Depth", 1.0f, -0.5f }, { "mod7Target1Depth", 1.0f, -0.5f }, { "mod8Target1Depth", 1.0f, -0.5f } } },
    };
    return tables;
}

// White space by Unicode, not by the process locale (JUCE's trim asks the C library, which under
// the "C" locale knows no space beyond ASCII).
bool isUnicodeSpace (juce::juce_wchar c) noexcept
{
    // These are the code points of Unicode's White_Space set: ASCII tab through carriage return,
    // then the space, line and paragraph separators beyond ASCII.
    return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a)
           || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Moves a pointer in from each end over whole code points. A text that is empty or all space gives
// an empty string.
juce::String trimUnicodeSpace (const juce::String& text)
{
    auto start = text.getCharPointer(), end = start.findTerminatingNull();
    while (start < end && isUnicodeSpace (*start))
        ++start;
    // `end` only moves once the character before it is known to be a space, so the first kept
    // character from the right stays inside the range.
    while (end > start)
    {
        auto previous = end;
        --previous;
        if (! isUnicodeSpace (*previous))
            break;
        end = previous;
    }
    return juce::String (start, end);
}

bool isKeptInFileName (juce::juce_wchar c) noexcept
{
    return text::isLetterOrDigit (c) || c == ' ' || c == '-' || c == '.' || c == '_';
}
} // namespace

// Example: "  .ab/c " trims to ".ab/c". The leading "." and the "/" become "_", giving "_ab_c". A
// name of only dots, such as "..", gives "_.".
juce::String sanitisePresetFileName (const juce::String& name)
{
    const auto trimmed = trimUnicodeSpace (name);
    juce::String result;
    size_t bytes = 0;
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        // The leading-dot rule applies only while nothing has been appended. A replaced dot is
        // appended as "_", so later dots are kept.
        if (! isKeptInFileName (c) || (result.isEmpty() && c == '.'))
            c = '_';
        const auto size = juce::CharPointer_UTF8::getBytesRequiredFor (c);
        // The loop stops before the first character that would pass the cap, so a multi-byte
        // character is never split. With 199 bytes taken, a two-byte character ends the name at
        // 199.
        if (bytes + size > (size_t) kMaxPresetFileNameBytes)
            break;
        bytes += size;
        result += c;
    }
    return result.isEmpty() ? juce::String ("preset") : result;
}

//==============================================================================
EditorActions::EditorActions (SelvaneAudioProcessor& p, std::optional<std::uint32_t> seed)
    : processor (p), random (seed.has_value() ? *seed : std::random_device{}())
{
    // `createCopy` gives B its own tree. A plain ValueTree copy would share A's data, and
    // capturing one would then change both.
    snapshotA = processor.copyParameterTree();
    snapshotB = snapshotA.createCopy();
}

void EditorActions::capture (bool a) { (a ? snapshotA : snapshotB) = processor.copyParameterTree(); }

bool EditorActions::has (bool a) const { return (a ? snapshotA : snapshotB).isValid(); }

bool EditorActions::recall (bool a)
{
    const auto& snapshot = a ? snapshotA : snapshotB;
    // Short-circuits, so an invalid snapshot never reaches the processor.
    return snapshot.isValid() && processor.installParameterTree (snapshot);
}

bool EditorActions::morph (float t)
{
    if (! hasBoth())
        return false;
    // A NaN or infinite t stays at A, and t is clamped to 0..1. For example, t = 1.5 lands on B.
    const float k = std::isfinite (t) ? juce::jlimit (0.0f, 1.0f, t) : 0.0f;

    std::vector<PendingValue> values;
    values.reserve ((size_t) snapshotA.getNumChildren());
    // Only parameters present in both snapshots with a finite value in each move. B's match is
    // found by id, not by position.
    for (const auto& childA : snapshotA)
    {
        if (! childA.hasProperty (kIdAttribute) || ! childA.hasProperty (kValueAttribute))
            continue;
        const auto childB = snapshotB.getChildWithProperty (kIdAttribute, childA.getProperty (kIdAttribute));
        if (! childB.isValid() || ! childB.hasProperty (kValueAttribute))
            continue;
        const auto a = static_cast<float> (childA.getProperty (kValueAttribute));
        const auto b = static_cast<float> (childB.getProperty (kValueAttribute));
        if (! std::isfinite (a) || ! std::isfinite (b))
            continue;
        // Example: a = 100, b = 300 and k = 0.25 give 150. addValue drops the value if the
        // parameter already holds it.
        addValue (values, childA.getProperty (kIdAttribute).toString(), a + (b - a) * k);
    }
    // Returns true even when nothing differed and no value was set.
    applyAsOneStep (values);
    return true;
}

bool EditorActions::randomiseGroup (const juce::String& group)
{
    const bool known = group == "full" || std::any_of (groupTables().begin(), groupTables().end(),
                                                       [&] (const GroupTable& t) { return group == t.name; });
    if (! known)
        return false;

    std::vector<PendingValue> values;
    // "full" is not a table itself: it runs every table in turn, adding all of their values into
    // one list.
    if (group == "full")
        for (const auto& table : groupTables())
            randomiseInto (values, table.name);
    else
        randomiseInto (values, group);
    applyAsOneStep (values);
    return true;
}

// Does nothing for an id that is not a choice parameter, because addChoice adds no value and an
// empty list sets nothing.
void EditorActions::randomChoice (const juce::String& parameterId)
{
    std::vector<PendingValue> values;
    addChoice (values, parameterId);
    applyAsOneStep (values);
}

void EditorActions::randomiseInto (std::vector<PendingValue>& values, const juce::String& group)
{
    for (const auto& table : groupTables())
    {
        if (group != table.name)
            continue;
        for (const auto* id : table.choices)
            addChoice (values, id);
        // Each value takes its draw even when the parameter is missing, so one seed always gives
        // the same values to the parameters that exist.
        for (const auto& draw : table.continuous)
        {
            const float u = drawUnit();
            addValue (values, draw.id, u * draw.scale + draw.offset);
        }
    }
}

void EditorActions::addValue (std::vector<PendingValue>& values, const juce::String& id, float value)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    if (parameter == nullptr || ! std::isfinite (value))
        return;
    // The value is in plain units and is compared after normalising. A parameter already at that
    // point gets no gesture at all.
    const float normalised = parameter->convertTo0to1 (value);
    // A value already in place is not written: it would be a gesture that changes nothing.
    if (normalised == parameter->getValue())
        return;
    // A parameter added twice keeps only its last value. This preserves one entry, and so one
    // begin/end pair, per parameter in applyAsOneStep.
    for (auto& pending : values)
        if (pending.parameter == parameter)
        {
            pending.normalised = normalised;
            return;
        }
    values.push_back ({ parameter, normalised });
}

void EditorActions::addChoice (std::vector<PendingValue>& values, const juce::String& id)
{
    // A missing or non-choice parameter returns before any draw, so it consumes nothing from the
    // generator.
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameterTree().getParameter (id));
    if (choice == nullptr)
        return;
    // An empty choice list still gives n = 1, so the only index drawn is 0.
    const std::uint64_t n = (std::uint64_t) juce::jmax (1, choice->choices.size());
    // Lemire's rejection: the high half of n * r, redrawn while the low half falls in the
    // uneven remainder, is uniform over 0..n-1.
    const std::uint32_t threshold = (std::uint32_t) ((0x100000000ull - n) % n);
    std::uint64_t product = 0;
    do
        product = n * (std::uint64_t) random();
    while ((std::uint32_t) product < threshold);
    // The high half is the index 0..n-1, passed as the choice parameter's plain value.
    addValue (values, id, (float) (product >> 32));
}

void EditorActions::applyAsOneStep (const std::vector<PendingValue>& values)
{
    // All gestures begin before any value is set, and they end in reverse order, so every change
    // falls inside every open gesture. An empty list does nothing.
    for (const auto& v : values)
        v.parameter->beginChangeGesture();
    for (const auto& v : values)
        v.parameter->setValueNotifyingHost (v.normalised);
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        it->parameter->endChangeGesture();
}

// Keeps the top 24 of the 32 bits, which a float holds exactly, and scales by 2^-24. The result
// runs from 0 to 16777215/16777216 and never reaches 1.
float EditorActions::drawUnit() { return (float) (random() >> 8) * (1.0f / 16777216.0f); }

//==============================================================================
bool EditorActions::canUndo() const { return processor.getUndoManager().canUndo(); }
bool EditorActions::canRedo() const { return processor.getUndoManager().canRedo(); }
// The guard makes an empty history return false without calling the manager.
bool EditorActions::undo() { return canUndo() && processor.getUndoManager().undo(); }
bool EditorActions::redo() { return canRedo() && processor.getUndoManager().redo(); }

//==============================================================================
juce::File EditorActions::userPresetFolder() const { return ui::userPresetFolder(); }

void EditorActions::revealUserPresetFolder()
{
    const auto folder = userPresetFolder();
    // The result of creating the folder is not checked; the folder is revealed either way.
    folder.createDirectory();
    revealFolder (folder);
}

juce::File EditorActions::themesFolder (const juce::String& templateText, bool* templateFailed)
{
    const auto folder = themesFolderLocation();
    // Anything already at the path, even a plain file, is returned untouched. In that case
    // *templateFailed is not written, so the caller's initial value stands.
    if (folder.isDirectory() || folder.exists())
        return folder;
    // True only when a new folder was made and the template was written into it. *templateFailed
    // reports the opposite.
    const bool written = folder.createDirectory().wasOk() && folder.isDirectory()
                         && writeTextFileReplacing (folder.getChildFile ("custom-theme-template.json"), templateText);
    if (templateFailed != nullptr)
        *templateFailed = ! written;
    return folder;
}

juce::File EditorActions::userPresetFileFor (const juce::String& name) const
{
    return userPresetFolder().getChildFile (sanitisePresetFileName (name) + ".xml");
}

PresetSaveResult EditorActions::saveUserPreset (const juce::String& name)
{
    const auto folder = userPresetFolder();
    const auto target = userPresetFileFor (name);
    // Refuses a name whose file would not sit directly in the user folder.
    if (target.getParentDirectory() != folder)
        return { target, "the name does not make a file name" };
    if (! folder.isDirectory())
    {
        // A plain file with the folder's name counts as a failure, the same as a folder that could
        // not be made.
        if (folder.exists() || folder.createDirectory().failed() || ! folder.isDirectory())
            return { target, "the folder " + folder.getFullPathName() + " cannot be created" };
    }
    if (target.isDirectory())
        return { target, "a folder named " + target.getFileName() + " is in the way" };

    auto xml = processor.createStateXml();
    if (xml == nullptr)
        return { target, "the sound could not be read" };
    // The name is kept exactly as typed, while the file name is sanitised. For example,
    // "Bass/Lead" is saved as Bass_Lead.xml with displayName "Bass/Lead".
    xml->setAttribute ("displayName", name);
    // A sound begun from a factory preset is the user's own once saved: it is not signed as the factory's.
    if (xml->getStringAttribute ("author") == views::kFactoryAuthor && xml->getStringAttribute ("pack") == views::kFactoryPack)
    {
        xml->removeAttribute ("author");
        xml->removeAttribute ("pack");
    }

    // Written to a temporary file beside it, flushed and checked, then renamed over the old one:
    // a failed write leaves the file that was there.
    if (! xml->writeTo (target, {}))
        return { target, target.getFullPathName() + " could not be written" };

    // The display name is cut to kMaxPresetDisplayNameLength. The source takes the form "user:" +
    // full path, the same string saveUnderName compares against to let a plain Save replace its
    // own file without asking.
    processor.setPresetIdentity (name.substring (0, kMaxPresetDisplayNameLength), "user:" + target.getFullPathName());
    return { target, {} };
}
} // namespace selvane::ui
