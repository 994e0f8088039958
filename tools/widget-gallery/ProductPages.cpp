// Gallery pages of the product layer: its look-and-feel on JUCE's own controls, in several of
// the built-in palettes, dark and light.
#include "GalleryPages.h"

#include "processor/PluginProcessor.h"

#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/Icons.h"
#include "ui/theme/LookAndFeel.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "ui/theme/ThemeApplication.h"

#include "vimbrel/widgets/ChoiceDropdown.h"

namespace gallery
{
namespace
{
using namespace selvane::ui;

// The saved state restores the origin afterwards. Painting into g this way needs no window and
// works on components that are not visible on screen.
void paintComponentAt (juce::Graphics& g, juce::Component& c, int x, int y)
{
    juce::Graphics::ScopedSaveState save (g);
    g.setOrigin (x, y);
    c.paintEntireComponent (g, false);
}

// One band: the palette's ground, the product icon, buttons, labels, combo boxes and the
// library's choice dropdown and header choice.
void paintBand (juce::Graphics& g, LookAndFeel& lookAndFeel, juce::AudioProcessorValueTreeState& tree, const char* id, bool dark,
                juce::Rectangle<int> band)
{
    // The built-in theme is applied before the palette is installed; the palette colours read just
    // below come from this band's theme.
    applyBuiltInTheme (id, dark);
    installPaletteTheme();

    g.setColour (palette[token::bgGround]);
    g.fillRect (band);
    icons::drawIcon (g, icons::productIcon, band.withSize (36, 36).translated (16, 12).toFloat(), palette[token::accentBrand], 0.0f);
    drawStyledText (g, 1, juce::String (findBuiltInTheme (id)->displayName) + (dark ? " dark" : " light"),
                    { band.getX() + 64, band.getY() + 12, 260, 36 }, palette[token::textPrimary], juce::Justification::centredLeft);

    juce::Component root;
    juce::TextButton plain ("Init"), on ("Latch"), small ("Copy"), off ("Disabled");
    on.setClickingTogglesState (true);
    on.setToggleState (true, juce::dontSendNotification);
    off.setEnabled (false);
    juce::Label caption ({}, "CUTOFF"), prose ({}, "Signal flow");
    juce::ComboBox choice, compact, disabled;
    for (auto* box : { &choice, &compact, &disabled })
    {
        box->addItemList ({ "Ladder", "Diode", "State" }, 1);
        box->setSelectedId (1, juce::dontSendNotification);
    }
    compact.getProperties().set ("vimbrel.compactChoice", true);
    disabled.setEnabled (false);
    vimbrel::widgets::ChoiceDropdown dropdown (tree, "osc1Wave", "Wave");
    vimbrel::widgets::HeaderChoice headerChoice (tree, "subOctave", "Octave");

    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] {
        { &plain, { 340, 16, 80, 28 } },    { &on, { 430, 16, 80, 28 } },        { &small, { 520, 21, 60, 18 } },
        { &off, { 590, 16, 90, 28 } },      { &caption, { 700, 16, 90, 28 } },   { &prose, { 790, 16, 110, 28 } },
        { &choice, { 910, 16, 130, 28 } },  { &compact, { 1050, 19, 100, 22 } }, { &disabled, { 1160, 16, 130, 28 } },
        { &dropdown, { 1300, 16, 150, 28 } }, { &headerChoice, { 1460, 19, headerChoice.getIdealWidth(), 22 } },
    };
    // The controls take the look-and-feel from root as their parent, and applyThemeToTree runs
    // only after all of them have been added.
    root.setLookAndFeel (&lookAndFeel);
    root.setBounds (band);
    for (const auto& [component, bounds] : layout)
    {
        root.addAndMakeVisible (component);
        component->setBounds (bounds);
    }
    applyThemeToTree (root);
    // Each control is painted at its layout offset inside the band, so band.getY() moves a band's
    // controls down with it.
    for (const auto& [component, bounds] : layout)
        paintComponentAt (g, *component, band.getX() + bounds.getX(), band.getY() + bounds.getY());
    // Detaches the controls and the look-and-feel before the locals are destroyed.
    root.removeAllChildren();
    root.setLookAndFeel (nullptr);
}
} // namespace

juce::Image productLookAndFeel()
{
    // Seven bands, some palettes in both modes; each band is 60 pixels tall, giving a 1560 by 420
    // image.
    const std::pair<const char*, bool> bands[] { { "dark", true },          { "dark", false },         { "candyShell", true },
                                                 { "phaseMatrix", false },  { "puttyTerminal", true }, { "orrimatBox", true },
                                                 { "graphiteBloom", false } };
    constexpr int bandHeight = 60, width = 1560;
    juce::Image image (juce::Image::ARGB, width, bandHeight * static_cast<int> (std::size (bands)), true);
    juce::Graphics g (image);
    // paintBand changes the global palette and the current theme. Both are saved here and put back
    // before returning, so later pages see the theme they started with.
    const auto saved = palette;
    const auto savedTheme = vimbrel::theme::currentTheme();
    LookAndFeel lookAndFeel;
    // The processor supplies the parameter tree that the dropdown and header choice bind to by ID.
    SelvaneAudioProcessor processor;
    int y = 0;
    for (const auto& [id, dark] : bands)
    {
        paintBand (g, lookAndFeel, processor.getParameterTree(), id, dark, { 0, y, width, bandHeight });
        y += bandHeight;
    }
    palette = saved;
    vimbrel::theme::replaceTheme (vimbrel::theme::currentTheme(), savedTheme);
    return image;
}
} // namespace gallery
