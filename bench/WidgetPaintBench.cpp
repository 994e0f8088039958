// Painting cost of a whole editor's worth of control surfaces with their text.
#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/PianoKeyboard.h"
#include "vimbrel/widgets/StepPhraseGrid.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// 300 labelled controls in a 1332 x 926 image (the editor at 100 %), in a mix of variants and
// states, as a full repaint draws them. Argument: 0 = tiles that cover the whole image
// (88 x 46 px), 1 = controls of a typical size (76 x 24 px, buttons and value fields).
void paintThreeHundredSurfacesWithText (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    using namespace vimbrel::theme;
    constexpr int width = 1332, height = 926, columns = 15, rows = 20;
    const bool typicalSize = state.range (0) == 1;
    juce::Image image (juce::Image::ARGB, width, height, true);
    const auto textColour = currentTheme().colour (colour::textPrimary);
    const float cellWidth = static_cast<float> (width) / columns, cellHeight = static_cast<float> (height) / rows;
    const float controlWidth = typicalSize ? 76.0f : cellWidth - 1.0f, controlHeight = typicalSize ? 24.0f : cellHeight - 1.0f;

    for (auto _ : state)
    {
        juce::Graphics g (image);
        for (int i = 0; i < columns * rows; ++i)
        {
            SurfaceState s;
            s.variant = i % variant::count;
            s.hovered = i % 7 == 0;
            s.on = i % 5 == 0;
            s.focused = i % 11 == 0;
            s.modulated = i % 13 == 0;
            const juce::Rectangle<float> cell ((i % columns) * cellWidth, (i / columns) * cellHeight, controlWidth, controlHeight);
            paintControlSurface (g, cell, s);
            drawText (g, i % 2 == 0 ? text::value : text::label, "Cutoff 2.50 kHz", cell.toNearestInt().reduced (4, 0), textColour,
                      juce::Justification::centred);
        }
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
    }
}
BENCHMARK (paintThreeHundredSurfacesWithText)->ArgName ("typicalSize")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// A full repaint of the step grid at its default 824 x 412 with the longest pattern and the
// tallest pitch window, a note on every step (target: under 4 ms).
void paintStepGridFull (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    vimbrel::widgets::StepPhraseGrid grid;
    grid.setNumSteps (128);
    grid.setNoteRange (36, 36);
    grid.setSquareCells (state.range (0) == 1);
    grid.setRootNote (48);
    grid.setPlayheadStep (3);
    for (int i = 0; i < 128; ++i)
        grid.setStep (i, { 36 + (i * 7) % 36, i % 3 == 1, i % 4 == 0, 0.2f + 0.8f * static_cast<float> (i % 5) / 4.0f });
    juce::Image image (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        grid.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (400, 200));
    }
}
BENCHMARK (paintStepGridFull)->ArgName ("squareCells")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// The audition keyboard at 616 x 96 while every key glows (target: under 1 ms).
void paintKeyboardAllGlowing (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    vimbrel::widgets::PianoKeyboard keyboard;
    keyboard.setScale (0, 0b101010110101);
    for (int n = 36; n < 60; ++n)
    {
        keyboard.setNoteActive (n, true);
        keyboard.setNoteActive (n, false); // glowing, no longer lit
    }
    keyboard.setNoteMarked (45, true);
    juce::Image image (juce::Image::ARGB, keyboard.getWidth(), keyboard.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        keyboard.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (300, 50));
    }
}
BENCHMARK (paintKeyboardAllGlowing)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
