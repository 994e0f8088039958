// Plug-in state save and restore: the document of parameters, macros, pattern, MIDI map and
// editor state.
#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
const juce::Identifier kIdAttribute { "id" };
const juce::Identifier kStateValueAttribute { "value" };
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> SelvaneAudioProcessor::createStateXml()
{
    std::unique_ptr<juce::XmlElement> xml;
    runExclusively ([&] { xml = createStateTree().createXml(); });
    return xml;
}

juce::ValueTree SelvaneAudioProcessor::createStateTree()
{
    auto state = parameters.copyState();

    // The engine plays the raw values (a learned controller moves them before the parameter
    // tree hears of it): the document holds exactly those.
    int next = parameterSchema.firstInDocumentOrder();
    for (auto child : state)
    {
        const int index = parameterIndexOf (child, next);
        if (index < 0)
            continue;
        const float raw = rawValues[(size_t) index]->load (std::memory_order_relaxed);
        if (std::isfinite (raw) && static_cast<float> (child.getProperty (kStateValueAttribute)) != raw)
            child.setProperty (kStateValueAttribute, static_cast<double> (raw), nullptr);
    }

    writeMacrosToState (state);
    writePatternToState (state);
    selvane::writeStateVersion (state);
    return state;
}

juce::ValueTree SelvaneAudioProcessor::copyParameterTree()
{
    juce::ValueTree state;
    runExclusively ([&] { state = parameters.copyState(); });
    selvane::removeSections (state);
    int next = parameterSchema.firstInDocumentOrder();
    for (auto child : state)
    {
        const int index = parameterIndexOf (child, next);
        if (index < 0)
            continue;
        const float raw = rawValues[(size_t) index]->load (std::memory_order_relaxed);
        if (std::isfinite (raw))
            child.setProperty (kStateValueAttribute, static_cast<double> (raw), nullptr);
    }
    return state;
}

bool SelvaneAudioProcessor::installParameterTree (const juce::ValueTree& tree)
{
    if (! tree.hasType (selvane::kStateRootType))
        return false;

    auto state = tree.createCopy();
    selvane::removeSections (state);
    parameterSchema.repair (state);
    runExclusively ([&] { installRepairedParameterTree (state); });
    tellHostOfReplacedValues (false);
    return true;
}

void SelvaneAudioProcessor::installRepairedParameterTree (juce::ValueTree& state)
{
    // The perform macros stay where they are: they belong to playing, not to the compared sound.
    std::vector<float> before (rawValues.size(), 0.0f);
    for (size_t i = 0; i < rawValues.size(); ++i)
        before[i] = rawValues[i] != nullptr ? rawValues[i]->load (std::memory_order_relaxed) : 0.0f;
    for (int m = 1; m <= selvane::kNumPerformMacros; ++m)
    {
        const auto id = "macro" + juce::String (m) + "Value";
        const int index = parameterSchema.indexOf (id);
        if (auto child = selvane::findParamChild (state, id); child.isValid() && index >= 0)
            child.setProperty (kStateValueAttribute, static_cast<double> (before[(size_t) index]), nullptr);
    }

    replaceParameterTree (state);

    bool changed = false;
    for (size_t i = 0; i < rawValues.size() && ! changed; ++i)
        changed = rawValues[i] != nullptr && rawValues[i]->load (std::memory_order_relaxed) != before[i];
    if (changed)
        presetDirty.store (true, std::memory_order_relaxed);
}

void SelvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    runExclusively ([&] {
        // A MIDI program the host sent before asking is part of what it saves, not a change that
        // lands after the save (the timer would put it in place a tick later).
        applyRequestedMidiProgram();
        state = createStateTree();
    });

    selvane::ControllerMap controllers;
    const int count = (int) parameterList.size();
    for (size_t cc = 0; cc < controllers.size(); ++cc)
    {
        const int index = midiLearn.controllerToParameter[cc].load (std::memory_order_relaxed);
        controllers[cc] = (index >= 0 && index < count && parameterList[(size_t) index] != nullptr) ? index : -1;
    }
    const auto midiMap = selvane::writeMidiLearn (controllers, [this] (int index) {
        return parameterList[(size_t) index]->getParameterID();
    });

    // Both sections are written afresh, replacing any (in whatever letter case, as XML lookups
    // match names) that a restored document left in the tree.
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto type = state.getChild (i).getType().toString();
        if (type.equalsIgnoreCase (selvane::kMidiLearnSection.toString()) || type.equalsIgnoreCase (selvane::kUiStateSection.toString()))
            state.removeChild (i, nullptr);
    }
    if (midiMap.isValid())
        state.appendChild (midiMap, nullptr);
    state.appendChild (selvane::writeUiState (currentUiState()), nullptr);

    if (! selvane::writeStateBlock (state, destData))
        if (const auto xml = state.createXml())
            copyXmlToBinary (*xml, destData);
}

void SelvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto state = selvane::readStateBlock (data, sizeInBytes);
    if (! state.hasType (selvane::kStateRootType))
        return;
    // The host restored the values itself and reads them, and the program, back from us (a VST3
    // host through the controller's state, a CLAP wrapper by a rescan): values an earlier
    // program change left to announce are superseded, and announcing them now would bring that
    // program back over the restore.
    runExclusively ([&] {
        announcePending.store (false, std::memory_order_relaxed);
        for (size_t i = 0; i < parameterList.size(); ++i)
            unannounced[i].store (false, std::memory_order_relaxed);
        applyStateTree (std::move (state), false);
    });
}

bool SelvaneAudioProcessor::restoreState (const void* data, int sizeInBytes, bool keepUndoHistory)
{
    auto state = selvane::readStateBlock (data, sizeInBytes);
    if (! state.hasType (selvane::kStateRootType))
        return false;
    bool programChanged = false;
    runExclusively ([&] { programChanged = applyStateTree (std::move (state), keepUndoHistory); });
    tellHostOfReplacedValues (programChanged);
    return true;
}

bool SelvaneAudioProcessor::restoreStateTree (const juce::ValueTree& document, bool keepUndoHistory)
{
    if (! document.hasType (selvane::kStateRootType))
        return false;
    bool programChanged = false;
    runExclusively ([&] { programChanged = applyStateTree (document.createCopy(), keepUndoHistory); });
    tellHostOfReplacedValues (programChanged);
    return true;
}

bool SelvaneAudioProcessor::applyStateTree (juce::ValueTree state, bool keepUndoHistory)
{
    // Everything is read into plain values before anything changes.
    const auto macros = selvane::readMacros (state);
    const auto pattern = selvane::readPattern (state);
    const auto controllers = selvane::readMidiLearn (state, [this] (const juce::String& id) { return getParameterIndex (id); });
    const auto ui = selvane::readUiState (state);
    selvane::removeSections (state);
    sanitiseState (state);

    replaceParameterTree (state, keepUndoHistory);

    for (size_t cc = 0; cc < controllers.size(); ++cc)
        midiLearn.controllerToParameter[cc].store (controllers[cc], std::memory_order_relaxed);
    followControllerDelivery();

    {
        const juce::ScopedLock lock (presetLock);
        presetName = ui.presetName;
        presetSource = ui.presetSource;
    }
    presetDirty.store (ui.presetDirty, std::memory_order_relaxed);
    // The program follows the restored sound: its factory entry, or where it was for a user's.
    bool programChanged = false;
    if (const int program = programOfSource (ui.presetSource); program >= 0)
        programChanged = currentProgram.exchange (program, std::memory_order_relaxed) != program;
    activeView.store (ui.activeView, std::memory_order_relaxed);
    canvasDisclosure.store (ui.canvasDisclosure, std::memory_order_relaxed);

    setMacroTable (macros);
    for (size_t m = 0; m < macroValues.size(); ++m)
    {
        const float v = macroValueOfParameter (m);
        macroValues[m].store (v, std::memory_order_relaxed);
        macroChanged[m].store (v > 0.0f, std::memory_order_release);
    }
    engine.noteParameterValuesWritten();
    macroBroadcaster.sendChangeMessage();

    setPattern (pattern);
    patternBroadcaster.sendChangeMessage();

    // A state saved clean is the preset's own sound; one saved modified has lost the preset's
    // sound to compare with, and stays modified until the next load or save.
    if (ui.presetDirty)
    {
        const juce::ScopedLock lock (cleanSoundLock);
        cleanSound.reset();
    }
    else
    {
        markPresetClean();
    }

    // The audio thread resets its own play state at the start of its next block.
    requestPlayStateReset();
    return programChanged;
}

int SelvaneAudioProcessor::parameterIndexOf (const juce::ValueTree& child, int& next) const
{
    if (! child.hasProperty (kIdAttribute))
        return -1;
    const int index = parameterSchema.indexOf (child.getProperty (kIdAttribute).toString(), next);
    return index >= 0 && rawValues[(size_t) index] != nullptr ? index : -1;
}

bool SelvaneAudioProcessor::rewriteParameterTree (const juce::ValueTree& state)
{
    auto& tree = parameters.state;
    if (tree.getType() != state.getType())
        return false;

    // Properties alone are written: a tree child holding elements (kept from a document that
    // had them) would keep them, so that takes the replacement.
    const auto matches = [] (const juce::ValueTree& treeChild, const juce::ValueTree& documentChild) {
        return treeChild.getType() == documentChild.getType() && documentChild.getNumChildren() == 0
               && treeChild.getNumChildren() == 0 && treeChild.getProperty (kIdAttribute) == documentChild.getProperty (kIdAttribute);
    };

    // A document saved from this tree lists its parameters in the same order.
    const int count = tree.getNumChildren();
    bool sameOrder = count == state.getNumChildren();
    for (int i = 0; i < count && sameOrder; ++i)
        sameOrder = matches (tree.getChild (i), state.getChild (i));
    if (sameOrder)
    {
        // The same tree object keeps the undo history's steps pointing at live parameters, and
        // only the values that differ are written.
        for (int i = 0; i < count; ++i)
            tree.getChild (i).copyPropertiesFrom (state.getChild (i), nullptr);
        tree.copyPropertiesFrom (state, nullptr);
        return true;
    }

    // Otherwise paired through the parameter table. Elements naming no parameter (a later
    // version's, or a damaged document's) are kept for the next save but play no part in the
    // pairing: the tree's are swapped for the document's, which go after the parameters.
    std::vector<int> treeChildOfIndex ((size_t) parameterSchema.size(), -1);
    std::vector<juce::ValueTree> treeOthers;
    int treeParameters = 0;
    int next = parameterSchema.firstInDocumentOrder();
    for (int i = 0; i < count; ++i)
    {
        const auto child = tree.getChild (i);
        const int index = parameterIndexOf (child, next);
        if (index < 0)
            treeOthers.push_back (child);
        else if (std::exchange (treeChildOfIndex[(size_t) index], i) >= 0)
            return false; // two children naming one parameter: the replacement sorts it out
        else
            ++treeParameters;
    }

    std::vector<std::pair<int, int>> writes; // tree child, document child
    writes.reserve ((size_t) treeParameters);
    std::vector<juce::ValueTree> documentOthers;
    next = parameterSchema.firstInDocumentOrder();
    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        const auto child = state.getChild (i);
        const int index = parameterIndexOf (child, next);
        if (index < 0)
        {
            documentOthers.push_back (child);
            continue;
        }
        const int treeChild = std::exchange (treeChildOfIndex[(size_t) index], -1); // one to one
        if (treeChild < 0 || ! matches (tree.getChild (treeChild), child))
            return false;
        writes.emplace_back (treeChild, i);
    }
    if ((int) writes.size() != treeParameters)
        return false; // a tree parameter the document does not set would keep its old value

    for (const auto& [treeChild, documentChild] : writes)
        tree.getChild (treeChild).copyPropertiesFrom (state.getChild (documentChild), nullptr);
    for (const auto& other : treeOthers)
        tree.removeChild (other, nullptr);
    for (const auto& other : documentOthers)
        tree.appendChild (other.createCopy(), nullptr);
    tree.copyPropertiesFrom (state, nullptr);
    return true;
}

void SelvaneAudioProcessor::replaceParameterTree (juce::ValueTree& state, bool keepUndoHistory, bool quiet)
{
    suppressDirty.store (true, std::memory_order_relaxed);

    // Controller moves the host has not heard of yet belong to the sound being replaced; sent
    // afterwards they would overwrite the new one.
    if (pendingFlags != nullptr)
        for (int i = 0; i < pendingCount; ++i)
            pendingFlags[(size_t) i].store (false, std::memory_order_relaxed);

    // The values as stored, read before the tree's adapters see them: an adapter whose value
    // changes takes it through the normalised form and writes that back over the stored one.
    constexpr float notStored = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> stored (rawValues.size(), notStored);
    {
        int next = parameterSchema.firstInDocumentOrder();
        for (const auto& child : state)
            if (const int index = parameterIndexOf (child, next); index >= 0)
                stored[(size_t) index] = static_cast<float> (child.getProperty (kStateValueAttribute));
    }

    // The raw values (the tree's adapters) take the stored values first, so the tree finds
    // nothing to change when it is rewritten or replaced and calls no parameter listener while
    // it holds its lock: a gesture on a parameter holds that parameter's listener lock and
    // then asks for the tree's, and a host may restore on another thread meanwhile.
    std::vector<float> before (rawValues.size(), notStored);
    bool everyValueStored = true;
    for (size_t i = 0; i < rawValues.size(); ++i)
    {
        if (rawValues[i] == nullptr)
            continue;
        before[i] = rawValues[i]->load (std::memory_order_relaxed);
        if (std::isnan (stored[i]))
            everyValueStored = false;
        else
            rawValues[i]->store (stored[i], std::memory_order_relaxed);
    }

    // In place when the document holds the tree's parameters, in whatever order: the tree keeps
    // its own order, and elements naming no parameter go after them. Only on the message thread,
    // where the tree's own timer writes it: that timer takes a lock we cannot, so from any other
    // thread (a host restoring or changing programs on its own) the tree is replaced under that
    // lock, by the document put in that same order, so a save lists the children the same way
    // whatever was restored and wherever.
    // A host thread that could not hold the message thread still (it did not come in time) works
    // beside it: only what the tree's own lock covers may be touched then, since the tree's
    // timer writes the tree and the undo history on the message thread meanwhile.
    const bool besideMessageThread = ! selvane::isMessageThreadOrHoldsIt();
    if (besideMessageThread || ! rewriteParameterTree (state))
    {
        keepUndoHistory = false;
        parameterSchema.putInDocumentOrder (state);
        parameters.replaceState (state);
    }

    // The engine and the next save keep exactly the stored values. Beside the message thread
    // they are in place already: the adapters held them before the replacement, so it wrote none
    // of its own.
    if (! besideMessageThread)
    {
        int next = parameterSchema.firstInDocumentOrder();
        for (auto child : parameters.state)
        {
            const int index = parameterIndexOf (child, next);
            if (index < 0 || std::isnan (stored[(size_t) index]))
                continue;
            const float value = stored[(size_t) index];
            if (static_cast<float> (child.getProperty (kStateValueAttribute)) != value)
                child.setProperty (kStateValueAttribute, static_cast<double> (value), nullptr);
        }
    }

    // The host and the listeners hear of every value that moved, now that no lock is held. The
    // adapter is handed its old value for the moment, so it sees the change and tells the
    // tree's listeners too; it takes the value through its normalised form, so the stored one
    // goes back after. A quiet replacement leaves them to the next audio block (announced).
    bool anyQuiet = false;
    for (size_t i = 0; i < parameterList.size(); ++i)
    {
        auto* p = parameterList[i];
        if (p == nullptr || rawValues[i] == nullptr || std::isnan (stored[i]) || before[i] == stored[i])
            continue;
        if (quiet)
        {
            unannounced[i].store (true, std::memory_order_relaxed);
            anyQuiet = true;
            continue;
        }
        rawValues[i]->store (before[i], std::memory_order_relaxed);
        p->setValueNotifyingHost (p->convertTo0to1 (stored[i]));
        rawValues[i]->store (stored[i], std::memory_order_relaxed);
    }
    syncParametersFromRawValues();
    if (anyQuiet)
        announcePending.store (true, std::memory_order_release);

    // Every value in the tree now equals the one its adapter holds, so nothing is left to reach
    // the tree later and land in the fresh undo history. A parameter the document lacked (none
    // after a repair) may still have a write pending: it goes in now.
    if (! everyValueStored)
        parameters.copyState();
    // The replacement cleared the undo history under the tree's lock; beside the message thread
    // clearing it again would race the tree's timer, which records its writes there.
    if (! keepUndoHistory && ! besideMessageThread)
        undoManager.clearUndoHistory();
    gestureUndo.forgetOpenGestures();
    suppressDirty.store (false, std::memory_order_relaxed);
    stateReplacements.fetch_add (1, std::memory_order_relaxed);
    // The cells were stored straight above, some after their listener calls.
    engine.noteParameterValuesWritten();
}

void SelvaneAudioProcessor::sanitiseState (juce::ValueTree& state) const
{
    // Called once the sections are out: a section element carrying a parameter's id would
    // otherwise stand for that parameter here and then leave with its section, and the
    // parameter would come back in another place, or not at all.
    selvane::migrateState (state);
    parameterSchema.repair (state);
}

void SelvaneAudioProcessor::syncParametersFromRawValues()
{
    for (size_t i = 0; i < parameterList.size(); ++i)
    {
        auto* p = parameterList[i];
        auto* raw = rawValues[i];
        if (p == nullptr || raw == nullptr)
            continue;
        const float normalised = p->convertTo0to1 (raw->load (std::memory_order_relaxed));
        if (std::isfinite (normalised))
            p->setValue (juce::jlimit (0.0f, 1.0f, normalised));
    }
    engine.noteParameterValuesWritten();
}

//==============================================================================
void SelvaneAudioProcessor::writeMacrosToState (juce::ValueTree& state) const
{
    selvane::replaceSection (state, selvane::kMacrosSection, selvane::writeMacros (getPerformMacroTable()));
}

void SelvaneAudioProcessor::writePatternToState (juce::ValueTree& state) const
{
    selvane::replaceSection (state, selvane::kPatternSection, selvane::writePattern (currentPattern()));
}

void SelvaneAudioProcessor::readMacrosFromState (const juce::ValueTree& state)
{
    setMacroTable (selvane::readMacros (state));
}

void SelvaneAudioProcessor::readPatternFromState (const juce::ValueTree& state)
{
    setPattern (selvane::readPattern (state));
}

void SelvaneAudioProcessor::setMacroTable (const selvane::MacroTable& table)
{
    {
        const juce::ScopedLock lock (macroLock);
        performMacros = table;
    }
    macroNameWrites.fetch_add (1, std::memory_order_release);
}

void SelvaneAudioProcessor::setPattern (const selvane::PatternData& pattern) noexcept
{
    for (int i = 0; i < selvane::PatternSequencer::kMaxSteps; ++i)
        sequencer.setStep (i, pattern.steps[(size_t) i]);
    sequencer.setStepCount (pattern.stepCount);
}

selvane::PatternData SelvaneAudioProcessor::currentPattern() const noexcept
{
    selvane::PatternData pattern;
    for (int i = 0; i < selvane::PatternSequencer::kMaxSteps; ++i)
        pattern.steps[(size_t) i] = sequencer.getStep (i);
    pattern.stepCount = sequencer.getStepCount();
    return pattern;
}

selvane::UiStateData SelvaneAudioProcessor::currentUiState() const
{
    selvane::UiStateData ui;
    {
        const juce::ScopedLock lock (presetLock);
        ui.presetName = presetName;
        ui.presetSource = presetSource;
    }
    ui.presetDirty = isPresetDirty();
    ui.activeView = activeView.load (std::memory_order_relaxed);
    ui.canvasDisclosure = canvasDisclosure.load (std::memory_order_relaxed);
    return ui;
}
