#include "vimbrel/widgets/Toast.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/Deferred.h"

#include <cmath>
#include <algorithm>
#include <vector>

namespace vimbrel::widgets
{
namespace
{
theme::ColourRole textColourFor (Toast::Tone tone)
{
    switch (tone)
    {
        case Toast::success: return theme::colour::accentPrimary;
        case Toast::warning: return theme::colour::semanticWarn;
        case Toast::error: return theme::colour::semanticError;
        default: return theme::colour::textPrimary;
    }
}
const juce::Identifier clearanceProperty { "vimbrelToastBottomClearance" };
const juce::Identifier roomProperty { "vimbrelToastStackRoom" };
constexpr int clearanceGap = 8, besideGap = 12;
} // namespace

void Toast::setBottomClearance (juce::Component& parent, int pixels) { parent.getProperties().set (clearanceProperty, std::max (0, pixels)); }
void Toast::setStackRoom (juce::Component& parent, int pixels) { parent.getProperties().set (roomProperty, std::max (0, pixels)); }

juce::Component::SafePointer<Toast> Toast::show (juce::Component& parent, juce::String text, Tone tone, int durationMs)
{
    const auto p = parent.getLocalBounds();
    const int clearance = parent.getProperties().getWithDefault (clearanceProperty, 0);
    const int room = parent.getProperties().getWithDefault (roomProperty, 0);
    const int top = clearance > 0 ? p.getBottom() - clearance - clearanceGap - height : p.getBottom() - bottomOffset;
    const juce::Rectangle<int> newest (p.getX() + p.getWidth() / 2 - width / 2, top, width, height);

    // The toasts already there, newest first.
    std::vector<Toast*> older;
    for (auto* child : parent.getChildren())
        if (auto* t = dynamic_cast<Toast*> (child))
            older.insert (older.begin(), t);
    if (room == 0 || height + stackStep <= room)
    {
        for (auto* t : older)
            t->liftBy (stackStep);
    }
    else
    {
        // Beside the newest in the band: places nearest first, alternately left and right.
        std::vector<juce::Rectangle<int>> places;
        for (int step = 1; places.size() < older.size() && step <= p.getWidth() / width; ++step)
        {
            const auto left = newest.translated (-step * (width + besideGap), 0), right = newest.translated (step * (width + besideGap), 0);
            const bool leftFits = p.contains (left), rightFits = p.contains (right);
            if (! leftFits && ! rightFits)
                break;
            for (const auto& place : { left, right })
                if (p.contains (place))
                    places.push_back (place);
        }
        // A toast already fading out is left to finish where it is.
        older.erase (std::remove_if (older.begin(), older.end(), [] (Toast* t) { return t->fadeScheduled; }), older.end());
        for (size_t i = 0; i < older.size(); ++i)
        {
            if (i < places.size())
                older[i]->moveTo (places[i]);
            else
                older[i]->scheduleFade();
        }
    }

    auto* toast = new Toast (std::move (text), tone, durationMs);
    parent.addAndMakeVisible (toast);
    toast->setBounds (newest);
    toast->setAlpha (0.0f);
    juce::Desktop::getInstance().getAnimator().fadeIn (toast, fadeMs);

    toast->wakeAt (juce::Time::getMillisecondCounterHiRes() + fadeMs + toast->durationMs);
    return toast;
}

Toast::Toast (juce::String t, Tone newTone, int duration)
    : text (std::move (t)), tone (newTone), durationMs (juce::jlimit (0, maximumDurationMs, duration))
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setAccessible (true);
    setTitle (text);
    setDescription (text);
}

// The animator moves a fading-in toast towards the bounds it had when the fade began, which would
// pull a lifted toast back down onto the new one: the rest of the fade restarts from the new place.
void Toast::liftBy (int pixels) { moveTo (getBounds().translated (0, -pixels)); }

void Toast::moveTo (juce::Rectangle<int> lifted)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (! isVisible() || ! animator.isAnimating (this)) // not fading in (a fade-out runs on a proxy)
    {
        setBounds (lifted);
        return;
    }
    animator.cancelAnimation (this, false);
    setBounds (lifted);
    const int remainingMs = std::max (1, juce::roundToInt ((1.0f - getAlpha()) * static_cast<float> (fadeMs)));
    animator.animateComponent (this, lifted, 1.0f, remainingMs, false, 1.0, 1.0);
}

Toast::~Toast()
{
    stopTimer();
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
}

void Toast::scheduleFade()
{
    if (fadeScheduled)
        return;
    fadeScheduled = true;
    juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeMs);
    wakeAt (juce::Time::getMillisecondCounterHiRes() + fadeMs);
}

void Toast::wakeAt (double dueMs)
{
    wakeMs = dueMs;
    startTimer (std::max (1, static_cast<int> (std::ceil (wakeMs - juce::Time::getMillisecondCounterHiRes()))));
}

// JUCE's timer thread counts a new timer from its own last wake-up, so a delay can end early by as
// long as the thread had slept: check the clock and wait out the rest.
void Toast::timerCallback()
{
    if (juce::Time::getMillisecondCounterHiRes() < wakeMs)
    {
        wakeAt (wakeMs);
        return;
    }
    stopTimer();
    if (fadeScheduled)
        requestDeletion();
    else
        scheduleFade();
}

// Deleted once whatever let the toast go (its fade's end, its parent's teardown) has returned.
void Toast::requestDeletion()
{
    if (deletionRequested)
        return;
    deletionRequested = true;
    stopTimer();
    ComponentDeleter::deleteSoon (*this);
}

// A toast whose parent went away has nowhere to show: it goes at once rather than waiting for
// its timers.
void Toast::parentHierarchyChanged()
{
    if (getParentComponent() != nullptr)
        everHadParent = true;
    else if (everHadParent)
        requestDeletion();
}

void Toast::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    theme::paintElevation (g, b, 2, 4.0f);
    theme::paintFilledSurface (g, b, theme::colour::surfaceRaised, 4.0f, theme::colour::borderSubtle, 1.0f);
    const juce::Rectangle<int> textArea (16, 0, std::max (0, getWidth() - 32), getHeight());
    theme::drawText (g, theme::text::body, text, textArea, theme::currentTheme().colour (textColourFor (tone)), juce::Justification::centred);
}

std::unique_ptr<juce::AccessibilityHandler> Toast::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::tooltip);
}
} // namespace vimbrel::widgets
