// Painting cost of a whole editor's worth of control surfaces with their text.
#include "tests/widgets/support/ParameterHost.h"
#include "ui/theme/LookAndFeel.h"
#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/ChoiceDropdown.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/KnobRow.h"
#include "vimbrel/widgets/PianoKeyboard.h"
#include "vimbrel/widgets/PresetNavigator.h"
#include "vimbrel/widgets/ScrubField.h"
#include "vimbrel/widgets/SectionFrame.h"
#include "vimbrel/widgets/StepPhraseGrid.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// A full header strip (preset navigator, six inline chips, three command buttons, two dropdowns)
// and eight bypassable panels of six knobs each, painted whole into the editor's 1332 x 926 image.
void paintHeaderStripAndEightPanels (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    using namespace vimbrel::widgets;
    // host.state is the parameter tree that the chips, dropdowns and knobs below attach to by the
    // ids "level", "mode" and "wave".
    vimbrel::test::ParameterHost host;
    selvane::ui::LookAndFeel lookAndFeel;
    juce::Component editor;
    // Children find the look and feel through their parent, so setting it on editor alone styles
    // every control. It is reset to nullptr at the end.
    editor.setLookAndFeel (&lookAndFeel);
    editor.setSize (1332, 926);

    PresetNavigator navigator;
    navigator.setPresetName ("Glass Bells");
    navigator.setPosition (7, 123);
    editor.addAndMakeVisible (navigator);
    navigator.setTopLeftPosition (8, 6);
    // owned deletes the header controls and panels. Clearing it at the end removes them from
    // editor before the look and feel is detached.
    juce::OwnedArray<juce::Component> owned;
    // x walks left to right. Six chips at a 108 px pitch run from 440 to 1088, and three buttons
    // at 76 px end at 1316, where the dropdowns begin.
    int x = 440;
    for (int i = 0; i < 6; ++i)
    {
        auto* chip = owned.add (new InlineChipSlider ("Glide"));
        // owned stores Component pointers, so the chip is cast back to reach attach. All six chips
        // share the "level" parameter.
        static_cast<InlineChipSlider*> (chip)->attach (host.state, "level");
        editor.addAndMakeVisible (chip);
        chip->setBounds (x, 12, 104, 32);
        x += 108;
    }
    for (const char* text : { "Save", "Undo", "Settings" })
    {
        auto* button = owned.add (new CommandButton (text, 0));
        editor.addAndMakeVisible (button);
        button->setBounds (x, 8, 72, 36);
        x += 76;
    }
    for (const char* id : { "mode", "wave" })
    {
        auto* dropdown = owned.add (new ChoiceDropdown (host.state, id, id));
        editor.addAndMakeVisible (dropdown);
        dropdown->setBounds (x, 10, 110, 32);
        x += 114;
    }

    // Each panel owns six knobs on "level" and lays them out with one KnobRow, which gets raw
    // pointers. knobs is declared before row, so row is destroyed first and never outlives the
    // knobs it points to.
    struct Panel : BypassablePanel
    {
        explicit Panel (juce::AudioProcessorValueTreeState& state) : BypassablePanel ("Delay")
        {
            for (int i = 0; i < 6; ++i)
            {
                auto* knob = knobs.add (new Knob (1));
                knob->attachToParameter (state, "level");
                knob->setLabel ("Time");
                registerControl (*knob);
            }
            row.setKnobs ({ knobs[0], knobs[1], knobs[2], knobs[3], knobs[4], knobs[5] });
            addAndMakeVisible (row);
        }
        void resized() override
        {
            BypassablePanel::resized();
            // The knob row sits under a 30 px strip at the top of the panel's content area.
            row.setBounds (getContentBounds().withTrimmedTop (30));
        }
        juce::OwnedArray<Knob> knobs;
        KnobRow row { 1 };
    };
    for (int i = 0; i < 8; ++i)
    {
        auto* panel = owned.add (new Panel (host.state));
        editor.addAndMakeVisible (panel);
        // The panels form two columns 662 px apart and four rows 216 px apart. The last panel's
        // bottom edge is at 60 + 3 * 216 + 208 = 916. Panels 2 and 5 (i % 3 == 2) are disabled, so
        // the bypassed drawing path is measured alongside the active one.
        panel->setBounds (8 + (i % 2) * 662, 60 + (i / 2) * 216, 654, 208);
        if (i % 3 == 2)
            static_cast<Panel*> (panel)->setSectionEnabled (false);
    }

    juce::Image image (juce::Image::ARGB, 1332, 926, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        // Draws editor and every visible child into the same image each iteration. The image is
        // not cleared between runs.
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (666, 463));
    }
    owned.clear();
    editor.setLookAndFeel (nullptr);
}
BENCHMARK (paintHeaderStripAndEightPanels)->Unit (benchmark::kMillisecond)->UseRealTime();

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
    // Cells are 1332 / 15 = 88.8 px by 926 / 20 = 46.3 px. With argument 0 each control is one
    // pixel smaller than its cell; with argument 1 a fixed 76 x 24 control sits at each cell's
    // corner.
    const float cellWidth = static_cast<float> (width) / columns, cellHeight = static_cast<float> (height) / rows;
    const float controlWidth = typicalSize ? 76.0f : cellWidth - 1.0f, controlHeight = typicalSize ? 24.0f : cellHeight - 1.0f;

    for (auto _ : state)
    {
        juce::Graphics g (image);
        for (int i = 0; i < columns * rows; ++i)
        {
            SurfaceState s;
            // The flag moduli 7, 5, 11 and 13 are coprime, so the states mix. For example, i = 0
            // is hovered, on, focused and modulated at once, while i = 35 is only hovered and on.
            // Variants cycle through all variant::count values.
            s.variant = i % variant::count;
            s.hovered = i % 7 == 0;
            s.on = i % 5 == 0;
            s.focused = i % 11 == 0;
            s.modulated = i % 13 == 0;
            const juce::Rectangle<float> cell ((i % columns) * cellWidth, (i / columns) * cellHeight, controlWidth, controlHeight);
            paintControlSurface (g, cell, s);
            // Even cells use the value text style and odd cells the label style, inset 4 px on
            // each side.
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
    // Pitches run 36..71 in steps of 7 modulo 36. The last field takes five levels from 0.2 to
    // 1.0, reaching 1.0 when i % 5 == 4.
    for (int i = 0; i < 128; ++i)
        grid.setStep (i, { 36 + (i * 7) % 36, i % 3 == 1, i % 4 == 0, 0.2f + 0.8f * static_cast<float> (i % 5) / 4.0f });
    // The image takes the grid's own size, which this code never sets.
    juce::Image image (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        // Only the grid's own paint runs, without children or the ancestors that
        // paintEntireComponent would add.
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
    // Covers the 24 keys from 36 to 59, two octaves. Key 45 is also marked below.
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

// A page of modulated controls as one animation frame repaints them: 60 class-1 knobs (three
// matrix and three macro arcs, ticks, label and value rows) and 40 scrub fields with badges, in a
// 1332 x 926 image at 100 %. Target: under 8 ms, so such a page can animate at 30 Hz.
void paintSixtyKnobsAndFortyScrubFields (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    using vimbrel::widgets::Knob;
    constexpr int width = 1332, height = 926;
    juce::Image image (juce::Image::ARGB, width, height, true);

    std::vector<std::unique_ptr<Knob>> knobs;
    for (int i = 0; i < 60; ++i)
    {
        auto knob = std::make_unique<Knob> (1, i % 3 == 0, true);
        knob->setLabel ("Cutoff");
        knob->setValue ((i % 10) / 10.0);
        knob->setTickValues ({ 0.0, 0.25, 0.5, 0.75, 1.0 });
        knob->setValueFormatter ([] (double v) { return juce::String (v * 100.0, 1) + " %"; });
        // The provider builds six overlays on every call, so each paint pays for the vector. The
        // last depth varies with i from 0 to 0.4.
        knob->setModulationOverlayProvider ([i] {
            return std::vector<Knob::ModulationOverlay> { { juce::Colours::orange, 0.4f, 0, 0 },      { {}, -0.3f, 1, 0 },
                                                          { juce::Colours::cyan, 0.2f, 2, 0 },        { juce::Colours::pink, 0.5f, 0, 1 },
                                                          { juce::Colours::yellow, -0.25f, 0, 1 },    { {}, 0.1f * (float) (i % 5), 0, 1 } };
        });
        // Knobs form 12 columns at 110 px and five rows at 104 px. The last row ends at y = 4 *
        // 104 + 100 = 516, above the fields starting at 540.
        knob->setBounds ((i % 12) * 110, (i / 12) * 104, 96, 100);
        knobs.push_back (std::move (knob));
    }
    std::vector<std::unique_ptr<vimbrel::widgets::ScrubField>> fields;
    for (int i = 0; i < 40; ++i)
    {
        // Fields form 8 columns at 164 px and five rows at 70 px. The last row starts at y = 540 +
        // 4 * 70 = 820.
        auto field = std::make_unique<vimbrel::widgets::ScrubField> (i % 3, true);
        field->setLabel ("Depth");
        field->setSuffix ("%");
        field->setRange (-100.0, 100.0);
        field->setValue (35.0);
        // The summary text is decoded as UTF-8 so its non-ASCII bytes convert correctly. The
        // second hook is left empty.
        field->setModulationSummaryHooks ([] { return juce::String (juce::CharPointer_UTF8 ("Modulating: Velocity \xc2\xb7 +35%")); }, {});
        field->setBounds ((i % 8) * 164, 540 + (i / 8) * 70, 156, 22);
        fields.push_back (std::move (field));
    }

    for (auto _ : state)
    {
        juce::Graphics g (image);
        for (auto& knob : knobs)
        {
            // Each control is painted directly with the origin moved to its position. The save
            // state restores the origin after each one; without it, the setOrigin offsets would
            // accumulate from control to control.
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (knob->getPosition());
            knob->paint (g);
        }
        for (auto& field : fields)
        {
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (field->getPosition());
            field->paint (g);
        }
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
    }
}
BENCHMARK (paintSixtyKnobsAndFortyScrubFields)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
