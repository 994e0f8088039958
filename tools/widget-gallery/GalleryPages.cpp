/*
 * Builds the gallery's list of pages and renders six of them here: the surface roles, two grids of
 * control-surface states, the type scale, tinted icons and text fields. Each local page starts
 * from canvas, which paints the app canvas and a title into a fresh image. It then draws with
 * colours looked up in the current theme through role. The two state grids share controlStates,
 * which gives each variant a row and each Column a column, whose set lambda switches flags on a
 * default SurfaceState before painting. allPages pairs output file names with render functions and
 * wraps the scaled pages from other files in lambdas fixed at 1.0 and 1.5.
 */
#include "GalleryPages.h"
#include "ControlPages.h"
#include "ControlsTwoPages.h"
#include "GallerySheet.h"
#include "OverlayPages.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/FocusRing.h"
#include "vimbrel/widgets/InlineValueEditor.h"
#include "vimbrel/widgets/SvgIconCache.h"
#include "vimbrel/widgets/TextFieldStyle.h"

namespace gallery
{
namespace
{
using namespace vimbrel::theme;

// Outer margin in pixels; every page uses it for its left edge and counts it twice in its total
// width.
constexpr int margin = 24;

// Resolves the role through currentTheme at each call, so a page takes the colours of whichever
// theme is current when it renders.
juce::Colour role (int colourRole) { return currentTheme().colour (colourRole); }

// An image with the app canvas painted over it, and a page title.
juce::Image canvas (int width, int height, const juce::String& title)
{
    // The last argument clears the new image to transparent before the canvas surface is painted
    // over its whole bounds.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paintSurface (g, image.getBounds().toFloat(), surface::appCanvas);
    // The title band spans y 12 to 36 and leaves margin on both sides; the pages start their
    // content at y 60 or lower.
    drawText (g, text::title, title, { margin, 12, width - 2 * margin, 24 }, role (colour::textPrimary), juce::Justification::centredLeft);
    return image;
}

// A column header plus a lambda that turns on that column's flags; controlStates calls set on a
// new state for each cell, so flags never carry over between cells.
struct Column
{
    const char* name;
    std::function<void (SurfaceState&)> set;
};

// controlStates reads variantNames[v] for every v below variant::count, so this list needs one
// name per variant, in variant order; it holds 18.
const char* variantNames[] { "command", "destructiveCommand", "iconCommand", "choice", "menuChoice", "stepper",
                             "toggle", "textInput", "valueInput", "scrubValue", "readout", "value", "icon",
                             "waveCell", "statusChip", "row", "macro", "plot" };

juce::Image controlStates (const juce::String& title, const std::vector<Column>& columns)
{
    constexpr int labelWidth = 150, cellWidth = 112, cellHeight = 30, gap = 8, top = 72;
    // Width grows with the column count, for example nine columns give 48 + 150 + 9 × 120 = 1278
    // pixels; height grows with the variant count.
    const int width = margin * 2 + labelWidth + static_cast<int> (columns.size()) * (cellWidth + gap);
    const int height = top + variant::count * (cellHeight + gap) + margin;
    auto image = canvas (width, height, title);
    juce::Graphics g (image);

    // Headers sit 24 pixels above the first row and use the same x step as the cells below them.
    for (size_t c = 0; c < columns.size(); ++c)
        drawText (g, text::overline, columns[c].name, { margin + labelWidth + static_cast<int> (c) * (cellWidth + gap), top - 24, cellWidth, 16 },
                  role (colour::textMuted), juce::Justification::centredLeft);

    for (int v = 0; v < variant::count; ++v)
    {
        const int y = top + v * (cellHeight + gap);
        drawText (g, text::label, variantNames[v], { margin, y, labelWidth - 8, cellHeight }, role (colour::textMuted), juce::Justification::centredLeft);
        for (size_t c = 0; c < columns.size(); ++c)
        {
            // Only the variant is preset; every other flag keeps its default until the column's
            // lambda runs.
            SurfaceState s;
            s.variant = v;
            columns[c].set (s);
            const juce::Rectangle<int> cell (margin + labelWidth + static_cast<int> (c) * (cellWidth + gap), y, cellWidth, cellHeight);
            paintControlSurface (g, cell.toFloat(), s);
            const auto tokens = surfaceStyleFor (v);
            // Disabled text wins over every other state. Otherwise the resolved state decides, not
            // the raw dimmed flag, so a dimmed result uses the variant's muted text role and any
            // other result uses its normal text role.
            const auto textColour = ! s.enabled ? role (colour::textDisabled)
                                    : resolveSurfaceState (s) == state::dimmed ? role (tokens.textMuted) : role (tokens.text);
            drawText (g, text::button, "Cutoff", cell.reduced (8, 0), textColour, juce::Justification::centred);
        }
    }
    return image;
}

// Nine columns. Most turn on one flag, but pressed also sets hovered and "on + focused" sets both
// flags, because those states are shown in combination.
juce::Image interactionStates()
{
    return controlStates ("Control surfaces: interaction",
                          { { "normal", [] (auto&) {} },
                            { "hover", [] (auto& s) { s.hovered = true; } },
                            { "pressed", [] (auto& s) { s.hovered = s.pressed = true; } },
                            { "focused", [] (auto& s) { s.focused = true; } },
                            { "disabled", [] (auto& s) { s.enabled = false; } },
                            { "on", [] (auto& s) { s.on = true; } },
                            { "selected", [] (auto& s) { s.selected = true; } },
                            { "on + focused", [] (auto& s) { s.on = s.focused = true; } },
                            { "dimmed", [] (auto& s) { s.dimmed = true; } } });
}

// Drop hover also sets dropCandidate, since it shows hovering over a cell that is already a drop
// target.
juce::Image routingStates()
{
    return controlStates ("Control surfaces: modulation and alerts",
                          { { "modulated", [] (auto& s) { s.modulated = true; } },
                            { "drop target", [] (auto& s) { s.dropCandidate = true; } },
                            { "drop hover", [] (auto& s) { s.dropCandidate = s.dropHover = true; } },
                            { "learning", [] (auto& s) { s.learning = true; } },
                            { "live", [] (auto& s) { s.live = true; } },
                            { "caution", [] (auto& s) { s.caution = true; } },
                            { "warning", [] (auto& s) { s.warning = true; } },
                            { "invalid", [] (auto& s) { s.invalid = true; } },
                            { "error", [] (auto& s) { s.error = true; } } });
}

juce::Image surfaces()
{
    // Tiles wrap every five roles: role r goes to column r % 5 and row r / 5, so role 7 lands at x
    // = 24 + 2 × 228 = 480 and y = 60 + 124 = 184.
    constexpr int tileWidth = 200, tileHeight = 96, gap = 28, columns = 5, top = 60;
    // Width is 48 + 5 × 228 = 1188; the height is fixed at 720 pixels.
    auto image = canvas (margin * 2 + columns * (tileWidth + gap), 720, "Surfaces, elevations and focus rings");
    juce::Graphics g (image);
    for (int r = 0; r < surface::count; ++r)
    {
        const juce::Rectangle<int> tile (margin + (r % columns) * (tileWidth + gap), top + (r / columns) * (tileHeight + gap), tileWidth, tileHeight);
        paintSurface (g, tile.toFloat(), r);
        drawText (g, text::label, surfaceRoleName (r), tile.reduced (12, 8).removeFromTop (18), role (colour::textPrimary), juce::Justification::centredLeft);
        const auto style = currentTheme().surfaceStyle (r);
        // The caption names the fill role and adds the shadow value only when it is above zero.
        drawText (g, text::caption, "fill " + colourRoleName (style.fill) + (style.shadow > 0 ? "  shadow " + juce::String (style.shadow) : ""),
                  tile.reduced (12, 8).removeFromBottom (16), role (colour::textMuted), juce::Justification::centredLeft);
    }

    // This section starts below three rows of tiles, at y = 60 + 3 × 124 + 8 = 440, which leaves
    // room for up to fifteen surface roles.
    int y = top + 3 * (tileHeight + gap) + 8;
    drawText (g, text::overline, "filled surfaces", { margin, y, 400, 16 }, role (colour::textMuted), juce::Justification::centredLeft);
    int x = margin;
    // Each fill is 160 pixels wide and placed 188 pixels after the last, with a subtle one-pixel
    // border so that fills close to the canvas colour still show.
    for (int fill : { colour::surfaceBase, colour::surfaceRaised, colour::surfacePanel, colour::surfaceOverlay, colour::accentSelection })
    {
        const juce::Rectangle<int> area (x, y + 24, 160, 44);
        paintFilledSurface (g, area.toFloat(), fill, 6.0f, colour::borderSubtle, 1.0f);
        drawText (g, text::caption, colourRoleName (fill), area.reduced (10, 0), role (colour::textPrimary), juce::Justification::centredLeft);
        x += 188;
    }

    // Moves the focus-ring row 96 pixels below the fills, to y 536.
    y += 96;
    drawText (g, text::overline, "focus rings: rounded, rectangle, pill", { margin, y, 400, 16 }, role (colour::textMuted), juce::Justification::centredLeft);
    x = margin;
    // Each ring is drawn around a plain control surface, so the shapes can be compared against the
    // same fill.
    for (int shape : { vimbrel::widgets::focus_ring::rounded, vimbrel::widgets::focus_ring::rectangle, vimbrel::widgets::focus_ring::pill })
    {
        const juce::Rectangle<float> area (static_cast<float> (x), static_cast<float> (y + 24), 140, 32);
        paintSurface (g, area, surface::control);
        vimbrel::widgets::drawFocusRing (g, area, shape, 4.0f);
        x += 168;
    }
    return image;
}

juce::Image typography()
{
    // typography indexes this list by text role, so it must name every role below text::count, in
    // order; it holds 16.
    const char* names[] { "display", "title", "overline", "subtitle", "body", "bodySmall", "value", "valueLarge",
                          "caption", "button", "mono", "micro", "emphasis", "label", "labelSmall", "hero" };
    constexpr int top = 60, labelWidth = 120;
    int y = top;
    auto image = canvas (900, 700, "Typography");
    juce::Graphics g (image);
    for (int r = 0; r < text::count; ++r)
    {
        // Row height is the font height rounded up plus 10, with a floor of 22. A 15.2-pixel font
        // gives 16 + 10 = 26, and a 10-pixel font gives 20, which is raised to 22.
        const int rowHeight = juce::jmax (22, static_cast<int> (std::ceil (fontFor (r).getHeight())) + 10);
        drawText (g, text::caption, juce::String (r) + "  " + names[r], { margin, y, labelWidth, rowHeight }, role (colour::textMuted), juce::Justification::centredLeft);
        drawText (g, r, "Filter cutoff 2.50 kHz, resonance 35%", { margin + labelWidth, y, 700, rowHeight }, role (colour::textPrimary), juce::Justification::centredLeft);
        y += rowHeight;
    }
    y += 16;
    drawText (g, text::overline, "fitted into narrowing boxes", { margin, y, 400, 16 }, role (colour::textMuted), juce::Justification::centredLeft);
    y += 24;
    int x = margin;
    // The same string goes into boxes from 240 down to 56 pixels wide, showing how drawText fits
    // text as space runs out; each box starts 16 pixels after the previous one.
    for (int w : { 240, 160, 110, 80, 56 })
    {
        const juce::Rectangle<int> box (x, y, w, 28);
        // A default-constructed state shows the plain control surface with no flags set.
        paintControlSurface (g, box.toFloat(), SurfaceState {});
        drawText (g, text::value, "Oscillator 2 detune", box.reduced (6, 0), role (colour::textPrimary), juce::Justification::centred);
        x += w + 16;
    }
    return image;
}

juce::Image icons()
{
    // Static storage lets the capture-free loader lambda below reach the names; the order here is
    // the cache index.
    static const char* files[] { "chevron-down", "chevron-left", "chevron-right", "copy", "dice-5", "folder-open", "info", "link-2",
                                 "menu", "pause", "pencil-line", "play", "refresh-ccw", "save", "search", "settings", "shuffle",
                                 "skip-back", "skip-forward", "trash", "triangle-alert", "x" };
    // count must equal the number of file names above, 22, because both the cache and the column
    // loop use it.
    constexpr int count = 22, cell = 52, top = 60;
    // The cache gets the icon count and a loader that maps an index to its embedded drawable.
    vimbrel::svg_icon::Cache cache (count, [] (int i) { return embeddedIcon (files[i]); });

    // Width is 48 + 140 + 22 × 52 = 1332, with five rows 64 pixels apart plus room for the names
    // below the last row.
    const int width = margin * 2 + 140 + count * cell;
    auto image = canvas (width, top + 5 * 64 + 60, "Icons (drawn white, tinted)");
    juce::Graphics g (image);
    // A label, a tint colour role, an icon size in pixels, and whether a control icon surface is
    // painted behind the icon.
    struct Row { const char* name; int tint; int size; bool onSurface; };
    const Row rows[] { { "text.primary 16", colour::textPrimary, 16, true }, { "text.primary 24", colour::textPrimary, 24, true },
                       { "accent.primary 16", colour::accentPrimary, 16, true }, { "text.muted 16", colour::textMuted, 16, false },
                       { "semantic.error 24", colour::semanticError, 24, false } };
    for (int r = 0; r < 5; ++r)
    {
        const int y = top + r * 64;
        drawText (g, text::caption, rows[r].name, { margin, y, 132, 40 }, role (colour::textMuted), juce::Justification::centredLeft);
        for (int i = 0; i < count; ++i)
        {
            const juce::Rectangle<float> area (static_cast<float> (margin + 140 + i * cell), static_cast<float> (y), 40, 40);
            if (rows[r].onSurface)
            {
                SurfaceState s;
                s.variant = variant::icon;
                paintControlSurface (g, area, s);
            }
            // Icons are skipped in any cell where the cache returns no painter, and the surface
            // behind them stays empty.
            if (auto painter = cache.painter (i, rows[r].size))
                painter (g, area, role (rows[r].tint));
            if (r == 4) // names alternate between two lines so long ones do not collide
                drawText (g, text::micro, files[i], area.translated (-cell / 2 + 20, 44.0f + static_cast<float> (i % 2) * 14.0f).withWidth (2 * cell).toNearestInt(),
                          role (colour::textMuted), juce::Justification::centred);
        }
    }
    return image;
}

// A value field with the inline editor open over it, and the two text-field styles.
juce::Image textFields()
{
    // Stands in for a value control: it paints a focused scrub-value surface at the same 160 × 32
    // size that the field is given below.
    struct Field : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            SurfaceState s;
            s.variant = variant::scrubValue;
            s.focused = true;
            paintControlSurface (g, { 0, 0, 160, 32 }, s);
        }
    };

    auto image = canvas (560, 200, "Text fields and the inline value editor");
    juce::Graphics g (image);

    Field field;
    field.setBounds (0, 0, 160, 32);
    vimbrel::widgets::inline_value_editor::Config config;
    config.text = "250 ms";
    config.font = fontFor (text::value);
    // The editor opens inside the field, inset 8 by 2 pixels. Its result is kept in a local until
    // the function returns, so the editor is still open when the snapshot is taken.
    auto editor = vimbrel::widgets::inline_value_editor::begin (field, field.getLocalBounds().reduced (8, 2), config);
    // Snapshotting a component that is never put on screen renders its children too, so the
    // picture shows the field with the editor over it.
    g.drawImageAt (field.createComponentSnapshot (field.getLocalBounds()), margin, 72);
    drawText (g, text::caption, "inline editor, text selected", { margin, 110, 200, 16 }, role (colour::textMuted), juce::Justification::centredLeft);

    int x = margin + 200;
    // The two styles sit side by side from x 224, 170 pixels apart, each with a caption at the
    // same height as the field's.
    for (int kind : { vimbrel::widgets::text_field::search, vimbrel::widgets::text_field::numericValue })
    {
        // A fresh editor for each style, so neither inherits the other's colours or text.
        juce::TextEditor text;
        vimbrel::widgets::styleTextEditor (text, kind);
        text.setBounds (0, 0, 150, 30);
        text.setText (kind == vimbrel::widgets::text_field::search ? "search presets" : "-3.00 dB", false);
        g.drawImageAt (text.createComponentSnapshot (text.getLocalBounds()), x, 72);
        drawText (g, text::caption, kind == vimbrel::widgets::text_field::search ? "search field" : "numeric field", { x, 110, 150, 16 },
                  role (colour::textMuted), juce::Justification::centredLeft);
        x += 170;
    }
    return image;
}
} // namespace

std::vector<Page> allPages()
{
    // The list order is the order the pages are written in. Names ending in "-150" render the same
    // page at 1.5 scale, while the pages defined above take no scale and appear once.
    return {
        { "surfaces", surfaces },
        { "control-surfaces-interaction", interactionStates },
        { "control-surfaces-modulation", routingStates },
        { "typography", typography },
        { "icons", icons },
        { "buttons", [] { return buttonsPage (1.0f); } },
        { "buttons-150", [] { return buttonsPage (1.5f); } },
        { "frames-and-panels", [] { return framesPage (1.0f); } },
        { "frames-and-panels-150", [] { return framesPage (1.5f); } },
        { "headers-and-empty-states", [] { return headersPage (1.0f); } },
        { "headers-and-empty-states-150", [] { return headersPage (1.5f); } },
        { "preset-navigator", [] { return navigatorPage (1.0f); } },
        { "preset-navigator-150", [] { return navigatorPage (1.5f); } },
        { "choices", [] { return choicesPage (1.0f); } },
        { "choices-150", [] { return choicesPage (1.5f); } },
        { "inline-chips", [] { return inlineChipsPage (1.0f); } },
        { "inline-chips-150", [] { return inlineChipsPage (1.5f); } },
        { "text-fields", textFields },
        { "floating-panel", [] { return floatingPanelPage (1.0f); } },
        { "floating-panel-150", [] { return floatingPanelPage (1.5f); } },
        { "dialogs", [] { return dialogsPage (1.0f); } },
        { "dialogs-150", [] { return dialogsPage (1.5f); } },
        { "toasts-and-meters", [] { return toastsAndMetersPage (1.0f); } },
        { "toasts-and-meters-150", [] { return toastsAndMetersPage (1.5f); } },
        { "performance-and-keyboard", [] { return performancePage (1.0f); } },
        { "performance-and-keyboard-150", [] { return performancePage (1.5f); } },
        { "step-grid", [] { return stepGridPage (1.0f); } },
        { "step-grid-150", [] { return stepGridPage (1.5f); } },
        { "knobs", [] { return knobsPage (1.0f); } },
        { "knobs-150", [] { return knobsPage (1.5f); } },
        { "scrub-fields", [] { return scrubFieldsPage (1.0f); } },
        { "scrub-fields-150", [] { return scrubFieldsPage (1.5f); } },
        { "source-chips", [] { return sourceChipsPage (1.0f); } },
        { "source-chips-150", [] { return sourceChipsPage (1.5f); } },
        { "depth-slider", [] { return depthSliderPage (1.0f); } },
        { "depth-slider-150", [] { return depthSliderPage (1.5f); } },
        { "bipolar-bars", [] { return bipolarBarsPage (1.0f); } },
        { "bipolar-bars-150", [] { return bipolarBarsPage (1.5f); } },
        { "product-look-and-feel", productLookAndFeel },
    };
}
} // namespace gallery
