// The preset browser with 10,000 user presets beside the factory catalogue: the first scan (every
// file read and digested), opening it again (files unchanged), one keystroke's rebuild of the
// results and one favourite toggle.
#include "processor/PluginProcessor.h"
#include "tests/support/ScratchHome.h"
#include "ui/browser/BrowseView.h"
#include "ui/browser/UserPresetFile.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
const selvane::test::ScratchHome browserHome;
constexpr int kUserPresets = 10000;

// Full preset files, as the save commands write them: every parameter, a name, tags and a text.
void writeUserPresets (SelvaneAudioProcessor& processor)
{
    static bool written = false;
    if (written)
        return;
    written = true;
    const auto folder = selvane::ui::userPresetFolder();
    folder.createDirectory();
    auto xml = processor.createStateXml();
    const char* const tags[] { "bass, sub", "lead; bright", "pad, wide, slow", "pluck", "texture, noise" };
    for (int i = 0; i < kUserPresets; ++i)
    {
        xml->setAttribute ("displayName", "User preset " + juce::String (i));
        xml->setAttribute ("tags", tags[i % 5]);
        folder.getChildFile ("preset_" + juce::String (i) + ".xml").replaceWithText (xml->toString());
    }
}

juce::Component* findById (juce::Component& root, const juce::String& id)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == id)
            return child;
        if (auto* found = findById (*child, id))
            return found;
    }
    return nullptr;
}

// Target: under 3 s.
void browserFirstScan (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    writeUserPresets (processor);
    const selvane::presets::Catalogue catalogue;
    for (auto _ : state)
    {
        selvane::ui::views::BrowseView view (processor, catalogue);
        view.refresh();
        benchmark::DoNotOptimize (view.getScopes().size());
    }
}
BENCHMARK (browserFirstScan)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);

// Entering the browser again: every file looked at, none read. Target: under 300 ms.
void browserOpensAgain (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    writeUserPresets (processor);
    const selvane::presets::Catalogue catalogue;
    selvane::ui::views::BrowseView view (processor, catalogue);
    view.refresh();
    for (auto _ : state)
        view.refresh();
}
BENCHMARK (browserOpensAgain)->Unit (benchmark::kMillisecond)->UseRealTime();

// One character typed into the search field, alternately narrowing and widening. Target: 30 ms.
void browserKeystroke (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    writeUserPresets (processor);
    const selvane::presets::Catalogue catalogue;
    selvane::ui::views::BrowseView view (processor, catalogue);
    view.refresh();
    auto* search = dynamic_cast<juce::TextEditor*> (findById (view, "browserSearch"));
    bool longer = true;
    for (auto _ : state)
    {
        search->setText (longer ? "preset 1" : "preset ", false);
        search->onTextChange();
        longer = ! longer;
    }
}
BENCHMARK (browserKeystroke)->Unit (benchmark::kMillisecond)->UseRealTime();

// The selected preset's star, on and off, with the settings file written each time. Target: 20 ms.
void browserFavouriteToggle (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    writeUserPresets (processor);
    const selvane::presets::Catalogue catalogue;
    selvane::ui::views::BrowseView view (processor, catalogue);
    view.refresh();
    auto* favourite = dynamic_cast<juce::Button*> (findById (view, "browserFavourite"));
    for (auto _ : state)
        favourite->onClick();
}
BENCHMARK (browserFavouriteToggle)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
