// What a preset holds at a glance, read from its document: tags, signal flow, the first
// modulation routes, the macro snapshot and who made it. The browser searches and shows it.
#pragma once

#include "presets/Catalogue.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace selvane::ui::views
{
struct DigestRoute
{
    juce::String sourceLabel;
    juce::String destinationLabel;
    float depth = 0.0f;
};

struct MacroSnapshot
{
    juce::String name;
    juce::String destinationLabel { "UNASSIGNED" };
    float depth = 0.0f;
    float value = 0.0f; // 0..1
    bool assigned = false;
};

// Who made the factory presets, as their files say it.
inline constexpr const char* kFactoryAuthor = "Orrimat";
inline constexpr const char* kFactoryPack = "Selvane Factory";

struct PresetDigest
{
    PresetDigest();

    std::vector<juce::String> tags; // upper case, trimmed, unique, not empty
    std::vector<juce::String> flow; // "OSC 1" ... "FX", in signal order
    std::vector<DigestRoute> routes; // at most kMaxRoutes, without the default route
    // The velocity route every preset starts with (slot 1's first target at its default), which
    // says nothing about this preset: it is told apart from the routes that do.
    bool carriesDefaultRoute = false;
    std::array<MacroSnapshot, 4> macros;
    juce::String author, date, pack;

    static constexpr size_t kMaxRoutes = 5;
};

// The digest of an entry and its preset document: the entry's tags, then what the document says.
// A null document means the preset could not be read: the digest carries the tag "UNAVAILABLE".
PresetDigest buildPresetDigest (const presets::Catalogue::Entry* entry, const juce::XmlElement* presetXml);

// The "value" of the first PARAM child of the root with exactly this id; the fallback when there
// is none or its value is not a finite plain number.
float findParamValue (const juce::XmlElement& root, const juce::String& id, float fallback);

// Trimmed and upper-cased (the same in every locale); appended unless empty or already there.
void addDigestTag (PresetDigest& digest, const juce::String& tag);

// A macro's destination parameter id as a label: a destination by its card and caption
// ("osc2DetuneHz" reads OSC LINK · DETUNE HZ), any other id split into words ("fooBar" reads FOO BAR).
juce::String macroDestinationLabel (const juce::String& parameterId);
} // namespace selvane::ui::views
