// What the modulation-routing tests share: a recorder of the matrix parameters' host traffic and
// a compact way to write a matrix.
#pragma once

#include "processor/PluginProcessor.h"
#include "ui/matrix/ModulationRoutes.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <map>
#include <regex>

namespace selvane::test
{
// Every matrix and macro parameter's host traffic: per parameter "B V E ...", and the values
// written in order as "id=value".
class MatrixRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    // Subscribes to every ranged parameter whose ID begins with "mod" or "matrix", so the slot
    // sources, modes, curves and target destinations and depths are all heard. Because the
    // constructor is what subscribes, writes made before a recorder exists are never logged. The
    // tests rely on this by calling writeMatrix first.
    explicit MatrixRecorder (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                ranged != nullptr && (ranged->paramID.startsWith ("mod") || ranged->paramID.startsWith ("matrix")))
            {
                ranged->addListener (this);
                // Kept so the destructor removes the listener from exactly the parameters it was
                // added to.
                watched.push_back (ranged);
            }
    }
    // Holds a reference to the processor and raw parameter pointers, so the recorder has to be
    // destroyed before the processor.
    ~MatrixRecorder() override
    {
        for (auto* parameter : watched)
            parameter->removeListener (this);
    }

    // The log in call order, for example "mod1Source=5 mod1Target1Dest=1 mod1Target1Depth=0.35";
    // it is empty when nothing was written.
    juce::String writes() const { return written.joinIntoString (" "); }
    int writeCount() const { return written.size(); }
    // Returns that parameter's events in order, for example "B V E" for one wrapped write; it
    // returns an empty string for a parameter that was never touched.
    juce::String gesturesOf (const juce::String& id) const
    {
        const auto it = gestures.find (id);
        return it == gestures.end() ? juce::String() : it->second.joinIntoString (" ");
    }
    // Empty when every parameter's traffic is whole gestures ("B V... E", repeated) with no
    // value outside one; else the first offender.
    juce::String unbalanced() const
    {
        // Compiled once. "B V E B E" matches and "B E" matches too, because a gesture may hold no
        // value. A bare "V" or an unclosed "B V" does not match.
        static const std::regex whole ("^(B( V)* E)( B( V)* E)*$");
        for (const auto& [id, list] : gestures)
            if (! std::regex_match (list.joinIntoString (" ").toStdString(), whole))
                return id + ": " + list.joinIntoString (" ");
        return {};
    }
    void clear()
    {
        written.clear();
        gestures.clear();
    }

private:
    // Converts the normalised value back to plain units and rounds it to three decimals, so a
    // depth of 0.34999 logs as "0.35" and a source index logs as "5".
    void parameterValueChanged (int index, float normalised) override
    {
        // The index is the processor's parameter index. It matches getParameters() because every
        // listened-to parameter came from that same list.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        const auto value = ranged->convertFrom0to1 (normalised);
        written.add (ranged->paramID + "=" + juce::String (std::round (value * 1000.0f) / 1000.0f));
        // Each value change also logs a "V" among the gesture events, so unbalanced() can catch a
        // write made outside a begin/end pair.
        gestures[ranged->paramID].add ("V");
    }
    void parameterGestureChanged (int index, bool starting) override
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        gestures[ranged->paramID].add (starting ? "B" : "E");
    }

    juce::AudioProcessor& processor;
    std::vector<juce::RangedAudioParameter*> watched;
    juce::StringArray written;
    // Keyed by parameter ID. A std::map iterates in key order, so unbalanced() reports the
    // offender that sorts first.
    std::map<juce::String, juce::StringArray> gestures;
};

// Does nothing for an ID the tree lacks, which lets writeMatrix run on trees without some
// parameters. setValueNotifyingHost sends no gesture begin or end, so a recorder would log these
// writes as bare "V".
inline void setPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    if (auto* p = tree.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// One text per slot: the source index, optional "mode/curve" indices, a bar, then the targets as
// destination:depth ("-" for a free one). "5 2/1 | 1:0.2 - 9:0.4". Unnamed slots and targets are
// cleared.
inline void writeMatrix (juce::AudioProcessorValueTreeState& tree, const std::vector<const char*>& slots)
{
    using namespace ui::matrix;
    // The first pass zeroes every slot's source, mode, curve and all target destinations and
    // depths. Each case therefore starts from a blank matrix, whatever the previous case left.
    for (int slot = 1; slot <= kSlots; ++slot)
    {
        setPlain (tree, sourceParamId (slot), 0.0f);
        setPlain (tree, "matrix" + juce::String (slot) + "Mode", 0.0f);
        setPlain (tree, "matrix" + juce::String (slot) + "Curve", 0.0f);
        for (int target = 1; target <= kTargetsPerSlot; ++target)
        {
            setPlain (tree, targetDestParamId (slot, target), 0.0f);
            setPlain (tree, targetDepthParamId (slot, target), 0.0f);
        }
    }
    // Parses "5 2/1 | 1:0.2 - 9:0.4" into slot s+1 as source 5, mode 2 and curve 1. Target 1 gets
    // destination 1 at depth 0.2, target 2 stays cleared, and target 3 gets destination 9 at depth
    // 0.4.
    for (size_t s = 0; s < slots.size(); ++s)
    {
        const int slot = (int) s + 1;
        const auto text = juce::String (slots[s]);
        // With no "|", upToFirstOccurrenceOf returns the whole text, so "7" alone still sets
        // source 7. Doubled spaces give empty tokens, which are skipped below.
        const auto head = juce::StringArray::fromTokens (text.upToFirstOccurrenceOf ("|", false, false), " ", "");
        setPlain (tree, sourceParamId (slot), (float) head[0].getIntValue());
        if (head.size() > 1 && head[1].contains ("/"))
        {
            setPlain (tree, "matrix" + juce::String (slot) + "Mode", (float) head[1].upToFirstOccurrenceOf ("/", false, false).getIntValue());
            setPlain (tree, "matrix" + juce::String (slot) + "Curve", (float) head[1].fromFirstOccurrenceOf ("/", false, false).getIntValue());
        }
        const auto targets = juce::StringArray::fromTokens (text.fromFirstOccurrenceOf ("|", false, false), " ", "");
        int target = 0;
        for (const auto& t : targets)
        {
            // An empty token does not use up a target number, but "-" does, so "-" leaves that
            // target at the cleared zero.
            if (t.isEmpty())
                continue;
            ++target;
            if (t == "-")
                continue;
            setPlain (tree, targetDestParamId (slot, target), (float) t.upToFirstOccurrenceOf (":", false, false).getIntValue());
            setPlain (tree, targetDepthParamId (slot, target), t.fromFirstOccurrenceOf (":", false, false).getFloatValue());
        }
    }
}

// A slot for source 9 with eight targets named, each at depth 0.5.
inline const char* const kFullSlot = "9 | 2:0.5 4:0.5 5:0.5 6:0.5 8:0.5 9:0.5 10:0.5 11:0.5";
} // namespace selvane::test
