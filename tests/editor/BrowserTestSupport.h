// What the browser tests share: a catalogue of fixture presets, user preset files in the fresh
// per-user folder, a host that records the processor calls and runs on a test clock, and small
// helpers to reach the browser's parts.
#pragma once

#include "EditorTestSupport.h"
#include "presets/ResourceIndex.h"
#include "ui/browser/BrowseView.h"
#include "ui/browser/PresetHost.h"
#include "ui/browser/PresetPreview.h"
#include "ui/browser/UserPresetFile.h"

#include <map>
#include <string>

namespace selvane::test
{
// Two categories of two presets each. Only the manifest and two of the presets have entries in
// fixtureResources, so the lookup for any other preset's resource goes on to the embedded
// resources.
inline const char* const kFixtureManifest = R"(<presetManifest version="1">
  <category id="init" name="INIT">
    <preset xml="init_clean.xml" displayName="init clean" tags="init, clean"><description>neutral starting point</description></preset>
    <preset xml="deep_sub.xml" displayName="deep sub" tags="bass, sub"><description>a quiet low end</description></preset>
  </category>
  <category id="lead" name="LEAD">
    <preset xml="glass_lead.xml" displayName="glass lead" tags="lead, bright"><description>a bell-like lead</description></preset>
    <preset xml="lost_pad.xml" displayName="lost pad" tags="pad"><description>not embedded</description></preset>
  </category>
</presetManifest>)";

// The fixture presets by resource name; anything else comes from the embedded resources.
inline const std::map<std::string, std::string>& fixtureResources()
{
    // The map is built on the first call and never changed afterwards, so the pointers that
    // fixtureLookup hands out from its strings stay valid for the rest of the run.
    static const std::map<std::string, std::string> resources {
        { "manifest_xml", kFixtureManifest },
        { "deep_sub_xml", R"(<PARAMS><PARAM id="subLevel" value="-6"/><PARAM id="outputGain" value="-12"/></PARAMS>)" },
        { "glass_lead_xml", R"(<PARAMS><PARAM id="osc2Level" value="-3"/><PARAM id="delayEnable" value="1"/></PARAMS>)" },
    };
    return resources;
}

inline presets::ResourceLookup fixtureLookup()
{
    // Matches the resource lookup's shape: it returns the bytes and writes their count into size,
    // or leaves the answer to the embedded resources for any name the fixtures lack.
    return [] (const char* name, int& size) -> const char* {
        const auto& resources = fixtureResources();
        if (const auto it = resources.find (name); it != resources.end())
        {
            // The size is the string's length, without a terminator.
            size = (int) it->second.size();
            return it->second.data();
        }
        return presets::embeddedResources() (name, size);
    };
}

inline juce::File userFolder() { return ui::userPresetFolder(); }

inline juce::File writeUserPreset (const juce::String& fileName, const juce::String& text)
{
    // The folder is created first because writing a child of a missing folder fails; creating a
    // folder that already exists does no harm.
    userFolder().createDirectory();
    const auto file = userFolder().getChildFile (fileName);
    // An existing file of that name is overwritten. The nullptr line endings keep the text's own.
    // EXPECT rather than ASSERT lets the test go on, and the file is returned even when the write
    // failed.
    EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
    return file;
}

// A preset document with these PARAM values and root attributes.
inline juce::String presetText (const juce::String& rootAttributes, const juce::String& body = {})
{
    // The caller writes the attribute quoting itself: presetText ("name=\"x\"") gives <PARAMS
    // name="x"></PARAMS>.
    return "<PARAMS " + rootAttributes + ">" + body + "</PARAMS>";
}

// Records the processor calls the browser makes, in order, and runs on a clock the test sets.
class RecordingHost : public ui::views::ProcessorPresetHost
{
public:
    // Hands fixtureLookup to the base host, so factory loads read the fixture manifest and
    // presets.
    explicit RecordingHost (SelvaneAudioProcessor& p) : ui::views::ProcessorPresetHost (p, fixtureLookup()), processor (p) {}

    bool applyPresetXml (const juce::XmlElement& xml, bool keepPattern) override
    {
        // The real call runs first, so the entry can say whether it was refused, for example
        // "apply keep=1 refused".
        const bool applied = ProcessorPresetHost::applyPresetXml (xml, keepPattern);
        calls.add ("apply keep=" + juce::String ((int) keepPattern) + (applied ? "" : " refused"));
        return applied;
    }
    bool loadFactoryPreset (const juce::String& key, bool keepPattern) override
    {
        const bool applied = ProcessorPresetHost::loadFactoryPreset (key, keepPattern);
        calls.add ("factory " + key + " keep=" + juce::String ((int) keepPattern) + (applied ? "" : " refused"));
        return applied;
    }
    bool loadPresetXml (const juce::XmlElement& xml) override
    {
        // The entry is added before the load and does not record its result.
        calls.add ("audition load");
        return ProcessorPresetHost::loadPresetXml (xml);
    }
    void getStateInformation (juce::MemoryBlock& destination) override
    {
        calls.add ("snapshot");
        ProcessorPresetHost::getStateInformation (destination);
    }
    bool restoreState (const juce::MemoryBlock& state) override
    {
        calls.add ("restore");
        return ProcessorPresetHost::restoreState (state);
    }
    bool queueAllNotesOff() override
    {
        // Note calls never reach the processor and always report success, except for note-offs
        // dropped on request.
        calls.add ("all notes off");
        return true;
    }
    bool queueNoteOn (int note, float velocity) override
    {
        calls.add ("note on " + juce::String (note) + " " + juce::String (velocity, 2));
        return true;
    }
    bool queueNoteOff (int note) override
    {
        // Each pending drop is used up by one note-off. With dropNoteOffs = 1 and the clock at
        // 1000, two note-offs for 60 record "note off 60 dropped" (returning false) and then "note
        // off 60 at 1000".
        if (dropNoteOffs > 0)
        {
            --dropNoteOffs;
            calls.add ("note off " + juce::String (note) + " dropped");
            return false;
        }
        calls.add ("note off " + juce::String (note) + " at " + juce::String (now));
        return true;
    }
    // Time moves only when a test sets now; it starts at 1000.
    double nowMs() override { return now; }

    // Counts entries by prefix, so "note off" counts both dropped and delivered note-offs.
    int count (const juce::String& prefix) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c.startsWith (prefix) ? 1 : 0;
        return n;
    }

    SelvaneAudioProcessor& processor;
    juce::StringArray calls;
    double now = 1000.0;
    int dropNoteOffs = 0;
};

// A descendant with this component ID, or null.
inline juce::Component* findById (juce::Component& root, const juce::String& id)
{
    // A depth-first search that returns the first match in child order. The root's own ID is never
    // compared.
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == id)
            return child;
        if (auto* found = findById (*child, id))
            return found;
    }
    return nullptr;
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p, int clicks = 1)
{
    // A left-button event at p in c's coordinates, where p is also the mouse-down position. c is
    // both the event and originating component, and clicks sets the click count.
    return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f,
             0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p.toFloat(), juce::Time::getCurrentTime(), clicks, false };
}

inline float rawValue (SelvaneAudioProcessor& p, const juce::String& id)
{
    // Reads the plain parameter value, not its 0 to 1 form.
    return p.getParameterTree().getRawParameterValue (id)->load();
}
} // namespace selvane::test
