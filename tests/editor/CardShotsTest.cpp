// Pictures for people to read: with SELVANE_CARD_SHOTS set to a folder, saves each Sound card,
// the Effects page and the Perform page's control strip at 100 % and 150 % in the dark and the light
// appearance. Without it the case only checks that every card has a size to be drawn at.
#include "EditorTestSupport.h"
#include "support/GuiTestSupport.h"
#include "ui/shell/WorkspaceHost.h"
#include "ui/widgets/perform/PerformControls.h"
#include "ui/widgets/sound/SingleCanvasView.h"

namespace selvane::test
{
namespace
{
// Depth-first search that checks c itself before any child and returns the first PerformControls
// it meets, so the strip is found however deeply the Perform page nests it; it returns nullptr
// when the tree has none.
juce::Component* findPerformControls (juce::Component& c)
{
    if (dynamic_cast<ui::widgets::PerformControls*> (&c) != nullptr)
        return &c;
    for (auto* child : c.getChildren())
        if (auto* found = findPerformControls (*child))
            return found;
    return nullptr;
}

class CardShots : public EditorCase
{
};

TEST_F (CardShots, EveryCardAtBothScalesInADarkAndALightTheme)
{
    auto& e = openEditor();
    auto* host = e.getWorkspaceHost();
    auto* sound = host->getSoundView();
    ASSERT_NE (sound, nullptr);
    const char* const cardNames[] { "osc1", "osc2", "link", "sub", "noise", "filter", "amp", "drive", "lfo" };
    // cards and cardNames are parallel arrays: entry i of one names entry i of the other, so a
    // card added to one must go into the other at the same index.
    const int cards[] { ui::views::SingleCanvasView::oscillator1, ui::views::SingleCanvasView::oscillator2,
                        ui::views::SingleCanvasView::oscillatorLink, ui::views::SingleCanvasView::sub,
                        ui::views::SingleCanvasView::noise, ui::views::SingleCanvasView::filter,
                        ui::views::SingleCanvasView::ampEnvelope, ui::views::SingleCanvasView::drive,
                        ui::views::SingleCanvasView::lfo };
    // This check runs before the folder is read, so every run asserts that each card has been laid
    // out with a non-empty size; a card with empty bounds would give an empty snapshot.
    for (const int card : cards)
        EXPECT_FALSE (sound->getCard (card)->getBounds().isEmpty()) << card;

    const auto folder = juce::SystemStats::getEnvironmentVariable ("SELVANE_CARD_SHOTS", {});
    // When the variable is unset or empty the case ends here and writes no files.
    if (folder.isEmpty())
        return;
    ASSERT_TRUE (juce::File (folder).createDirectory().wasOk()) << folder;
    // The snapshot is taken at the given scale, so at 1.5 the image is 1.5 times the component's
    // size. The old file is deleted first because a juce::FileOutputStream on an existing file
    // appends to it instead of replacing it.
    const auto save = [&folder] (juce::Component& c, const juce::String& name, float scale) {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, scale);
        juce::File file (folder + "/" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    };
    for (const juce::String theme : { "dark", "light" })
    {
        e.applyAppearanceMode (theme);
        for (const float scale : { 1.0f, 1.5f })
        {
            // For example, theme "light" at scale 1.5 gives "-light-150", so the first card is
            // saved as sound-osc1-light-150.png.
            const auto suffix = "-" + theme + "-" + juce::String (juce::roundToInt (scale * 100.0f));
            // The Sound page is made active again on each round because the previous round ends on
            // the Perform page.
            e.setActivePage (ui::MainPage::Sound);
            for (size_t i = 0; i < std::size (cards); ++i)
                save (*sound->getCard (cards[i]), juce::String ("sound-") + cardNames[i] + suffix, scale);
            save (*sound, "sound-page" + suffix, scale);
            // The filter card with the phase model's own knobs over its envelope.
            setReal (processor, "filterModel", 3.0f);
            // Pumping messages lets the filter card take up the changed model before it is
            // snapshotted.
            vimbrel::test::pumpMessages (60);
            save (*sound->getCard (ui::views::SingleCanvasView::filter), "sound-filter-phase" + suffix, scale);
            // The model is set back and pumped again so that the next round's plain filter card is
            // drawn with it.
            setReal (processor, "filterModel", 0.0f);
            vimbrel::test::pumpMessages (60);
            e.setActivePage (ui::MainPage::Effects);
            save (*host->getPageComponent (3), "effects-page" + suffix, scale);
            e.setActivePage (ui::MainPage::Perform);
            // The strip is saved only when it is found; if it is missing, no file is written and
            // nothing fails.
            if (auto* strip = findPerformControls (*host->getPageComponent (1)))
                save (*strip, "perform-strip" + suffix, scale);
        }
    }
}
} // namespace
} // namespace selvane::test
