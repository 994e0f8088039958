// An editor whose window is out of sight stops its animations: nothing ticks the LFO preview and
// nothing is painted while the window is unmapped, and both go on, with the window painted
// whole, once it is mapped again.
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/shell/WorkspaceHost.h"
#include "ui/widgets/common/ShowingCheck.h"
#include "ui/widgets/sound/LfoCard.h"
#include "ui/widgets/sound/SingleCanvasView.h"
#include "vimbrel/widgets/SharedTimer.h"

#include <algorithm>

namespace selvane::test
{
namespace
{
// The window's peer asks its component's look for a context once per paint.
struct PaintCountingLook : juce::LookAndFeel_V4
{
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& image, juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& clip) override
    {
        ++paints;
        largest = std::max (largest, clip.getBounds().getWidth() * clip.getBounds().getHeight());
        return juce::LookAndFeel_V4::createGraphicsContext (image, origin, clip);
    }
    int paints = 0, largest = 0;
};

// The editor's window: counts what the editor paints, and nothing else.
struct CountingWindow : juce::Component
{
    explicit CountingWindow (juce::Component& c) : content (c)
    {
        setLookAndFeel (&look);
        addAndMakeVisible (content);
    }
    ~CountingWindow() override
    {
        removeChildComponent (&content);
        setLookAndFeel (nullptr);
    }
    void resized() override { content.setBounds (getLocalBounds()); }
    juce::Component& content;
    PaintCountingLook look;
};

class HiddenEditor : public EditorCase
{
};
} // namespace

TEST_F (HiddenEditor, AnUnmappedWindowTicksAndPaintsNothingAndGoesOnWhenMappedAgain)
{
    auto& e = openEditor();
    e.setActivePage (ui::MainPage::Sound);
    auto* lfo = dynamic_cast<ui::widgets::LfoCard*> (e.getWorkspaceHost()->getSoundView()->getCard (ui::views::SingleCanvasView::lfo));
    ASSERT_NE (lfo, nullptr);
    auto& preview = lfo->getPreview();
    CountingWindow window (e);
    vimbrel::test::DesktopWindow shown (window, { 0, 0, e.getWidth(), e.getHeight() });

    // Shown: the preview scrolls and the window paints about 30 times a second.
    const float start = preview.getPhase();
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return preview.getPhase() != start && window.look.paints > 5; }));
    EXPECT_FALSE (vimbrel::widgets::SharedTimer::isWindowHidden (e));

    shown.peer().setVisible (false); // unmapped, as a window manager minimises it
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return vimbrel::widgets::SharedTimer::isWindowHidden (e); }, 1000));
    EXPECT_TRUE (preview.isShowing()) << "JUCE cannot tell: its window is only unmapped";
    // A frame asked for just before the unmapping may still be painted (a slow paint on a loaded
    // machine holds the next one back): wait until the paints stop, which they never would if the
    // animations went on.
    ASSERT_TRUE (vimbrel::test::pumpUntil (
        [&, last = -1, since = juce::Time::getMillisecondCounterHiRes()]() mutable
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (window.look.paints != last)
                last = window.look.paints, since = now;
            return now - since >= 300.0;
        },
        5000))
        << "the window went on painting after it was unmapped";
    const float frozen = preview.getPhase();
    window.look.paints = window.look.largest = 0;
    vimbrel::test::pumpMessages (800);
    EXPECT_EQ (window.look.paints, 0);
    EXPECT_EQ (preview.getPhase(), frozen);

    shown.peer().setVisible (true);
    ASSERT_TRUE (vimbrel::test::pumpUntil ([&] { return ! vimbrel::widgets::SharedTimer::isWindowHidden (e); }, 1000));
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return preview.getPhase() != frozen && window.look.paints > 5; }));
    EXPECT_GE (window.look.largest, e.getWidth() * e.getHeight()) << "no stale picture: the window painted whole on its return";
}

// The Perform page's polls ask whether they can be seen on every tick. In a window whose frames'
// watcher already asks the window system, the check takes that watcher's answer (no round trip of
// its own): it goes false once the window is unmapped and true again once it is mapped; a hidden
// parent answers at once, and a window with no watcher is still asked.
TEST (ShowingChecks, AWatchedWindowIsAnsweredByItsWatcher)
{
    juce::Component window, card, inner;
    window.addAndMakeVisible (card);
    card.addAndMakeVisible (inner);
    card.setBounds (0, 0, 100, 100);
    inner.setBounds (0, 0, 50, 50);
    ui::widgets::ShowingCheck check;
    {
        vimbrel::test::DesktopWindow unwatched (window, { 0, 0, 200, 100 });
        EXPECT_FALSE (vimbrel::widgets::SharedTimer::isWindowWatched (inner));
        EXPECT_TRUE (check (inner)) << "no watcher: the window itself is asked";
    }
    EXPECT_FALSE (check (inner)) << "off the desktop";

    vimbrel::widgets::SharedClockFrames frames (window);
    vimbrel::test::DesktopWindow shown (window, { 0, 0, 200, 100 });
    EXPECT_TRUE (vimbrel::widgets::SharedTimer::isWindowWatched (inner));
    EXPECT_TRUE (check (inner));

    shown.peer().setVisible (false);
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return ! check (inner); }, 1000)) << "unmapped";
    shown.peer().setVisible (true);
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return check (inner); }, 1000)) << "mapped again";

    card.setVisible (false);
    EXPECT_FALSE (check (inner)) << "a hidden parent, at once";
    card.setVisible (true);
    EXPECT_TRUE (check (inner));
}
} // namespace selvane::test
