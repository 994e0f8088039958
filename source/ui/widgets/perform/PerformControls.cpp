// Builds and lays out the VOICE / PHRASE strip's controls and their readouts.
#include "ui/widgets/perform/PerformControls.h"

#include "processor/PluginProcessor.h"
#include "processor/ValueText.h"
#include "ui/widgets/common/CardKit.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"

#include <cmath>

namespace selvane::ui::widgets
{
// Turns typed octave text into a choice index: an optional "oct" prefix is dropped, the number is
// read in -2..2 and shifted by 2 onto 0..4, so "Oct 1" gives 3; text that does not parse gives no
// value.
std::optional<double> parseOctaveChoice (const juce::String& text)
{
    auto t = text.trim();
    if (t.startsWithIgnoreCase ("oct"))
        t = t.substring (3).trim();
    const auto v = selvane::parseValueText (t, -2.0, 2.0);
    if (! v)
        return std::nullopt;
    return static_cast<double> (juce::jlimit (0, 4, juce::roundToInt (*v) + 2));
}

juce::String PerformControls::glideTimeText (double seconds)
{
    // A non-finite time is shown as 0 seconds instead of as NaN or inf.
    return formatSeconds (std::isfinite (seconds) ? seconds : 0.0, 2, true, 0.0005);
}

juce::String PerformControls::arpOctavesText (double octaves)
{
    // Rounded and clamped to 1..4, with a non-finite value shown as 1: 2.6 reads "3 oct", 7 reads
    // "4 oct".
    return juce::String (juce::jlimit (1, 4, juce::roundToInt (std::isfinite (octaves) ? octaves : 1.0))) + " oct";
}

// The raw values are looked up once and may be null, and octaveChoice is null if "octave" is not a
// choice parameter; every reader below checks for null.
PerformControls::PerformControls (SelvaneAudioProcessor& p)
    : processor (p), parameters (p.getParameterTree()), performModeValue (parameters.getRawParameterValue ("performMode")),
      retriggerValue (parameters.getRawParameterValue ("seqRetrigger")), octaveValue (parameters.getRawParameterValue ("octave")),
      octaveChoice (dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter ("octave")))
{
    holdWhileWindowHidden (*this);
    configureVoiceControls();

    previewTab.setButtonText ("PREVIEW LOOP");
    latchTab.setButtonText ("LATCH NOTES");
    setButtonTooltip (previewTab, "Start or stop the written pattern without changing playback mode",
                      [this] { processor.setPatternPreview (previewTab.getToggleState()); });
    setButtonTooltip (latchTab, "Latch incoming and on-screen notes until released by Panic",
                      [this] { processor.setLatch (latchTab.getToggleState()); });
    setButtonTooltip (offTab, "No pattern or arp triggering from held notes", [this] { setPerformMode (0); });
    setButtonTooltip (seqTab, "Play the Pattern page sequence from held notes", [this] { setPerformMode (1); });
    setButtonTooltip (arpTab, "Arpeggiate held notes using the arp settings", [this] { setPerformMode (2); });
    setButtonTooltip (retriggerTab, "Restart sequencer on new held note", [this] { setRetrigger (retriggerTab.getToggleState()); });

    configurePhraseControls();
    configureArpChips();
    updatePreviewLoopButton();
    // The shown values are cached before constructed is set, so the first poll compares against
    // what the strip already shows.
    shownOctaveIndex = octaveIndex();
    lastOctaveText = octaveText();
    shownStatus = statusIndex();
    lastStatusText = statusText();
    constructed = true;
    // followShown does nothing until constructed is true, so no earlier call can start the poll
    // while children are still being configured.
    followShown();
}

PerformControls::~PerformControls() = default;

// The 24 Hz poll runs only while onPage is visible; each time it restarts, one tick runs at once.
void PerformControls::followShown()
{
    if (! constructed)
        return;
    if (! onPage.isVisible())
    {
        stopTimer();
        return;
    }
    if (! isTimerRunning())
    {
        timerCallback(); // what changed while hidden shows at once
        startTimerHz (24);
    }
}

void PerformControls::configureVoiceControls()
{
    addAndMakeVisible (octaveChip);
    octaveChip.setValueFontRole (7);
    octaveChip.setTrackStyle (1);
    octaveChip.attach (parameters, "octave");
    octaveChip.setTooltip ("Octave offset");
    octaveChip.setValueFormatter ([this] (double) { return octaveText(); });
    octaveChip.setValueParser ([] (const juce::String& text) { return parseOctaveChoice (text); });

    addAndMakeVisible (glideChip);
    glideChip.setValueFontRole (7);
    glideChip.setTrackStyle (1);
    glideChip.attach (parameters, "glideTime");
    glideChip.setTooltip ("Portamento time");
    glideChip.setValueFormatter ([] (double seconds) { return glideTimeText (seconds); });

    addAndMakeVisible (legatoChip);
    legatoChip.setValueFontRole (7);
    legatoChip.attach (parameters, "legato");
    legatoChip.setTooltip ("Legato mode");
}

void PerformControls::configurePhraseControls()
{
    struct BoxSetup
    {
        vimbrel::widgets::ComboBox& box;
        juce::StringArray items;
        const char* tooltip;
        const char* parameterId;
    };
    BoxSetup setups[] = {
        { keyRootBox, { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, "Scale root", "keyRoot" },
        { keyScaleBox,
          { "chromatic", "major", "minor", "harm minor", "dorian", "phrygian", "lydian", "mixolydian", "locrian", "pent major",
            "pent minor", "blues" },
          "Scale lock",
          "keyScale" },
        { arpModeBox, { "up", "down", "up-down", "random", "as played" }, "Arpeggiator pattern", "arpMode" },
        { arpRateBox, { "1/4", "1/4t", "1/8", "1/8t", "1/16", "1/16t", "1/32" }, "Arpeggiator rate", "arpRate" },
        { releaseBox, { "stop", "finish loop", "latch" }, "What the sequence does when notes are released", "holdReleaseMode" },
    };
    for (auto& s : setups)
    {
        // Item ids start at 1 and follow the list order.
        s.box.addItemList (s.items, 1);
        s.box.setTooltip (s.tooltip);
        s.box.attach (parameters, s.parameterId);
        addAndMakeVisible (s.box);
    }
}

void PerformControls::configureArpChips()
{
    struct ChipSetup
    {
        vimbrel::widgets::InlineChipSlider& chip;
        const char* parameterId;
        const char* tooltip;
        const char* help;
        std::function<juce::String (double)> formatter;
    };
    const ChipSetup setups[] {
        { arpOctavesChip, "arpOctaves", "Arpeggiator octave range", "How many octaves the arpeggiator climbs before it starts again.",
          [] (double v) { return arpOctavesText (v); } },
        { arpGateChip, "arpGate", "Arpeggiator gate", "How long each arpeggiated note sounds, as a share of its step.",
          [] (double v) { return formatPercent (v, 0); } },
        { arpSwingChip, "arpSwing", "Arpeggiator swing", "Lengthens every other step for a shuffled feel.",
          [] (double v) { return formatPercent (v, 0); } },
    };
    // All three chips get the same font role and track style as the voice chips; only the
    // parameter, texts and formatter differ.
    for (const auto& s : setups)
    {
        addAndMakeVisible (s.chip);
        s.chip.setValueFontRole (7);
        s.chip.setTrackStyle (1);
        s.chip.attach (parameters, s.parameterId);
        s.chip.setTooltip (s.tooltip);
        s.chip.setHelpText (s.help);
        s.chip.setValueFormatter (s.formatter);
    }
}

void PerformControls::setButtonTooltip (vimbrel::widgets::Tab& tab, const juce::String& tooltip, std::function<void()> onClick)
{
    // A click flips the tab's own toggle before onClick runs, so callbacks that read
    // getToggleState get the new state.
    tab.setClickingTogglesState (true);
    tab.setTooltip (tooltip);
    tab.onClick = std::move (onClick);
    addAndMakeVisible (tab);
}

int PerformControls::performModeIndex() const
{
    if (performModeValue == nullptr)
        return 0;
    const float v = performModeValue->load();
    // A missing or non-finite value reads as 0 (Off); others are clamped to 0..2 and truncated, so
    // 1.7 gives 1.
    return std::isfinite (v) ? static_cast<int> (juce::jlimit (0.0f, 2.0f, v)) : 0;
}

int PerformControls::octaveIndex() const
{
    if (octaveChoice == nullptr || octaveValue == nullptr || octaveChoice->choices.isEmpty())
        return -1;
    const float v = octaveValue->load();
    // Clamped to the list and rounded: with five choices a raw 2.6 gives 3 and 9 gives 4; -1 means
    // there is nothing to show.
    return std::isfinite (v) ? juce::roundToInt (juce::jlimit (0.0f, (float) (octaveChoice->choices.size() - 1), v)) : -1;
}

// A running preview outranks the playback mode, taking status 3 that no mode uses.
int PerformControls::statusIndex() const { return processor.isPatternPreviewing() ? 3 : performModeIndex(); }

void PerformControls::setPerformMode (int mode)
{
    // The parameter is written only when the mode differs, inside one begin/end gesture so the
    // host records a single change.
    if (auto* p = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter ("performMode")))
        if (p->getIndex() != mode)
        {
            p->beginChangeGesture();
            *p = mode;
            p->endChangeGesture();
        }
    // Runs on every click: clicking the already selected mode tab toggles it off, and this puts it
    // back on, keeping exactly one of the three on.
    updatePreviewLoopButton();
}

void PerformControls::setRetrigger (bool on)
{
    if (auto* p = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter ("seqRetrigger")))
        if (p->get() != on)
        {
            p->beginChangeGesture();
            *p = on;
            p->endChangeGesture();
        }
    updatePreviewLoopButton();
}

void PerformControls::updatePreviewLoopButton()
{
    const bool previewing = processor.isPatternPreviewing();
    // dontSendNotification keeps the resync from calling onClick and writing the parameter again.
    previewTab.setToggleState (previewing, juce::dontSendNotification);
    // The label is set only when the preview state changes; shownPreviewText caches which text is
    // shown.
    if (shownPreviewText != (int) previewing)
    {
        shownPreviewText = (int) previewing;
        previewTab.setButtonText (previewing ? "STOP LOOP" : "PREVIEW LOOP");
    }
    latchTab.setToggleState (processor.isLatched(), juce::dontSendNotification);

    const int m = performModeIndex();
    offTab.setToggleState (m == 0, juce::dontSendNotification);
    seqTab.setToggleState (m == 1, juce::dontSendNotification);
    arpTab.setToggleState (m == 2, juce::dontSendNotification);

    // Retrigger can be changed only in Seq mode (1); in other modes it still shows the stored
    // value.
    retriggerTab.setEnabled (m == 1);
    retriggerTab.setToggleState (retriggerValue != nullptr && retriggerValue->load() > 0.5f, juce::dontSendNotification);
}

juce::String PerformControls::octaveText() const
{
    const int index = octaveIndex();
    if (index < 0)
        return "0";
    const auto text = octaveChoice->choices[index].trim();
    // A missing parameter or a blank choice shows as "0".
    return text.isEmpty() ? juce::String ("0") : text;
}

juce::String PerformControls::statusText() const
{
    switch (statusIndex())
    {
        case 3: return "Preview loop running";
        case 1: return "Seq - pattern follows held notes";
        case 2: return "Arp - arpeggiates held notes";
        default: return "Off - play the synth directly";
    }
}

void PerformControls::timerCallback()
{
    updatePreviewLoopButton();
    // Only what changed repaints: an idle strip costs nothing.
    if (const int index = octaveIndex(); index != shownOctaveIndex)
    {
        shownOctaveIndex = index;
        if (auto text = octaveText(); text != lastOctaveText)
        {
            lastOctaveText = text;
            octaveChip.repaint();
        }
    }
    if (const int status = statusIndex(); status != shownStatus)
    {
        shownStatus = status;
        lastStatusText = statusText();
        // Only the status line's area repaints, not the whole strip.
        repaint (captions[statusLine]);
    }
}

void PerformControls::paint (juce::Graphics& g)
{
    const auto& theme = vimbrel::theme::currentTheme();
    const auto captionColour = theme.colour (vimbrel::theme::colour::textDisabled);
    const std::pair<Caption, const char*> names[] = { { voiceCaption, "VOICE" }, { phraseCaption, "PHRASE" },
                                                      { modeCaption, "PLAYBACK MODE" }, { keyCaption, "KEY" },
                                                      { arpCaption, "ARP" }, { releaseCaption, "ON RELEASE" } };
    // A caption that resized left with no area is not drawn.
    for (const auto& [caption, text] : names)
        if (const auto area = captions[caption]; ! area.isEmpty())
            vimbrel::theme::drawText (g, vimbrel::theme::text::bodySmall, text, area, captionColour, juce::Justification::centredLeft);
    if (const auto area = captions[statusLine]; ! area.isEmpty())
        vimbrel::theme::drawText (g, vimbrel::theme::text::bodySmall, lastStatusText, area,
                                  theme.colour (vimbrel::theme::colour::textMuted), juce::Justification::centredLeft);
}

void PerformControls::resized()
{
    auto area = getLocalBounds();
    // top never takes more than remains; left clamps a negative width to 0 and never takes more
    // than the rectangle's width.
    const auto top = [&area] (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); };
    const auto left = [] (juce::Rectangle<int>& r, int w) { return r.removeFromLeft (juce::jmin (juce::jmax (0, w), r.getWidth())); };
    // n controls in w px with gaps: the first n - 1 get (w - gaps) / n each, the last the rest.
    const auto group = [&left] (juce::Rectangle<int>& r, int w, int gap, std::initializer_list<juce::Component*> parts) {
        auto groupArea = left (r, w);
        const int n = static_cast<int> (parts.size());
        // For 304 px, an 8 px gap and three parts each is 96, and the last gets 304 - 96 - 8 - 96
        // - 8 = 96; for 148 px and three parts each is 44, and the last again gets 44.
        const int each = (w - gap * (n - 1)) / n;
        int i = 0;
        for (auto* c : parts)
        {
            c->setBounds (++i < n ? left (groupArea, each) : groupArea);
            if (i < n)
                left (groupArea, gap);
        }
    };

    auto captionA = top (22);
    // The 4 px and 8 px spacers are dropped when little height is left, leaving it to the rows.
    if (area.getHeight() >= 5)
        top (4);
    auto rowA = top (44);
    if (area.getHeight() >= 9)
        top (8);
    auto captionB = top (22);
    top (4);
    auto rowB = top (44);

    // The caption widths and gaps match the control groups below them in rowA, so each caption
    // sits over its group.
    captions[voiceCaption] = left (captionA, 304);
    left (captionA, 16);
    captions[phraseCaption] = left (captionA, 200);
    left (captionA, 16);
    captions[modeCaption] = left (captionA, 148);
    left (captionA, 16);
    // The status line takes the right 200 px; ON RELEASE gets what lies between it and the mode
    // caption, above the retrigger tab and release box.
    captions[statusLine] = captionA.removeFromRight (juce::jmin (200, captionA.getWidth()));
    captions[releaseCaption] = captionA;

    group (rowA, 304, 8, { &octaveChip, &glideChip, &legatoChip });
    left (rowA, 16);
    group (rowA, 200, 8, { &previewTab, &latchTab });
    left (rowA, 16);
    group (rowA, 148, 8, { &offTab, &seqTab, &arpTab });
    left (rowA, 16);
    retriggerTab.setBounds (left (rowA, 96));
    left (rowA, 8);
    releaseBox.setBounds (left (rowA, 148));

    captions[keyCaption] = left (captionB, 252);
    left (captionB, 16);
    captions[arpCaption] = captionB;

    keyRootBox.setBounds (left (rowB, 96));
    left (rowB, 8);
    keyScaleBox.setBounds (left (rowB, 148));
    left (rowB, 16);
    arpModeBox.setBounds (left (rowB, 148));
    left (rowB, 8);
    arpRateBox.setBounds (left (rowB, 96));
    left (rowB, 8);
    // 3 * 96 + 2 * 8 = 304 px, three 96 px chips with 8 px gaps, the same width as the VOICE
    // group.
    group (rowB, 3 * 96 + 2 * 8, 8, { &arpOctavesChip, &arpGateChip, &arpSwingChip });
}
} // namespace selvane::ui::widgets
