// Lays out and paints the help panel's text for the shown page, with its tutorial and related-topic buttons.
#include "ui/learning/HelpPanel.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Typography.h"

namespace selvane::ui::widgets
{
namespace
{
// Shown as the summary when the catalogue has no page for the shown id; the rest of the panel is
// then left empty.
const juce::String kNotAvailable { "Help for this page is not available yet." };

juce::Font regularFont (float height)
{
    // Uses embedded face 0 when it is available; otherwise the default font at the same height, so
    // measuring and drawing still agree.
    if (auto face = embeddedTypeface (0))
        return vimbrel::theme::makeFont (face, height);
    return juce::Font (height);
}

// The colour only affects drawing; measureTextHeight passes black because it reads only the
// height.
juce::TextLayout layoutText (const juce::String& text, int width, const juce::Font& font, juce::Colour colour)
{
    juce::AttributedString s;
    s.setWordWrap (juce::AttributedString::byWord);
    s.setJustification (juce::Justification::topLeft);
    s.append (text, font, colour);
    juce::TextLayout layout;
    layout.createLayout (s, (float) width);
    return layout;
}

// Stacks sections down a column: each takes at most what remains, and a gap is skipped only
// when more than it remains.
struct Column
{
    juce::Rectangle<int> area;

    juce::Rectangle<int> take (int height, int width = -1)
    {
        // The height is clamped to what remains: asking 44 with 30 left gives 30, and a negative
        // request gives 0. A section taken when nothing is left is empty, and drawWrapped skips
        // empty areas.
        const int h = juce::jlimit (0, area.getHeight(), height);
        auto r = area.removeFromTop (h);
        // A width, when given, can only narrow the row, never widen it.
        return width >= 0 ? r.withWidth (juce::jmin (width, r.getWidth())) : r;
    }
    void gap (int g)
    {
        // A gap is removed only when strictly more than it remains: with 8 px left, gap (8) leaves
        // those 8 px for the next section.
        if (area.getHeight() > g)
            area.removeFromTop (g);
    }
};

void drawOverline (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    drawStyledText (g, 2, text, area, palette[token::textTertiary], juce::Justification::centredLeft);
}

void drawWrapped (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, const juce::Font& font,
                  juce::Colour colour, int maxLines)
{
    if (area.isEmpty() || text.isEmpty())
        return;
    // The measured height is already capped at maxLines lines; the clip is the smaller of that and
    // the area, so long text is cut instead of spilling into the next section.
    const int h = HelpPanel::measureTextHeight (text, area.getWidth(), font, maxLines);
    const juce::Graphics::ScopedSaveState saved (g);
    const auto clip = area.withHeight (juce::jmin (h, area.getHeight()));
    g.reduceClipRegion (clip);
    // The layout is drawn into a rectangle at least as tall as the text, so lines are not
    // squeezed; only the clip limits what shows.
    layoutText (text, area.getWidth(), font, colour).draw (g, clip.toFloat().withHeight ((float) juce::jmax (h, area.getHeight())));
}
} // namespace

HelpPanel::HelpPanel (const learning::Catalogue& c) : catalogue (c)
{
    setWantsKeyboardFocus (true);
    // The title follows the page and is set again by setPage.
    setTitle (pageName (page) + " Help");

    closeButton = std::make_unique<vimbrel::widgets::IconButton> (
        "Close help", [] (juce::Graphics& g, const juce::Rectangle<float>& r, juce::Colour colour) {
            icons::drawIcon (g, icons::close, r, colour, 10.0f);
        });
    closeButton->setTitle ("Close help");
    closeButton->setTooltip ("Close help");
    closeButton->setHelpText ("Close the help panel.");
    closeButton->onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (*closeButton);

    guideButton.setTitle ("Guide me");
    guideButton.setTooltip ("Start the guided tutorial for this page.");
    guideButton.setHelpText ("Start the guided tutorial for this page.");
    // The guide button starts hidden; placeButtons shows it only when the page's tutorial is
    // found.
    guideButton.onClick = [this] { startTutorial(); };
    addChildComponent (guideButton);
}

HelpPanel::~HelpPanel() = default;

juce::String HelpPanel::pageId (int p)
{
    // Pages 1 to 4 map to their ids; any other number, including 0, is the sound page. pageName
    // uses the same numbering, so the title and the content always match.
    switch (p)
    {
        case 1: return "macros";
        case 2: return "pattern";
        case 3: return "fx";
        case 4: return "matrix";
        default: return "sound";
    }
}

juce::String HelpPanel::pageName (int p)
{
    switch (p)
    {
        case 1: return "Perform";
        case 2: return "Pattern";
        case 3: return "Effects";
        case 4: return "Matrix";
        default: return "Sound";
    }
}

juce::Font HelpPanel::bodyFont() { return regularFont (kBodyFontHeight); }

int HelpPanel::measureTextHeight (const juce::String& text, int width, const juce::Font& font, int maxLines)
{
    if (text.isEmpty() || width <= 0)
        return 0;
    const auto layout = layoutText (text, width, font, juce::Colours::black);
    // A maxLines below 1 counts as 1; with 4 lines the height is at most 4 * kLineHeight.
    const float cap = (float) (juce::jmax (1, maxLines) * kLineHeight);
    // Rounding up keeps a fractional last line from being clipped off.
    return juce::roundToInt (juce::jmin (std::ceil (layout.getHeight()), cap));
}

juce::String HelpPanel::relatedLine (const learning::Page& p)
{
    juce::StringArray names;
    for (const auto& topic : p.related)
        names.add (topic.title.isNotEmpty() ? topic.title : topic.id);
    return names.joinIntoString (" / ");
}

void HelpPanel::setPage (int newPage)
{
    // Setting the shown page again does nothing, so no relayout or repaint happens.
    if (newPage == page)
        return;
    page = newPage;
    setTitle (pageName (page) + " Help");
    placeButtons (computeLayout());
    repaint();
}

HelpPanel::Layout HelpPanel::computeLayout() const { return computeLayout (getLocalBounds()); }

int HelpPanel::preferredHeight() const
{
    // Laying out in a 4000 px tall area keeps Column from clipping any section, so the lowest
    // bottom is the height the content needs; 24 px of padding is added below it.
    const auto l = computeLayout (getLocalBounds().withHeight (4000));
    int bottom = l.close.getBottom();
    for (const auto& r : { l.title, l.summary, l.tryThisHeading, l.guidedHeading, l.tutorialTitle, l.tutorialSummary, l.guideButton,
                           l.relatedHeading, l.relatedText })
        bottom = juce::jmax (bottom, r.getBottom());
    for (int i = 0; i < l.tryThisCount; ++i)
        bottom = juce::jmax (bottom, l.tryThisItems[(size_t) i].getBottom());
    return bottom + 24;
}

HelpPanel::Layout HelpPanel::computeLayout (juce::Rectangle<int> b) const
{
    Layout l;
    const int cw = juce::jmax (0, b.getWidth() - 48);
    // A height under 49 gives the content no height and a width under 48 gives it no width,
    // instead of negative sizes.
    const int ch = b.getHeight() >= 49 ? b.getHeight() - 48 : 0;
    l.content = { b.getX() + 24, b.getY() + 24, cw, ch };
    // The close button is a 44 px square at the content's top right.
    l.close = { l.content.getX() + cw - 44, l.content.getY(), 44, 44 };

    // The header leaves up to 60 px for the close button: content 400 wide gives a header 340
    // wide; at 60 or less there is no header.
    const int headerWidth = cw - juce::jmin (cw, 60);
    if (headerWidth > 0 && ch > 0)
    {
        Column header { l.content.withWidth (headerWidth) };
        l.overline = header.take (22);
        header.gap (4);
        l.title = header.take (38);
    }

    // The body starts 72 px below the content's top, under the header, but never below the
    // content's bottom.
    const int bodyTop = juce::jmin (l.content.getY() + 72, l.content.getBottom());
    Column body { l.content.withTop (bodyTop) };
    if (cw <= 0)
        return l; // no width: no text rectangle

    const auto* p = catalogue.findPage (pageId (page));
    const auto font = bodyFont();
    // The summary takes up to four lines; without a page the not-available text is measured
    // instead.
    l.summary = body.take (measureTextHeight (p != nullptr ? p->summary : kNotAvailable, cw, font, 4));
    body.gap (32);
    if (p == nullptr)
        return l;

    if (! p->tryThis.empty())
    {
        l.tryThisHeading = body.take (22);
        body.gap (8);
        // At most kMaxTryThis items are laid out; any more in the catalogue are not shown.
        l.tryThisCount = juce::jmin (kMaxTryThis, (int) p->tryThis.size());
        for (int i = 0; i < l.tryThisCount; ++i)
        {
            // Each item is at least one line high even when empty, and its text is 38 px narrower
            // to leave room for the number badge.
            const int h = juce::jmax (kLineHeight, measureTextHeight (p->tryThis[(size_t) i], cw - 38, font, 3));
            l.tryThisItems[(size_t) i] = body.take (h);
            body.gap (16);
        }
        // 8 more pixels after the last item's gap separate the list from the next heading.
        body.take (8);
    }

    // The guided section needs the id to resolve in the catalogue, the same test placeButtons and
    // paint use, so heading, text and button appear together or not at all.
    if (p->tutorial.isNotEmpty())
        if (const auto* tutorial = catalogue.findTutorial (p->tutorial))
        {
            l.guidedHeading = body.take (22);
            body.gap (8);
            l.tutorialTitle = body.take (22);
            body.gap (4);
            l.tutorialSummary = body.take (measureTextHeight (tutorial->summary, cw, font, 2));
            body.gap (24);
            l.guideButton = body.take (44);
            body.gap (24);
        }

    if (! p->related.empty())
    {
        l.relatedHeading = body.take (22);
        body.gap (8);
        l.relatedText = body.take (44);
    }
    return l;
}

void HelpPanel::placeButtons (const Layout& l)
{
    closeButton->setBounds (l.close);
    const auto* p = catalogue.findPage (pageId (page));
    // The button shows only under the same condition as its layout; otherwise its bounds are empty
    // as well.
    const bool guided = p != nullptr && p->tutorial.isNotEmpty() && catalogue.findTutorial (p->tutorial) != nullptr;
    guideButton.setBounds (l.guideButton);
    guideButton.setVisible (guided);
}

void HelpPanel::resized() { placeButtons (computeLayout()); }

void HelpPanel::startTutorial()
{
    const auto* p = catalogue.findPage (pageId (page));
    // Passes the page's tutorial id on; nothing happens without a page, an id or a handler.
    if (p != nullptr && p->tutorial.isNotEmpty() && onStartTutorial)
        onStartTutorial (p->tutorial);
}

bool HelpPanel::keyPressed (const juce::KeyPress& key)
{
    // Escape closes the panel whatever modifiers are held.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && onClose)
    {
        onClose();
        return true;
    }
    return false;
}

void HelpPanel::paint (juce::Graphics& g)
{
    // The layout is computed again on each paint, so it always fits the current bounds and page.
    const auto l = computeLayout();
    vimbrel::theme::paintSurface (g, getLocalBounds().toFloat(), vimbrel::theme::surface::card);

    drawOverline (g, "HELP", l.overline);
    // The title is skipped when the header got no room.
    if (! l.title.isEmpty())
    {
        g.setColour (palette[token::textPrimary]);
        g.setFont (regularFont (28.0f));
        g.drawText (pageName (page) + " Help", l.title, juce::Justification::centredLeft, true);
    }

    const auto font = bodyFont();
    const auto* p = catalogue.findPage (pageId (page));
    drawWrapped (g, p != nullptr ? p->summary : kNotAvailable, l.summary, font, palette[token::textSecondary], 4);
    if (p == nullptr)
        return;

    if (! p->tryThis.empty())
    {
        drawOverline (g, "TRY THIS", l.tryThisHeading);
        for (int i = 0; i < l.tryThisCount; ++i)
        {
            auto item = l.tryThisItems[(size_t) i];
            // Items squeezed to nothing by a short panel are skipped, badge included.
            if (item.isEmpty())
                continue;
            const auto badge = juce::Rectangle<int> (item.getX() + 8, item.getY(), 22, 22).toFloat();
            g.setColour (palette[token::accentPrimary].withAlpha (0.18f));
            g.fillEllipse (badge.reduced (2.0f));
            g.setColour (palette[token::accentPrimaryText]);
            g.setFont (regularFont (12.0f).boldened());
            // Badges count from 1.
            g.drawText (juce::String (i + 1), badge, juce::Justification::centred, false);
            drawWrapped (g, p->tryThis[(size_t) i], item.withTrimmedLeft (38), font, palette[token::textSecondary], 3);
        }
    }

    // The same catalogue lookup as the layout, so text is drawn only where the layout reserved
    // room.
    if (const auto* tutorial = p->tutorial.isNotEmpty() ? catalogue.findTutorial (p->tutorial) : nullptr)
    {
        drawOverline (g, "GUIDED", l.guidedHeading);
        g.setColour (palette[token::textPrimary]);
        g.setFont (regularFont (15.0f).boldened());
        g.drawText (tutorial->title, l.tutorialTitle, juce::Justification::centredLeft, true);
        drawWrapped (g, tutorial->summary, l.tutorialSummary, font, palette[token::textSecondary], 2);
    }

    if (! p->related.empty())
    {
        drawOverline (g, "RELATED", l.relatedHeading);
        // Related topics take at most two lines, in the accent text colour at 13 px.
        drawWrapped (g, relatedLine (*p), l.relatedText, regularFont (13.0f), palette[token::accentPrimaryText], 2);
    }
}
} // namespace selvane::ui::widgets
