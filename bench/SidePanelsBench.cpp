// The side panels' costs: importing a theme file just under the size limit, and opening the help
// panel.
#include "processor/PluginProcessor.h"
#include "ui/Editor.h"
#include "ui/theme/Palette.h"
#include "ui/theme/ThemeFiles.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// A token-section theme padded with an ignored member to just under 1 MB.
juce::File largeThemeFile()
{
    auto text = selvane::ui::makeCustomThemeTemplateJson().dropLastCharacters (1);
    const int room = vimbrel::theme::maximumThemeTextLength - text.getNumBytesAsUTF8() - 32;
    text << ", \"notes\": \"" << juce::String::repeatedString ("a", room) << "\"}";
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("selvane-bench-theme.json");
    file.replaceWithText (text, false, false, nullptr);
    return file;
}

juce::Image paintWhole (juce::Component& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
    return image;
}

// Read, parse, install, store, tree walk and a repaint of the whole editor. Target: under 100 ms.
void importThemeJustUnderTheLimit (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    selvane::ui::Editor editor (processor);
    const auto file = largeThemeFile();
    for (auto _ : state)
    {
        editor.importThemeFile (file);
        const auto image = paintWhole (editor);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
    if (editor.getThemeName() != "custom")
        state.SkipWithError ("the theme was refused");
    file.deleteFile();
}
BENCHMARK (importThemeJustUnderTheLimit)->Unit (benchmark::kMillisecond)->UseRealTime();

// The footer's help button on each page: the panel is shown, laid out and painted (closing it is
// not timed). Target: under 10 ms.
void openHelpPanel (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SelvaneAudioProcessor processor;
    selvane::ui::Editor editor (processor);
    editor.setActivePage (static_cast<selvane::ui::MainPage> (state.range (0)));
    for (auto _ : state)
    {
        editor.setMode (selvane::ui::EditorMode::Help);
        auto& panel = editor.getHelpPanel();
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
        state.PauseTiming();
        editor.closeOverlays();
        state.ResumeTiming();
    }
}
BENCHMARK (openHelpPanel)->DenseRange (0, 4)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
