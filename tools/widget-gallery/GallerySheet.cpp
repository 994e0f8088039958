/*
 * Draws the scaled gallery pages and pastes real components into them. Sheet's picture is sized at
 * width and height times scale, and draw runs each painter under that scale transform, so callers
 * work in unscaled page coordinates. place snapshots a component at the scale, optionally while it
 * sits in an on-screen window with keyboard focus, then pastes it at the scaled position.
 * embeddedIcon turns an icon file name into the matching binary resource name.
 */
#include "GallerySheet.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"

#include <SelvaneAssets.h>

namespace juce
{
// The platform's single-step dispatcher, as the widget tests use it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace gallery
{
namespace
{
using namespace vimbrel::theme;

// Focus needs a real window, so place skips focus hosting when there is no primary display.
bool haveDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

// Delivers pending messages for a moment (focus changes arrive as messages).
void settle()
{
    // Keeps pumping for 60 milliseconds: it drains the queue, then sleeps 2 milliseconds, so that
    // messages posted while it drains are still delivered.
    const auto end = juce::Time::getMillisecondCounter() + 60;
    while (juce::Time::getMillisecondCounter() < end)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (2);
    }
}

// Holds a component in an on-screen window long enough to give it the keyboard focus.
struct FocusHost : juce::Component
{
    // Records the sample's parent and bounds so the destructor can put it back where it was.
    explicit FocusHost (juce::Component& c) : sample (c), oldParent (c.getParentComponent()), oldBounds (c.getBounds())
    {
        setSize (sample.getWidth() + 20, sample.getHeight() + 20);
        addAndMakeVisible (sample);
        sample.setTopLeftPosition (10, 10);
        addToDesktop (0);
        setVisible (true);
        toFront (true);
        settle();
        // Focus is requested only after the window has settled, and the queue is pumped again
        // because the focus change itself arrives as a message.
        sample.grabKeyboardFocus();
        settle();
    }
    ~FocusHost() override
    {
        removeChildComponent (&sample);
        // A sample that had no parent stays detached after the host is removed.
        if (oldParent != nullptr)
            oldParent->addChildComponent (sample);
        sample.setBounds (oldBounds);
        removeFromDesktop();
    }
    juce::Component& sample;
    juce::Component* oldParent;
    juce::Rectangle<int> oldBounds;
};
} // namespace

Sheet::Sheet (int width, int height, const juce::String& title, float scaleToUse) : scale (scaleToUse)
{
    // Pixel size is the page size times scale, so a 400-pixel page at 1.5 becomes 600 pixels.
    picture = juce::Image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (width) * scale), juce::roundToInt (static_cast<float> (height) * scale), true);
    draw ([&] (juce::Graphics& g) {
        paintSurface (g, { 0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height) }, surface::appCanvas);
        // At 1.5 the title gets the suffix "  (150 %)"; at 1.0 no suffix is added.
        drawText (g, text::title, title + (scale != 1.0f ? juce::String ("  (") + juce::String (juce::roundToInt (scale * 100.0f)) + " %)" : juce::String()),
                  { 24, 12, width - 48, 24 }, currentTheme().colour (colour::textPrimary), juce::Justification::centredLeft);
    });
}

void Sheet::draw (const std::function<void (juce::Graphics&)>& paint)
{
    // Each call makes a new Graphics, so the scale transform applies once and never stacks.
    juce::Graphics g (picture);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
}

void Sheet::heading (const juce::String& text, int x, int y)
{
    draw ([&] (juce::Graphics& g) {
        drawText (g, text::overline, text, { x, y, 900, 16 }, currentTheme().colour (colour::textMuted), juce::Justification::centredLeft);
    });
}

void Sheet::place (juce::Component& component, int x, int y, const juce::String& caption, bool focused)
{
    std::unique_ptr<FocusHost> host;
    if (focused && haveDisplay())
        host = std::make_unique<FocusHost> (component);
    // The snapshot is taken while the host still holds focus. The host is then destroyed, which
    // returns the component before anything is drawn.
    const auto snapshot = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    host.reset();
    {
        juce::Graphics g (picture);
        // The snapshot is already scaled, so it is drawn without the transform, and only its
        // position is scaled by hand.
        g.drawImageAt (snapshot, juce::roundToInt (static_cast<float> (x) * scale), juce::roundToInt (static_cast<float> (y) * scale));
    }
    if (caption.isNotEmpty())
        draw ([&] (juce::Graphics& g) {
            // The caption goes 4 pixels below the component and is at least 90 pixels wide.
            drawText (g, text::caption, caption, { x, y + component.getHeight() + 4, juce::jmax (component.getWidth(), 90), 14 },
                      currentTheme().colour (colour::textMuted), juce::Justification::centredLeft);
        });
}

std::unique_ptr<juce::Drawable> embeddedIcon (const char* file)
{
    // Resource names drop the hyphens and add "_svg", so "folder-open" becomes "folderopen_svg";
    // an unknown name gives nullptr.
    const auto name = juce::String (file).removeCharacters ("-") + "_svg";
    int size = 0;
    if (auto* data = SelvaneAssets::getNamedResource (name.toRawUTF8(), size))
        return juce::Drawable::createFromImageData (data, static_cast<size_t> (size));
    return nullptr;
}
} // namespace gallery
