// Every text the editor draws is legible where it lands, in every built-in theme, dark and light:
// each page with the header and footer, the browser, the settings and help panels, the dialogs,
// switched-off and bypassed cards and the header's synced tempo are drawn, and each line of text
// is measured against the pixels behind it (the same picture drawn without its text).
#include "DrawnText.h"
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/Palette.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/ThemeJson.h"
#include "vimbrel/widgets/DialogOwner.h"
#include "vimbrel/widgets/FloatingPanel.h"

#include <cmath>

namespace selvane::test
{
namespace
{
// Drawn at 150 %: the stems of the smallest texts are then wide enough to hold pixels of the text's
// own colour, which is what the rule is about.
constexpr float kMeasureScale = 1.5f;

float contrastOf (juce::Colour a, juce::Colour b) { return vimbrel::theme::contrastRatio (a, b); }

// The theme files' rule: 4.5:1 for text; 3:1 for disabled text, text on a switched-off or bypassed
// card (dimmed to a third or so) and large text.
float minimumFor (const drawn::Glyph& g)
{
    const bool dimmed = g.layerOpacity < 0.8f;
    const bool disabled = g.fill.withAlpha (1.0f) == ui::palette[ui::token::textDisabled].withAlpha (1.0f);
    const bool large = g.height >= 24.0f;
    return dimmed || disabled || large ? 3.0f : 4.5f;
}

// The deepest showing component under a point, with two of its parents, by class or name.
juce::String whereIn (juce::Component& root, juce::Point<int> p)
{
    juce::Component* c = &root;
    for (bool deeper = true; deeper;)
    {
        deeper = false;
        for (int i = c->getNumChildComponents(); --i >= 0;)
        {
            auto* child = c->getChildComponent (i);
            if (child->isVisible() && child->getBounds().contains (p))
            {
                p -= child->getPosition();
                c = child;
                deeper = true;
                break;
            }
        }
    }
    juce::StringArray path;
    for (int depth = 0; c != nullptr && c != &root && depth < 3; ++depth, c = c->getParentComponent())
        path.add (c->getName().isNotEmpty() ? c->getName() : juce::String (typeid (*c).name()));
    return path.joinIntoString (" < ");
}

// The lines of text in the component (within `only`, in its own units, when given) that fall short
// of the rule, each with its measure.
juce::StringArray illegibleTexts (juce::Component& c, juce::Rectangle<int> only = {})
{
    juce::StringArray failures;
    const auto withText = drawn::render (c, kMeasureScale, true);
    const auto behind = drawn::render (c, kMeasureScale, false);
    const juce::Image::BitmapData front (withText.image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData back (behind.image, juce::Image::BitmapData::readOnly);
    for (const auto& run : drawn::runsOf (withText.glyphs))
    {
        if (! only.isEmpty() && ! (only.toFloat() * kMeasureScale).contains (run.box.getCentre().toFloat()))
            continue;
        // A line cut off by the edge of a list or panel, all but a sliver of it hidden.
        if ((float) run.box.getHeight() < 0.4f * run.first.height * kMeasureScale)
            continue;
        // The pixel the text changed most holds the text's own colour; the same pixel of the
        // picture without text is what it is read against.
        int bestDiff = -1;
        juce::Point<int> best;
        for (int y = run.box.getY(); y < run.box.getBottom(); ++y)
            for (int x = run.box.getX(); x < run.box.getRight(); ++x)
            {
                const auto a = front.getPixelColour (x, y), b = back.getPixelColour (x, y);
                const int d = std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
                if (d > bestDiff)
                {
                    bestDiff = d;
                    best = { x, y };
                }
            }
        // Nothing of it shows: drawn over later (a handle over its label, a row scrolled under
        // a panel's edge).
        if (bestDiff <= 3)
            continue;
        const auto ground = back.getPixelColour (best.x, best.y);
        const float ratio = contrastOf (front.getPixelColour (best.x, best.y), ground);
        const float minimum = minimumFor (run.first);
        if (ratio < minimum)
            failures.add ("\"" + run.text + "\" " + juce::String (ratio, 2) + " < " + juce::String (minimum, 1) + " ("
                          + front.getPixelColour (best.x, best.y).toDisplayString (false) + " on " + ground.toDisplayString (false) + ") in "
                          + whereIn (c, (run.box.getCentre().toFloat() / kMeasureScale).roundToInt()) + " opacity " + juce::String (run.first.layerOpacity, 2) + " at "
                          + (run.box.toFloat() / kMeasureScale).getSmallestIntegerContainer().toString());
    }
    return failures;
}

juce::Component* findFloatingPanel (juce::Component& c)
{
    if (dynamic_cast<vimbrel::widgets::FloatingPanel*> (&c) != nullptr && c.isVisible())
        return &c;
    for (auto* child : c.getChildren())
        if (auto* found = findFloatingPanel (*child))
            return found;
    return nullptr;
}

void closeDialogs (juce::Component& root)
{
    std::vector<vimbrel::widgets::dialog_detail::Owner*> open;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
        if (auto* owner = dynamic_cast<vimbrel::widgets::dialog_detail::Owner*> (&c))
            open.push_back (owner);
        else
            for (auto* child : c.getChildren())
                find (*child);
    };
    find (root);
    for (auto* owner : open)
        owner->removeAndDelete();
    vimbrel::test::pumpMessages (20);
}

class RenderedContrast : public EditorCase
{
};

TEST_F (RenderedContrast, EveryTextOfEveryViewIsLegibleInEveryBuiltInThemeAndAppearance)
{
    auto& e = openEditor();
    e.setSize (ui::Editor::kDesignWidth, ui::Editor::kDesignHeight);
    juce::StringArray failures;
    // With SELVANE_CONTRAST_SHOTS set to a folder, each view of the default theme is saved at 100 %
    // and 150 %, dark and light, for people to look at.
    const juce::File shots (juce::SystemStats::getEnvironmentVariable ("SELVANE_CONTRAST_SHOTS", {}));
    const auto measure = [&] (juce::Component& c, const juce::String& view, const juce::String& theme, juce::Rectangle<int> only = {}) {
        vimbrel::test::pumpMessages (20);
        if (shots.getFullPathName().isNotEmpty() && theme.startsWith ("dark "))
            for (const float scale : { 1.0f, 1.5f })
            {
                shots.createDirectory();
                auto file = shots.getChildFile ((theme + " " + view + " " + juce::String (juce::roundToInt (scale * 100))).replaceCharacters (" ,", "--") + ".png");
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (c.createComponentSnapshot (only.isEmpty() ? c.getLocalBounds() : only.expanded (8), true, scale), out);
            }
        for (const auto& f : illegibleTexts (c, only))
            failures.add (theme + ", " + view + ": " + f);
    };
    const struct
    {
        const char* name;
        ui::MainPage page;
        bool switchedOff; // the sub, noise and filter off, every effect bypassed
    } pages[] {
        { "Sound", ui::MainPage::Sound, false },   { "Sound, cards off", ui::MainPage::Sound, true }, { "Perform", ui::MainPage::Perform, false },
        { "Pattern", ui::MainPage::Pattern, false }, { "Effects", ui::MainPage::Effects, false },    { "Effects, bypassed", ui::MainPage::Effects, true },
        { "Matrix", ui::MainPage::Matrix, false },
    };
    const auto switchOff = [this] (bool off) {
        setReal (processor, "subLevel", off ? -120.0f : -30.0f);
        setReal (processor, "noiseLevel", off ? -90.0f : -20.0f);
        setReal (processor, "filterEnabled", off ? 0.0f : 1.0f);
        for (const auto* id : { "mbdEnable", "modFxEnable", "postEqEnable", "delayEnable", "reverbEnable", "crushEnable", "limiterEnable" })
            setReal (processor, id, off ? 0.0f : 1.0f);
        vimbrel::test::pumpMessages (60);
    };

    for (const auto& builtIn : ui::kBuiltInThemes)
        for (const juce::String appearance : { "dark", "light" })
        {
            e.applyAppearanceMode (appearance);
            e.selectTheme (builtIn.id);
            const auto theme = juce::String (builtIn.id) + " " + appearance;
            e.setMode (ui::EditorMode::Workspace);
            for (const auto& page : pages)
            {
                switchOff (page.switchedOff);
                e.setActivePage (page.page);
                measure (e, page.name, theme);
            }
            switchOff (false);
            for (const auto& [mode, name] : { std::pair { ui::EditorMode::Browser, "browser" }, { ui::EditorMode::Settings, "settings" },
                                              { ui::EditorMode::Help, "help" } })
            {
                e.setMode (mode);
                measure (e, name, theme);
            }
            e.setMode (ui::EditorMode::Workspace);

            // The header's tempo while it follows the host, on its own.
            setReal (processor, "lfo1Sync", 1.0f);
            vimbrel::test::pumpMessages (60);
            e.getHeader().refreshBpm();
            measure (e, "synced tempo", theme, e.getLocalArea (&e.getHeader().getTempoChip(), e.getHeader().getTempoChip().getLocalBounds()));
            setReal (processor, "lfo1Sync", 0.0f);

            // The dialogs, each panel on its own (the page under its scrim is not what it asks).
            e.confirmLoadInitPreset();
            if (auto* panel = findFloatingPanel (e))
                measure (*panel, "confirm dialog", theme);
            else
                ADD_FAILURE() << "no confirm dialog";
            closeDialogs (e);
            e.promptPresetName ("Bright pad", [] (juce::String) {});
            if (auto* panel = findFloatingPanel (e))
                measure (*panel, "name prompt", theme);
            else
                ADD_FAILURE() << "no name prompt";
            closeDialogs (e);
        }
    EXPECT_TRUE (failures.isEmpty()) << failures.size() << " texts:\n" << failures.joinIntoString ("\n");
}
} // namespace
} // namespace selvane::test
