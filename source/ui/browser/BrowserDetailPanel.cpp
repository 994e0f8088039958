// Lays out and paints the selected preset's details and its favourite, audition, close and load buttons.
#include "ui/browser/BrowserDetailPanel.h"

#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "vimbrel/theme/SurfacePainter.h"

#include <cmath>

namespace selvane::ui::views
{
namespace
{
using State = PresetPreviewController::State;
namespace vt = vimbrel::theme;

// kPad insets all content from the panel's edges, kButtonSize is both the side of the square
// favourite and preview buttons and the height of the CLOSE and LOAD buttons, and kFlowArrowGap is
// the horizontal space between two flow chips in which the arrow is drawn.
constexpr int kPad = 24, kButtonSize = 44, kChipHeight = 22, kFlowArrowGap = 10;
// Name row (44 + 8), status line (22 + 8) and one line of tag chips: at 92 px the chips would
// have no room, and a preset's tags could never be clicked.
constexpr int kDetailHeaderHeight = 92;

juce::Colour colourOf (token::Base t) { return palette[t]; }

// Measures text in style 5, upper-cased when that style asks for it, and rounds up so a chip sized
// from it never clips its last glyph; both chip padding and flow-chip widths depend on it.
int textWidthOf (const juce::String& text)
{
    const auto font = fontForTextStyle (5);
    return (int) std::ceil (font.getStringWidthFloat (textStyleSpec (5).upperCase ? text.toUpperCase() : text));
}

// A tag chip is never narrower than 48 px, and a wider one is capped at the available width: a
// measured width of 120 with 100 available gives 100, while a measured 30 gives 48 whatever is
// available.
int chipWidth (const juce::String& text, int available)
{
    const int w = vimbrel::widgets::commandButtonWidthFor (text, false);
    return w >= 48 ? juce::jmin (w, available) : 48;
}

// A chip drawn inside its own bounds: a fill and a hairline, no shadow spilling past its edges.
void paintChip (juce::Graphics& g, juce::Rectangle<int> chip, const juce::String& text, juce::Colour textColour)
{
    // Shrinking by half a pixel centres the 1 px hairline on the chip's outermost pixels, so the
    // stroke stays inside the chip.
    const auto r = chip.toFloat().reduced (0.5f);
    g.setColour (colourOf (token::bgSurface2));
    g.fillRoundedRectangle (r, 2.0f);
    g.setColour (colourOf (token::borderHair));
    g.drawRoundedRectangle (r, 2.0f, 1.0f);
    // Each side is inset by half the spare width, held between 2 and 8 px: a 60 px chip with 40 px
    // of text gives 10, clamped to 8, and a 44 px chip with 42 px of text gives 1, raised to 2.
    drawStyledText (g, 5, text, chip.reduced (juce::jmin (8, juce::jmax (2, (chip.getWidth() - textWidthOf (text)) / 2)), 0), textColour,
                    juce::Justification::centred);
}

// One try-this suggestion: an action longer than its row's width wraps onto a second line (two
// lines of the 12 px text fill the 26 px row) rather than losing its end to an ellipsis; the
// number sits on the first line.
void paintTryThisRow (juce::Graphics& g, juce::Rectangle<int> row, int number, const juce::String& action)
{
    const auto font = fontForTextStyle (5);
    // The number column is 22 px wide, or the whole row when the row is narrower; the action text
    // gets what remains.
    auto numberArea = row.removeFromLeft (juce::jmin (22, row.getWidth()));
    const int lineHeight = (int) std::ceil (font.getHeight());
    // Wrapping needs both an overflowing action and a row tall enough for two whole lines;
    // otherwise the action stays on one line.
    const bool wraps = font.getStringWidthFloat (action) > (float) row.getWidth() && row.getHeight() >= 2 * lineHeight;
    if (wraps)
    {
        // The two-line block is centred vertically in the row, and the number is moved onto its
        // first line so that it lines up with the start of the action.
        const int top = row.getY() + (row.getHeight() - 2 * lineHeight) / 2;
        row = row.withY (top).withHeight (2 * lineHeight);
        numberArea = numberArea.withY (top).withHeight (lineHeight);
    }
    drawStyledText (g, 5, juce::String (number) + ".", numberArea, colourOf (token::accentPrimaryText), juce::Justification::centredLeft);
    if (! wraps)
    {
        drawStyledText (g, 5, action, row, colourOf (token::textSecondary), juce::Justification::centredLeft);
        return;
    }
    g.setColour (colourOf (token::textSecondary));
    g.setFont (font);
    // Allows at most two lines, and a minimum horizontal scale of 1.0 means the text is never
    // squashed to fit.
    g.drawFittedText (action, row, juce::Justification::centredLeft, 2, 1.0f);
}

// Tag chips: 4 px apart, wrapping onto lines 26 px apart while they fit the area.
void paintTagChips (juce::Graphics& g, juce::Rectangle<int> area, const std::vector<juce::String>& tags,
                    std::vector<TagChipArea>& areas)
{
    int x = area.getX(), y = area.getY();
    for (const auto& tag : tags)
    {
        const int w = chipWidth (tag, area.getWidth());
        // A chip wraps only when it is not already first on its line, so a chip as wide as the
        // area is placed rather than pushing onto empty lines.
        if (x + w > area.getRight() && x > area.getX())
        {
            x = area.getX();
            y += 26;
        }
        // Once a chip would cross the bottom edge, painting stops; the tags after it are neither
        // drawn nor recorded, so they cannot be clicked.
        if (y + kChipHeight > area.getBottom())
            break;
        const juce::Rectangle<int> chip (x, y, w, kChipHeight);
        paintChip (g, chip, tag, colourOf (token::accentPrimaryText));
        // The recorded rectangle is what mouseDown and getMouseCursor hit-test against, so a tag
        // can only be clicked where it was actually painted.
        areas.push_back ({ chip, tag });
        x += w + 4;
    }
}

// Draws a 5 px stem from x0 with a 3 px chevron at its tip; callers pass the start of the gap plus
// 1, so the whole arrow stays inside the 10 px gap.
void paintFlowArrow (juce::Graphics& g, float x0, float cy)
{
    const float tip = x0 + 5.0f;
    g.setColour (colourOf (token::textTertiary));
    g.drawLine (x0, cy, tip, cy, 1.0f);
    juce::Path chevron;
    chevron.startNewSubPath (tip - 3.0f, cy - 3.0f);
    chevron.lineTo (tip, cy);
    chevron.lineTo (tip - 3.0f, cy + 3.0f);
    g.strokePath (chevron, juce::PathStrokeType (1.0f));
}

// Flow chips with an arrow before every chip but the first; drawn where layoutFlowChips puts them.
void paintFlowChips (juce::Graphics& g, juce::Rectangle<int> area, const std::vector<juce::String>& items)
{
    // This uses the same layout that paint used to measure the section's height, so the chips land
    // exactly inside the room reserved for them.
    const auto chips = layoutFlowChips (area, items);
    for (size_t i = 0; i < chips.size(); ++i)
    {
        if (i > 0)
            paintFlowArrow (g, (float) chips[i].getX() - kFlowArrowGap + 1.0f, (float) chips[i].getCentreY());
        paintChip (g, chips[i], items[i], colourOf (token::textSecondary));
    }
}

// The whole track is filled in the hairline colour first. The fill is fraction times the width,
// capped at the width and never under 3 px, so on a 42 px track a fraction of 0.02 (0.84 px) still
// shows 3 px; a fraction at or below zero draws only the track.
void paintBar (juce::Graphics& g, juce::Rectangle<float> track, float fraction, juce::Colour fill)
{
    g.setColour (colourOf (token::borderHair));
    g.fillRoundedRectangle (track, 3.0f);
    if (fraction <= 0.0f)
        return;
    g.setColour (fill);
    g.fillRoundedRectangle (track.withWidth (juce::jmax (3.0f, juce::jmin (track.getWidth(), track.getWidth() * fraction))), 3.0f);
}

// Takes a section's height from the top of what is left, then a gap when more than it remains.
constexpr int kMetadataHeight = 58;

// With 100 px left, a height of 92 and a gap of 16, the section gets 92 and 8 px remain; 8 is not
// more than 16, so no gap is taken.
juce::Rectangle<int> takeSection (juce::Rectangle<int>& left, int height, int gap)
{
    auto section = left.removeFromTop (juce::jmin (height, left.getHeight()));
    if (left.getHeight() > gap)
        left.removeFromTop (gap);
    return section;
}
} // namespace

// Ten points alternate between an outer radius of 24% of the smaller side and an inner radius of
// 42% of that. The first point is at -pi/2, straight up, and each step turns 36 degrees. The star
// is either filled or stroked at 1.4 px.
void paintStar (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool filled)
{
    const auto centre = area.getCentre();
    const float outer = 0.24f * juce::jmin (area.getWidth(), area.getHeight());
    juce::Path star;
    for (int i = 0; i < 10; ++i)
    {
        const float angle = (0.2f * (float) i - 0.5f) * juce::MathConstants<float>::pi;
        const float radius = i % 2 == 0 ? outer : outer * 0.42f;
        const juce::Point<float> point (centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle));
        if (i == 0)
            star.startNewSubPath (point);
        else
            star.lineTo (point);
    }
    star.closeSubPath();
    g.setColour (colour);
    if (filled)
        g.fillPath (star);
    else
        g.strokePath (star, juce::PathStrokeType (1.4f));
}

// An icon is set at 16 px only when the painter is non-empty; a button without one shows only its
// label.
TextButton::TextButton (juce::String label, vimbrel::widgets::IconPainter icon) : vimbrel::widgets::CommandButton (std::move (label), 0)
{
    if (icon)
        setIcon (std::move (icon), 16);
}

// The painter reads the favourite flag each time it paints, so a caller only needs to set the flag
// and call repaint for the star to change.
FavouriteButton::FavouriteButton()
    : vimbrel::widgets::IconButton ("Favourite", [this] (juce::Graphics& g, const juce::Rectangle<float>& r, juce::Colour c) {
          paintStar (g, r, c, favourite);
      })
{
    setTitle ("Favourite");
    setTooltip ("Favourite");
}

// Shows pause while the copied state is Playing, and play in every other state.
PreviewPlayButton::PreviewPlayButton()
    : vimbrel::widgets::IconButton ("Preview", [this] (juce::Graphics& g, const juce::Rectangle<float>& r, juce::Colour c) {
          icons::drawIcon (g, state == State::Playing ? icons::pause : icons::play, r, c, 4.0f);
      })
{
    setTitle ("Preview");
    setTooltip ("Preview");
}

DetailPanel::DetailPanel (PresetHost& host) : preview (host)
{
    // Each change in the preview controller's state is copied to the play button and the status
    // strip.
    preview.onStateChange = [this] { syncPreviewButton(); };

    closeButton = std::make_unique<TextButton> ("CLOSE", icons::iconPainter (icons::close, 16));
    closeButton->setComponentID ("browserClose");
    closeButton->onClick = [this] { if (onClose) onClose(); };
    loadButton = std::make_unique<TextButton> ("LOAD SELECTED", icons::iconPainter (icons::folderOpen, 16));
    loadButton->setComponentID ("browserLoad");
    loadButton->setVariant (1);
    loadButton->onClick = [this] { if (onLoad) onLoad(); };
    favouriteButton = std::make_unique<FavouriteButton>();
    favouriteButton->setComponentID ("browserFavourite");
    favouriteButton->onClick = [this] { if (onFavourite) onFavourite(); };
    previewButton = std::make_unique<PreviewPlayButton>();
    previewButton->setComponentID ("browserPreview");
    // A click stops a playing audition, and starts one from any other state except NoPreview
    // (Error included). The button is then synced even if the state did not change.
    previewButton->onClick = [this] {
        if (preview.getState() == State::Playing)
            preview.stop();
        else if (preview.getState() != State::NoPreview)
            preview.start();
        syncPreviewButton();
    };
    emptyState.setHeading ("Select a preset");
    emptyState.setMessage ("Choose a preset from the results list to inspect it.");
    emptyState.setIconPainter (icons::iconPainter (icons::folderOpen, 32));

    for (juce::Component* c : { (juce::Component*) closeButton.get(), (juce::Component*) loadButton.get(),
                                (juce::Component*) favouriteButton.get(), (juce::Component*) previewButton.get(),
                                (juce::Component*) &emptyState })
        addAndMakeVisible (c);
    // Starting with no entry puts the panel into its empty look: no preview subject, favourite and
    // load disabled, and the empty-state message visible.
    setEntry (nullptr, PresetKind::factory, {}, {}, false, false);
}

DetailPanel::~DetailPanel()
{
    // Clearing the callback first means a state change raised while the panel is being destroyed
    // no longer reaches syncPreviewButton.
    preview.onStateChange = nullptr;
}

void DetailPanel::setEntry (const presets::Catalogue::Entry* newEntry, PresetKind newKind, const PresetDigest& newDigest,
                            const juce::String& newCategoryLabel, bool favourite, bool current)
{
    // The entry is copied into the panel's own optional, so the panel keeps no pointer into the
    // catalogue.
    entry.reset();
    if (newEntry != nullptr)
        entry = *newEntry;
    kind = newKind;
    categoryLabel = newCategoryLabel;
    isFavourite = favourite;
    isCurrent = current;
    digest = newDigest;

    if (entry)
    {
        // The preview is given the address of the member subject, which lives as long as the panel
        // and is rebuilt on every setEntry.
        subject = { entry->xml, kind, entry->available, entry->tags };
        preview.setSubject (&subject);
    }
    else
    {
        preview.setSubject (nullptr);
    }
    // The subject has just changed and may have changed the preview's state, for example to
    // NoPreview when there is no entry, so the button is synced again.
    syncPreviewButton();

    favouriteButton->favourite = isFavourite;
    favouriteButton->setEnabled (entry.has_value());
    favouriteButton->repaint();

    loadButton->setButtonText (isCurrent ? "CURRENTLY LOADED" : "LOAD CANDIDATE");
    loadButton->setTooltip (isCurrent ? "This preset is already loaded." : "Commit the selected browser candidate.");
    // LOAD is enabled only for an available entry that is not the one already loaded.
    loadButton->setEnabled (entry && entry->available && ! isCurrent);
    emptyState.setVisible (! entry);
    repaint();
}

// Changes only the star, leaving the preview subject, the audition and the load button untouched.
void DetailPanel::setFavourite (bool favourite)
{
    isFavourite = favourite;
    favouriteButton->favourite = favourite;
    favouriteButton->repaint();
    repaint();
}

void DetailPanel::syncPreviewButton()
{
    // paintPreviewStatus reads this copied state, which is why the whole panel is repainted and
    // not only the button.
    previewButton->state = preview.getState();
    previewButton->setEnabled (preview.getState() != State::NoPreview);
    previewButton->repaint();
    repaint();
}

void DetailPanel::resized()
{
    const auto content = getLocalBounds().reduced (kPad);
    const int buttonHeight = juce::jmin (kButtonSize, content.getHeight());
    // CLOSE sits at the top right, 96 px wide, or as wide as the content when it is narrower.
    closeButton->setBounds (content.getRight() - juce::jmin (96, content.getWidth()), content.getY(),
                            juce::jmin (96, content.getWidth()), buttonHeight);

    // Along the bottom, from the right: the favourite square, a 16 px gap, then LOAD at up to 82%
    // of the content width. With 400 px of content that is 44, 16, then min(340, 328) = 328.
    auto bottom = content.withTop (content.getBottom() - buttonHeight);
    favouriteButton->setBounds (bottom.removeFromRight (juce::jmin (kButtonSize, bottom.getWidth())));
    if (bottom.getWidth() > 16)
        bottom.removeFromRight (16);
    loadButton->setBounds (bottom.removeFromRight (juce::jmin (bottom.getWidth(), juce::roundToInt (0.82 * content.getWidth()))));

    // This mirrors paint: the header takes up to 92 px of the height left after the 52 px bottom
    // strip, then a 16 px gap. That places the preview button at the top of the status strip that
    // paintPreviewStatus draws.
    const int headerHeight = juce::jmin (kDetailHeaderHeight, content.getHeight() - 52);
    const int previewTop = content.getY() + juce::jmax (0, headerHeight) + 16;
    previewButton->setBounds (content.getX(), previewTop, juce::jmin (kButtonSize, content.getWidth()),
                              juce::jmax (0, juce::jmin (kButtonSize, content.getBottom() - previewTop)));

    // The empty-state message fills the space between the top and bottom button rows, keeping 16
    // px away from each when there is room.
    auto empty = content;
    empty.removeFromTop (juce::jmin (kButtonSize, empty.getHeight()));
    if (empty.getHeight() > 16)
        empty.removeFromTop (16);
    empty.removeFromBottom (juce::jmin (kButtonSize, empty.getHeight()));
    if (empty.getHeight() > 16)
        empty.removeFromBottom (16);
    emptyState.setBounds (empty);
}

// Draws a 22 px title in style 2 followed by a 4 px gap, both cut short in a short area, and
// returns the height the title line really took.
int DetailPanel::paintSectionHeading (juce::Graphics& g, juce::Rectangle<int>& area, const char* title)
{
    const auto line = area.removeFromTop (juce::jmin (22, area.getHeight()));
    drawStyledText (g, 2, title, line, colourOf (token::textTertiary), juce::Justification::centredLeft);
    area.removeFromTop (juce::jmin (4, area.getHeight()));
    return line.getHeight();
}

std::vector<juce::Rectangle<int>> layoutFlowChips (juce::Rectangle<int> area, const std::vector<juce::String>& items)
{
    // Each chip at its natural width; when the row is too narrow they shrink towards their text,
    // and what still does not fit goes onto the next line, which starts with the arrow into it.
    std::vector<int> widths, least;
    // A chip's natural width is its text plus 16, but at least 40; its least width is its text
    // plus 8.
    int natural = 0, smallest = 0;
    for (const auto& item : items)
    {
        const int text = textWidthOf (item);
        widths.push_back (juce::jmax (40, text + 16));
        least.push_back (text + 8);
        natural += widths.back();
        smallest += least.back();
    }
    // There is one arrow gap between each pair of chips, so n chips need 10 x (n - 1) px, and an
    // empty list needs none.
    const int gaps = kFlowArrowGap * (int) juce::jmax ((size_t) 1, items.size()) - kFlowArrowGap;
    const int room = area.getWidth() - gaps;
    if (natural > room && natural > smallest)
    {
        // Shares the room left above the least widths in proportion to each chip's slack. For text
        // widths 30 and 50 in a 110 px area, natural is 46 + 66 = 112 and least is 38 + 58 = 96,
        // leaving room of 100. The squeeze is 4/16 = 0.25, giving widths 40 and 60, which fit with
        // their gap. Room below the least widths gives a squeeze of 0, and chips then wrap.
        const float squeeze = juce::jlimit (0.0f, 1.0f, (float) (room - smallest) / (float) (natural - smallest));
        for (size_t i = 0; i < widths.size(); ++i)
            widths[i] = least[i] + (int) std::floor ((float) (widths[i] - least[i]) * squeeze);
    }
    std::vector<juce::Rectangle<int>> chips;
    int x = area.getX(), y = area.getY();
    for (size_t i = 0; i < items.size(); ++i)
    {
        // A chip is capped at the area width minus one gap, so a chip that wraps still fits after
        // its leading arrow.
        const int w = juce::jmin (widths[i], area.getWidth() - kFlowArrowGap);
        if (i > 0)
        {
            // A wrapped line starts at the left edge and is then indented by the gap for its
            // arrow; lines are 26 px apart, the 22 px chip height plus 4.
            if (x + kFlowArrowGap + w > area.getRight())
            {
                x = area.getX();
                y += kChipHeight + 4;
            }
            x += kFlowArrowGap;
        }
        // The clamp keeps the width at zero when the area is narrower than the arrow gap.
        chips.emplace_back (x, y, juce::jmax (0, w), kChipHeight);
        x += w;
    }
    return chips;
}

// entry is dereferenced here without a check; paint returns before this call when there is no
// entry.
void DetailPanel::paintHeader (juce::Graphics& g, juce::Rectangle<int> area)
{
    // Name, status line and one line of tag chips fit the header's 92 px, so the sections below
    // keep their room (METADATA included).
    auto row1 = area.removeFromTop (juce::jmin (36, area.getHeight()));
    area.removeFromTop (juce::jmin (4, area.getHeight()));
    // The name keeps clear of the CLOSE button beside it: a long one narrows before it is cut.
    row1.removeFromRight (juce::jmin (96 + 8, row1.getWidth()));
    g.setColour (colourOf (token::textPrimary));
    g.setFont (fontForTextStyle (16));
    // Draws the name on one line and lets it squeeze to 70% of its width before it is cut.
    g.drawFittedText (textStyleSpec (16).upperCase ? entry->displayName.toUpperCase() : entry->displayName, row1,
                      juce::Justification::centredLeft, 1, 0.7f);

    const auto row2 = area.removeFromTop (juce::jmin (22, area.getHeight()));
    area.removeFromTop (juce::jmin (4, area.getHeight()));
    drawStyledText (g, 5, isCurrent ? "LOADED IN THE SYNTH" : "PREVIEWING ONLY - USE LOAD CANDIDATE TO COMMIT", row2,
                    colourOf (isCurrent ? token::accentPrimaryText : token::textSecondary), juce::Justification::centredLeft);
    // Tag chips take whatever height the header has left after the two rows, and their areas are
    // recorded for clicks.
    paintTagChips (g, area, digest.tags, tagChipAreas);
}

void DetailPanel::paintPreviewStatus (juce::Graphics& g, juce::Rectangle<int> strip)
{
    // The inset skips the preview button's 44 px square and an 8 px gap, so the status text starts
    // to the right of the button placed by resized.
    vt::paintSurface (g, strip.toFloat(), vt::surface::displayWell);
    auto inner = strip.reduced (8, 4);
    inner.removeFromLeft (juce::jmin (kButtonSize, inner.getWidth()));
    if (inner.getWidth() > 8)
        inner.removeFromLeft (8);

    // Reads the state last copied by syncPreviewButton, not the controller's own state, so the
    // strip and the button always agree.
    const auto state = previewButton->state;
    const char* text = "READY";
    auto textColour = colourOf (token::textSecondary);
    auto back = colourOf (token::borderHair);
    auto bars = colourOf (token::accentPrimary).withMultipliedAlpha (0.38f);
    switch (state)
    {
        case State::NoPreview:
        case State::Error:
            text = state == State::Error ? "PREVIEW ERROR" : "NO PREVIEW AVAILABLE";
            textColour = colourOf (token::textDisabled);
            back = textColour.withMultipliedAlpha (0.18f);
            bars = textColour.withMultipliedAlpha (0.24f);
            break;
        case State::Playing:
            text = "PLAYING PREVIEW";
            textColour = colourOf (token::accentPrimary);
            bars = colourOf (token::accentPrimary).withMultipliedAlpha (0.95f);
            break;
        case State::Ready:
            break;
    }
    const auto line = inner.removeFromTop (juce::jmin (22, inner.getHeight()));
    drawStyledText (g, 5, text, line, textColour, juce::Justification::centredLeft);

    inner.removeFromTop (juce::jmin (2, inner.getHeight()));
    // The level box is at most 10 px high: up to 14 px of the remaining height, minus 4.
    const auto box = inner.withHeight (juce::jmax (0, juce::jmin (14, inner.getHeight()) - 4)).toFloat();
    g.setColour (back);
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (bars);
    // Draws 18 evenly spaced bars whose lengths come from |sin(0.83 i)|, each between 35% and 90%
    // of the box height. The pattern is fixed and does not follow the audio; only its colours
    // change with the state.
    for (int i = 0; i < 18; ++i)
    {
        const float x = (float) juce::roundToInt (box.getX() + 5.0f + (box.getWidth() - 10.0f) * (float) i / 18.0f);
        const float half = box.getHeight() * (0.55f * std::abs (std::sin (0.83f * (float) i)) + 0.35f) * 0.5f;
        g.drawLine (x, box.getCentreY() - half, x, box.getCentreY() + half, 1.0f);
    }
}

void DetailPanel::paint (juce::Graphics& g)
{
    vt::paintSurface (g, getLocalBounds().toFloat(), vt::surface::card);
    auto left = getLocalBounds().reduced (kPad);
    // The bottom 52 px are kept for the LOAD and favourite row.
    left.removeFromBottom (juce::jmin (left.getHeight(), 52));
    // Chip areas are rebuilt on every paint, so clicks never hit stale chips, and with no entry no
    // tag can be clicked.
    tagChipAreas.clear();
    if (! entry)
        return;

    // Header up to 92 px, then the 44 px status strip; these heights match where resized put the
    // preview button.
    paintHeader (g, takeSection (left, kDetailHeaderHeight, 16));
    paintPreviewStatus (g, takeSection (left, 44, 24));

    // METADATA keeps its room at the bottom whatever the sections above it take.
    const auto metadata = left.removeFromBottom (juce::jmin (kMetadataHeight, left.getHeight()));
    left.removeFromBottom (juce::jmin (16, left.getHeight()));

    {
        auto body = takeSection (left, 64, 24);
        g.setFont (fontForTextStyle (4));
        // User presets show their category and saved date with one line of description. Factory
        // presets show up to three lines of description, falling back to the entry's xml text when
        // the description is empty.
        if (kind == PresetKind::user)
        {
            // A user file has no description of its own to speak of: where it belongs and when it was saved.
            paintSectionHeading (g, body, "USER PRESET");
            drawStyledText (g, 5, categoryLabel + " / " + (digest.date.isNotEmpty() ? digest.date : juce::String ("DATE UNKNOWN")),
                            body.removeFromTop (juce::jmin (22, body.getHeight())), colourOf (token::textSecondary), juce::Justification::centredLeft);
            g.setColour (colourOf (token::textSecondary));
            g.drawFittedText (entry->description, body, juce::Justification::topLeft, 1);
        }
        else
        {
            paintSectionHeading (g, body, "DESCRIPTION");
            g.setColour (colourOf (token::textSecondary));
            g.drawFittedText (entry->description.isNotEmpty() ? entry->description : entry->xml, body, juce::Justification::topLeft, 3);
        }
    }

    // TRY THIS appears only when more than 75 px remain, and shows at most three suggestions in 26
    // px rows.
    if (! entry->tryThis.empty() && left.getHeight() > 75)
    {
        auto body = takeSection (left, 76, 24);
        paintSectionHeading (g, body, "TRY THIS");
        for (size_t i = 0; i < juce::jmin ((size_t) 3, entry->tryThis.size()) && ! body.isEmpty(); ++i)
        {
            auto row = body.removeFromTop (juce::jmin (26, body.getHeight()));
            paintTryThisRow (g, row, (int) i + 1, entry->tryThis[i]);
        }
    }

    // Takes the gap only when at least one pixel more than the gap remains.
    const auto gapAtLeast = [&left] (int gap) {
        if (left.getHeight() >= gap + 1)
            left.removeFromTop (gap);
    };
    {
        static const std::vector<juce::String> fallbackFlow { "OSC 1", "AMP" };
        const auto& flow = digest.flow.empty() ? fallbackFlow : digest.flow;
        // The chips are laid out in a very tall copy of the remaining area just to measure them.
        // The section then gets the 26 px heading, the chips and 10 px, but at least 58 px: one
        // line (22 px) gives 58, and two lines (48 px) give 84.
        const auto chips = layoutFlowChips (left.withHeight (1000), flow);
        const int chipsHeight = chips.empty() ? kChipHeight : chips.back().getBottom() - left.getY();
        auto body = left.removeFromTop (juce::jmin (juce::jmax (58, 26 + chipsHeight + 10), left.getHeight()));
        gapAtLeast (24);
        paintSectionHeading (g, body, "SIGNAL FLOW");
        paintFlowChips (g, body, flow);
    }
    {
        // Routes get 58 px when there are none and 124 px otherwise. Rows are 30 px each, and the
        // loop draws at most four and stops once the body is used up.
        auto body = left.removeFromTop (juce::jmin (digest.routes.empty() ? 58 : 124, left.getHeight()));
        gapAtLeast (24);
        paintSectionHeading (g, body, "MODULATION");
        // The velocity route every preset starts with is told once, and only when it is all there is.
        if (digest.routes.empty())
            drawStyledText (g, 5, digest.carriesDefaultRoute ? "ONLY THE DEFAULT VELOCITY ROUTE" : "NO ACTIVE MATRIX ROUTES", body,
                            colourOf (token::textDisabled), juce::Justification::centredLeft);
        for (size_t i = 0; i < juce::jmin ((size_t) 4, digest.routes.size()) && ! body.isEmpty(); ++i)
        {
            const auto& route = digest.routes[i];
            auto row = body.removeFromTop (juce::jmin (30, body.getHeight()));
            const int trackWidth = juce::jmin (42, row.getWidth());
            // The depth bar is a 6 px track at most 42 px wide at the right of the row; the label
            // is trimmed by 46 px so that it stops short of the bar.
            const juce::Rectangle<float> track ((float) (row.getRight() - trackWidth), (float) row.getCentreY() - 3.0f, (float) trackWidth, 6.0f);
            drawStyledText (g, 5, route.sourceLabel + " -> " + route.destinationLabel, row.withTrimmedRight (46),
                            colourOf (token::textPrimary), juce::Justification::centredLeft);
            // The bar's length is the depth's magnitude, and its sign picks the colour: positive
            // or zero depths use accentPrimary, negative ones accentModRing.
            paintBar (g, track, route.depth != 0.0f ? std::abs (route.depth) : 0.0f,
                      colourOf (route.depth >= 0.0f ? token::accentPrimary : token::accentModRing));
        }
    }
    // Macros go into a two-column grid of half-height rows, and only when more than 75 px remain.
    if (left.getHeight() > 75)
    {
        auto body = takeSection (left, 76, 16);
        paintSectionHeading (g, body, "MACRO SNAPSHOT");
        const int cw = body.getWidth() / 2 - 8, rh = body.getHeight() / 2;
        for (size_t i = 0; i < digest.macros.size(); ++i)
        {
            const auto& macro = digest.macros[i];
            // Even indices go in the left column and odd indices 8 px past the middle; the row is
            // index / 2, so index 3 lands in the right column of the second row.
            const int x = i % 2 == 0 ? body.getX() : body.getX() + body.getWidth() / 2 + 8;
            auto cell = juce::Rectangle<int> (x, body.getY() + (int) (i / 2) * rh + 1, juce::jmax (0, cw), juce::jmax (0, rh - 1));
            // The text line leaves room for the bar under it (a 22 px line in a 25 px row would not).
            auto textLine = cell.removeFromTop (juce::jmax (0, juce::jmin (rh - 10, 22)));
            // The value is shown as a rounded percentage, so 0.504 reads as 50%.
            drawStyledText (g, 5, juce::String (juce::roundToInt (macro.value * 100.0f)) + "%",
                            textLine.removeFromRight (juce::jmin (36, cw)), colourOf (token::textTertiary), juce::Justification::centredRight);
            drawStyledText (g, 5, macro.name, textLine, colourOf (macro.assigned ? token::textPrimary : token::textSecondary),
                            juce::Justification::centredLeft);
            // A bar is drawn only when at least 4 px of the cell remain below the text line.
            const int barHeight = juce::jmin (6, cell.getHeight() - 4);
            if (barHeight >= 4)
            {
                const juce::Rectangle<float> track ((float) x, (float) (textLine.getBottom() + 4), (float) juce::jmax (0, cw - 2), (float) barHeight);
                paintBar (g, track, macro.value,
                          macro.assigned ? colourOf (token::accentPrimary) : colourOf (token::textDisabled).withMultipliedAlpha (0.4f));
            }
        }
    }
    {
        auto body = metadata;
        paintSectionHeading (g, body, "METADATA");
        // Who made it and when, then its pack; a file that says nothing is not called anyone's.
        const auto author = digest.author.isNotEmpty() ? digest.author : juce::String ("AUTHOR UNKNOWN");
        // The date follows the author only when there is one, and the second line falls back to
        // the category label when the digest names no pack.
        drawStyledText (g, 5, digest.date.isNotEmpty() ? author + " / " + digest.date : author,
                        body.removeFromTop (juce::jmin (22, body.getHeight())), colourOf (token::textSecondary), juce::Justification::centredLeft);
        drawStyledText (g, 5, digest.pack.isNotEmpty() ? digest.pack : categoryLabel, body.removeFromTop (juce::jmin (22, body.getHeight())),
                        colourOf (token::textTertiary), juce::Justification::centredLeft);
    }
}

// Hit-tests the chips recorded during the last paint; the first chip that contains the click wins,
// and a click anywhere else does nothing.
void DetailPanel::mouseDown (const juce::MouseEvent& e)
{
    for (const auto& chip : tagChipAreas)
    {
        if (chip.area.contains (e.getPosition()))
        {
            if (onTagClicked)
                onTagClicked (chip.tag);
            return;
        }
    }
}

// Shows a pointing hand over any chip recorded during the last paint, so the cursor matches
// exactly the tags that can be clicked.
juce::MouseCursor DetailPanel::getMouseCursor()
{
    const auto position = getMouseXYRelative();
    for (const auto& chip : tagChipAreas)
        if (chip.area.contains (position))
            return juce::MouseCursor::PointingHandCursor;
    return juce::MouseCursor::NormalCursor;
}
} // namespace selvane::ui::views
