/*
 * Runs the meter's ballistics and draws it. `setLevel` clamps the incoming dB and wakes the timer
 * if the display must move. Each timer callback calls `advance`, which steps the bar toward the
 * input and the peak line after the bar, repaints only when something moved and stops the timer
 * once both have settled. `paint` maps dB onto the height between `minDb` and `maxDb` and switches
 * colour at the warn and clip thresholds.
 */
#include "vimbrel/widgets/PeakLevelMeter.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"

#include <cmath>

namespace vimbrel::widgets
{
PeakLevelMeter::PeakLevelMeter()
{
    holdWhileWindowHidden (*this);
    // The meter only displays, so neither it nor any child takes clicks; they reach whatever lies
    // beneath it.
    setInterceptsMouseClicks (false, false);
    startTimerHz (SharedTimer::tickHz);
}

PeakLevelMeter::~PeakLevelMeter() { stopTimer(); }

void PeakLevelMeter::setLevel (float db)
{
    // NaN compares false with everything, so it is caught explicitly. For example, NaN gives -120,
    // -200 gives -120 and +12 gives `maxDb` (6).
    if (std::isnan (db) || db < floorDb)
        inputDb = floorDb;
    else
        inputDb = std::min (maxDb, db);
    // A settled meter has no timer running (an idle editor wakes for nothing): a new level starts it.
    if (! isTimerRunning() && (inputDb != shownDb || peakDb != shownDb))
        startTimerHz (SharedTimer::tickHz);
}

// Integer division turns the timer rate into whole 1/60 s steps. At 30 Hz, for example, each
// callback advances two ticks.
void PeakLevelMeter::timerCallback() { advance (ticksPerSecond / SharedTimer::tickHz); }

void PeakLevelMeter::advance (int ticks)
{
    const float lastShown = shownDb, lastPeak = peakDb;
    for (int i = 0; i < ticks; ++i)
    {
        // The bar jumps up to a louder input at once. It falls at most 0.6 dB a tick and never
        // below the input: a bar at -10 with the input at -20 shows -10.6 after one tick.
        shownDb = inputDb >= shownDb ? inputDb : std::max (shownDb - fallPerTickDb, inputDb);

        // The `>=` keeps the hold topped up for as long as the bar sits at the peak. The hold
        // counts down only once the bar drops below it.
        if (shownDb >= peakDb)
        {
            peakDb = shownDb;
            holdTicksLeft = holdTicks;
        }
        else if (holdTicksLeft > 0)
            --holdTicksLeft;
        else
            peakDb = std::max (peakDb - peakFallPerTickDb, shownDb);
    }

    // A silent meter stays still: no repaint while nothing moved.
    if (shownDb != lastShown || peakDb != lastPeak)
        repaint();
    // The meter has settled once the bar has reached the input and the peak line has come down to
    // the bar. The next `setLevel` that differs starts the timer again.
    if (shownDb == inputDb && peakDb == shownDb)
        stopTimer();
}

void PeakLevelMeter::paint (juce::Graphics& g)
{
    const auto& theme = theme::currentTheme();
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    theme::paintFilledSurface (g, bounds, theme::colour::surfacePanel, 2.0f, theme::colour::borderSubtle, 0.0f);

    const auto levelColour = [&] (float db, juce::Colour below) {
        return db >= clipDb ? theme.colour (theme::colour::semanticError)
               : db >= warnDb ? theme.colour (theme::colour::semanticWarn) : below;
    };
    // The guard returns 0 for an empty or inverted scale, which would otherwise divide by zero.
    const auto proportion = [&] (float db) { return minDb < maxDb ? juce::jlimit (0.0f, 1.0f, (db - minDb) / (maxDb - minDb)) : 0.0f; };

    if (minDb < maxDb)
    {
        const float t = proportion (shownDb);
        if (t > 0.0f)
        {
            // The bar fills from the bottom up. At t = 1 the top is `y` and the bar covers the
            // whole height.
            const float top = y + (1.0f - t) * h;
            g.setColour (levelColour (shownDb, theme.colour (theme::colour::accentDisplay)));
            g.fillRoundedRectangle (x, top, w, std::max (0.0f, y + h - top), 2.0f);
        }
    }

    // The peak line is a 2 px strip centred half a pixel above its height. It is drawn only while
    // the peak is above the bottom of the scale.
    if (peakDb > minDb)
    {
        const float t = proportion (peakDb);
        g.setColour (levelColour (peakDb, theme.colour (theme::colour::accentDisplay).brighter (0.2f)));
        g.fillRect (x, y + (1.0f - t) * h - 0.5f, w, 2.0f);
    }
}
} // namespace vimbrel::widgets
