// The header's formatters, tempo chip and meter, and the footer's readout, tabs, chip strip and
// macro ring.
#include "DrawnText.h"
#include "EditorTestSupport.h"
#include "processor/PluginProcessor.h"
#include "support/GuiTestSupport.h"
#include "ui/shell/AudioOutput.h"
#include "vimbrel/theme/Typography.h"
#include "ui/shell/Header.h"
#include "ui/shell/StatusFooter.h"
#include "ui/theme/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace selvane::test
{
namespace
{
using ui::widgets::StatusFooter;

// The sign formatSignedNumber is expected to put before a negative number when its unicode flag is
// set; with the flag off the cases expect the ASCII '-' instead.
const juce::String kMinus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
// Fed to each formatter, chip and readout here to pin the fallback text shown for a value that is
// not a number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST (HeaderFormatters, NumbersTemposAndGains)
{
    // Each row is value, decimals, plus, unicode, plusAtZero, expected. Zero gets a '+' only when
    // plusAtZero is also set, so { 0.0, plus } shows "0.0" and adding plusAtZero shows "+0.0".
    // -0.04 at one decimal keeps its sign and reads "-0.0". NaN reads as zero.
    const std::tuple<double, int, bool, bool, bool, juce::String> signedCases[] {
        { 0.0, 1, true, false, false, "0.0" },
        { 0.0, 1, true, false, true, "+0.0" },
        { 2.25, 2, true, false, false, "+2.25" },
        { -2.5, 1, false, true, false, kMinus + "2.5" },
        { -2.5, 1, false, false, false, "-2.5" },
        { -0.04, 1, false, false, false, "-0.0" },
        { 3.0, 0, false, false, false, "3" },
        { kNaN, 1, true, false, false, "0.0" },
    };
    for (const auto& [value, decimals, plus, unicode, plusAtZero, expected] : signedCases)
        EXPECT_EQ (ui::formatSignedNumber (value, decimals, plus, unicode, plusAtZero), expected) << value;

    // 99.5 keeps its decimal, while 100.0 and 120.0 show none and 139.6 rounds to "140": the cases
    // pin one decimal below 100 and whole numbers at 100 and above.
    const std::pair<double, juce::String> tempos[] { { 99.5, "99.5" }, { 100.0, "100" }, { 139.6, "140" }, { 120.0, "120" } };
    for (const auto& [bpm, expected] : tempos)
        EXPECT_EQ (ui::formatTempo (bpm), expected) << bpm;

    // -60 and -59.5 both read OFF and -59.4 reads as a number, so the OFF threshold lies between
    // -59.5 and -59.4. NaN also reads OFF rather than as a number.
    const std::pair<double, juce::String> gains[] {
        { -60.0, "OFF" }, { -59.5, "OFF" }, { -59.4, "-59.4 dB" }, { 0.0, "0.0 dB" }, { 6.0, "6.0 dB" }, { -3.5, "-3.5 dB" }, { kNaN, "OFF" },
    };
    for (const auto& [db, expected] : gains)
        EXPECT_EQ (ui::formatMasterGain (db), expected) << db;
}

// Reports a fixed position to the processor's block, as a host does.
struct TestPlayHead : juce::AudioPlayHead
{
    // Returns an empty Optional when hasPosition is false, and a position without a bpm when
    // hasTempo is false. These are the two ways a host can leave the processor without a tempo.
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (hasTempo)
            info.setBpm (bpm);
        return info;
    }
    // Defaults give a position with a tempo of 128, so a case overrides only the fields it tests.
    bool hasPosition = true, hasTempo = true;
    double bpm = 128.0;
};

// One row of the tempo chip table: how the processor is set up, then what the chip must show.
struct TempoCase
{
    const char* name;
    bool synced;
    // -1: no block has run; 0: a block ran without a play head; 1: with the test play head.
    int block;
    bool hostHasTempo;
    double hostBpm;
    // Expected chip title, "BPM" when free and "SYNC" when synced.
    const char* label;
    bool enabled;
    const char* text;
    const char* tooltip;
};

TEST (HeaderTempoChip, ShowsTheTempoInForceAndIsEditableOnlyWhenFree)
{
    // A synced chip shows the host tempo only when a block ran with a play head that reported a
    // usable bpm. Every other case falls back to the stored 99.5. The host's 1e9 is shown as
    // "999".
    const TempoCase cases[] {
        { "free", false, 1, true, 128.0, "BPM", true, "99.5", "Modulation tempo" },
        { "synced, host at 128", true, 1, true, 128.0, "SYNC", false, "128", "Host tempo" },
        { "synced, host without tempo", true, 1, false, 0.0, "SYNC", false, "99.5", "Host tempo" },
        { "synced, no play head", true, 0, true, 0.0, "SYNC", false, "99.5", "Host tempo" },
        { "synced, no block yet", true, -1, true, 128.0, "SYNC", false, "99.5", "Host tempo" },
        { "synced, host tempo NaN", true, 1, true, kNaN, "SYNC", false, "99.5", "Host tempo" },
        { "synced, host tempo 0", true, 1, true, 0.0, "SYNC", false, "99.5", "Host tempo" },
        { "synced, host tempo negative", true, 1, true, -120.0, "SYNC", false, "99.5", "Host tempo" },
        { "synced, host tempo absurd", true, 1, true, 1e9, "SYNC", false, "999", "Host tempo" },
    };
    for (const auto& c : cases)
    {
        // A fresh processor for each case, so a host tempo recorded in an earlier case cannot leak
        // into the next.
        SelvaneAudioProcessor processor;
        auto& tree = processor.getParameterTree();
        // setValueNotifyingHost takes a normalised value, so the plain tempo 99.5 is converted
        // through the parameter's own range first.
        tree.getParameter ("lfoSyncBpm")->setValueNotifyingHost (tree.getParameter ("lfoSyncBpm")->convertTo0to1 (99.5f));
        tree.getParameter ("lfo1Sync")->setValueNotifyingHost (c.synced ? 1.0f : 0.0f);
        TestPlayHead head;
        head.hasTempo = c.hostHasTempo;
        head.bpm = c.hostBpm;
        // With block -1 nothing is prepared or processed. The "no block yet" case shows that a
        // play head at 128 is then never consulted.
        if (c.block >= 0)
        {
            // Block 0 processes with no play head at all, unlike a head that merely lacks a tempo.
            processor.setPlayHead (c.block == 1 ? &head : nullptr);
            // prepareToPlay runs before processBlock, as a host would order them, at 48 kHz with
            // 64-sample blocks.
            processor.prepareToPlay (48000.0, 64);
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }
        // The header is built after the block, so refresh() sees whatever tempo the block
        // recorded.
        ui::Header header (processor);
        header.refresh();
        auto& chip = header.getTempoChip();
        EXPECT_EQ (chip.getTitle(), c.label) << c.name;
        EXPECT_EQ (chip.isEnabled(), c.enabled) << c.name;
        EXPECT_EQ (chip.getValueText(), c.text) << c.name;
        EXPECT_EQ (chip.getTooltip(), c.tooltip) << c.name;
        // Detaches the play head before `head`, a local, goes out of scope at the end of the
        // iteration.
        processor.setPlayHead (nullptr);
    }
}

TEST (HeaderTempoChip, FollowsTheSyncSwitchFromAnyThread)
{
    SelvaneAudioProcessor processor;
    ui::Header header (processor);
    EXPECT_EQ (header.getTempoChip().getTitle(), "BPM");
    // The switch is flipped on another thread, which is joined before the check. The title can
    // then change only through work that runs on the message loop, hence the pump below.
    std::thread ([&] { processor.getParameterTree().getParameter ("lfo1Sync")->setValueNotifyingHost (1.0f); }).join();
    // Pumps messages until the chip's title reads SYNC.
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return header.getTempoChip().getTitle() == "SYNC"; }));
    EXPECT_FALSE (header.getTempoChip().isEnabled());
}

// Each row is the dB level fed in and the dB value the meter must show after one advance.
TEST (HeaderMeterAndPosition, LevelsAreFlooredAndCappedAndPositionsStartAtOne)
{
    SelvaneAudioProcessor processor;
    ui::Header header (processor);
    // -200 is floored to -120 and 12 is capped at 6. NaN and +infinity both drop to the floor
    // rather than the cap.
    const std::pair<float, float> levels[] {
        { -200.0f, -120.0f }, { 12.0f, 6.0f }, { -6.0f, -6.0f }, { std::numeric_limits<float>::quiet_NaN(), -120.0f },
        { std::numeric_limits<float>::infinity(), -120.0f },
    };
    for (const auto& [db, shown] : levels)
    {
        // Resets and settles the meter, so the previous row's reading does not carry into this
        // one.
        header.getMeter().setLevel (-120.0f);
        for (int i = 0; i < 400; ++i)
            header.getMeter().advance();
        // One advance after the new level already shows it; for example -6 reads -6 straight from
        // the -120 floor.
        header.setOutputLevel (db);
        header.getMeter().advance();
        EXPECT_FLOAT_EQ (header.getMeter().getShownDb(), shown) << db;
    }
    // A position of 0 with a count of 0 reads "01 / 01", so both are raised to one. Below, 7 and
    // 123 show as "07" and "123": padded to two digits, never cut.
    header.setPresetPosition (0, 0);
    EXPECT_EQ (header.getNavigator().getCounterText(), "01 / 01");
    header.setPresetPosition (7, 123);
    EXPECT_EQ (header.getNavigator().getCounterText(), "07 / 123");
}

// The mark that says the sound was changed is the one thing a long name must not cut off: the
// name gives way, the mark is drawn whole after it.
TEST (HeaderPresetName, ALongModifiedNameKeepsItsModifiedMark)
{
    SelvaneAudioProcessor processor;
    ui::Header header (processor);
    header.setBounds (0, 0, 1284, 82);
    auto& navigator = header.getNavigator();
    // Renders the navigator and counts '*' glyphs. Each one found must also lie inside the name's
    // text area.
    const auto stars = [&navigator] {
        int n = 0;
        for (const auto& g : drawn::render (navigator, 1.0f, true).glyphs)
            if (g.character == '*')
            {
                EXPECT_TRUE (navigator.getNameTextArea().contains (g.box.getCentre())) << "the mark lies in the name's place";
                ++n;
            }
        return n;
    };
    // The long name repeats its phrase 12 times, trimmed of the trailing space. The saved version
    // of the same name must draw no mark.
    const struct { const char* label; juce::String name; bool modified; int marks; } cases[] {
        { "short, modified", "Glass Bells", true, 1 },
        { "long, modified", juce::String::repeatedString ("Warm detuned pad ", 12).trim(), true, 1 },
        { "long, saved", juce::String::repeatedString ("Warm detuned pad ", 12).trim(), false, 0 },
    };
    for (const auto& c : cases)
    {
        // The same header is reused across cases, so the mark from the previous case must
        // disappear when the name is saved.
        header.setPresetName (c.name, c.modified);
        EXPECT_EQ (stars(), c.marks) << c.label;
    }
}

TEST (HeaderLayout, ChildrenSitInTheirColumnsAndButtonsHandThemselvesAsAnchors)
{
    SelvaneAudioProcessor processor;
    ui::Header header (processor);
    // The header is placed at (24, 24), but child bounds are in the header's own coordinates. The
    // meter's right edge of 1284 therefore equals the header's width.
    header.setBounds (24, 24, 1284, 82);
    EXPECT_EQ (header.getMenuButton().getBounds(), juce::Rectangle<int> (160, 19, 44, 44));
    EXPECT_EQ (header.getNavigator().getBounds(), juce::Rectangle<int> (216, 19, 528, 44));
    EXPECT_EQ (header.getMasterChip().getBounds(), juce::Rectangle<int> (1080, 19, 180, 44));
    EXPECT_EQ (header.getMeter().getBounds().getRight(), 1284) << "flush with the right edge";

    juce::Component* anchor = nullptr;
    // Clicks once while onCompare is still unset. The test goes on only if that call returns.
    header.getCompareButton().onClick();
    // The callback receives the clicked button, to be used as an anchor for whatever it opens.
    header.onCompare = [&] (juce::Component& c) { anchor = &c; };
    header.getCompareButton().onClick();
    EXPECT_EQ (anchor, &header.getCompareButton());
    header.onSoundActions = [&] (juce::Component& c) { anchor = &c; };
    header.getSoundButton().onClick();
    EXPECT_EQ (anchor, &header.getSoundButton());
    // A fresh processor's master gain reads "-6.0 dB" through formatMasterGain.
    EXPECT_EQ (header.getMasterChip().getValueText(), "-6.0 dB");
}

//==============================================================================
class Footer : public ::testing::Test
{
protected:
    Footer() { footer.setBounds (24, 842, 1284, 60); }
    // Builds expected strings from UTF-8 literals, since the readout uses a multi-byte separator.
    juce::String text (const char* utf8) { return juce::String (juce::CharPointer_UTF8 (utf8)); }

    // Declared before footer, so the processor exists when the footer takes its parameter tree and
    // is destroyed after it.
    SelvaneAudioProcessor processor;
    StatusFooter footer { processor.getParameterTree() };
};

TEST_F (Footer, ReadoutShowsRateAndLoadAndWarnsFromSeventyPercent)
{
    // Before any setter runs the readout shows 48 kHz and 0%.
    EXPECT_EQ (footer.getAudioStatusText(), text ("ON \xc2\xb7 48 kHz \xc2\xb7 CPU 0%"));
    EXPECT_EQ (footer.getAudioStatusColour(), ui::palette[ui::token::textTertiary]);

    // The steps run in order on one footer, so state carries over. Rates of 0, NaN, 1e12 and
    // -48000 leave the last valid 88.2 kHz in place. Loads of -5, NaN and +infinity read 0%, and
    // 1e9 reads 999%. The warning follows the raw load, not the rounded one: 69.8 and 70.4 both
    // show 70%, but only 70.4 warns.
    const std::tuple<double, float, const char*, ui::token::Base> steps[] {
        { 44100.0, 7.2f, "ON \xc2\xb7 44.1 kHz \xc2\xb7 CPU 7%", ui::token::textTertiary },
        { 96000.0, 69.6f, "ON \xc2\xb7 96 kHz \xc2\xb7 CPU 70%", ui::token::textTertiary },
        { 88200.0, 70.0f, "ON \xc2\xb7 88.2 kHz \xc2\xb7 CPU 70%", ui::token::semanticWarn },
        // The same shown percent on either side of the warning, the rate unchanged.
        { 88200.0, 69.8f, "ON \xc2\xb7 88.2 kHz \xc2\xb7 CPU 70%", ui::token::textTertiary },
        { 88200.0, 70.4f, "ON \xc2\xb7 88.2 kHz \xc2\xb7 CPU 70%", ui::token::semanticWarn },
        { 0.0, -5.0f, "ON \xc2\xb7 88.2 kHz \xc2\xb7 CPU 0%", ui::token::textTertiary },
        { kNaN, std::numeric_limits<float>::quiet_NaN(), "ON \xc2\xb7 88.2 kHz \xc2\xb7 CPU 0%", ui::token::textTertiary },
        { 1e12, 1e9f, "ON \xc2\xb7 88.2 kHz \xc2\xb7 CPU 999%", ui::token::semanticWarn },
        { -48000.0, std::numeric_limits<float>::infinity(), "ON \xc2\xb7 88.2 kHz \xc2\xb7 CPU 0%", ui::token::textTertiary },
        { 48000.0, 12.0f, "ON \xc2\xb7 48 kHz \xc2\xb7 CPU 12%", ui::token::textTertiary },
        // A load moving within the shown percent, then past its rounding.
        { 48000.0, 12.4f, "ON \xc2\xb7 48 kHz \xc2\xb7 CPU 12%", ui::token::textTertiary },
        { 48000.0, 12.6f, "ON \xc2\xb7 48 kHz \xc2\xb7 CPU 13%", ui::token::textTertiary },
    };
    for (const auto& [rate, load, expected, colour] : steps)
    {
        footer.setSampleRate (rate);
        footer.setCpuLoad (load);
        EXPECT_EQ (footer.getAudioStatusText(), text (expected)) << rate << " Hz, " << load << " %";
        EXPECT_EQ (footer.getAudioStatusColour(), ui::palette[colour]) << rate << " Hz, " << load << " %";
        // The readout's help text always equals the status text.
        EXPECT_EQ (footer.getAudioReadout().getHelpText(), text (expected));
    }
}

// With no output device the footer says so in place of a rate and a load nothing produces, and
// where the program has audio settings the readout opens them; a plug-in's footer shows ON.
class AudioOutputInTheFooter : public EditorCase
{
protected:
    void TearDown() override
    {
        // Clears the global query before the base teardown, so later tests see a plug-in's footer
        // again.
        ui::setAudioOutputQuery ({});
        EditorCase::TearDown();
    }
};

TEST_F (AudioOutputInTheFooter, TheReadoutShowsTheRealStateAndLeadsToTheAudioSettings)
{
    auto& footer = openEditor().getFooter();
    editor->pollStatus();
    EXPECT_EQ (footer.getAudioStatusText(), juce::String (juce::CharPointer_UTF8 ("ON \xc2\xb7 48 kHz \xc2\xb7 CPU 0%")));
    EXPECT_FALSE (footer.getAudioSettingsButton().isVisible()) << "a plug-in has no audio settings of its own";

    bool open = false;
    int settingsShown = 0;
    // The query pairs a check for an open output with a call that shows the settings. With `open`
    // false, the footer reports OFF.
    ui::setAudioOutputQuery ({ [&open] { return open; }, [&settingsShown] { ++settingsShown; } });
    editor->pollStatus();
    EXPECT_EQ (footer.getAudioStatusText(), juce::String (juce::CharPointer_UTF8 ("OFF \xc2\xb7 no output device")));
    EXPECT_EQ (footer.getAudioStatusColour(), ui::palette[ui::token::semanticWarn]);
    auto& settings = footer.getAudioSettingsButton();
    ASSERT_TRUE (settings.isVisible());
    EXPECT_TRUE (settings.getWantsKeyboardFocus());
    EXPECT_TRUE (settings.getTooltip().contains ("No output device"));
    // The settings button encloses the readout, so a click anywhere on the readout opens the
    // settings.
    EXPECT_TRUE (settings.getBounds().contains (footer.getAudioReadout().getBounds()));
    EXPECT_LE (footer.getAudioReadout().getRight(), footer.getHelpButton().getX());
    // The click is dispatched through the message loop, so messages are pumped before counting.
    settings.triggerClick();
    vimbrel::test::pumpMessages (10);
    EXPECT_EQ (settingsShown, 1);

    // The whole text fits: the readout is as wide as the label and the text need.
    const auto valueFont = vimbrel::theme::fontFor (vimbrel::theme::text::mono);
    // The cast truncates the string width before 48 px is added.
    EXPECT_GE (footer.getAudioReadout().getWidth(), (int) valueFont.getStringWidthFloat (footer.getAudioStatusText()) + 48);

    // A device opened in the settings brings the rate and load back.
    open = true;
    editor->pollStatus();
    EXPECT_TRUE (footer.getAudioStatusText().startsWith ("ON"));
    EXPECT_TRUE (footer.isAudioOutputOpen());
    // While a query is set the button stays visible whether or not the output is open.
    EXPECT_TRUE (settings.isVisible());

    // Without a query the readout is no longer a button.
    ui::setAudioOutputQuery ({});
    editor->pollStatus();
    EXPECT_FALSE (settings.isVisible());
}

// When set on a component, this image receives the component's repaint requests, so each call to
// invalidate or invalidateAll is counted as one repaint.
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++repaints; return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++repaints; return false; }
    void releaseResources() override {}
    int repaints = 0;
};

TEST_F (Footer, RepeatedValuesAndALoadCreepingWithinOnePercentRepaintNothing)
{
    footer.setVisible (true);
    // Sets the starting state before the counters are installed, so only repeated values are
    // measured.
    footer.setPageActivity (2, true);
    footer.setSampleRate (44100.0);
    footer.setCpuLoad (7.0f);
    // setCachedComponentImage takes ownership of these objects. The raw pointers are kept only to
    // read the counts, and detaching the images at the end deletes them.
    auto* readoutCounter = new RepaintCounter();
    auto* footerCounter = new RepaintCounter();
    footer.getAudioReadout().setCachedComponentImage (readoutCounter);
    footer.setCachedComponentImage (footerCounter);
    readoutCounter->repaints = footerCounter->repaints = 0;

    // The load climbs from 7.00 to 7.39, which always shows 7%. Each other call repeats a value
    // the footer already holds, so none of the 40 ticks may repaint.
    for (int tick = 0; tick < 40; ++tick)
    {
        footer.setSampleRate (44100.0);
        footer.setCpuLoad (7.0f + 0.01f * (float) tick);
        footer.setPageActivity (2, true);
        footer.setPageActivity (0, false);
        footer.setActivePage (0);
    }
    EXPECT_EQ (readoutCounter->repaints, 0);
    EXPECT_EQ (footerCounter->repaints, 0);

    // 8% changes the shown text, so the readout must repaint at least once.
    footer.setCpuLoad (8.0f);
    EXPECT_GT (readoutCounter->repaints, 0);
    footer.getAudioReadout().setCachedComponentImage (nullptr);
    footer.setCachedComponentImage (nullptr);
}

TEST_F (Footer, TabsCarryTheirStatusAndSelectPagesThroughTheEditor)
{
    EXPECT_EQ (footer.getTab (0).getTooltip(), "Sound workspace");
    // A fresh processor's matrix tab appends its status to the tooltip after " - ".
    EXPECT_EQ (footer.getTab (4).getTooltip(), "Matrix workspace - matrix empty");
    footer.setPageActivity (2, true);
    footer.setPageActivity (0, true);
    EXPECT_TRUE (footer.getTab (2).isActive());
    EXPECT_EQ (footer.getTab (2).getTooltip(),
               "Write the sequence. Preview it here; enable Seq on Perform for playable triggering - pattern programmed");
    // Page 0 has no status texts, so marking it active leaves its tooltip unchanged.
    EXPECT_EQ (footer.getTab (0).getTooltip(), "Sound workspace") << "no status texts";
    // Indices 7 and -1 are out of range; the test requires only that these calls return.
    footer.setPageActivity (7, true);
    footer.setPageActivity (-1, true);

    EXPECT_EQ (footer.getHelpButton().getTooltip(), "Help for Sound");
    // Pages 9 and -2 are out of range and fall back to Sound's help.
    const std::pair<int, const char*> helps[] { { 1, "Help for Perform" }, { 4, "Help for Matrix" }, { 9, "Help for Sound" }, { -2, "Help for Sound" } };
    for (const auto& [page, expected] : helps)
    {
        footer.setHelpPage (page);
        EXPECT_EQ (footer.getHelpButton().getTooltip(), expected);
    }

    std::vector<int> selected;
    footer.onPageSelected = [&] (int page) { selected.push_back (page); };
    footer.getTab (3).onClick();
    footer.getTab (3).onClick();
    // The footer, not the click, sets the toggle state: the tab does not toggle itself, yet tab 3
    // ends up on and tab 0 off.
    EXPECT_EQ (selected, (std::vector<int> { 3, 3 })) << "the selected tab's click is passed on again";
    EXPECT_TRUE (footer.getTab (3).getToggleState());
    EXPECT_FALSE (footer.getTab (0).getToggleState());
    EXPECT_FALSE (footer.getTab (3).getClickingTogglesState());

    // An out-of-range page clears every tab.
    footer.setActivePage (9);
    for (int page = 0; page < 5; ++page)
        EXPECT_FALSE (footer.getTab (page).getToggleState()) << page;
}

TEST_F (Footer, ChipsShareTheirStripWithEightPixelGaps)
{
    // The widths sum to 257, and four 8 px gaps add 32, so 289 of the 408 px are used. Of the
    // spare pixels, the first four chips get 24 each and the last gets 23, so 50 becomes 74 and
    // the strip ends at 887 + 71 = 958.
    const auto strip = ui::widgets::layOutChipStrip ({ 50, 60, 44, 55, 48 }, 550, 8, 408, 44);
    const std::vector<juce::Rectangle<int>> expected { { 550, 8, 74, 44 }, { 632, 8, 84, 44 }, { 724, 8, 68, 44 }, { 800, 8, 79, 44 },
                                                       { 887, 8, 71, 44 } };
    EXPECT_EQ (strip, expected) << "119 px spare: 23 each and one more for the first four";

    const auto tight = ui::widgets::layOutChipStrip ({ 120, 120, 120, 120, 120 }, 0, 0, 408, 44);
    // 120 px chips overflow: the fourth starts at 384 and is cut to 408 - 384 = 24 px wide, and
    // the fifth becomes an empty rectangle.
    const std::vector<juce::Rectangle<int>> clipped { { 0, 0, 120, 44 }, { 128, 0, 120, 44 }, { 256, 0, 120, 44 }, { 384, 0, 24, 44 }, {} };
    EXPECT_EQ (tight, clipped);

    const auto& chips = footer.getSourceChips();
    ASSERT_EQ (chips.size(), 5u);
    EXPECT_EQ (chips.front()->getX(), 550);
    // The footer's strip spans 550 to 958, the same 408 px as the first layout, with MORE taking
    // the last slot.
    EXPECT_EQ (footer.getMoreSourcesChip().getRight(), 958) << "MORE closes the strip";
    EXPECT_EQ (footer.getMoreSourcesChip().getX() - chips.back()->getRight(), 8);
    for (size_t i = 1; i < chips.size(); ++i)
        EXPECT_EQ (chips[i]->getX() - chips[i - 1]->getRight(), 8);
    EXPECT_EQ (footer.lfoChipBounds(), chips.front()->getBounds());
    EXPECT_EQ (chips.front()->getSourceId(), "lfo1");
    EXPECT_EQ (chips[2]->getSourceId(), "key");
}

TEST (MacroRing, AValuePastOneDrawsTheWholeArc)
{
    ui::widgets::MacroRingStyle style;
    style.discColour = juce::Colours::black;
    style.trackColour = juce::Colours::blue;
    style.valueColour = juce::Colours::red;
    style.activeTrackAlpha = 0.0f;
    style.trackThickness = style.valueThickness = 4.0f;
    style.inset = 4.0f;
    style.discGrowth = 8.0f;
    // Probe radius: half the 100 px image minus the 4 px inset, so 46 px.
    const float r = 100.0f / 2.0f - 4.0f;
    // Paints the ring on white and samples at angle turns * pi, measured clockwise from the top.
    // For 0.76 turns, a is about 136.8 degrees, giving the pixel (81, 84).
    const auto probe = [&] (float value, float turns) {
        const auto image = vimbrel::test::render (100, 100, [&] (juce::Graphics& g) {
            ui::widgets::paintMacroRing (g, { 0.0f, 0.0f, 100.0f, 100.0f }, value, style);
        }, juce::Colours::white);
        const float a = turns * juce::MathConstants<float>::pi;
        return vimbrel::test::pixel (image, juce::roundToInt (50.0f + r * std::sin (a)), juce::roundToInt (50.0f - r * std::cos (a)));
    };
    EXPECT_TRUE (vimbrel::test::near (probe (1.2f, 0.76f), juce::Colours::red, 40)) << "near the end at +0.78 pi";
    EXPECT_TRUE (vimbrel::test::near (probe (1.2f, -0.76f), juce::Colours::red, 40));
    EXPECT_FALSE (vimbrel::test::near (probe (0.5f, 0.76f), juce::Colours::red, 40)) << "half a value stops at the top";
    EXPECT_TRUE (vimbrel::test::near (probe (0.0f, 0.76f), juce::Colours::blue, 40)) << "below the threshold only the track";
    // Half a turn is straight down, in the ring's gap, where only the black disc shows.
    EXPECT_TRUE (vimbrel::test::near (probe (1.2f, 1.0f), juce::Colours::black, 40)) << "the gap at the bottom stays open";
    // An inset of 60 exceeds the 50 px half-width, so the radius is negative and the image must
    // stay exactly white.
    style.inset = 60.0f;
    EXPECT_TRUE (vimbrel::test::near (probe (1.0f, 0.0f), juce::Colours::white, 0)) << "no radius, nothing drawn";
}
} // namespace
} // namespace selvane::test
