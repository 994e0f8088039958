// Toasts come and go on their own, stacked upward; the peak meter rises at once, falls back at
// a fixed rate and holds its peak line, coloured by how close the level is to clipping.
#include "vimbrel/theme/Theme.h"
#include "vimbrel/widgets/PeakLevelMeter.h"
#include "vimbrel/widgets/Toast.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using vimbrel::widgets::PeakLevelMeter;
using vimbrel::widgets::Toast;
using namespace vimbrel::theme;

namespace
{
juce::Colour role (ColourRole r) { return currentTheme().colour (r); }

TEST (Toasts, FadeInStayFadeOutAndDeleteThemselvesOnTime)
{
    // Timers and the animator run on the real clock, and a busy machine only makes them late:
    // the test watches the whole life of the toast and checks the lower bounds exactly and the
    // upper bounds generously. The desktop's animator counts each step from its own previous tick,
    // so the fade starts with it idle: while an earlier test's animation runs, that tick can be long
    // past (a busy message thread holds the next one back), and the fade would count time from
    // before the toast was shown.
    ASSERT_TRUE (vimbrel::test::pumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 5000))
        << "an earlier animation never ended";
    juce::Component parent;
    parent.setSize (800, 600);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto toast = Toast::show (parent, "Route assigned", Toast::success, 1600);
    ASSERT_NE (toast, nullptr);
    EXPECT_EQ (toast->getParentComponent(), &parent);
    EXPECT_EQ (toast->getAlpha(), 0.0f);

    struct Sample { double ms; float alpha; };
    std::vector<Sample> samples;
    double deletedAt = -1.0;
    while (juce::Time::getMillisecondCounterHiRes() - start < 8000.0)
    {
        vimbrel::test::pumpMessages (5);
        const auto now = juce::Time::getMillisecondCounterHiRes() - start;
        if (toast == nullptr)
        {
            deletedAt = now;
            break;
        }
        samples.push_back ({ now, toast->isVisible() ? toast->getAlpha() : 0.0f });
    }

    ASSERT_GE (deletedAt, 0.0) << "the toast never deleted itself";
    EXPECT_GE (deletedAt, 240.0 + 1600.0 + 240.0 - 5.0); // fade in, stay, fade out
    EXPECT_LT (deletedAt, 240.0 + 1600.0 + 240.0 + 3000.0);
    EXPECT_EQ (parent.getNumChildComponents(), 0);

    const auto firstOpaque = std::find_if (samples.begin(), samples.end(), [] (const Sample& s) { return s.alpha == 1.0f; });
    ASSERT_NE (firstOpaque, samples.end()) << "the toast never became fully visible";
    EXPECT_GE (firstOpaque->ms, 240.0 - 40.0); // a fade, not a jump
    for (auto it = firstOpaque; it != samples.end() && it->ms < 240.0 + 1600.0 - 5.0; ++it)
        EXPECT_EQ (it->alpha, 1.0f) << "faded early at " << it->ms << " ms";
}

TEST (Toasts, NewerToastsSitAtTheBottomAndLiftTheOlderOnes)
{
    juce::Component parent;
    parent.setSize (800, 600);
    const auto a = Toast::show (parent, "one", Toast::info, 1600);
    const auto b = Toast::show (parent, "two", Toast::info, 1600);
    const auto c = Toast::show (parent, "three", Toast::info, 1600);
    EXPECT_EQ (c->getBounds(), juce::Rectangle<int> (190, 532, 420, 44));
    EXPECT_EQ (b->getY(), 600 - 120);
    EXPECT_EQ (a->getY(), 600 - 172);

    // The lift holds through the fade-in that was still running when it happened.
    vimbrel::test::pumpUntil ([&] { return a->getAlpha() == 1.0f && c->getAlpha() == 1.0f; }, 3000);
    EXPECT_EQ (c->getY(), 600 - 68);
    EXPECT_EQ (b->getY(), 600 - 120);
    EXPECT_EQ (a->getY(), 600 - 172);
    EXPECT_EQ (a->getAlpha(), 1.0f);
    bool self = true, children = true;
    a->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self); // clicks pass through to what is below
}

// In a band one toast tall (an editor's strip between its cards and its footer) the older toasts
// stand beside the newest, nearest first, and the oldest goes when no place is left: none rises
// out of the band or covers another.
TEST (Toasts, InABandOneToastTallOlderToastsStandBesideTheNewest)
{
    juce::Component parent;
    parent.setSize (1332, 926);
    Toast::setBottomClearance (parent, 76);
    Toast::setStackRoom (parent, 44);
    const juce::Rectangle<int> band (0, 926 - 76 - 8 - 44, 1332, 44);
    std::vector<juce::Component::SafePointer<Toast>> shown;
    for (const char* text : { "one", "two", "three", "four" })
        shown.push_back (Toast::show (parent, text, Toast::info, 1600));
    vimbrel::test::pumpMessages (400); // fades in and moves done
    const auto& [a, b, c, d] = std::tie (shown[0], shown[1], shown[2], shown[3]);
    EXPECT_EQ (d->getBounds(), juce::Rectangle<int> (456, band.getY(), 420, 44)) << "the newest in the middle";
    EXPECT_EQ (c->getBounds(), d->getBounds().translated (-432, 0)) << "the one before at its left";
    EXPECT_EQ (b->getBounds(), d->getBounds().translated (432, 0)) << "then at its right";
    EXPECT_TRUE (a == nullptr || ! a->isVisible() || a->getAlpha() < 1.0f) << "the oldest, with no place left, goes";
    for (const auto* t : { b.getComponent(), c.getComponent(), d.getComponent() })
    {
        EXPECT_TRUE (band.contains (t->getBounds())) << t->getText() << " " << t->getBounds().toString();
        EXPECT_EQ (t->getAlpha(), 1.0f) << t->getText();
    }
}

TEST (Toasts, ExtremeDurationsAreLimitedWithoutOverflow)
{
    juce::Component parent;
    parent.setSize (800, 600);
    struct Case { int requested, kept; };
    for (const auto& c : { Case { std::numeric_limits<int>::min(), 0 }, Case { -5, 0 }, Case { 1600, 1600 },
                           Case { std::numeric_limits<int>::max(), Toast::maximumDurationMs } })
        EXPECT_EQ (Toast::show (parent, "x", Toast::info, c.requested)->getDurationMs(), c.kept) << c.requested;
}

TEST (Toasts, AToastWhoseParentIsDeletedGoesAtOnce)
{
    auto parent = std::make_unique<juce::Component>();
    parent->setSize (800, 600);
    const auto toast = Toast::show (*parent, "orphan", Toast::warning, 60000);
    parent.reset();
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return toast == nullptr; }, 200));
}

TEST (Toasts, TextTakesTheColourOfItsTone)
{
    struct Case { Toast::Tone tone; ColourRole colour; };
    const Case cases[] { { Toast::info, colour::textPrimary }, { Toast::success, colour::accentPrimary }, { Toast::warning, colour::semanticWarn },
                         { Toast::error, colour::semanticError }, { 7, colour::textPrimary }, { -1, colour::textPrimary } };
    for (const auto& c : cases)
    {
        juce::Component parent;
        parent.setSize (800, 600);
        auto toast = Toast::show (parent, "MMMMMMMM HHHHHHHH", c.tone, 1600);
        toast->setAlpha (1.0f);
        const auto image = vimbrel::test::snapshot (*toast);
        int matching = 0, otherTones = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                matching += vimbrel::test::near (p, role (c.colour), 12) ? 1 : 0;
                for (auto other : { colour::textPrimary, colour::accentPrimary, colour::semanticWarn, colour::semanticError })
                    if (other != c.colour && vimbrel::test::near (p, role (other), 12))
                        ++otherTones;
            }
        EXPECT_GT (matching, 20) << c.tone;
        EXPECT_EQ (otherTones, 0) << c.tone;
    }
}

TEST (Toasts, AVeryLongTextStaysOnOneLineInTheToast)
{
    juce::Component parent;
    parent.setSize (800, 600);
    auto toast = Toast::show (parent, juce::String::repeatedString ("long text ", 1000), Toast::error, 1600);
    toast->setAlpha (1.0f);
    const auto image = vimbrel::test::snapshot (*toast);
    EXPECT_EQ (image.getWidth(), 420);
    // The text is fitted into its margins: the 16 px side bands hold nothing but the surface.
    EXPECT_EQ (vimbrel::test::countPixelsUnlike (image, { 4, 4, 10, 36 }, vimbrel::test::pixel (image, 4, 22), 8), 0);
    EXPECT_GT (vimbrel::test::countPixelsUnlike (image, { 16, 4, 388, 36 }, vimbrel::test::pixel (image, 4, 22), 8), 100);
    EXPECT_EQ (toast->getTitle().length(), 10000);
}

//==============================================================================
class Meter : public ::testing::Test
{
protected:
    void SetUp() override { meter.setSize (10, 66); }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            meter.advance();
    }

    juce::Colour at (int y) { return vimbrel::test::pixel (vimbrel::test::snapshot (meter), 5, y); }

    PeakLevelMeter meter;
};

TEST_F (Meter, BarHeightAndColourFollowTheLevel)
{
    // On a 66 px meter of -60..+6 dB each dB is one pixel.
    struct Case { float db; int top; ColourRole colour; };
    const Case cases[] { { 0.0f, 6, colour::semanticError }, { -0.5f, 6, colour::semanticError }, { -3.0f, 9, colour::semanticWarn },
                         { -6.0f, 12, colour::semanticWarn }, { -20.0f, 26, colour::accentDisplay }, { 12.0f, 0, colour::semanticError } };
    for (const auto& c : cases)
    {
        PeakLevelMeter m;
        m.setSize (10, 66);
        m.setLevel (c.db);
        m.advance();
        const auto image = vimbrel::test::snapshot (m);
        EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, 5, 50), role (c.colour), 2)) << c.db;
        EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, 5, c.top + 3), role (c.colour), 2)) << c.db;
        if (c.top > 3)
        {
            EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, 5, c.top - 3), role (colour::surfacePanel), 2)) << c.db;
        }
    }
}

TEST_F (Meter, FallsBackAtAFixedRateAndHoldsItsPeakLine)
{
    meter.setLevel (0.0f);
    ticks (1);
    meter.setLevel (-120.0f);
    for (int i = 1; i <= 100; ++i)
    {
        ticks (1);
        EXPECT_NEAR (meter.getShownDb(), -0.6f * static_cast<float> (i), 1.0e-3f) << i;
        EXPECT_GE (meter.getPeakDb(), meter.getShownDb());
        if (i <= 60)
            EXPECT_EQ (meter.getPeakDb(), 0.0f) << i;
        else
            EXPECT_NEAR (meter.getPeakDb(), -0.23333333f * static_cast<float> (i - 60), 1.0e-3f) << i;
    }
    EXPECT_NEAR (meter.getShownDb(), -60.0f, 1.0e-3f);

    // Then the bar keeps falling below the scale; the line never falls under it.
    ticks (600);
    EXPECT_EQ (meter.getShownDb(), -120.0f);
    EXPECT_EQ (meter.getPeakDb(), -120.0f);
}

TEST_F (Meter, ShowsNothingAtOrBelowTheBottomOfTheScale)
{
    // Away from the rounded corners the whole meter is its panel.
    const juce::Rectangle<int> inside { 2, 2, 6, 62 };
    const auto empty = [&] { return vimbrel::test::countPixelsUnlike (vimbrel::test::snapshot (meter), inside, role (colour::surfacePanel), 3); };
    EXPECT_EQ (empty(), 0); // a fresh meter
    for (float db : { -60.0f, -80.0f, -1.0e30f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        PeakLevelMeter m;
        m.setSize (10, 66);
        m.setLevel (db);
        m.advance();
        EXPECT_EQ (vimbrel::test::countPixelsUnlike (vimbrel::test::snapshot (m), inside, role (colour::surfacePanel), 3), 0) << db;
        if (! (db >= -120.0f))
        {
            EXPECT_EQ (m.getShownDb(), -120.0f) << db;
        }
    }
}

TEST_F (Meter, LevelsAboveTheScaleFillItAndNeverBecomeNonFinite)
{
    for (float db : { 12.0f, 1.0e30f, std::numeric_limits<float>::infinity() })
    {
        meter.setLevel (db);
        ticks (1);
        EXPECT_EQ (meter.getShownDb(), 6.0f) << db;
        EXPECT_TRUE (vimbrel::test::near (at (1), role (colour::semanticError), 2)) << db;
    }
}

TEST_F (Meter, APeakLineMarksTheHeldLevel)
{
    meter.setLevel (-20.0f);
    ticks (1);
    meter.setLevel (-120.0f);
    ticks (30); // the bar has fallen 18 dB, the line still holds at -20 dB (y = 26)
    const auto image = vimbrel::test::snapshot (meter);
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, 5, 26), role (colour::accentDisplay).brighter (0.2f), 3));
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, 5, 34), role (colour::surfacePanel), 2));
}
} // namespace
