// What the editor tests share: a fresh per-user folder for each case, the settings file, a log
// catcher and an editor over a processor.
#pragma once

#include "processor/PluginProcessor.h"
#include "ui/Editor.h"
#include "ui/settings/SettingsStore.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace selvane::test
{
inline juce::File configFolder() { return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory); }
inline juce::File settingsFile() { return configFolder().getChildFile ("Selvane").getChildFile ("Selvane.settings"); }

// A properties document with these keys and values, as JUCE writes them.
inline juce::String settingsXml (const std::vector<std::pair<juce::String, juce::String>>& values)
{
    juce::XmlElement doc ("PROPERTIES");
    for (const auto& [key, value] : values)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", value);
    }
    return doc.toString();
}

inline void writeSettings (const juce::String& text)
{
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (settingsFile().replaceWithText (text));
}

inline juce::StringPairArray storedSettings (const juce::File& file = settingsFile())
{
    return ui::readSettingsDocument (file).values;
}

// Collects log lines for the life of the object.
class LogCatcher : public juce::Logger
{
public:
    LogCatcher() { juce::Logger::setCurrentLogger (this); }
    ~LogCatcher() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    int count (const juce::String& text) const
    {
        int n = 0;
        for (const auto& line : lines)
            n += line.contains (text) ? 1 : 0;
        return n;
    }
    juce::StringArray lines;
};

// Each case starts with no settings, no settings override and no layout grid.
class EditorCase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        configFolder().getChildFile ("Selvane").deleteRecursively();
        if (configFolder().getChildFile ("Selvane").existsAsFile())
            configFolder().getChildFile ("Selvane").deleteFile();
        configFolder().createDirectory();
        unsetenv ("VIMBREL_SETTINGS_HOME");
        unsetenv ("SELVANE_DEBUG_GRID");
        ui::SettingsStore::forgetSaveFailures();
    }

    void TearDown() override
    {
        editor.reset();
        unsetenv ("VIMBREL_SETTINGS_HOME");
        unsetenv ("SELVANE_DEBUG_GRID");
    }

    ui::Editor& openEditor()
    {
        editor = std::make_unique<ui::Editor> (processor);
        return *editor;
    }

    SelvaneAudioProcessor processor;
    std::unique_ptr<ui::Editor> editor;
};
// A parameter of the processor by ID, and its value in its own units.
inline juce::RangedAudioParameter& param (SelvaneAudioProcessor& p, const juce::String& id) { return *p.getParameterTree().getParameter (id); }
inline float real (SelvaneAudioProcessor& p, const juce::String& id)
{
    auto& q = param (p, id);
    return q.convertFrom0to1 (q.getValue());
}
// Written as a host writes it, outside any gesture.
inline void setReal (SelvaneAudioProcessor& p, const juce::String& id, float v)
{
    auto& q = param (p, id);
    q.setValueNotifyingHost (q.convertTo0to1 (v));
}
} // namespace selvane::test
