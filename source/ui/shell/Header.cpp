// Lays out and paints the top bar and formats its tempo, master gain and preset position readouts.
#include "ui/shell/Header.h"
#include "processor/PluginProcessor.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"

#include <cmath>
#include <cstdio>

namespace selvane::ui
{
namespace
{
// At or below this, formatMasterGain shows "OFF" in place of a number.
constexpr double kOffGainDb = -59.5;
// A host may report any tempo; the chip shows one that fits it.
constexpr double kLowestShownTempo = 1.0, kHighestShownTempo = 999.0;
// Glyph width; the menu icon is inset by half of the room the area has beyond it, 13 px each side
// in a 44 px area.
constexpr int kMenuGlyphPx = 18;
// Looked up by ID in the constructor; a missing parameter leaves its pointer null, and the sync
// pointer is also null when that parameter is not a choice.
const juce::String kTempoId { "lfoSyncBpm" }, kSyncId { "lfo1Sync" }, kGainId { "outputGain" };

struct Column
{
    int left, width;
};
// Left edges and widths in header pixels, left to right with 12 px between controls and 8 before
// the meter: the menu ends at 204, the navigator starts at 216.
constexpr Column kMenuColumn { 160, 44 }, kNavigatorColumn { 216, 528 }, kCompareColumn { 756, 96 }, kSoundColumn { 864, 96 },
                 kTempoColumn { 972, 96 }, kMasterColumn { 1080, 180 }, kMeterColumn { 1268, 16 };
constexpr int kBrandWordLeft = 52, kBrandWordWidth = 100;

juce::String fixedDecimals (double magnitude, int decimals)
{
    // Large enough for any finite double in %f: the largest has 309 integer digits, plus a point
    // and at most 12 decimals.
    char text[400];
    std::snprintf (text, sizeof (text), "%.*f", juce::jlimit (0, 12, decimals), magnitude);
    return juce::String (text);
}
} // namespace

juce::String formatSignedNumber (double value, int decimals, bool showPlus, bool unicodeMinus, bool plusAtZero)
{
    // NaN and infinities read as zero, so they print as "0.0" at one decimal, with "+" only when
    // asked for at zero.
    if (! std::isfinite (value))
        value = 0.0;
    // Formatted from the magnitude so the minus, ASCII or U+2212, is chosen here and never comes
    // from snprintf.
    const auto number = fixedDecimals (std::abs (value), decimals);
    if (value < 0.0)
        return (unicodeMinus ? juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) : juce::String ("-")) + number;
    if (showPlus && (value > 0.0 || plusAtZero))
        return "+" + number;
    return number;
}

juce::String formatTempo (double bpm)
{
    if (! std::isfinite (bpm))
        bpm = 120.0;
    // The decimals are chosen before rounding, so 97.5 gives "97.5", 128.4 gives "128" and 99.96
    // gives "100.0".
    return fixedDecimals (bpm, bpm < 100.0 ? 1 : 0);
}

juce::String formatMasterGain (double db)
{
    // NaN counts as off too; otherwise no plus is shown, so 2 reads "2.0 dB".
    if (! std::isfinite (db) || db <= kOffGainDb)
        return "OFF";
    return formatSignedNumber (db, 1, false, false, false) + " dB";
}

//==============================================================================
Header::MenuButton::MenuButton()
    : vimbrel::widgets::IconButton ("menu", [] (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour colour) {
          icons::drawIcon (g, icons::menu, area, colour, juce::jmax (0.0f, (area.getWidth() - kMenuGlyphPx) / 2.0f));
      })
{
    setSize (44, 44);
    setTitle ("Workflow & settings");
    setTooltip ("Workflow menu");
}

//==============================================================================
Header::Header (SelvaneAudioProcessor& p)
    : processor (p), tree (p.getParameterTree()), syncParameter (dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (kSyncId))),
      tempoParameter (tree.getParameter (kTempoId))
{
    addAndMakeVisible (navigator);
    addAndMakeVisible (compareButton);
    addAndMakeVisible (soundButton);
    addAndMakeVisible (tempoChip);
    addAndMakeVisible (masterChip);
    addAndMakeVisible (meter);
    addAndMakeVisible (menuButton);

    // The public callbacks are checked at click time, not when wired, so the editor may set them
    // after constructing the header.
    navigator.onPrevious = [this] { if (onPreviousPreset) onPreviousPreset(); };
    navigator.onNext = [this] { if (onNextPreset) onNextPreset(); };
    navigator.onBrowse = [this] { if (onBrowse) onBrowse(); };

    compareButton.setTooltip ("Compare snapshots");
    compareButton.onClick = [this] { if (onCompare) onCompare (compareButton); };
    soundButton.setTooltip ("Sound and preset actions");
    soundButton.onClick = [this] { if (onSoundActions) onSoundActions (soundButton); };

    tempoChip.setValueFontRole (vimbrel::theme::text::value);
    tempoChip.attach (tree, kTempoId);
    tempoChip.setValueFormatter ([] (double v) { return formatTempo (v); });

    masterChip.setValueFontRole (vimbrel::theme::text::value);
    masterChip.attach (tree, kGainId);
    masterChip.setTooltip ("Master output");
    masterChip.setValueFormatter ([] (double v) { return formatMasterGain (v); });

    menuButton.onClick = [this] { if (onMenu) onMenu(); };
    menuButton.setOpensMenu (true);
    compareButton.setOpensMenu (true);
    soundButton.setOpensMenu (true);

    // Called under the parameters' own listener lists on the changing thread; the callback comes
    // later on the message thread, and never once the header is gone.
    tempoListener = vimbrel::widgets::AsyncParamListener::forComponent (tree, { kSyncId, kTempoId }, *this,
                                                                        [] (Header& h) { h.refreshBpm(); });
    // tempoShown starts invalid, so this first call always sets the label, formatter and tooltip.
    refreshBpm();
}

// Released in the body, before any member is destroyed, so the listener goes before the chip it
// refreshes.
Header::~Header() { tempoListener.reset(); }

double Header::syncedTempo() const
{
    // The tempo stays at its start value until the first block, so before one the chip shows the
    // tempo that block will use.
    const double rate = processor.getCurrentSampleRate();
    // A rate of zero or NaN means no sample rate is set yet; the host tempo is then skipped by
    // forcing NaN.
    double tempo = std::isfinite (rate) && rate > 0.0 ? processor.getHostTempo() : std::nan ("");
    if (! std::isfinite (tempo) || tempo <= 0.0)
    {
        auto* bpm = tempoParameter;
        // The stored value is clamped to 0..1 before converting to the parameter's range; with no
        // parameter the tempo is 120.
        tempo = bpm != nullptr ? (double) bpm->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, bpm->getValue())) : 120.0;
    }
    // A host reporting 0.5 BPM shows 1.0; a report of 0 or below falls back to the parameter
    // instead.
    return juce::jlimit (kLowestShownTempo, kHighestShownTempo, std::isfinite (tempo) ? tempo : 120.0);
}

void Header::refreshBpm()
{
    auto* sync = syncParameter;
    // Choice index 0 means not synced; without the parameter the chip stays unsynced.
    const bool synced = sync != nullptr && sync->getIndex() != 0;
    // Unsynced, the tempo is stored as 0 and ignored below, so the tempo value alone never
    // rebuilds the chip.
    const double tempo = synced ? syncedTempo() : 0.0;

    // Exact comparison: a synced chip rebuilds whenever the tempo differs at all, while a matching
    // state returns before repainting.
    if (tempoShown.valid && tempoShown.synced == synced && (! synced || tempoShown.tempo == tempo))
        return;
    tempoShown = { synced, tempo, true };

    tempoChip.setLabel (synced ? "SYNC" : "BPM");
    // Disabled while synced, since the value it shows is not the one a drag would change.
    tempoChip.setEnabled (! synced);
    if (synced)
    {
        tempoChip.setValueFormatter ([tempo] (double) { return formatTempo (tempo); });
        tempoChip.setTooltip ("Host tempo");
    }
    else
    {
        tempoChip.setValueFormatter ([] (double v) { return formatTempo (v); });
        tempoChip.setTooltip ("Modulation tempo");
    }
    tempoChip.repaint();
}

void Header::setOutputLevel (float db) { meter.setLevel (std::isfinite (db) ? db : vimbrel::widgets::PeakLevelMeter::floorDb); }

void Header::setPresetPosition (int position, int count, const juce::String& label)
{
    // Both are raised to at least 1, so a position or count of 0 is passed on as 1.
    navigator.setPosition (juce::jmax (1, position), juce::jmax (1, count));
    navigator.setCounterLabel (label);
    navigator.repaint();
}

void Header::setPresetName (const juce::String& name, bool modified) { navigator.setPresetName (name, modified); }

//==============================================================================
void Header::resized()
{
    const int top = rowTop();
    const auto place = [top] (juce::Component& c, Column column) { c.setBounds (column.left, top, column.width, kRowHeight); };
    place (menuButton, kMenuColumn);
    place (navigator, kNavigatorColumn);
    place (compareButton, kCompareColumn);
    place (soundButton, kSoundColumn);
    place (tempoChip, kTempoColumn);
    place (masterChip, kMasterColumn);
    place (meter, kMeterColumn);
}

void Header::paint (juce::Graphics& g)
{
    const int top = rowTop();
    const auto brand = palette[token::accentBrand];
    // The output meter repaints through here on every frame while a note plays: the
    // mark (a copy of its drawable, stroked afresh) and the word are drawn only where the
    // paint reaches them.
    if (g.clipRegionIntersects ({ 0, top, 44, 44 }))
    {
        // Restores the clip after the rounded mark, so the word below is not cut by it.
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        // A 44 px square with 12 px corners; the icon sits 4 px inside it, 36 px wide.
        clip.addRoundedRectangle (juce::Rectangle<float> (0.0f, (float) top, 44.0f, 44.0f), 12.0f);
        g.reduceClipRegion (clip);
        icons::drawIcon (g, icons::productIcon, juce::Rectangle<float> (4.0f, (float) top + 4.0f, 36.0f, 36.0f), brand, 0.0f);
    }
    // The display style is the semibold face at 15 px with its 0.025 kerning.
    if (! g.clipRegionIntersects ({ kBrandWordLeft, top, kBrandWordWidth, kRowHeight }))
        return;
    // Reached only when the word's area needs paint, which a meter repaint at x 1268 does not.
    g.setColour (brand);
    g.setFont (fontForTextStyle (0));
    // The last argument lets JUCE end the word with an ellipsis if it does not fit.
    g.drawText ("SELVANE", juce::Rectangle<int> (kBrandWordLeft, top, kBrandWordWidth, kRowHeight),
                juce::Justification::centredLeft, true);
}
} // namespace selvane::ui
