// A section that is off looks off at a glance, in a dark and a light theme: every bypassed effect,
// the filter and drive switched off, and the oscillator, sub and noise at their level's floor. Its
// pictures lose their accent colours (arcs, displays, selections) against the same card on, while
// its texts keep 3:1 on what is behind them.
#include "DrawnText.h"
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/shell/WorkspaceHost.h"
#include "ui/widgets/effects/FxPage.h"
#include "ui/widgets/sound/SingleCanvasView.h"
#include "vimbrel/theme/ThemeJson.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/OffLook.h"

#include <algorithm>
#include <functional>
#include <map>

namespace selvane::test
{
namespace
{
// Drawn at 200 %: the stems of the smallest texts then hold pixels of the text's own colour.
constexpr float kScale = 2.0f;

// Pixels in a clear colour: an accent, an arc, a display's trace. Greys and the muted tints of
// surfaces stay under the bar. What lies in `skip` (the section's own switch, and what works
// whether it is on or not) is not counted.
int colourfulPixels (const juce::Image& image, const juce::RectangleList<int>& skip)
{
    int count = 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            if (skip.containsPoint ({ x, y }))
                continue;
            const auto c = data.getPixelColour (x, y);
            const int hi = std::max ({ c.getRed(), c.getGreen(), c.getBlue() });
            const int lo = std::min ({ c.getRed(), c.getGreen(), c.getBlue() });
            if (hi - lo >= 64)
                ++count;
        }
    return count;
}

// The knobs' dials in the card, in the picture's pixels: where their value arcs are drawn.
juce::RectangleList<int> dialsOf (juce::Component& card)
{
    juce::RectangleList<int> dials;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
        if (auto* knob = dynamic_cast<vimbrel::widgets::Knob*> (&c); knob != nullptr && knob->isShowing())
        {
            const auto b = card.getLocalArea (knob, knob->getLocalBounds());
            dials.add ((b.withHeight (juce::jmin (b.getWidth(), b.getHeight(), 48)).toFloat() * kScale).getSmallestIntegerContainer());
        }
        for (auto* child : c.getChildren())
            find (*child);
    };
    find (card);
    return dials;
}

// Pixels in the dials that change clearly (1.8:1 or more) from one picture to the other: the value
// arcs, when one of the pictures draws them faint. Dimming a dial as a whole changes it less.
int changedDialPixels (const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>& dials)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (const auto& r : dials)
        for (int y = juce::jmax (0, r.getY()); y < juce::jmin (da.height, db.height, r.getBottom()); ++y)
            for (int x = juce::jmax (0, r.getX()); x < juce::jmin (da.width, db.width, r.getRight()); ++x)
                if (vimbrel::theme::contrastRatio (da.getPixelColour (x, y), db.getPixelColour (x, y)) >= 1.8f)
                    ++count;
    return count;
}

// Each line of text in the picture, read against its own box: the ground is the box's median
// lightness, the text its pixel farthest from it. Returns the failures and counts the lines.
juce::StringArray faintTexts (juce::Component& card, const juce::Image& picture, int& lines)
{
    juce::StringArray failures;
    const auto recorded = drawn::render (card, kScale, true);
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    for (const auto& run : drawn::runsOf (recorded.glyphs))
    {
        const auto box = run.box.getIntersection ({ 0, 0, data.width, data.height });
        if (box.getHeight() < 6 || box.getWidth() < 4 || run.text.trim().isEmpty())
            continue;
        // The ground: the commonest colour around and under the text.
        std::map<juce::uint32, int> counts;
        const auto around = box.expanded (4).getIntersection ({ 0, 0, data.width, data.height });
        for (int y = around.getY(); y < around.getBottom(); ++y)
            for (int x = around.getX(); x < around.getRight(); ++x)
                ++counts[data.getPixelColour (x, y).getARGB()];
        const auto ground = juce::Colour (std::max_element (counts.begin(), counts.end(), [] (const auto& a, const auto& b) {
                                              return a.second < b.second;
                                          })->first);
        float best = 1.0f;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                best = std::max (best, vimbrel::theme::contrastRatio (data.getPixelColour (x, y), ground));
        ++lines;
        if (best < 3.0f)
            failures.add ("\"" + run.text + "\" " + juce::String (best, 2) + " at " + (run.box.toFloat() / kScale).toString());
    }
    return failures;
}

struct OffCase
{
    const char* name;
    bool effects;
    int card; // a Sound card slot, or an index of FxPage::getCards()
    const char* parameterId;
    float on, off; // in the parameter's own units
};

const OffCase kCases[] {
    { "multiband drive", true, 0, "mbdEnable", 1.0f, 0.0f },
    { "mod FX", true, 1, "modFxEnable", 1.0f, 0.0f },
    { "post EQ", true, 2, "postEqEnable", 1.0f, 0.0f },
    { "delay", true, 3, "delayEnable", 1.0f, 0.0f },
    { "reverb", true, 4, "reverbEnable", 1.0f, 0.0f },
    { "bit crush", true, 5, "crushEnable", 1.0f, 0.0f },
    { "limiter", true, 6, "limiterEnable", 1.0f, 0.0f },
    { "filter", false, ui::views::SingleCanvasView::filter, "filterEnabled", 1.0f, 0.0f },
    { "drive", false, ui::views::SingleCanvasView::drive, "driveMix", 1.0f, 0.0f },
    { "osc 2 silent", false, ui::views::SingleCanvasView::oscillator2, "osc2Level", 0.0f, -120.0f },
    { "sub off", false, ui::views::SingleCanvasView::sub, "subLevel", -6.0f, -140.0f },
    { "noise off", false, ui::views::SingleCanvasView::noise, "noiseLevel", -12.0f, -120.0f },
};

class OffLook : public EditorCase
{
};

TEST_F (OffLook, AnOffSectionLosesItsAccentsAndKeepsItsTextsLegible)
{
    auto& e = openEditor();
    vimbrel::test::DesktopWindow window (e, { 0, 0, e.getWidth(), e.getHeight() });
    auto* host = e.getWorkspaceHost();
    auto* sound = host->getSoundView();
    // Every knob away from its end, so each arc has a length to show.
    setReal (processor, "filterEnvAmount", 12.0f);
    setReal (processor, "drive", 12.0f);
    for (const juce::String theme : { "dark", "light" })
    {
        e.applyAppearanceMode (theme);
        for (const auto& c : kCases)
        {
            SCOPED_TRACE (theme + " " + c.name);
            e.setActivePage (c.effects ? ui::MainPage::Effects : ui::MainPage::Sound);
            juce::Component* card = c.effects ? static_cast<juce::Component*> (
                                                    dynamic_cast<ui::widgets::FxPage&> (*host->getPageComponent (3)).getCards()[(size_t) c.card])
                                              : sound->getCard (c.card);
            ASSERT_NE (card, nullptr);
            auto* frame = dynamic_cast<vimbrel::widgets::SectionFrame*> (card);
            ASSERT_NE (frame, nullptr);
            const auto picture = [&] (float value) {
                setReal (processor, c.parameterId, value);
                EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return frame->hasOffBand() == (value == c.off); }));
                vimbrel::test::pumpMessages (10);
                return card->createComponentSnapshot (card->getLocalBounds(), true, kScale);
            };
            const auto on = picture (c.on);
            const auto off = picture (c.off);
            // The switch, and what stays live while the section is off (the post EQ card's mono-low
            // stage), keep their full look.
            juce::RectangleList<int> skip;
            for (auto* child : card->getChildren())
                if (child->isVisible() && child->getAlpha() > 0.99f && dynamic_cast<vimbrel::widgets::SectionHeader*> (child) == nullptr)
                    skip.add ((child->getBoundsInParent().toFloat() * kScale).getSmallestIntegerContainer());
            const int before = colourfulPixels (on, skip), after = colourfulPixels (off, skip);
            EXPECT_LT (after, before / 12 + 4) << "off, its accents are grey: " << after << " of " << before;
            const auto dials = dialsOf (*card);
            EXPECT_GE (changedDialPixels (on, off, dials), 40) << "off, its arcs are faint";
            int lines = 0;
            const auto failures = faintTexts (*card, off, lines);
            EXPECT_GE (lines, 3);
            EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
            setReal (processor, c.parameterId, c.on);
        }
    }
}

// The muting keeps each colour's relative luminance, so a text keeps its contrast to anything
// behind it that is greyed with it.
TEST (OffLookColours, GreyingKeepsEachColoursLuminance)
{
    for (const auto colour : { juce::Colour (0xffe8a33d), juce::Colour (0xff3d8be8), juce::Colour (0xff20c060), juce::Colour (0xff808080),
                               juce::Colour (0xff101418), juce::Colour (0xfff4f0e8) })
    {
        const auto grey = vimbrel::widgets::off_look::greyed (colour);
        EXPECT_EQ (grey.getRed(), grey.getGreen());
        EXPECT_EQ (grey.getGreen(), grey.getBlue());
        EXPECT_NEAR (vimbrel::theme::contrastRatio (grey, colour), 1.0f, 0.03f) << colour.toDisplayString (false);
    }
}
} // namespace
} // namespace selvane::test
