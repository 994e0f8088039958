// Lays out the Effects page's two racks and paints the signal-flow marks between their cards.
#include "ui/widgets/effects/FxPage.h"
#include "processor/PluginProcessor.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"

#include <algorithm>
#include <cmath>

namespace selvane::ui::widgets
{
namespace
{
// The page's vertical stack: a 44 px header, an 8 px gap, then two 286 px racks 16 px apart.
// resized() takes them from the top of the content bounds, so a page that is too short clips the
// MASTER rack first.
constexpr int kPageHeaderHeight = 44;
constexpr int kHeaderGap = 8;
constexpr int kRackHeight = 286;
constexpr int kRackGap = 16;

// Padding inside a rack around its title and card row. resized() subtracts twice each inset and
// clamps at zero, so a tiny rack gets an empty card area rather than a negative one.
constexpr int kRackSideInset = 16;
constexpr int kRackVerticalInset = 4;
constexpr int kTitleHeight = 22;
constexpr int kTitleGap = 8;
constexpr float kRackRadius = 12.0f;
// A fixed length in pixels, not a share of the width: the accent stroke is 132 px on a rack of any
// width.
constexpr float kAccentLineLength = 132.0f;
constexpr int kArrowHeight = 46; // below the left card's top
// The flow arrow's head is at most kChevron + 2 = 7 px long (see signalFlowMark).
constexpr float kChevron = 5.0f;

// Takes the top min(wanted, height) px of the area.
juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int wanted) { return area.removeFromTop (juce::jmin (wanted, area.getHeight())); }

// Skips `gap` px of the top when more than that remain.
void skipIfRoom (juce::Rectangle<int>& area, int gap)
{
    // The test is strictly greater: when `gap` px or fewer remain, nothing is skipped, so the next
    // takeTop still gets that sliver.
    if (area.getHeight() > gap)
        area.removeFromTop (gap);
}

// Clamps width and height at zero, so the small-rack fallback in paint never builds a rectangle
// with negative size.
juce::Rectangle<float> flooredRect (float x, float y, float w, float h) { return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) }; }
} // namespace

// ---------------------------------------------------------------------------------------------
FxRackSection::FxRackSection (juce::String titleText)
{
    setupThemedLabel (title, titleText, fontForTextStyle (13), palette[token::textSecondary]);
    addAndMakeVisible (title);
    // The rack itself ignores clicks, but its children (the title and the cards) still receive
    // them.
    setInterceptsMouseClicks (false, true);
}

FxRackSection::~FxRackSection() = default;

void FxRackSection::setCards (std::vector<juce::Component*> newCards)
{
    // A card is removed only if it is still parented here and is absent from the new list. A card
    // kept across calls stays a child without being re-added, and a card already moved to another
    // parent is left alone.
    for (auto* old : cards)
        if (old != nullptr && old->getParentComponent() == this && std::find (newCards.begin(), newCards.end(), old) == newCards.end())
            removeChildComponent (old);
    cards = std::move (newCards);
    for (auto* card : cards)
        if (card != nullptr)
            addAndMakeVisible (card);
    // Lays out the new list at once, so callers need no separate resized().
    resized();
}

void FxRackSection::setFixedWidth (juce::Component* card, int width)
{
    // Any earlier entry for this card is dropped first, so each card has at most one fixed width.
    // A null card or a width of 0 or less just clears the entry.
    fixedWidths.erase (std::remove_if (fixedWidths.begin(), fixedWidths.end(), [card] (const auto& f) { return f.first == card; }), fixedWidths.end());
    if (card != nullptr && width > 0)
        fixedWidths.emplace_back (card, width);
    resized();
}

int FxRackSection::cardWidthFor (int areaWidth, int n) noexcept
{
    // Guards the division below against n = 0.
    if (n <= 0)
        return 0;
    // A rack narrower than its gaps gives every card no width rather than a negative one.
    return juce::jmax (0, (areaWidth - kCardGap * n + kCardGap) / n);
}

// Worked example for cardWidthFor with kCardGap 16: areaWidth 400 and n = 4 give (400 - 64 + 16) /
// 4 = 88, and four 88 px cards plus three 16 px gaps fill exactly 400 px.
void FxRackSection::resized()
{
    const auto local = getLocalBounds();
    juce::Rectangle<int> area (local.getX() + kRackSideInset, local.getY() + kRackVerticalInset,
                               juce::jmax (0, local.getWidth() - 2 * kRackSideInset), juce::jmax (0, local.getHeight() - 2 * kRackVerticalInset));
    title.setBounds (takeTop (area, kTitleHeight));
    skipIfRoom (area, kTitleGap);

    const int n = static_cast<int> (cards.size());
    // With no cards or no room left, only the title has been placed.
    if (n == 0 || area.isEmpty())
        return;
    // Returns 0 for a card with no entry, which the counting below treats as a shared-width card.
    const auto fixedWidthOf = [this] (const juce::Component* card) {
        for (const auto& [c, w] : fixedWidths)
            if (c == card && card != nullptr)
                return w;
        return 0;
    };
    int fixedTotal = 0, fixedCount = 0;
    for (auto* card : cards)
        if (const int w = fixedWidthOf (card); w > 0)
        {
            fixedTotal += w;
            ++fixedCount;
        }
    // The shared cards split what the fixed ones and every gap leave.
    const int width = fixedCount == 0 ? cardWidthFor (area.getWidth(), n)
                    : fixedCount == n ? 0
                                      : cardWidthFor (area.getWidth() - fixedTotal - kCardGap * fixedCount, n - fixedCount);
    for (int i = 0; i < n; ++i)
    {
        const int fixed = fixedWidthOf (cards[static_cast<size_t> (i)]);
        // The last card always takes whatever width remains, absorbing the remainder of the
        // integer division. Each earlier card is capped at the width still available.
        const int w = i + 1 < n ? juce::jmin (fixed > 0 ? fixed : width, area.getWidth()) : area.getWidth();
        const auto slot = area.removeFromLeft (w);
        // A null entry still consumes its slot and gap, so it leaves a hole in the row.
        if (auto* card = cards[static_cast<size_t> (i)])
            card->setBounds (slot);
        if (i + 1 < n)
            area.removeFromLeft (juce::jmin (kCardGap, area.getWidth()));
    }
}

void FxRackSection::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();
    const float x = static_cast<float> (b.getX()), y = static_cast<float> (b.getY());
    const float w = static_cast<float> (b.getWidth()), h = static_cast<float> (b.getHeight());
    // Nothing is drawn into an empty rack.
    if (b.getWidth() <= 0 || b.getHeight() <= 0)
        return;

    const auto surface = palette[token::bgSurface];
    const auto hair = palette[token::borderHair];
    if (b.getHeight() > 3)
    {
        // The same shapes as a frame: the rack's inside goes straight into the frame's pixels.
        vimbrel::widgets::paintFrame (g, b.withTrimmedTop (1).withTrimmedBottom (1), surface.withAlpha (0.46f), hair.withAlpha (0.16f),
                                      kRackRadius, 1.0f);
    }
    else
    {
        // Racks 3 px tall or less fill and stroke by hand. The half-pixel offsets put the 1 px
        // stroke on pixel centres.
        g.setColour (surface.withAlpha (0.46f));
        g.fillRoundedRectangle (flooredRect (x, y + 1.0f, w, h - 2.0f), kRackRadius);
        g.setColour (hair.withAlpha (0.16f));
        g.drawRoundedRectangle (flooredRect (x + 0.5f, y + 1.5f, w - 1.0f, h - 3.0f), kRackRadius, 1.0f);
    }

    // The title's underline: a hairline fading in across the rack and an accent stroke fading out.
    int underline = b.getY() + juce::jmin (kTitleHeight, b.getHeight());
    // The underline sits 4 px below the title band when there is room. It is drawn only if at
    // least 1 px remains below it.
    if (b.getBottom() - underline > 4)
        underline += 4;
    if (b.getBottom() - underline >= 1)
    {
        const float ly = static_cast<float> (underline) + 0.5f;
        // The hairline fades in from alpha 0.01 at the left edge to 0.34 at 42 % of the width.
        // Past that point the gradient holds its end colour.
        g.setGradientFill (juce::ColourGradient (hair.withAlpha (0.01f), x, ly, hair.withAlpha (0.34f), x + 0.42f * w, ly, false));
        g.drawLine (x, ly, x + w, ly, 1.0f);
        const auto accent = palette[token::accentDisplay];
        g.setGradientFill (juce::ColourGradient (accent.withAlpha (0.48f), x, ly, accent.withAlpha (0.01f), x + kAccentLineLength, ly, false));
        g.drawLine (x, ly, x + kAccentLineLength, ly, 1.5f);
    }

    // Signal-flow marks between neighbouring cards, in the serial order: a short stem into a
    // solid head, the whole gap wide, so it reads as the path the sound takes.
    g.setColour (palette[token::textTertiary].withAlpha (0.85f));
    // flowPairs leaves out the pair that starts at the loop card, so that gap gets the loop mark
    // below instead of an arrow.
    for (const auto& [left, right] : flowPairs())
    {
        const auto mark = signalFlowMark (left->getBounds(), right->getBounds());
        if (! mark.isEmpty())
            g.fillPath (mark);
    }
    // The loop mark is stroked rather than filled, and only when a non-null card follows the loop
    // card.
    for (size_t i = 0; i + 1 < cards.size(); ++i)
        if (cards[i] != nullptr && cards[i] == loopCard && cards[i + 1] != nullptr)
            g.strokePath (loopMark (cards[i]->getBounds(), cards[i + 1]->getBounds()), juce::PathStrokeType (1.5f));
}

void FxRackSection::setLoopCard (juce::Component* card)
{
    loopCard = card;
    // Only a repaint is needed, because the loop card changes the marks but not the layout.
    repaint();
}

std::vector<std::pair<juce::Component*, juce::Component*>> FxRackSection::flowPairs() const
{
    std::vector<std::pair<juce::Component*, juce::Component*>> pairs;
    // A pair is skipped when either side is null or when its left card is the loop card.
    for (size_t i = 0; i + 1 < cards.size(); ++i)
        if (cards[i] != nullptr && cards[i + 1] != nullptr && cards[i] != loopCard)
            pairs.emplace_back (cards[i], cards[i + 1]);
    return pairs;
}

juce::Path FxRackSection::loopMark (juce::Rectangle<int> left, juce::Rectangle<int> right)
{
    juce::Path mark;
    // Both ends stay 1 px clear of the cards. With a 16 px card gap, x1 - x0 = 14.
    const float x0 = static_cast<float> (left.getRight() + 1), x1 = static_cast<float> (right.getX() - 1);
    // The radius is at most 5 px, and shrinks to half the gap minus 1. A 14 px span gives r =
    // min(5, 6) = 5. A 3 px span gives 0.5, which is under 2, so the path comes back empty.
    const float r = juce::jmin (5.0f, (x1 - x0) * 0.5f - 1.0f);
    if (r < 2.0f)
        return mark;
    const float cx = (x0 + x1) * 0.5f, cy = static_cast<float> (left.getY() + kArrowHeight);
    // Most of a ring, its open end an arrowhead turning back on itself.
    mark.addCentredArc (cx, cy, r, r, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.2f, true);
    // These are the arc's end point, computed with the same clockwise-from-top convention (x = cx
    // + r·sin, y = cy − r·cos).
    const float ax = cx + r * std::sin (juce::MathConstants<float>::twoPi - 0.2f), ay = cy - r * std::cos (juce::MathConstants<float>::twoPi - 0.2f);
    // Two 3 px strokes meet at the arc's end point, forming a chevron that points to the right.
    mark.startNewSubPath (ax - 3.0f, ay - 2.5f);
    mark.lineTo (ax, ay);
    mark.lineTo (ax - 3.0f, ay + 2.5f);
    return mark;
}

juce::Path FxRackSection::signalFlowMark (juce::Rectangle<int> left, juce::Rectangle<int> right)
{
    juce::Path mark;
    const float x0 = static_cast<float> (left.getRight() + 1);
    const float x1 = static_cast<float> (right.getX() - 1);
    // A span under 6 px, meaning a card gap under 8 px, draws no arrow.
    if (x1 - x0 < 6.0f)
        return mark;
    const float ay = static_cast<float> (left.getY() + kArrowHeight);
    // With kCardGap 16 the span is 14, so head = min(7, 8.4) = 7: a 7 px stem 2 px thick, then a 7
    // px head 10 px tall ending at x1.
    const float head = juce::jmin (kChevron + 2.0f, (x1 - x0) * 0.6f);
    mark.addRectangle (x0, ay - 1.0f, x1 - head - x0, 2.0f);
    mark.addTriangle (x1 - head, ay - 5.0f, x1, ay, x1 - head, ay + 5.0f);
    return mark;
}

// ---------------------------------------------------------------------------------------------
FxPage::FxPage (SelvaneAudioProcessor& p) : processor (p)
{
    applyHierarchyTier (*this, HierarchyTier::secondary);
    setContentInset (0);

    header.setTitle ("Effects");
    header.setSubtitle ("Voice rack into master rack");
    header.setStatus ("SERIAL FX");
    addAndMakeVisible (header);
    addAndMakeVisible (voiceRack);
    addAndMakeVisible (masterRack);

    auto& tree = processor.getParameterTree();
    feedback = std::make_unique<FeedbackCard> (tree, processor);
    multibandDrive = std::make_unique<MultibandDriveCard> (tree, processor);
    modFx = std::make_unique<ModFxCard> (tree, processor);
    postEq = std::make_unique<PostEqCard> (tree, processor);
    delay = std::make_unique<DelayCard> (tree, processor);
    reverb = std::make_unique<ReverbCard> (tree, processor);
    bitCrush = std::make_unique<BitCrushCard> (tree, processor);
    limiter = std::make_unique<LimiterCard> (tree, processor);

    // getCards leaves out the feedback card, so it is put in front here and all eight cards get
    // the same tier and corner radius.
    auto cards = getCards();
    cards.insert (cards.begin(), feedback.get());
    for (auto* card : cards)
    {
        applyHierarchyTier (*card, HierarchyTier::secondary);
        card->setCornerRadius (4.0f);
    }

    // The feedback path runs in the voice's core, ahead of the multiband drive; its card is as
    // narrow as its one choice and two knobs allow, so the other three keep their room.
    voiceRack.setCards ({ feedback.get(), multibandDrive.get(), modFx.get(), postEq.get() });
    voiceRack.setFixedWidth (feedback.get(), FeedbackCard::kWidth);
    // Marking feedback as the loop card replaces the arrow into the multiband drive with the loop
    // mark.
    voiceRack.setLoopCard (feedback.get());
    masterRack.setCards ({ delay.get(), reverb.get(), bitCrush.get(), limiter.get() });
}

FxPage::~FxPage()
{
    // The racks forget the cards before the cards go, limiter first.
    masterRack.setCards ({});
    voiceRack.setCards ({});
    // The cards are reset in the reverse of the order the constructor made them.
    limiter.reset();
    bitCrush.reset();
    reverb.reset();
    delay.reset();
    postEq.reset();
    modFx.reset();
    multibandDrive.reset();
    feedback.reset();
}

std::vector<EffectCard*> FxPage::getCards() const
{
    // The feedback card is not in this list; it is reached through getFeedbackCard().
    return { multibandDrive.get(), modFx.get(), postEq.get(), delay.get(), reverb.get(), bitCrush.get(), limiter.get() };
}

// Draws nothing itself; the header and both racks paint themselves as children.
void FxPage::paint (juce::Graphics&) {}

void FxPage::resized()
{
    auto area = getContentBounds();
    header.setBounds (takeTop (area, kPageHeaderHeight));
    skipIfRoom (area, kHeaderGap);
    // Each rack takes at most 286 px, so on a short page the MASTER rack can end up shorter or
    // empty.
    voiceRack.setBounds (takeTop (area, kRackHeight));
    skipIfRoom (area, kRackGap);
    masterRack.setBounds (takeTop (area, kRackHeight));
}
} // namespace selvane::ui::widgets
