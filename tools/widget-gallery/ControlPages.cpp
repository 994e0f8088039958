/*
 * Renders gallery pages of the vimbrel controls as images. Each page function sizes a Sheet from
 * its layout constants and builds a fresh widget for every state cell. It applies that state's
 * setter lambda and paints the widget onto the sheet with a caption. Sheet owns the image and a
 * Graphics scaled by the page scale, so all placement is written in unscaled page units. State
 * tables pair a name with a std::function and fill rows at a fixed column count, and each page's
 * height formula assumes the row count its table yields.
 */
#include "ControlPages.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/BipolarBar.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/ModulationTarget.h"
#include "vimbrel/widgets/ScrubField.h"
#include "vimbrel/widgets/SourceChip.h"

#include <functional>
#include <memory>
#include <vector>

namespace gallery
{
namespace
{
using namespace vimbrel::theme;
using vimbrel::widgets::Knob;
using vimbrel::widgets::ScrubField;

constexpr int margin = 24;
// Looks up the colour role in the theme that is current at the moment of the call, so a page
// follows a theme switched between renders.
juce::Colour role (int colourRole) { return currentTheme().colour (colourRole); }

// A page drawn in page units and scaled as a display of that scale would show it.
class Sheet
{
public:
    // The image is allocated at width and height times the scale, rounded, and cleared to
    // transparent. For example, a 1056-wide page at scale 1.5 becomes a 1584-pixel-wide image.
    Sheet (int width, int height, float pageScale, const juce::String& title)
        : scale (pageScale),
          image (juce::Image::ARGB, juce::roundToInt ((float) width * pageScale), juce::roundToInt ((float) height * pageScale), true),
          g (image)
    {
        // The transform must be in place before the background and title are painted, or they
        // would land unscaled in the top-left part of the image.
        g.addTransform (juce::AffineTransform::scale (scale));
        paintSurface (g, { 0.0f, 0.0f, (float) width, (float) height }, surface::appCanvas);
        // A scale other than 1 appends the percentage to the title, so 1.5 adds "(150 %)"; at
        // exactly 1 the title stands alone.
        drawText (g, text::title, title + (scale != 1.0f ? "  (" + juce::String (juce::roundToInt (scale * 100.0f)) + " %)" : juce::String()),
                  { margin, 12, width - 2 * margin, 24 }, role (colour::textPrimary), juce::Justification::centredLeft);
    }

    // Paints the component and its children at the component's own size, with its top-left corner
    // at (x, y). The caption goes 2 units below it and reaches 10 units past the component on each
    // side.
    void place (juce::Component& c, int x, int y, const juce::String& caption)
    {
        {
            // Restores the origin after painting, so each placement starts again from the sheet's
            // own coordinates.
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin ({ x, y });
            c.paintEntireComponent (g, false);
        }
        caption1 (caption, x - 10, y + c.getHeight() + 2, c.getWidth() + 20);
    }

    void caption1 (const juce::String& text, int x, int y, int width)
    {
        drawText (g, text::micro, text, { x, y, width, 14 }, role (colour::textMuted), juce::Justification::centred);
    }

    void heading (const juce::String& text, int x, int y)
    {
        drawText (g, text::overline, text, { x, y, 400, 16 }, role (colour::textMuted), juce::Justification::centredLeft);
    }

    juce::Graphics& graphics() { return g; }
    juce::Image result() { return image; }

private:
    float scale;
    juce::Image image;
    // g must stay declared after image, because members initialise in declaration order and g is
    // constructed on image.
    juce::Graphics g;
};

// Builds count overlays that cycle through five colours and signed amounts, so entries 5 and 6 of
// a count of 7 repeat the first two. The two trailing fields start at zero, and some knob states
// overwrite them.
std::vector<Knob::ModulationOverlay> matrixOverlays (int count)
{
    const juce::Colour colours[] { juce::Colour (0xffff9f43), juce::Colour (0xff4fc3f7), juce::Colour (0xffba68c8), juce::Colour (0xff81c784),
                                   juce::Colour (0xfff06292) };
    const float amounts[] { 0.55f, -0.35f, 0.8f, 0.2f, -0.6f };
    std::vector<Knob::ModulationOverlay> list;
    for (int i = 0; i < count; ++i)
        list.push_back ({ colours[i % 5], amounts[i % 5], 0, 0 });
    return list;
}

// One cell of the knob page: its caption, and the setter applied after the common setup.
struct KnobState
{
    const char* name;
    std::function<void (Knob&)> set;
};
} // namespace

juce::Image knobsPage (float scale)
{
    // Eighteen states fill exactly two rows of nine. The height formula below reserves two rows
    // per size class, so a nineteenth state would draw past the bottom of the sheet.
    const std::vector<KnobState> states {
        { "plain", [] (Knob& k) { k.setValue (0.62); } },
        { "bipolar -", [] (Knob&) {} },
        { "bipolar 0", [] (Knob&) {} },
        { "bipolar +", [] (Knob&) {} },
        { "ticks", [] (Knob& k) { k.setTickValues ({ 0.0, 0.25, 0.5, 0.75, 1.0 }); k.setValue (0.7); } },
        { "focused", [] (Knob& k) { k.showStateForPicture (false, false, true, false); } },
        { "pressed", [] (Knob& k) { k.showStateForPicture (true, true, false, false); } },
        { "disabled", [] (Knob& k) { k.setEnabled (false); } },
        { "learn pulse", [] (Knob& k) { k.setMidiLearnActive (true); k.setPulsePhase (0.25f); } },
        { "routing mode", [] (Knob& k) { k.setRoutingMode (5, juce::Colour (0xffff9f43), [] { return 0.4f; }, {}, [] (float) {}, {}); k.setPulsePhase (0.25f); } },
        { "drop candidate", [] (Knob& k) { k.setModulatable (true); k.setSourceHighlight (true, juce::Colour (0xff4fc3f7)); } },
        { "drop hover", [] (Knob& k) {
              k.setModulatable (true);
              k.setSourceHighlight (true, juce::Colour (0xff4fc3f7));
              juce::Component source;
              // Feeds the knob a drag entering from a local component described as "lfo1", so it
              // paints its hover look for a dragged source.
              k.itemDragEnter ({ "lfo1", &source, {} });
          } },
        { "1 route", [] (Knob& k) { k.setModulated (true); k.setModulationOverlayProvider ([] { return matrixOverlays (1); }); k.setModulationDepthMarker (0.775); } },
        { "5 routes", [] (Knob& k) { k.setModulated (true); k.setModulationOverlayProvider ([] { return matrixOverlays (5); }); } },
        { "3 macros", [] (Knob& k) {
              k.setModulated (true);
              // The knob receives a provider rather than a list; each call of this lambda builds
              // three fresh overlays with kind set to 1.
              k.setModulationOverlayProvider ([] {
                  auto list = matrixOverlays (3);
                  for (auto& o : list)
                      o.kind = 1;
                  return list;
              });
          } },
        { "styles 1, 2", [] (Knob& k) {
              k.setModulated (true);
              k.setModulationOverlayProvider ([] {
                  auto list = matrixOverlays (2);
                  list[0].style = 1;
                  list[1].style = 2;
                  return list;
              });
          } },
        { "depth drag", [] (Knob& k) {
              k.setModulated (true);
              k.setModulationOverlayProvider ([] { return matrixOverlays (2); });
              k.showStateForPicture (true, true, false, true);
          } },
        { "compact label", [] (Knob& k) { k.setCompactLabel (true); } },
    };

    constexpr int perRow = 9, cellWidth = 112;
    // Nine cells of 112 units give a page 48 + 1008 = 1056 units wide.
    const int width = margin * 2 + perRow * cellWidth;
    int height = 56;
    for (int sizeClass = 0; sizeClass < 4; ++sizeClass)
        height += 24 + 2 * (Knob::defaultSize (sizeClass).y + 24);
    Sheet sheet (width, height, scale, "Knobs: four size classes in their states");

    int y = 56;
    for (int sizeClass = 0; sizeClass < 4; ++sizeClass)
    {
        const auto size = Knob::defaultSize (sizeClass);
        sheet.heading ("class " + juce::String (sizeClass) + "  (" + juce::String (size.x) + " x " + juce::String (size.y) + ")", margin, y);
        y += 24;
        for (size_t i = 0; i < states.size(); ++i)
        {
            const auto& state = states[i];
            // Whether a knob is bipolar comes only from the name prefix, so renaming a bipolar
            // entry would build that knob unipolar.
            const bool bipolar = juce::String (state.name).startsWith ("bipolar");
            // A new knob per cell keeps one state's setters from carrying into the next cell.
            Knob knob (sizeClass, bipolar, false);
            knob.setLabel (sizeClass == 0 ? "RES" : "CUTOFF");
            knob.setValueFormatter ([] (double v) { return juce::String (v * 100.0, 0) + " %"; });
            // The bipolar entries sit at indices 1, 2 and 3 and get 0.2, 0.5 and 0.85. Every other
            // knob starts at 0.45, which its setter may then replace.
            knob.setValue (bipolar ? (i == 1 ? 0.2 : i == 2 ? 0.5 : 0.85) : 0.45);
            state.set (knob);
            // For example, index 10 lands in column 1 of row 1. The x offset centres the knob in
            // its 112-unit cell.
            const int column = (int) i % perRow, row = (int) i / perRow;
            sheet.place (knob, margin + column * cellWidth + (cellWidth - size.x) / 2, y + row * (size.y + 24), state.name);
        }
        y += 2 * (size.y + 24);
    }
    return sheet.result();
}

juce::Image scrubFieldsPage (float scale)
{
    // Built through CharPointer_UTF8 so the multi-byte sequence becomes one character instead of
    // separate bytes.
    const juce::String summary (juce::CharPointer_UTF8 ("Modulating: Velocity \xc2\xb7 +35%"));
    struct FieldState
    {
        const char* name;
        std::function<void (ScrubField&)> set;
    };
    const std::vector<FieldState> states {
        { "plain", [] (ScrubField&) {} },
        { "badge", [summary] (ScrubField& f) { f.setModulationSummaryHooks ([summary] { return summary; }, {}); } },
        { "badge, focused", [summary] (ScrubField& f) {
              f.setModulationSummaryHooks ([summary] { return summary; }, {});
              f.showStateForPicture (false, false, true, false);
          } },
        { "hover", [] (ScrubField& f) { f.showStateForPicture (true, false, false, false); } },
        { "dragging", [] (ScrubField& f) { f.showStateForPicture (true, true, false, false); } },
        { "editing", [] (ScrubField& f) { f.showStateForPicture (false, false, false, true); } },
        { "learn", [] (ScrubField& f) { f.setMidiLearnActive (true); f.setPulsePhase (0.25f); } },
        { "drop target", [] (ScrubField& f) { f.setModulatable (true); f.setSourceHighlight (true, {}); } },
        { "drop hover", [] (ScrubField& f) {
              f.setModulatable (true);
              f.setSourceHighlight (true, juce::Colour (0xffff9f43));
              juce::Component source;
              f.itemDragEnter ({ "lfo1", &source, {} });
          } },
        { "drop refused", [] (ScrubField& f) {
              f.setModulatable (true);
              // A check that refuses every source index makes the drag entering below show the
              // refused look.
              f.setModulationDropCheck ([] (int) { return false; });
              juce::Component source;
              f.itemDragEnter ({ "lfo1", &source, {} });
          } },
        { "disabled", [] (ScrubField& f) { f.setEnabled (false); } },
    };
    constexpr int columns = 6, cellWidth = 200;
    const int width = margin * 2 + columns * cellWidth;
    // Rounds the row count up: eleven states in six columns give two rows.
    const int rows = ((int) states.size() + columns - 1) / columns;
    int height = 56;
    for (int layout = 0; layout < 5; ++layout)
        height += 24 + rows * (ScrubField::defaultSize (layout).y + 26);
    // Room for the pill section: one heading and three bands of 48 units.
    height += 24 + 3 * 48;
    Sheet sheet (width, height, scale, "Scrub fields: five layouts in their states");

    int y = 56;
    for (int layout = 0; layout < 5; ++layout)
    {
        const auto size = ScrubField::defaultSize (layout);
        sheet.heading ("layout " + juce::String (layout) + "  (" + juce::String (size.x) + " x " + juce::String (size.y) + ")", margin, y);
        y += 24;
        for (size_t i = 0; i < states.size(); ++i)
        {
            // Each cell gets a new field set to 35 on a -100 to 100 range before its state's
            // setter runs.
            ScrubField field (layout, true);
            field.setRange (-100.0, 100.0);
            field.setValue (35.0);
            field.setLabel ("Depth");
            field.setSuffix ("%");
            field.setValueFormatter ([] (double v) { return juce::String (v, 0); });
            states[i].set (field);
            const int column = (int) i % columns, row = (int) i / columns;
            sheet.place (field, margin + column * cellWidth + (cellWidth - size.x) / 2, y + row * (size.y + 26), states[i].name);
        }
        y += rows * (size.y + 26);
    }

    sheet.heading ("badge as pill, first word and dot (layout 0, widths 220, 150, 118)", margin, y);
    y += 24;
    const int widths[] { 220, 150, 118 };
    for (int i = 0; i < 3; ++i)
    {
        // The three fields differ only in width, so the three badge forms named in the heading
        // come from widths 220, 150 and 118 alone. They are placed 260 units apart.
        ScrubField field (0, false);
        field.setRange (0.0, 1.0);
        field.setValue (0.5);
        field.setModulationSummaryHooks ([summary] { return summary; }, {});
        field.setModulationColourProvider ([] { return juce::Colour (0xffff9f43); });
        field.setSize (widths[i], 22);
        sheet.place (field, margin + i * 260, y, juce::String (widths[i]) + " px");
    }
    return sheet.result();
}

juce::Image sourceChipsPage (float scale)
{
    using vimbrel::widgets::SourceChip;
    struct ChipState
    {
        const char* name;
        std::function<void (SourceChip&)> set;
    };
    const std::vector<ChipState> states {
        { "draggable", [] (SourceChip&) {} },
        { "not draggable", [] (SourceChip& c) { c.setDraggable (false); } },
        { "inactive", [] (SourceChip& c) { c.setInactive (true); } },
        { "no colour", [] (SourceChip& c) { c.setSource ("key", "Key", {}, {}, false); } },
        { "hover", [] (SourceChip& c) { c.showStateForPicture (true, false, false); } },
        { "pressed", [] (SourceChip& c) { c.showStateForPicture (true, true, false); } },
        { "focused", [] (SourceChip& c) { c.showStateForPicture (false, false, false, true); } },
        { "dragging", [] (SourceChip& c) { c.showStateForPicture (true, true, true); } },
    };
    constexpr int columns = 4, cellWidth = 180;
    const int width = margin * 2 + columns * cellWidth;
    // Two sections, each a heading and two 70-unit rows, then a heading and 150 units for the drag
    // images.
    const int height = 56 + 2 * (24 + 2 * 70) + 24 + 3 * 50;
    Sheet sheet (width, height, scale, "Source chips, normal and compact, and their drag images");
    int y = 56;
    for (const bool compact : { false, true })
    {
        sheet.heading (compact ? "compact" : "normal", margin, y);
        y += 24;
        for (size_t i = 0; i < states.size(); ++i)
        {
            SourceChip chip ("lfo1", "LFO 1");
            chip.setSource ("lfo1", "LFO 1", "Low-frequency oscillator", juce::Colour (0xffff9f43), false);
            // Compact chips get a fixed 96 x 30. Normal chips keep the size they already have, and
            // that size sets their centring in the 180-unit cell.
            chip.setCompact (compact);
            if (compact)
                chip.setSize (96, 30);
            states[i].set (chip);
            const int column = (int) i % columns, row = (int) i / columns;
            sheet.place (chip, margin + column * cellWidth + (cellWidth - chip.getWidth()) / 2, y + row * 70, states[i].name);
            chip.showStateForPicture (false, false, false); // nothing to end
        }
        y += 2 * 70;
    }
    sheet.heading ("drag images", margin, y);
    y += 24;
    const std::pair<const char*, juce::Colour> images[] { { "", juce::Colour (0xffff9f43) }, { "Velocity", juce::Colour (0xff4fc3f7) },
                                                          { "Key", {} }, { "DCW envelope of oscillator 2 with a long name", juce::Colour (0xffba68c8) } };
    int x = margin;
    // Drag images are drawn at their own pixel size rather than placed as components. Each next
    // image starts 24 units past the previous image's width.
    for (const auto& [label, colour] : images)
    {
        SourceChip chip ("key", label);
        chip.setSource ("key", label, {}, colour, false);
        const auto image = chip.createDragImage();
        sheet.graphics().drawImageAt (image, x, y);
        // The caption reports the measured size of the image that was produced.
        sheet.caption1 (juce::String (image.getWidth()) + " x " + juce::String (image.getHeight()), x, y + 38, image.getWidth());
        x += image.getWidth() + 24;
    }
    return sheet.result();
}

juce::Image depthSliderPage (float scale)
{
    // Three menus 240 units apart make the page 3 * 240 + 48 = 768 units wide.
    Sheet sheet (3 * 240 + 2 * margin, 140, scale, "Depth slider in the modulation menu");
    const float depths[] { -1.0f, 0.0f, 0.35f };
    for (int i = 0; i < 3; ++i)
    {
        const juce::Rectangle<float> menu ((float) (margin + i * 240), 56.0f, 216.0f, 40.0f);
        // The pop-up surface is painted first so the item, inset 8 units, draws on top of the menu
        // background.
        paintSurface (sheet.graphics(), menu, surface::popup);
        // Only the third item gets a colour; the first two pass transparent black.
        vimbrel::widgets::DepthSliderItem item (i == 2 ? juce::Colour (0xffff9f43) : juce::Colours::transparentBlack, depths[i], {}, {}, {});
        sheet.place (item, (int) menu.getX() + 8, (int) menu.getY() + 8, {});
        sheet.caption1 ("depth " + juce::String (depths[i], 2), (int) menu.getX(), (int) menu.getBottom() + 4, (int) menu.getWidth());
    }
    return sheet.result();
}

juce::Image bipolarBarsPage (float scale)
{
    using vimbrel::widgets::BipolarBar;
    struct BarState
    {
        const char* name;
        float value;
        std::function<void (BipolarBar&)> set;
    };
    const std::vector<BarState> states {
        { "-1", -1.0f, [] (BipolarBar&) {} },
        { "-0.356", -0.356f, [] (BipolarBar&) {} },
        { "0", 0.0f, [] (BipolarBar&) {} },
        { "+0.356", 0.356f, [] (BipolarBar&) {} },
        { "+1", 1.0f, [] (BipolarBar&) {} },
        { "hovered", 0.356f, [] (BipolarBar& b) { b.showStateForPicture (true, false, false); } },
        { "focused", 0.356f, [] (BipolarBar& b) { b.showStateForPicture (false, false, true); } },
        { "dragging", 0.356f, [] (BipolarBar& b) { b.showStateForPicture (true, true, false); } },
        { "readout hidden", 0.356f, [] (BipolarBar& b) { b.setShowValue (false); } },
        { "narrower than its track (180 px)", 0.356f, [] (BipolarBar& b) { b.setSize (180, 44); } },
    };
    constexpr int columns = 2, cellWidth = 360;
    // Adding one before dividing rounds up for an odd count. Ten states give five rows, so the
    // page is 56 + 350 = 406 units high.
    const int height = 56 + ((int) states.size() + 1) / columns * 70;
    Sheet sheet (margin * 2 + columns * cellWidth, height, scale, "Bipolar bars");
    for (size_t i = 0; i < states.size(); ++i)
    {
        BipolarBar bar;
        // Interactivity is set before the value and the state setter, so the hover, focus and drag
        // looks apply to an interactive bar.
        bar.setInteractive (true);
        bar.setValue (states[i].value);
        states[i].set (bar);
        const int column = (int) i % columns, row = (int) i / columns;
        sheet.place (bar, margin + column * cellWidth, 56 + row * 70, states[i].name);
    }
    return sheet.result();
}
} // namespace gallery
