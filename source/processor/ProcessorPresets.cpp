// Presets: applying preset documents, the preset identity and dirty flag, the host's program
// list of factory presets, and undo steps per user gesture.
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <thread>
#include <utility>

namespace
{
const char* const kInitPresetFallbackName = "init clean";
const char* const kFactorySourcePrefix = "factory:";
const juce::Identifier kValueAttribute { "value" };

using Entry = selvane::presets::Catalogue::Entry;

// The attributes our own preset files put on their root: the state version, and the name,
// signature, tags and dates that the browser reads and a save carries on. Whatever else a file's
// root holds is not ours and stays out of the sound's state.
bool isPresetRootAttribute (const juce::Identifier& name)
{
    static const juce::Identifier known[] { selvane::kStateVersionAttribute, "displayName", "author", "pack", "tags", "created", "modified" };
    return std::find (std::begin (known), std::end (known), name) != std::end (known);
}

void keepOnlyPresetRootAttributes (juce::ValueTree& state)
{
    for (int i = state.getNumProperties(); --i >= 0;)
        if (const auto name = state.getPropertyName (i); ! isPresetRootAttribute (name))
            state.removeProperty (name, nullptr);
}

// Set while this thread tells listeners of values a replacement already made: no edit.
thread_local bool announcingOnThisThread = false;
// Set while this thread holds the pending values to tell them itself.
thread_local bool holdingAnnouncementsHere = false;

// The embedded presets never change while the program runs, so the manifest is read once per
// process: hosts ask for the program count and names many times (and every read would log
// each missing file again).
const std::vector<Entry>& embeddedPrograms()
{
    static const std::vector<Entry> programs = [] {
        const selvane::presets::Catalogue catalogue;
        std::vector<Entry> available;
        for (const auto* entry : catalogue.flatten())
            if (entry->available)
                available.push_back (*entry);
        return available;
    }();
    return programs;
}
} // namespace

bool SelvaneAudioProcessor::applyPresetXml (const juce::XmlElement& xml, bool keepPattern, bool keepUndoHistory)
{
    bool applied = false;
    runExclusively ([&] { applied = applyPreset (xml, keepPattern, keepUndoHistory); });
    if (applied)
        tellHostOfReplacedValues (false);
    return applied;
}

bool SelvaneAudioProcessor::applyPreset (const juce::XmlElement& xml, bool keepPattern, bool keepUndoHistory, bool quiet)
{
    if (xml.getTagName() != selvane::kStateRootType.toString())
        return false;

    auto state = selvane::treeFromXml (xml);
    keepOnlyPresetRootAttributes (state);

    const auto macros = selvane::readMacros (state);
    const auto pattern = keepPattern ? currentPattern() : selvane::readPattern (state);
    const bool wasPreviewing = sequencer.isPreviewing();
    selvane::removeSections (state);
    sanitiseState (state);

    // A locked pattern keeps its root and step length with it.
    if (keepPattern)
    {
        const std::pair<const char*, float> kept[] { { "patternRoot", rawValueOr ("patternRoot", 60.0f) },
                                                     { "patternSyncDiv", rawValueOr ("patternSyncDiv", 4.0f) } };
        for (const auto& [id, value] : kept)
            if (auto child = selvane::findParamChild (state, id); child.isValid())
                child.setProperty (kValueAttribute, static_cast<double> (value), nullptr);
    }
    // Every preset starts with its macros at rest.
    for (int m = 1; m <= selvane::kNumPerformMacros; ++m)
        if (auto child = selvane::findParamChild (state, "macro" + juce::String (m) + "Value"); child.isValid())
            child.setProperty (kValueAttribute, 0.0, nullptr);

    // What still sounds keeps its settings and fades out; the new program then starts afresh.
    engine.beginProgramWrite();
    replaceParameterTree (state, keepUndoHistory, quiet);
    presetDirty.store (false, std::memory_order_relaxed);

    setMacroTable (macros);
    for (size_t m = 0; m < macroValues.size(); ++m)
    {
        macroValues[m].store (0.0f, std::memory_order_relaxed);
        macroChanged[m].store (false, std::memory_order_relaxed);
    }
    engine.noteParameterValuesWritten(); // the block takes the macros' cells again
    engine.endProgramWrite();
    macroBroadcaster.sendChangeMessage();

    setPattern (pattern);
    if (keepPattern)
        sequencer.setPreviewing (wasPreviewing);
    patternBroadcaster.sendChangeMessage();
    markPresetClean();
    return true;
}

bool SelvaneAudioProcessor::loadInitPreset()
{
    return loadFactoryPreset (kInitPresetFile, false);
}

bool SelvaneAudioProcessor::loadFactoryPreset (const juce::String& fileName, bool keepPattern)
{
    bool applied = false;
    runExclusively ([&] { applied = applyFactoryPreset (fileName, keepPattern); });
    if (applied)
        tellHostOfReplacedValues (false);
    return applied;
}

bool SelvaneAudioProcessor::applyFactoryPreset (const juce::String& fileName, bool keepPattern)
{
    const auto xml = selvane::presets::loadFactoryPresetXml (fileName);
    if (xml == nullptr || ! applyPreset (*xml, keepPattern, false))
        return false;

    // The catalogue's name; without one, the file name read the way the catalogue writes names.
    auto name = fileName == kInitPresetFile ? juce::String (kInitPresetFallbackName)
                                             : fileName.upToLastOccurrenceOf (".xml", false, false).replaceCharacter ('_', ' ');
    for (const auto& entry : embeddedPrograms())
    {
        if (entry.xml == fileName)
        {
            if (entry.displayName.isNotEmpty())
                name = entry.displayName;
            break;
        }
    }
    setPresetIdentity (name, kFactorySourcePrefix + fileName);
    return true;
}

float SelvaneAudioProcessor::rawValueOr (const juce::String& id, float fallback) const
{
    const int index = getParameterIndex (id);
    if (index < 0 || rawValues[(size_t) index] == nullptr)
        return fallback;
    const float v = rawValues[(size_t) index]->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}

//==============================================================================
juce::String SelvaneAudioProcessor::getPresetName() const
{
    const juce::ScopedLock lock (presetLock);
    return presetName;
}

juce::String SelvaneAudioProcessor::getPresetSource() const
{
    const juce::ScopedLock lock (presetLock);
    return presetSource;
}

void SelvaneAudioProcessor::setPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (presetLock);
    presetName = name;
}

void SelvaneAudioProcessor::setPresetIdentity (const juce::String& name, const juce::String& source)
{
    {
        const juce::ScopedLock lock (presetLock);
        presetName = name;
        presetSource = source;
    }
    markPresetClean();
}

bool SelvaneAudioProcessor::isPresetDirty() const
{
    return presetDirty.load (std::memory_order_relaxed) && soundDiffersFromClean();
}

void SelvaneAudioProcessor::markPresetClean()
{
    auto clean = std::make_unique<CleanSound>();
    clean->values.resize (rawValues.size(), 0.0f);
    for (size_t i = 0; i < rawValues.size(); ++i)
        if (rawValues[i] != nullptr)
            clean->values[i] = rawValues[i]->load (std::memory_order_relaxed);
    clean->macros = getPerformMacroTable();
    clean->pattern = currentPattern();
    {
        const juce::ScopedLock lock (cleanSoundLock);
        std::swap (cleanSound, clean);
    }
    presetDirty.store (false, std::memory_order_relaxed);
}

bool SelvaneAudioProcessor::soundDiffersFromClean() const
{
    // A value taken back (by undo, say) returns through its normalised form and may land a step
    // of float precision beside the stored one: nearer than this share of its travel is the same.
    constexpr float kSameValue = 1.0e-5f;
    const auto macros = getPerformMacroTable();
    const auto pattern = currentPattern();

    const juce::ScopedLock lock (cleanSoundLock);
    if (cleanSound == nullptr)
        return true;
    for (size_t i = 0; i < parameterList.size() && i < cleanSound->values.size(); ++i)
    {
        const auto* p = parameterList[i];
        if (p == nullptr || rawValues[i] == nullptr)
            continue;
        const float now = rawValues[i]->load (std::memory_order_relaxed);
        const float was = cleanSound->values[i];
        if (now != was && ! (std::abs (p->convertTo0to1 (now) - p->convertTo0to1 (was)) <= kSameValue))
            return true;
    }
    for (size_t m = 0; m < macros.size(); ++m)
    {
        const auto& a = macros[m];
        const auto& b = cleanSound->macros[m];
        if (a.name != b.name || a.dest != b.dest || a.depth != b.depth)
            return true;
    }
    return ! selvane::samePattern (pattern, cleanSound->pattern);
}

void SelvaneAudioProcessor::DirtyTracker::parameterChanged (const juce::String&, float)
{
    if (! owner.suppressDirty.load (std::memory_order_relaxed) && ! announcingOnThisThread)
        owner.presetDirty.store (true, std::memory_order_relaxed);
}

//==============================================================================
std::vector<selvane::presets::Catalogue::Entry> SelvaneAudioProcessor::getFactoryPrograms() const
{
    return embeddedPrograms();
}

int SelvaneAudioProcessor::getNumPrograms()
{
    return juce::jmax (1, (int) embeddedPrograms().size());
}

int SelvaneAudioProcessor::getCurrentProgram()
{
    const int current = currentProgram.load (std::memory_order_relaxed);
    return current < 0 ? 0 : juce::jmin (current, getNumPrograms() - 1);
}

const juce::String SelvaneAudioProcessor::getProgramName (int index)
{
    const auto& programs = embeddedPrograms();
    if (programs.empty())
        return "Init";
    if (index < 0 || index >= (int) programs.size())
        return {};
    return programs[(size_t) index].displayName;
}

void SelvaneAudioProcessor::setCurrentProgram (int index)
{
    // An index outside the list is a host's mistake: nothing changes and the host hears nothing,
    // rather than a sound it never asked for.
    const auto& programs = embeddedPrograms();
    if (index < 0 || index >= (int) programs.size())
        return;
    const int k = index;
    const auto& entry = programs[(size_t) k];
    const auto xml = selvane::presets::loadFactoryPresetXml (entry.xml);
    if (xml == nullptr)
        return;
    // The host is inside its own call here, on its own thread, and may hold its locks (a host's
    // process lock, whose restart handling takes it again): it is asked to restart nothing.
    const bool tellInside = ! hostReplaysEdits();
    runExclusively ([&] {
        // A block or the editor's timer telling older values finishes first (it never waits, so
        // this wait is short); from here on the values stay for this call to tell.
        const bool held = tellInside && holdAnnouncements();
        const juce::ScopeGuard release { [&] {
            if (held)
                releaseAnnouncements();
        } };
        // A program change ignores the pattern lock: the host asked for the whole preset.
        if (! applyPreset (*xml, false, false, true))
            return;
        setPresetIdentity (entry.displayName, kFactorySourcePrefix + entry.xml);
        currentProgram.store (k, std::memory_order_relaxed);
        // A host whose own parameters follow only value edits (JUCE's hosting) hears the program's
        // values as edits on this, its own, thread before the call returns, as the message thread
        // would tell them (a VST3 controller takes values from the message thread alone). A host
        // that plays a plug-in's edits back into it later would replay the program over whatever
        // it restores next: it, and any host whose message thread cannot be held now, hears them
        // with the next audio block instead, as they are then, so an edit the host makes after
        // this call is never overwritten by the program.
        if (tellInside)
            selvane::runAsMessageThread ([this] { announceOwnPendingValues(); });
    });
}

bool SelvaneAudioProcessor::holdAnnouncements() noexcept
{
    // Never held twice by one thread; and a holder that does not let go (it would be stuck in a
    // host's callback) is waited for a while only, after which the values go to whoever comes.
    if (holdingAnnouncementsHere)
        return false;
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 200;
    for (bool held = false; ! announcementsHeld.compare_exchange_weak (held, true, std::memory_order_acq_rel); held = false)
    {
        if (juce::Time::getMillisecondCounter() > giveUpAt)
            return false;
        std::this_thread::yield();
    }
    holdingAnnouncementsHere = true;
    return true;
}

void SelvaneAudioProcessor::releaseAnnouncements() noexcept
{
    holdingAnnouncementsHere = false;
    announcementsHeld.store (false, std::memory_order_release);
}

bool SelvaneAudioProcessor::hostReplaysEdits() const
{
    // Ardour (and the programs built on it) queues a VST3 plug-in's edits and applies them to it
    // at its next cycle, and chooses a session's program again just before restoring its state.
    static const bool replays = [] {
        const auto host = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName();
        return host.containsIgnoreCase ("ardour") || host.containsIgnoreCase ("mixbus");
    }();
    return wrapperType == wrapperType_VST3 && replays;
}

int SelvaneAudioProcessor::programOfSource (const juce::String& source) const
{
    if (! source.startsWith (kFactorySourcePrefix))
        return -1;
    const auto file = source.substring (juce::String (kFactorySourcePrefix).length());
    const auto& programs = embeddedPrograms();
    for (size_t i = 0; i < programs.size(); ++i)
        if (programs[i].xml == file)
            return (int) i;
    return -1;
}

void SelvaneAudioProcessor::tellHostOfReplacedValues (bool programChanged)
{
    // Away from the message thread the values already wait for the next audio block, and a VST3
    // host must hear of a restart on its own thread alone, never from a thread of ours.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;
    // With the program, a VST3 host hears of it and reads every value again; without, that the
    // plug-in's state changed. A CLAP host rescans the values either way.
    updateHostDisplay (ChangeDetails {}.withProgramChanged (true).withNonParameterStateChanged (! programChanged));
}

void SelvaneAudioProcessor::announceReplacedValues() noexcept
{
    // The tree's adapter takes a value through its normalised form, so the exact one goes back
    // after, and that round trip is no edit. It goes back only over the adapter's own write: a
    // value the host set meanwhile stays.
    const bool wasAnnouncing = std::exchange (announcingOnThisThread, true);
    bool any = false;
    for (size_t i = 0; i < parameterList.size(); ++i)
    {
        if (! unannounced[i].load (std::memory_order_relaxed) || ! unannounced[i].exchange (false, std::memory_order_acq_rel))
            continue;
        auto* p = parameterList[i];
        auto* raw = rawValues[i];
        if (p == nullptr || raw == nullptr)
            continue;
        // A host edits the parameter first and its stored value after: read in this order, an
        // exact value that does not stand for the parameter's is the host's edit under way.
        const float normalised = p->getValue();
        const float exact = raw->load (std::memory_order_relaxed);
        p->sendValueChangedMessageToListeners (normalised);
        float adapterWrote = p->convertFrom0to1 (normalised);
        const float exactAsSet = p->convertTo0to1 (p->convertFrom0to1 (p->convertTo0to1 (exact)));
        if (std::abs (exactAsSet - normalised) < 1.0e-6f)
            raw->compare_exchange_strong (adapterWrote, exact, std::memory_order_relaxed);
        // A host's edit that landed while this told the program's value (its listeners wrote
        // that over it): the host's value is told, and stored, last.
        if (const float now = p->getValue(); now != normalised)
            p->sendValueChangedMessageToListeners (now);
        any = true;
    }
    if (any)
        engine.noteParameterValuesWritten();
    announcingOnThisThread = wasAnnouncing;
}

void SelvaneAudioProcessor::deliverReplacedValuesIfIdle()
{
    const auto blocks = blocksBegun.load (std::memory_order_acquire);
    const bool idle = blocks == blocksAtLastIdleCheck;
    blocksAtLastIdleCheck = blocks;
    if (idle)
        announcePendingValues();
}

//==============================================================================
void SelvaneAudioProcessor::GestureUndo::parameterGestureChanged (int, bool gestureIsStarting)
{
    // The undo history belongs to the message thread; gestures from elsewhere are not steps.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    const int open = openGestures.load (std::memory_order_relaxed);
    if (gestureIsStarting)
    {
        openGestures.store (open + 1, std::memory_order_relaxed);
        if (open == 0)
            owner.startUndoTransaction();
    }
    else if (open > 0)
    {
        openGestures.store (open - 1, std::memory_order_relaxed);
        if (open == 1)
            owner.startUndoTransaction();
    }
}

void SelvaneAudioProcessor::startUndoTransaction()
{
    // Values still waiting to reach the tree belong to the step before this boundary. This runs
    // inside the parameter's listener lock and takes the tree's lock: safe because nothing
    // calls a parameter listener while holding the tree's lock (a restore puts the values in
    // place before the tree changes and announces them afterwards).
    parameters.copyState();
    undoManager.beginNewTransaction();
}
