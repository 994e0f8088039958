// The LFO preview's frame rate: full while a note sounds or the musician uses the window (and for
// a few seconds after), a few frames a second when the editor is left alone, and every frame, at
// either rate, showing the LFO where it is.
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/widgets/sound/LfoCard.h"

#include <functional>

using namespace selvane;
using namespace selvane::ui::widgets;
using selvane::test::param;
using selvane::test::setReal;

namespace
{
constexpr double kTickMs = 1000.0 / LfoPreviewStrip::kFrameHz;

// A window holding the strip and a text field, and a clock of the test's own. The strip is
// hidden, so only the test ticks it; what the window's pointer and keys do still reaches it.
struct PaceWindow
{
    explicit PaceWindow (SelvaneAudioProcessor& processor) : p (processor), strip (p.getParameterTree())
    {
        strip.getActivity().setClock ([this] { return nowMs; });
        content.addChildComponent (strip);
        content.addAndMakeVisible (field);
        strip.setBounds (10, 10, 280, 96);
        field.setBounds (10, 150, 200, 24);
        // Only the case that types takes the focus to the field.
        field.setWantsKeyboardFocus (false);
        window = std::make_unique<vimbrel::test::DesktopWindow> (content, juce::Rectangle<int> (100, 100, 400, 300));
        // Where the test's pointer rests before the clock starts.
        window->moveTo ({ 300, 250 });
        nowMs = 0.0;
    }
    // One tick of the clock; whether the strip asked for a frame.
    bool tick()
    {
        nowMs += kTickMs;
        return strip.tick().has_value();
    }

    SelvaneAudioProcessor& p;
    double nowMs = -60000.0;
    juce::Component content;
    LfoPreviewStrip strip;
    juce::TextEditor field;
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
};
} // namespace

// Five seconds of ticks at 1 Hz (the curve moves a few pixels every tick): the frames asked for
// in the first second and in the last, per case. Left alone is 7 or 8 a second, watched 30.
TEST (LfoPreviewPace, FullRateOnlyWhileSomeoneMayBeWatchingAndForThreeSecondsAfter)
{
    struct Case
    {
        const char* what;
        std::function<void (PaceWindow&, int tick)> atTick;
        int firstSecond, lastSecond; // frames; 7 stands for left alone (7 or 8)
    };
    const Case cases[] {
        { "left alone", [] (PaceWindow&, int) {}, 7, 7 },
        { "a note sounding throughout", [] (PaceWindow& w, int t) {
              if (t == 0)
                  w.strip.setSoundingSource ([] { return true; });
          }, 30, 30 },
        { "a note for the first second only", [] (PaceWindow& w, int t) {
              if (t == 0)
                  w.strip.setSoundingSource ([&w] { return w.nowMs < 1000.0; });
          }, 30, 7 },
        { "the pointer moving over the window in the first second", [] (PaceWindow& w, int t) {
              if (t % 10 == 0 && t < 30)
                  w.window->moveTo ({ 100.0f + (float) t, 60.0f });
          }, 30, 7 },
        { "the pointer resting, told it moved where it is (as when what lies under it changes)", [] (PaceWindow&, int t) {
              if (t % 10 == 0)
              {
                  juce::Desktop::getInstance().getMainMouseSource().triggerFakeMove();
                  vimbrel::test::pumpMessages (5);
              }
          }, 7, 7 },
        { "a button pressed at the start and held, still", [] (PaceWindow& w, int t) {
              if (t == 0)
                  w.window->press ({ 300, 250 });
          }, 30, 30 },
        { "a click at the start", [] (PaceWindow& w, int t) {
              if (t == 0)
                  w.window->click ({ 300, 250 });
          }, 30, 7 },
        { "a key pressed at the start", [] (PaceWindow& w, int t) {
              if (t == 0)
                  w.window->key (juce::KeyPress ('a'));
          }, 30, 7 },
        { "typing into a text field of the window: focused throughout", [] (PaceWindow& w, int t) {
              if (t == 0)
              {
                  w.field.setWantsKeyboardFocus (true);
                  w.field.grabKeyboardFocus();
              }
          }, 30, 30 },
        { "the LFO's rate changed (a host, a controller) half a second in", [] (PaceWindow& w, int t) {
              if (t == 15)
                  setReal (w.p, "lfo1Rate", 1.1f);
          }, 18, 7 }, // 3 idle frames, then every tick
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SelvaneAudioProcessor p;
        PaceWindow w (p);
        int first = 0, last = 0;
        for (int t = 0; t < 150; ++t)
        {
            c.atTick (w, t);
            const bool frame = w.tick();
            first += t < 30 && frame ? 1 : 0;
            last += t >= 120 && frame ? 1 : 0;
        }
        w.window->release ({ 300, 250 });
        const auto expect = [] (int frames, int expected) {
            if (expected == 7)
                EXPECT_TRUE (frames == 7 || frames == 8) << frames;
            else
                EXPECT_EQ (frames, expected);
        };
        expect (first, c.firstSecond);
        expect (last, c.lastSecond);
    }
}

// Left alone, each frame shows the curve where the full-rate preview shows it on that tick (the
// LFO keeps its speed between frames), and the full rate resumes on the very next tick, from there.
TEST (LfoPreviewPace, EveryFrameShowsTheLfoWhereItIsAtEitherRate)
{
    SelvaneAudioProcessor p;
    param (p, "lfo1Depth").setValueNotifyingHost (0.7f);
    setReal (p, "lfo1Rate", 0.7f);
    double nowMs = 0.0;
    LfoPreviewStrip alone (p.getParameterTree()), watched (p.getParameterTree());
    for (auto* s : { &alone, &watched })
    {
        s->setBounds (0, 0, 280, 96);
        s->getActivity().setClock ([&nowMs] { return nowMs; });
    }
    watched.setSoundingSource ([] { return true; });
    bool noteFromNow = false;
    alone.setSoundingSource ([&noteFromNow] { return noteFromNow; });

    // As the window paints: the area cleared, then painted. What it shows of the strip left
    // alone is its frames' areas, nothing else.
    const auto paintArea = [] (LfoPreviewStrip& strip, juce::Image& image, juce::Rectangle<int> area) {
        image.clear (area);
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        strip.paintEntireComponent (g, true);
    };
    juce::Image shown (juce::Image::ARGB, 280, 96, true), full (juce::Image::ARGB, 280, 96, true);
    paintArea (alone, shown, alone.getLocalBounds());
    int aloneFrames = 0;
    for (int t = 0; t < 90; ++t)
    {
        SCOPED_TRACE (t);
        noteFromNow = t >= 60;
        nowMs += kTickMs;
        const auto area = alone.tick();
        ASSERT_TRUE (watched.tick().has_value());
        EXPECT_FLOAT_EQ (alone.getPhase(), watched.getPhase());
        if (t >= 60)
            ASSERT_TRUE (area.has_value()) << "the full rate from the note's first tick";
        if (! area.has_value())
            continue;
        ++aloneFrames;
        paintArea (alone, shown, *area);
        paintArea (watched, full, watched.getLocalBounds());
        int differing = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 280; ++x)
                differing += vimbrel::test::near (shown.getPixelAt (x, y), full.getPixelAt (x, y), 1) ? 0 : 1;
        EXPECT_EQ (differing, 0);
    }
    EXPECT_EQ (aloneFrames, 15 + 30);
    // Two seconds at 0.7 Hz, and a third with the note: the phase is the LFO's own.
    EXPECT_NEAR (alone.getPhase(), 3.0f * 0.7f, 1.0e-4f);
}

// The card tells the preview a note sounds from the output meter: while it plays and for a while
// after its tail, not before it.
TEST (LfoPreviewPace, TheCardsPreviewHearsTheNoteAndItsTail)
{
    SelvaneAudioProcessor p;
    LfoCard card (p.getParameterTree(), p);
    auto& preview = card.getPreview();
    double nowMs = 0.0;
    preview.getActivity().setClock ([&nowMs] { return nowMs; });
    (void) preview.isWatched(); // the settings as they are
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    const auto play = [&] (double seconds, std::optional<int> noteOn, bool noteOff) {
        juce::MidiBuffer midi;
        if (noteOn)
            midi.addEvent (juce::MidiMessage::noteOn (1, *noteOn, 0.8f), 0);
        if (noteOff)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        for (int b = 0; b < juce::roundToInt (seconds * 48000.0 / 256.0); ++b)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            midi.clear();
        }
        nowMs += seconds * 1000.0;
    };
    play (0.5, {}, false);
    EXPECT_FALSE (preview.isWatched()) << "silence";
    play (0.5, 60, false);
    EXPECT_TRUE (preview.isWatched()) << "a held note";
    play (1.0, {}, true);
    EXPECT_TRUE (preview.isWatched()) << "a second after the note's end";
    // The tail has long fallen below the meter's threshold (24 dB a second), and three seconds more.
    play (6.0, {}, false);
    EXPECT_FALSE (preview.isWatched());
    p.releaseResources();
}
