// Lays out the Perform page, refreshes its macro cards and shows or hides the target editor.
#include "ui/widgets/perform/MacrosSlideOut.h"

#include "processor/PluginProcessor.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "ui/widgets/common/CardKit.h"

namespace selvane::ui::widgets
{
namespace
{
// Gives a header or title-row button the pointing-hand cursor, an accessible title and a tooltip,
// all three in one call.
void describe (juce::Button& button, const juce::String& title, const juce::String& tooltip)
{
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setTitle (title);
    button.setTooltip (tooltip);
}
} // namespace

MacrosSlideOut::MacrosSlideOut (SelvaneAudioProcessor& p)
    : processor (p),
      variateAllButton ("Variate all macros", icons::iconPainter (icons::dice, 14)),
      voiceScope (p),
      inspector (p)
{
    holdWhileWindowHidden (*this);
    setContentInset (0);
    getProperties().set (kHierarchyTierProperty, "primary");
    header.setTitle ("Perform");
    header.setSubtitle ("Macro shaping and phrase performance");
    header.setStatus ("LIVE CONTROLS");
    addAndMakeVisible (header);

    // Both captions take the secondary text colour from the palette as it is at construction.
    setupThemedLabel (macrosCaption, "MACROS", captionFont(), palette[token::textSecondary]);
    setupThemedLabel (targetsCaption, "WHAT THIS CHANGES", captionFont(), palette[token::textSecondary]);
    // Flush with the page's left edge, as the VOICE and KEY captions above them: a label's default
    // border would set the text 5 px further in.
    for (auto* caption : { &macrosCaption, &targetsCaption })
        caption->setBorderSize ({ 1, 0, 1, 0 });
    addAndMakeVisible (macrosCaption);
    // Added hidden: the caption, like the inspector, shows only while target editing is on.
    addChildComponent (targetsCaption);

    editTargetsButton.setIcon (icons::iconPainter (icons::pencil, 16), 16);
    describe (editTargetsButton, "Show macro target editing", "Show or hide the macro target assignments");
    editTargetsButton.onClick = [this] { setEditTargetsShown (! editTargetsShown); };
    describe (variateAllButton, "Variate all macros", "Move all macro values within the selected variation amount");
    variateAllButton.onClick = [this] { processor.randomiseAllPerformMacros (variationAmount); };
    describe (variationAmountButton, "Variate amount", "Cycle how far dice variation can move each macro");
    variationAmountButton.onClick = [this] {
        variationAmount = nextVariationAmount (variationAmount);
        updateVariationLabel();
    };
    resetButton.setIcon (icons::iconPainter (icons::refresh, 16), 16);
    describe (resetButton, "Reset macro values", "Snap all four macros back to zero");
    resetButton.setHelpText ("Set every macro value to zero. Routing and depth are preserved.");
    resetButton.onClick = [this] { processor.resetPerformMacros(); };
    addAndMakeVisible (variateAllButton);
    addAndMakeVisible (variationAmountButton);
    // The edit and reset buttons sit in the page header at 96 px each; the dice and amount buttons
    // stay in the macros title row that resized lays out.
    header.setActions ({ { &editTargetsButton, 96 }, { &resetButton, 96 } });

    performControls = std::make_unique<PerformControls> (processor);
    addAndMakeVisible (*performControls);
    addAndMakeVisible (voiceScope);

    // The cards are made in index order, so once cards[3] exists all four do, which is what
    // resized checks before laying out.
    for (int i = 0; i < 4; ++i)
    {
        cards[(size_t) i] = std::make_unique<MacroPerformanceCard> (processor, i);
        cards[(size_t) i]->setVariationAmount (0.3f);
        addAndMakeVisible (*cards[(size_t) i]);
    }
    // Added hidden; updateEditTargetsButton shows it in place of the voice scope.
    addChildComponent (inspector);

    // Sets the amount button's text and hands the current amount to every card, so the cards agree
    // with variationAmount from the start.
    updateVariationLabel();
    updateEditTargetsButton();

    // Each change the processor's macro broadcaster sends runs refreshAll on this page, in
    // addition to the 24 Hz poll.
    changeListener = vimbrel::widgets::AsyncChangeListener::forComponent (processor.macroBroadcaster, *this,
                                                                         [] (MacrosSlideOut& page) { page.refreshAll(); });
    startTimerHz (kTimerHz);
}

MacrosSlideOut::~MacrosSlideOut()
{
    // Both the poll and the broadcast callback call refreshAll on the cards, so they are stopped
    // first, before the members are destroyed.
    stopTimer();
    changeListener.reset();
}

// Any value below 0.2 steps to 0.3, below 0.45 to 0.6, anything else to 0.15, so an amount that is
// not on the cycle still lands on it.
float MacrosSlideOut::nextVariationAmount (float x) noexcept
{
    if (x < 0.2f)
        return 0.3f;
    if (x < 0.45f)
        return 0.6f;
    return 0.15f;
}

void MacrosSlideOut::updateVariationLabel()
{
    // Shown as a whole percent: 0.15 becomes "15%".
    variationAmountButton.setButtonText (juce::String (juce::roundToInt (variationAmount * 100.0f)) + "%");
    for (auto& card : cards)
        card->setVariationAmount (variationAmount);
}

void MacrosSlideOut::setEditTargetsShown (bool shown)
{
    editTargetsShown = shown;
    updateEditTargetsButton();
}

bool MacrosSlideOut::keyPressed (const juce::KeyPress& key)
{
    // Any other key, or Escape with the editor already hidden, returns false so the key goes on to
    // the parent.
    if (key != juce::KeyPress (juce::KeyPress::escapeKey) || ! editTargetsShown)
        return false;
    // The focus may sit in the editor that is going away: it stays on the page, on the button
    // that brings the editor back.
    setEditTargetsShown (false);
    editTargetsButton.grabKeyboardFocus();
    return true;
}

void MacrosSlideOut::updateEditTargetsButton()
{
    editTargetsButton.setButtonText (editTargetsShown ? "HIDE EDIT" : "EDIT TARGETS");
    editTargetsButton.setVariant (editTargetsShown ? 1 : 0);
    voiceScope.setVisible (! editTargetsShown);
    targetsCaption.setVisible (editTargetsShown);
    inspector.setVisible (editTargetsShown);
    // refreshAll skips the inspector while it is hidden, so it is brought up to date here as it
    // appears.
    if (editTargetsShown)
        inspector.refresh();
    // The layout depends on editTargetsShown: the scope and the target editor swap places and the
    // card row changes height.
    resized();
    repaint();
}

void MacrosSlideOut::refreshAll()
{
    for (auto& card : cards)
        card->refreshFromProcessor();
    // Hidden behind the scope the target editor is refreshed when it is shown again.
    if (inspector.isVisible())
        inspector.refresh();
}

void MacrosSlideOut::timerCallback()
{
    // Behind another page nothing here is seen; showing the page again refreshes it.
    if (showingCheck (*this))
        refreshAll();
}

void MacrosSlideOut::visibilityChanged()
{
    // Covers the time the poll skipped while the page was not showing.
    if (isShowing())
        refreshAll();
}

void MacrosSlideOut::resized()
{
    if (performControls == nullptr || cards[3] == nullptr) // the frame lays out while it is being styled
        return;
    auto area = getContentBounds();
    // take never removes more than is left; gap removes nothing unless more than its height
    // remains, so a gap never eats the last pixels.
    const auto take = [&area] (int h) { return area.removeFromTop (juce::jlimit (0, area.getHeight(), h)); };
    const auto gap = [&area] (int h) {
        if (area.getHeight() > h)
            area.removeFromTop (h);
    };

    header.setBounds (take (44));
    gap (8);
    performControls->setBounds (take (PerformControls::preferredHeight));
    gap (16);
    if (! editTargetsShown)
    {
        // The scope gets what is left minus 261 px, but at least 96: with 500 px left it gets 239,
        // and after the 16 px gap, the 44 px title row and the 8 px gap the cards get the
        // remaining 193.
        voiceScope.setBounds (take (juce::jmax (area.getHeight() - 261, 96)));
        gap (16);
    }
    else
    {
        voiceScope.setBounds ({});
    }

    auto titleRow = take (44);
    gap (8);
    auto buttons = titleRow;
    const auto centred = [&titleRow] (juce::Rectangle<int> r) { return r.withSizeKeepingCentre (r.getWidth(), juce::jmin (titleRow.getHeight(), 44)); };
    variationAmountButton.setBounds (centred (buttons.removeFromRight (juce::jmin (44, buttons.getWidth()))));
    buttons.removeFromRight (juce::jmin (8, buttons.getWidth()));
    variateAllButton.setBounds (centred (buttons.removeFromRight (juce::jmin (44, buttons.getWidth()))));
    // The caption stops 104 px short of the right edge, clear of the two 44 px buttons and the 8
    // px gap between them.
    macrosCaption.setBounds (titleRow.withWidth (juce::jmax (0, titleRow.getWidth() - 104)));

    // With the editor shown the cards are 145 px tall and the rest goes to the editor; without it
    // they fill all that remains.
    auto cardRow = editTargetsShown ? take (145) : take (area.getHeight());
    if (editTargetsShown)
        gap (16);
    // 36 px is three 12 px gaps: at 700 px each card is 166 wide; at 701 the first three are 166
    // and the last, which takes what is left, is 167.
    const int cardWidth = juce::jmax (0, (cardRow.getWidth() - 36) / 4);
    for (int i = 0; i < 4; ++i)
    {
        if (i < 3)
        {
            cards[(size_t) i]->setBounds (cardRow.removeFromLeft (juce::jmin (cardWidth, cardRow.getWidth())));
            cardRow.removeFromLeft (juce::jmin (12, cardRow.getWidth()));
        }
        else
        {
            cards[(size_t) i]->setBounds (cardRow);
        }
    }

    if (editTargetsShown)
    {
        targetsCaption.setBounds (take (22));
        gap (8);
        inspector.setBounds (take (juce::jmin (area.getHeight(), 282)));
    }
    else
    {
        targetsCaption.setBounds ({});
        inspector.setBounds ({});
    }
}
} // namespace selvane::ui::widgets
