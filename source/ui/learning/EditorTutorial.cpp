// The guided tutorial: its card and the editor's steps through it.
#include "processor/PluginProcessor.h"
#include "processor/Vocabularies.h"
#include "ui/Editor.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/widgets/Toast.h"

namespace selvane::ui
{
namespace
{
// The only tutorial id startTutorial accepts; any other id is ignored.
const juce::String kCutoffTutorialId { "modulate-filter-cutoff" };
const juce::String kMatrixFull { "Matrix is full. Clear a route before adding another." };
constexpr int kToastMs = 1600;
constexpr int kChipStepMs = 1200;

// The index is looked up by name; startTutorial and assignTutorialRoute treat a result below 1 as
// no destination.
int filterCutoffDestination() { return modDestinationIndexOf ("filterCutoff"); }

// Room for LFO 1 in the matrix: a slot that is off, or one on LFO 1 with a free target.
bool matrixHasRoomForLfo (const matrix::MatrixParameters& parameters)
{
    // Slots are numbered from 1 to kSlots inclusive.
    for (int slot = 1; slot <= matrix::kSlots; ++slot)
    {
        const int source = parameters.sourceIndex (slot);
        // A source index of 0 counts as an empty slot; a slot already on LFO 1 counts only when
        // firstFreeTarget returns a positive target in it.
        if (source == 0 || (source == ModSource::lfo1 && matrix::firstFreeTarget (parameters, slot) > 0))
            return true;
    }
    return false;
}
} // namespace

//==============================================================================
Editor::CoachOverlay::CoachOverlay()
{
    setWantsKeyboardFocus (true);
    setTitle ("Guided tutorial");

    cancelButton.setTitle ("Cancel tutorial");
    cancelButton.setTooltip ("Cancel tutorial");
    cancelButton.setHelpText ("Cancel tutorial");
    cancelButton.onClick = [this] {
        if (onCancel)
            onCancel();
    };
    addAndMakeVisible (cancelButton);

    assignButton.setTitle ("Assign for me");
    assignButton.setTooltip ("Create this modulation route.");
    assignButton.setHelpText ("Create this modulation route.");
    assignButton.onClick = [this] {
        if (onAssign)
            onAssign();
    };
    addChildComponent (assignButton);
}

Editor::CoachOverlay::~CoachOverlay() = default;

juce::Rectangle<int> Editor::CoachOverlay::cardBounds() const
{
    const auto b = getLocalBounds();
    const auto t = target;
    // With no target the card is centred in the whole overlay, margins ignored.
    if (t.getWidth() < 1 || t.getHeight() < 1)
        return { b.getX() + (b.getWidth() - kCardWidth) / 2, b.getY() + (b.getHeight() - kCardHeight) / 2, kCardWidth, kCardHeight };

    const juce::Rectangle<int> inner { b.getX() + kMargin, b.getY() + kMargin, juce::jmax (0, b.getWidth() - 2 * kMargin),
                                       juce::jmax (0, b.getHeight() - 2 * kMargin) };
    // The card is centred horizontally on the target and then kept within the margins; a target
    // whose centre is at x = 100 with a card wider than 200 would give a negative x, which the
    // next line moves to the left margin.
    int x = t.getX() + t.getWidth() / 2 - kCardWidth / 2;
    // The left limit is tested first, so when the overlay is narrower than the card plus margins
    // the card starts at the left margin and runs past the right one.
    x = x < inner.getX() ? inner.getX() : juce::jmin (x, inner.getRight() - kCardWidth);
    // A target whose centre lies below the middle of the inner area gets the card 16 px above it,
    // any other target 16 px below, so the card does not cover what it points at.
    int y = inner.getY() + inner.getHeight() / 2 < t.getY() + t.getHeight() / 2 ? t.getY() - kCardHeight - 16 : t.getBottom() + 16;
    // The same clamping vertically, with the top margin taking priority.
    y = y < inner.getY() ? inner.getY() : juce::jmin (y, inner.getBottom() - kCardHeight);
    return { x, y, kCardWidth, kCardHeight };
}

// Only the card takes clicks; everywhere else they reach the editor behind, so the person can
// still drag LFO 1 onto its target while the overlay is shown.
bool Editor::CoachOverlay::hitTest (int x, int y) { return cardBounds().contains (x, y); }

void Editor::CoachOverlay::paint (juce::Graphics& g)
{
    // The whole editor is dimmed; the target then gets a tinted halo 8 px around it and a 2 px
    // outline 7 px around it.
    g.fillAll (palette[token::bgGround].withAlpha (0.48f));
    if (target.getWidth() > 0 && target.getHeight() > 0)
    {
        const auto t = target.toFloat();
        g.setColour (palette[token::accentPrimary].withAlpha (0.16f));
        g.fillRoundedRectangle (t.getX() - 8.0f, t.getY() - 8.0f, t.getWidth() + 16.0f, t.getHeight() + 16.0f, 8.0f);
        g.setColour (palette[token::accentPrimary]);
        g.drawRoundedRectangle (t.getX() - 7.0f, t.getY() - 7.0f, t.getWidth() + 14.0f, t.getHeight() + 14.0f, 8.0f, 2.0f);
    }
    const auto card = cardBounds();
    vimbrel::theme::paintSurface (g, card.toFloat(), vimbrel::theme::surface::card);
    g.setColour (palette[token::textPrimary]);
    g.setFont (fontForTextStyle (4));
    // The text keeps 16 px padding on each side and 52 px more at the bottom for the button row,
    // and fits into at most two lines.
    g.drawFittedText (stepText,
                      { card.getX() + 16, card.getY() + 16, juce::jmax (0, card.getWidth() - 32), juce::jmax (0, card.getHeight() - 32 - 52) },
                      juce::Justification::topLeft, 2);
}

bool Editor::CoachOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only an unmodified Escape with a cancel handler is taken; anything else returns false so the
    // key goes on to other handlers.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown()
        && onCancel)
    {
        onCancel();
        return true;
    }
    return false;
}

void Editor::CoachOverlay::resized()
{
    const auto c = cardBounds();
    // Buttons sit at the bottom of the padded card, at most 44 high: a card 140 high gives h =
    // 108, bh = 44 and a row 16 + 64 below the card's top.
    int w = juce::jmax (0, c.getWidth() - 32);
    const int h = juce::jmax (0, c.getHeight() - 32);
    const int bh = juce::jmin (h, 44);
    const int y = c.getY() + 16 + h - bh;
    int x = c.getX() + 16;
    if (showAssign)
    {
        // The assign button takes up to 148 px and a gap up to 8 px; cancel gets what remains, up
        // to 96 px, and so moves right when assign is shown.
        const int aw = juce::jmin (w, 148);
        assignButton.setBounds (x, y, aw, bh);
        const int gap = juce::jmin (w - aw, 8);
        x += aw + gap;
        w -= aw + gap;
    }
    cancelButton.setBounds (x, y, juce::jmin (w, 96), bh);
}

void Editor::CoachOverlay::setStep (const juce::String& text, juce::Rectangle<int> newTarget, bool assign)
{
    stepText = text;
    target = newTarget;
    showAssign = assign;
    assignButton.setVisible (assign);
    // A new target can move the card and showAssign changes the row, so the buttons are placed
    // again before repainting.
    resized();
    repaint();
}

//==============================================================================
void Editor::startTutorial (const juce::String& id)
{
    // Ids other than the one known tutorial do nothing, without a message.
    if (id != kCutoffTutorialId)
        return;
    const int destination = filterCutoffDestination();
    // The tutorial can run when LFO 1 already routes to the cutoff or a slot could take the route;
    // otherwise only the warning shows and no tutorial state changes.
    const bool routed = destination >= 1 && matrix::findRouteSlot (matrixParameters, ModSource::lfo1, destination) > 0;
    if (destination < 1 || (! routed && ! matrixHasRoomForLfo (matrixParameters)))
    {
        vimbrel::widgets::Toast::show (content, kMatrixFull, vimbrel::widgets::Toast::warning, kToastMs);
        return;
    }

    // Focus goes back to where the person was working: past the panel the start came from, to
    // what had the focus before that panel opened; never to the header (the menu that opened the
    // panel keeps the focus on its button), whose place is taken by the page.
    juce::Component* returnTo = juce::Component::getCurrentlyFocusedComponent();
    const auto inside = [&returnTo] (juce::Component& c) { return returnTo == &c || c.isParentOf (returnTo); };
    // Focus inside the help, settings or browser panel is replaced by overlayFocusReturn, what had
    // the focus before that panel opened.
    if (returnTo != nullptr && (inside (helpPanel) || inside (settingsPanel) || (browser != nullptr && inside (*browser))))
        returnTo = overlayFocusReturn.getComponent();
    // A null return makes endTutorial fall back to focusing the current page.
    if (returnTo != nullptr && inside (header))
        returnTo = nullptr;
    tutorialFocusReturn = returnTo;
    // The return target is read before the overlays close, so closing them cannot change what is
    // recorded.
    closeOverlays();
    setActivePage (MainPage::Sound);
    tutorialId = id;
    tutorialStep = 0;
    // Each start gets a new run number, which the delayed chip step checks against.
    ++tutorialRun;
    if (tutorialId.isNotEmpty() && coachOverlay != nullptr)
    {
        coachOverlay->setVisible (true);
        coachOverlay->toFront (false);
        refreshTutorialCoachBounds();
        coachOverlay->grabKeyboardFocus();
    }
}

void Editor::refreshTutorialCoachBounds()
{
    if (tutorialId.isEmpty() || coachOverlay == nullptr)
        return;
    // Past the first step the coach shows the drag onto the cutoff; with no workspace host the
    // card is left as it was.
    if (tutorialStep > 0)
    {
        if (workspaceHost != nullptr)
        {
            // The workspace reports the target in its own coordinates, converted here to the
            // content's, where the overlay is placed.
            const auto bounds = content.getLocalArea (workspaceHost.get(), workspaceHost->tutorialTargetBounds());
            coachOverlay->setStep ("Drag LFO 1 onto Filter Cutoff.", bounds, true);
        }
        return;
    }

    coachOverlay->setStep ("Start with LFO 1.", content.getLocalArea (&footer, footer.lfoChipBounds()), false);
    // Once the step is 1, any later refresh takes the branch above instead of scheduling the delay
    // again.
    tutorialStep = 1;
    // Only the start that set the delay may move its own run on: a restart within the delay
    // begins again on the chip for the full time.
    const int run = tutorialRun;
    // After kChipStepMs the step becomes 2 and the coach moves to the drag step; a callback from
    // an ended tutorial or an earlier run does nothing.
    tutorialChipStep.runAfter (kChipStepMs, [this, run] {
        if (tutorialId.isEmpty() || tutorialRun != run)
            return;
        tutorialStep = 2;
        refreshTutorialCoachBounds();
    });
}

void Editor::assignTutorialRoute()
{
    const int destination = filterCutoffDestination();
    // A missing destination or a route the matrix cannot take shows the full-matrix warning and
    // ends the tutorial with focus restored.
    if (destination < 1 || ! matrix::assignRoute (matrixParameters, ModSource::lfo1, destination))
    {
        vimbrel::widgets::Toast::show (content, kMatrixFull, vimbrel::widgets::Toast::warning, kToastMs);
        endTutorial (true);
        return;
    }
    vimbrel::widgets::Toast::show (content, "LFO 1 now modulates Filter Cutoff", vimbrel::widgets::Toast::success, kToastMs);
    // On success focus is not restored to the saved component; the current page gets it instead,
    // next to the new route.
    endTutorial (false);
    if (workspaceHost != nullptr)
        workspaceHost->focusCurrentPage();
}

void Editor::endTutorial (bool restoreFocus)
{
    // Ending when no tutorial runs does nothing, so a second end after cancel or assign has no
    // effect.
    if (tutorialId.isEmpty())
        return;
    tutorialId.clear();
    tutorialStep = 0;
    if (coachOverlay != nullptr)
        coachOverlay->setVisible (false);
    // Drop highlights are cleared here, so none stay after any end.
    registry.clearDropHighlights();
    if (restoreFocus)
    {
        // The saved component gets the focus only if it is still showing; otherwise the current
        // page takes it.
        if (tutorialFocusReturn != nullptr && tutorialFocusReturn->isShowing())
            tutorialFocusReturn->grabKeyboardFocus();
        else if (workspaceHost != nullptr)
            workspaceHost->focusCurrentPage();
    }
    // The saved return is dropped on every end, whether or not it was used.
    tutorialFocusReturn = nullptr;
}
} // namespace selvane::ui
