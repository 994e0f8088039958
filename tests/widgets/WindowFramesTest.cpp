// What a window repaints reaches the screen, whatever the frame's size. The product's window code
// sends a small frame through the X connection and a large one through a shared-memory image,
// whose completion the window waits for before it paints again: frames of each kind in turn must
// each show where they were painted, and none may hold the next one back.
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vimbrel::test
{
namespace
{
// An opaque window that fills one patch with a colour of the test's choosing.
struct PatchWindow : juce::Component
{
    PatchWindow() { setOpaque (true); }
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::black);
        g.setColour (colour);
        g.fillRect (patch);
    }
    juce::Rectangle<int> patch;
    juce::Colour colour = juce::Colours::black;
    int paints = 0;
};

// Counts the presses and releases that reach it.
struct ClickCounter : juce::Component
{
    ClickCounter() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }
    int downs = 0, ups = 0;
};

bool showsOnly (const juce::Image& shown, juce::Colour colour)
{
    if (! shown.isValid())
        return false;
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            if (shown.getPixelAt (x, y).getARGB() != colour.getARGB())
                return false;
    return true;
}

// The pixels of `around` that lie outside `inside`, both relative to the same origin, as they
// were and as they are, differ nowhere.
bool ringUnchanged (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> inside)
{
    if (! before.isValid() || ! after.isValid())
        return false;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (! inside.contains (x, y) && before.getPixelAt (x, y) != after.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (WindowFrames, SmallAndLargeFramesInTurnEachReachTheScreenWhereTheyWerePainted)
{
    PatchWindow window;
    DesktopWindow shown (window, { 40, 40, 420, 420 });
    ASSERT_DOUBLE_EQ (shown.peer().getPlatformScaleFactor(), 1.0);
    ASSERT_TRUE (pumpUntil ([&] { return window.paints > 0; }));

    struct Frame
    {
        const char* size;
        juce::Rectangle<int> patch;
    };
    // 16 pixels; 14,400, near the most that go through the connection; 160,000, through shared
    // memory; each size after each other, off the window's corner so the image's offset shows.
    const Frame frames[] = { { "tiny", { 13, 17, 4, 4 } },    { "small", { 21, 30, 120, 120 } }, { "large", { 6, 9, 400, 400 } },
                             { "small", { 50, 61, 119, 121 } }, { "tiny", { 300, 200, 4, 4 } },  { "large", { 9, 6, 400, 400 } },
                             { "tiny", { 3, 3, 4, 4 } } };
    const juce::Colour colours[] = { juce::Colour (0xffe03010), juce::Colour (0xff10c040), juce::Colour (0xff2040f0), juce::Colour (0xfff0d020) };
    int step = 0;
    for (const auto& frame : frames)
    {
        SCOPED_TRACE (juce::String (frame.size) + " frame " + juce::String (step));
        const auto around = frame.patch.expanded (3).getIntersection (window.getLocalBounds());
        const auto before = windowPixelsOnScreen (shown.peer(), around);
        window.patch = frame.patch;
        window.colour = colours[step++ % std::size (colours)];
        const int paints = window.paints;
        window.repaint (frame.patch);
        ASSERT_TRUE (pumpUntil ([&] { return window.paints > paints; })) << "the frame was never painted";
        EXPECT_TRUE (pumpUntil ([&] { return showsOnly (windowPixelsOnScreen (shown.peer(), frame.patch), window.colour); }))
            << "the frame never reached the screen";
        EXPECT_TRUE (ringUnchanged (before, windowPixelsOnScreen (shown.peer(), around), frame.patch - around.getPosition()))
            << "the frame reached past its own area";
    }
}

// A click the X server delivered while the message thread was busy sits on JUCE's connection; any
// round trip of the window code (a paint's completion check, a pointer query) reads it into
// Xlib's queue, and the event loop, which waits for the connection to become readable, would
// leave it there until something else arrived: a button clicked with the pointer held still
// answered only when the pointer next moved. It must be handled with nothing more arriving.
TEST (WindowFrames, AClickAlreadyReadIntoXlibsQueueIsHandledWithNothingMoreArriving)
{
    ClickCounter window;
    DesktopWindow shown (window, { 60, 60, 200, 200 });
    ASSERT_TRUE (clickReadButNotHandled (shown.peer(), { 100, 100 }));
    runLoopAlone ([&] { return window.ups > 0; }, 2000);
    EXPECT_EQ (window.downs, 1);
    EXPECT_EQ (window.ups, 1);
}
} // namespace vimbrel::test
