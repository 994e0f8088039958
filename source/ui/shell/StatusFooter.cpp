// Lays out and paints the bottom bar: page tabs with activity dots, source chips, audio readout, help.
#include "ui/shell/StatusFooter.h"
#include "ui/matrix/ModulationSources.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/FocusRing.h"
#include "vimbrel/widgets/ModulationTarget.h"
#include "vimbrel/widgets/PrimaryButton.h"

#include <cmath>

namespace selvane::ui::widgets
{
namespace
{
// The ring spans 0.78 pi either side of 12 o'clock, 1.56 pi in all, leaving a gap at the bottom.
constexpr float kRingHalfSweep = 0.78f * juce::MathConstants<float>::pi;
// Fixed x positions from the footer's left edge; the help button ends at 1284 px.
constexpr int kTabStripWidth = 520, kReadoutLeft = 980, kReadoutWidth = 188, kHelpLeft = 1240, kHelpWidth = 44;
constexpr int kSeparatorLefts[] { 534, 966, 1182 };
constexpr int kChipGap = 8, kChipPadding = 18, kChipMinimumWidth = 44;
// Rates beyond any audio device are taken for garbage, like rates that are not numbers.
constexpr double kHighestSampleRate = 10.0e6;
// Loads above this are clamped, so the readout text has a bounded width.
constexpr float kHighestCpuLoad = 999.0f;

// In page order; the indices match `kPageCount`, the tabs and `kTabTexts`.
const char* const kPageNames[] { "Sound", "Perform", "Pattern", "Effects", "Matrix" };

struct TabTexts
{
    const char* description;
    const char* activeStatus;
    const char* idleStatus;
};
// Empty statuses leave a tab's tooltip as its description alone.
const TabTexts kTabTexts[] {
    { "Sound workspace", "", "" },
    { "Set how patterns, arp, latch, and macros respond while playing", "performance controls active", "performance controls idle" },
    { "Write the sequence. Preview it here; enable Seq on Perform for playable triggering", "pattern programmed", "pattern empty" },
    { "Effects workspace", "effects enabled", "effects empty" },
    { "Matrix workspace", "matrix has routes", "matrix empty" },
};

// The chips take their colours from the source table when their source is set.
struct FooterSource
{
    const char* id;
    const char* chipLabel;
    const char* description;
};
// Chip i shows entry i; `refreshColours` relies on this order, and the first chip is the one
// `lfoChipBounds` returns.
const FooterSource kFooterSources[] {
    { "lfo1", "LFO 1", "LFO 1" },
    { "velocity", "Velocity", "Velocity" },
    { "key", "Key", "Keytrack" },
    { "modwheel", "Wheel", "Mod wheel" },
    { "aftertouch", "After", "Aftertouch" },
};

// The audio readout as a button to the program's audio settings: the readout shows through, the
// button adds the hover wash and the focus ring.
class AudioSettingsButton : public vimbrel::widgets::PrimaryButton
{
public:
    AudioSettingsButton() : vimbrel::widgets::PrimaryButton ("Audio settings")
    {
        setTitle ("Audio settings");
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        setWantsKeyboardFocus (true);
    }

    // Paints no face or text, so the readout under it shows through. Hover adds a 0.3 alpha wash
    // and a press a 0.62 one.
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        const auto bounds = getLocalBounds().toFloat();
        if (highlighted || down)
        {
            g.setColour (vimbrel::theme::colourOf (vimbrel::theme::colour::surfaceRaised).withAlpha (down ? 0.62f : 0.3f));
            g.fillRoundedRectangle (bounds.reduced (1.0f), 4.0f);
        }
        if (hasKeyboardFocus (false))
            vimbrel::widgets::drawFocusRing (g, bounds.reduced (2.0f), vimbrel::widgets::focus_ring::rounded, 4.0f);
    }
};

juce::String helpTextFor (int page)
{
    // Any page outside 1..4 falls back to the first name.
    return juce::String ("Help for ") + kPageNames[page >= 1 && page <= 4 ? page : 0];
}
} // namespace

//==============================================================================
void paintMacroRing (juce::Graphics& g, juce::Rectangle<float> area, float value, const MacroRingStyle& style)
{
    const auto centre = area.getCentre();
    // The radius comes from the shorter side less the inset; the negated test also rejects a NaN
    // radius.
    const float r = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f - style.inset;
    if (! (r > 0.0f))
        return;

    // The disc can grow past the ring by `discGrowth`, for a rim around the arcs.
    const float disc = 2.0f * r + style.discGrowth;
    g.setColour (style.discColour);
    g.fillEllipse (juce::Rectangle<float> (disc, disc).withCentre (centre));

    // At or below the threshold, only the track is drawn, in its own colour. Above it, the track
    // takes the value colour at `activeTrackAlpha`, and the value arc is stroked over it.
    const bool lit = value > style.threshold;
    const auto stroke = [&] (float endAngle, float thickness, juce::Colour colour) {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, -kRingHalfSweep, endAngle, true);
        g.setColour (colour);
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    stroke (kRingHalfSweep, style.trackThickness, lit ? style.valueColour.withAlpha (style.activeTrackAlpha) : style.trackColour);
    if (lit)
        stroke (-kRingHalfSweep + 2.0f * kRingHalfSweep * juce::jlimit (0.0f, 1.0f, value), style.valueThickness, style.valueColour);
}

std::vector<juce::Rectangle<int>> layOutChipStrip (const std::vector<int>& naturalWidths, int left, int top, int stripWidth, int height)
{
    const int count = (int) naturalWidths.size();
    std::vector<juce::Rectangle<int>> bounds ((size_t) count);
    if (count == 0)
        return bounds;

    // The natural widths plus a gap between each pair.
    int needed = kChipGap * (count - 1);
    for (const int w : naturalWidths)
        needed += w;
    const int spare = juce::jmax (0, stripWidth - needed);

    int x = left, remaining = stripWidth;
    for (int i = 0; i < count; ++i)
    {
        // The spare is split evenly, and the first `spare % count` chips take one extra px. For
        // example, a 408 px strip with naturals summing to 300 over 5 chips needs 332, leaves 76
        // spare, and gives 16, 15, 15, 15, 15 px extra.
        const int wanted = naturalWidths[(size_t) i] + spare / count + (i < spare % count ? 1 : 0);
        // On a strip too narrow, a chip is cut to what remains; later chips get 0 and keep default
        // empty rectangles.
        const int width = juce::jmin (wanted, remaining);
        if (width > 0)
            bounds[(size_t) i] = { x, top, width, height };
        x += juce::jmax (0, width);
        remaining -= juce::jmax (0, width);
        // A gap is taken only while more than a gap remains, so the last pixels go to a chip
        // rather than to a gap.
        if (i < count - 1 && remaining > kChipGap)
        {
            x += kChipGap;
            remaining -= kChipGap;
        }
    }
    return bounds;
}

juce::String audioStatusText (double sampleRate, float cpuLoadPercent)
{
    const double kHz = sampleRate / 1000.0;
    // Whole kHz print without decimals (48000 becomes "48"); others print with one decimal (44100
    // becomes "44.1").
    const auto rate = kHz == std::floor (kHz) ? juce::String ((juce::int64) kHz) : juce::String (kHz, 1);
    const juce::String separator (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    // %.0f prints the load as a whole percent.
    return "ON" + separator + rate + " kHz" + separator + juce::String::formatted ("CPU %.0f%%", (double) cpuLoadPercent);
}

juce::String audioOffText (const juce::String& reason)
{
    return "OFF" + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + (reason.isEmpty() ? juce::String ("no output device") : reason);
}

//==============================================================================
bool StatusFooter::FooterButton::isInterestedInDragSource (const SourceDetails& details)
{
    // Only drags whose description names a modulation source count, so other drags do not start
    // the dwell timer.
    return vimbrel::widgets::modulation::sourceIdOf (details.description) != 0;
}

StatusFooter::FooterButton::FooterButton (const juce::String& pageName) : vimbrel::widgets::Tab (pageName)
{
    // A click does not toggle the tab; `selectPage` alone sets which tab is shown as selected.
    setClickingTogglesState (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // A default description until `setTexts` gives the real one.
    description = pageName + " workspace";
    refreshStatusText();
}

void StatusFooter::FooterButton::setTexts (const juce::String& d, const juce::String& a, const juce::String& i)
{
    description = d;
    activeStatus = a;
    idleStatus = i;
    refreshStatusText();
}

void StatusFooter::FooterButton::setActive (bool shouldBeActive)
{
    if (active == shouldBeActive)
        return;
    active = shouldBeActive;
    refreshStatusText();
    repaint();
}

void StatusFooter::FooterButton::setLast (bool isLast) { last = isLast; }

void StatusFooter::FooterButton::refreshStatusText()
{
    const auto& status = active ? activeStatus : idleStatus;
    // For example, "Pattern workspace" gives "Write the sequence... - pattern programmed" as
    // tooltip and help text, while the title stays the description.
    const auto tip = status.isEmpty() ? description : description + " - " + status;
    setTitle (description);
    setTooltip (tip);
    setHelpText (tip);
}

void StatusFooter::FooterButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    using namespace vimbrel::theme::colour;
    const auto bounds = getLocalBounds().toFloat();
    const int w = getWidth(), h = getHeight();
    const bool on = getToggleState();

    // The selected tab gets the overlay fill; hover or press shows only on unselected tabs.
    if (on)
    {
        g.setColour (vimbrel::theme::colourOf (surfaceOverlay).withAlpha (down ? 0.62f : 0.48f));
        g.fillRect (bounds.reduced (1.0f));
    }
    else if (highlighted || down)
    {
        g.setColour (vimbrel::theme::colourOf (surfaceRaised).withAlpha (down ? 0.62f : 0.3f));
        g.fillRect (bounds.reduced (1.0f));
    }

    if (on)
    {
        g.setColour (vimbrel::theme::colourOf (accentPrimary).withAlpha (0.86f));
        // A 2 px accent underline, inset 12 px from each side.
        g.fillRoundedRectangle (juce::Rectangle<float> (12.0f, (float) h - 2.0f, juce::jmax (0.0f, (float) w - 24.0f), 2.0f), 1.0f);
    }

    // Checked in order: disabled, then selected or hovered, then active; only an idle, unselected
    // tab drops to the secondary colour.
    const auto textColour = ! isEnabled()          ? palette[token::textDisabled]
                            : on || highlighted    ? palette[token::textPrimary]
                            : active               ? palette[token::textPrimary]
                                                   : palette[token::textSecondary];
    // An 8 px inset each side; tabs narrower than 17 px get no text area.
    auto textArea = juce::Rectangle<int> (8, 0, w < 17 ? 0 : w - 16, h);
    if (active)
        textArea.setWidth (textArea.getWidth() - juce::jmin (8, textArea.getWidth()));
    drawStyledText (g, 14, getButtonText(), textArea, textColour, juce::Justification::centred);

    // A divider at the right edge of every tab but the last.
    if (! last)
    {
        g.setColour (palette[token::borderHair].withAlpha (on || highlighted ? 0.3f : 0.18f));
        g.fillRect (juce::Rectangle<float> ((float) (w - 1), 6.0f, 1.0f, (float) juce::jmax (0, h - 12)));
    }

    if (hasKeyboardFocus (false))
        vimbrel::widgets::drawFocusRing (g, bounds.reduced (2.0f), vimbrel::widgets::focus_ring::rounded, 4.0f);

    if (active)
    {
        g.setColour (palette[token::accentLive].withAlpha (on ? 0.72f : 0.42f));
        // A 4 px dot centred at (w - 9, 8), brighter on the selected tab.
        g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre ({ (float) (w - 9), 8.0f }));
    }
}

//==============================================================================
StatusFooter::StatusFooter (juce::AudioProcessorValueTreeState& t) : tree (&t)
{
    // Both a click and a dragged source dwelling on a tab select the page and notify, so a source
    // can be carried to another page.
    for (int page = 0; page < kPageCount; ++page)
    {
        auto tab = std::make_unique<FooterButton> (kPageNames[page]);
        tab->setTexts (kTabTexts[page].description, kTabTexts[page].activeStatus, kTabTexts[page].idleStatus);
        tab->setLast (page == kPageCount - 1);
        tab->onClick = [this, page] { selectPage (page, true); };
        tab->onDragDwell = [this, page] { selectPage (page, true); };
        tabs[(size_t) page] = std::move (tab);
    }

    helpButton = std::make_unique<vimbrel::widgets::IconButton> ("Help", icons::iconPainter (icons::info, 16));
    helpButton->setTitle ("Help");
    helpButton->setTooltip ("Open help for the current page.");
    helpButton->setHelpText ("Open help for the current page.");
    // Replaces the tooltip and help text just set with the first page's help text.
    setHelpPage (0);
    helpButton->onClick = [this] {
        if (onHelp)
            onHelp();
    };

    for (auto& tab : tabs)
        addAndMakeVisible (*tab);
    addAndMakeVisible (*helpButton);
    addAndMakeVisible (readout);
    readout.setValueFontRole (vimbrel::theme::text::mono);
    readout.setTitle ("Audio status");
    audioSettingsButton = std::make_unique<AudioSettingsButton>();
    audioSettingsButton->onClick = [this] {
        // Calls a copy, so the action stays alive even if it clears or replaces
        // `audioSettingsAction` while running.
        if (auto action = audioSettingsAction)
            action();
    };
    // Added hidden; `setAudioSettingsAction` shows it only once an action is set.
    addChildComponent (*audioSettingsButton);
    rebuildAudioStatus();

    for (const auto& source : kFooterSources)
    {
        auto chip = std::make_unique<widgets::SourceChip> (source.id, source.chipLabel);
        chip->setValueTreeState (tree);
        chip->setSource (source.id, source.chipLabel, source.description, false);
        chip->setCompact (true);
        addAndMakeVisible (*chip);
        chips.push_back (std::move (chip));
    }
    // MORE is not a source: it cannot be dragged, and a click toggles the tray.
    moreChip = std::make_unique<widgets::SourceChip> ("off", "MORE");
    moreChip->setSource ("off", "MORE", "All sixteen modulation sources", false);
    moreChip->setCompact (true);
    moreChip->setDraggable (false);
    moreChip->setClickHandler ([this] { setMoreSourcesShown (! isMoreSourcesShown()); });
    addAndMakeVisible (*moreChip);
    refreshColours();
    // Selects the first page without calling `onPageSelected`.
    selectPage (0, false);
}

namespace
{
// The tray's card: the sixteen sources in two rows of eight.
struct SourceTray : juce::Component
{
    static constexpr int kColumns = 8, kChipWidth = 64, kChipHeight = 28, kGap = 6, kPad = 8;
    // 16 + 8 * 64 + 7 * 6 = 570 px wide and 16 + 2 * 28 + 6 = 78 px tall.
    static juce::Point<int> size() { return { kPad * 2 + kColumns * kChipWidth + (kColumns - 1) * kGap, kPad * 2 + 2 * kChipHeight + kGap }; }
    void paint (juce::Graphics& g) override
    {
        const auto b = getLocalBounds().toFloat();
        g.setColour (palette[token::bgSurface2]);
        g.fillRoundedRectangle (b, 3.0f);
        g.setColour (palette[token::borderHair]);
        g.drawRoundedRectangle (b.reduced (0.5f), 3.0f, 1.0f);
    }
};
} // namespace

bool StatusFooter::isMoreSourcesShown() const noexcept { return tray != nullptr && tray->isVisible(); }

void StatusFooter::setMoreSourcesShown (bool show)
{
    // The tray lives in the footer's parent so it can sit above the footer, outside the footer's
    // bounds. Without a parent, a request to show only hides it.
    auto* parent = getParentComponent();
    if (! show || parent == nullptr)
    {
        if (tray != nullptr)
            tray->setVisible (false);
        return;
    }
    // The tray and its chips are built on first show and kept afterwards.
    if (tray == nullptr)
    {
        tray = std::make_unique<SourceTray>();
        tray->setTitle ("Modulation sources");
        // Source 0 is skipped, so the chip for source s sits at i = s - 1. For example, s = 10
        // gives i = 9: column 1, row 1.
        for (int source = 1; source < matrix::kSourceCount; ++source)
        {
            auto chip = makeSourceHandle (*tree, source);
            const int i = source - 1;
            chip->setBounds (SourceTray::kPad + (i % SourceTray::kColumns) * (SourceTray::kChipWidth + SourceTray::kGap),
                             SourceTray::kPad + (i / SourceTray::kColumns) * (SourceTray::kChipHeight + SourceTray::kGap), SourceTray::kChipWidth,
                             SourceTray::kChipHeight);
            tray->addAndMakeVisible (*chip);
            trayChips.push_back (std::move (chip));
        }
    }
    // Moves the tray along if the footer has moved to another parent.
    if (tray->getParentComponent() != parent)
        parent->addChildComponent (*tray);
    // Over the footer, its right edge at the MORE chip's, kept inside the parent.
    const auto size = SourceTray::size();
    const auto chip = parent->getLocalArea (this, moreChip->getBounds());
    // The tray sits 4 px above the footer's top, with its right edge under MORE's right edge, then
    // is shifted to stay inside the parent.
    tray->setBounds (juce::Rectangle<int> (chip.getRight() - size.x, getY() - size.y - 4, size.x, size.y).constrainedWithin (parent->getLocalBounds()));
    tray->setVisible (true);
    // Brought in front of siblings without taking keyboard focus.
    tray->toFront (false);
}

void StatusFooter::refreshColours()
{
    for (size_t i = 0; i < chips.size(); ++i)
    {
        const auto& source = kFooterSources[i];
        chips[i]->setSource (source.id, source.chipLabel, source.description, false);
    }
    // Clearing the cached text defeats the early return in `rebuildAudioStatus`, so the readout
    // gets its text and colour again even when both compare equal.
    statusText.clear();
    rebuildAudioStatus();
}

StatusFooter::~StatusFooter() = default;

void StatusFooter::selectPage (int page, bool notify)
{
    // `changed` is taken before `activePage` is overwritten. Every tab's toggle state is reset
    // even for the same page, so only the repaint is skipped.
    const bool changed = page != activePage;
    activePage = page;
    for (int i = 0; i < kPageCount; ++i)
        tabs[(size_t) i]->setToggleState (i == page, juce::dontSendNotification);
    if (changed)
        repaint();
    if (notify && onPageSelected)
        onPageSelected (page);
}

void StatusFooter::setActivePage (int page) { selectPage (page, false); }

void StatusFooter::setHelpPage (int page)
{
    const auto text = helpTextFor (page);
    helpButton->setTooltip (text);
    helpButton->setHelpText (text);
}

void StatusFooter::setPageActivity (int page, bool active)
{
    // Out-of-range pages and unchanged values are ignored. Then every tab is set again;
    // `setActive` itself skips tabs whose state did not change.
    if (page < 0 || page >= kPageCount || activity[(size_t) page] == active)
        return;
    activity[(size_t) page] = active;
    for (int i = 0; i < kPageCount; ++i)
        tabs[(size_t) i]->setActive (activity[(size_t) i]);
}

void StatusFooter::setSampleRate (double hz)
{
    // NaN, infinities, zero, negative rates, rates above 10 MHz and unchanged rates all keep the
    // last rate.
    if (! std::isfinite (hz) || hz <= 0.0 || hz > kHighestSampleRate || juce::approximatelyEqual (hz, sampleRate))
        return;
    sampleRate = hz;
    rebuildAudioStatus();
}

void StatusFooter::setCpuLoad (float percent)
{
    // NaN and infinities read as 0; anything else is clamped to 0..999.
    const float load = std::isfinite (percent) ? juce::jlimit (0.0f, kHighestCpuLoad, percent) : 0.0f;
    if (juce::approximatelyEqual (load, cpuLoad))
        return;
    // The readout shows whole percents (printf's rounding, as nearbyint's) and warns above a
    // load: a load that moves within one percent and on the same side leaves the readout as it
    // is, without building its text again each poll.
    const bool sameReadout = std::nearbyint (load) == std::nearbyint (cpuLoad) && (load >= kWarnCpuLoad) == (cpuLoad >= kWarnCpuLoad);
    cpuLoad = load;
    if (! sameReadout)
        rebuildAudioStatus();
}

void StatusFooter::setAudioSettingsAction (std::function<void()> action)
{
    audioSettingsAction = std::move (action);
    audioSettingsButton->setVisible (audioSettingsAction != nullptr);
    // Rebuilt because the button's tooltip depends on whether an action is set.
    rebuildAudioStatus();
}

void StatusFooter::setAudioOutputOpen (bool open, const juce::String& reason)
{
    if (open == outputOpen && reason == offReason)
        return;
    outputOpen = open;
    offReason = reason;
    rebuildAudioStatus();
    // Laid out again because the readout's width depends on `outputOpen`; repainted for the
    // separators.
    resized();
    repaint();
}

void StatusFooter::rebuildAudioStatus()
{
    // The load moves every block; the readout repaints only when what it shows changes.
    const auto text = outputOpen ? audioStatusText (sampleRate, cpuLoad) : audioOffText (offReason);
    // Warn colour when the output is closed or the load is at 70% or more.
    const auto colour = ! outputOpen || cpuLoad >= kWarnCpuLoad ? palette[token::semanticWarn] : palette[token::textTertiary];
    const auto tip = audioSettingsAction == nullptr ? juce::String()
                     : outputOpen                   ? juce::String ("Audio settings: output device, sample rate and buffer size")
                                                    : juce::String ("No output device is open, so nothing sounds. Click to choose one in the audio settings.");
    // The tooltip is handled apart from the early return below, since it can change while the text
    // and colour stay the same.
    if (audioSettingsButton->getTooltip() != tip)
    {
        audioSettingsButton->setTooltip (tip);
        audioSettingsButton->setHelpText (tip);
    }
    if (text == statusText && colour == statusColour)
        return;
    statusText = text;
    statusColour = colour;
    readout.setValueText (text);
    readout.setHelpText (text);
    readout.setValueColour (colour);
}

juce::Rectangle<int> StatusFooter::lfoChipBounds() const
{
    // The first chip is LFO 1, from the order of the source table.
    return chips.empty() ? juce::Rectangle<int>() : chips.front()->getBounds();
}

//==============================================================================
void StatusFooter::resized()
{
    const int top = rowTop();
    for (int i = 0; i < kPageCount; ++i)
        tabs[(size_t) i]->setBounds (i * (kTabStripWidth / kPageCount), top, kTabStripWidth / kPageCount, kRowHeight);

    std::vector<int> widths;
    const auto font = vimbrel::theme::fontFor (vimbrel::theme::text::label);
    for (const auto& source : kFooterSources)
        widths.push_back (juce::jmax (kChipMinimumWidth, (int) std::ceil (font.getStringWidthFloat (source.chipLabel)) + kChipPadding));
    widths.push_back (juce::jmax (kChipMinimumWidth, (int) std::ceil (font.getStringWidthFloat ("MORE")) + kChipPadding));
    // The five source chips take the first bounds and MORE takes the last.
    const auto bounds = layOutChipStrip (widths, kChipStripLeft, top, kChipStripWidth, kRowHeight);
    for (size_t i = 0; i < chips.size(); ++i)
        chips[i]->setBounds (bounds[i]);
    if (moreChip != nullptr)
        moreChip->setBounds (bounds.back());

    // Without a device the readout takes the room up to the help button for its longer text.
    readout.setBounds (kReadoutLeft, top, outputOpen ? kReadoutWidth : kHelpLeft - 8 - kReadoutLeft, kRowHeight);
    // The button lies exactly over the readout, so hover and focus show on it.
    audioSettingsButton->setBounds (readout.getBounds());
    helpButton->setBounds (kHelpLeft, top, kHelpWidth, kRowHeight);
}

void StatusFooter::paint (juce::Graphics& g)
{
    const float top = (float) rowTop();
    // The backing behind the tab strip.
    const auto strip = juce::Rectangle<float> (0.0f, top, (float) kTabStripWidth, (float) kRowHeight);
    g.setColour (vimbrel::theme::colourOf (vimbrel::theme::colour::surfaceRaised).withAlpha (0.18f));
    g.fillRoundedRectangle (strip, 2.0f);
    g.setColour (palette[token::borderHair].withAlpha (0.38f));
    g.drawRoundedRectangle (strip.reduced (0.5f), 2.0f, 1.0f);

    g.setColour (palette[token::borderHair].withAlpha (0.42f));
    // With the output closed, the readout widens to 980..1232, so separators from its left onward
    // (966 stays; 1182 is skipped) would cut through it.
    for (const int left : kSeparatorLefts)
        if (outputOpen || left < kReadoutLeft)
            g.fillRect (juce::Rectangle<float> ((float) left, top + 4.0f, 1.0f, 36.0f));
}
} // namespace selvane::ui::widgets
