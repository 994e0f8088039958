// The scrub field: steady scrubbing (a tenth with Shift), typed and pasted values through the
// right reader, value and badge text, and every edit one balanced host gesture.
#include "vimbrel/ProductServices.h"
#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/ScrubField.h"
#include "widgets/support/GestureLog.h"
#include "widgets/support/GuiTestSupport.h"
#include "widgets/support/ParameterHost.h"
#include "widgets/support/WidgetStage.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
using vimbrel::widgets::ScrubField;
using juce::Point;
using Mods = juce::ModifierKeys;
namespace scrubRole = vimbrel::theme::colour;

// Tests the scrub field's editing, text, badge, drop, paint, tooltip and sizing behaviour by
// driving real instances inside a test desktop window. FieldStage binds one field to a host
// parameter and records that parameter's gestures, and a table of FieldCase entries runs each
// input path through it. Each case checks the final host value and the logged gesture shape, and
// that the log is balanced. The remaining tests build bare fields to check scrub scaling, value
// and badge text, badge layout fallback, paste parsing, drag-and-drop looks, painted colours, the
// learn pulse timer, tooltips and default component sizes. V is used in the expected shape of
// multi-step scrub cases, where one-step edits use a plain V.
const juce::String V (juce::CharPointer_UTF8 ("V\xe2\x80\xa6"));

// Owns everything one table case needs: the members are declared so that the host outlives the
// stage, which outlives the field, window and log built on top of them.
struct FieldStage
{
    // The gesture log is created only after the start value is set and the field is attached, so
    // each case's logged shape holds only the edits its own action makes.
    FieldStage (const juce::String& id, float start, int layout = 0)
    {
        field = std::make_unique<ScrubField> (layout);
        host.set (id, start);
        stage.addAndMakeVisible (*field);
        field->setTopLeftPosition (20, 20);
        field->attachToParameter (host.state, id);
        window = std::make_unique<vimbrel::test::DesktopWindow> (stage, juce::Rectangle<int> (100, 100, 400, 300));
        log = std::make_unique<vimbrel::test::GestureLog> (host.parameter (id));
        parameterId = id;
    }
    // Drops the log and then the window before the field, stage and host they refer to are
    // destroyed.
    ~FieldStage()
    {
        log.reset();
        window.reset();
    }
    // Falls back to the point the field's centre had while it existed: a default layout field is
    // 96 by 22 at (20, 20), so its centre is (20 + 48, 20 + 11) = (68, 31); the deleted-field case
    // needs this.
    Point<float> centre() const { return field != nullptr ? field->getBounds().toFloat().getCentre() : Point<float> (68, 31); }
    float value() { return host.get (parameterId); }

    vimbrel::test::ParameterHost host;
    vimbrel::test::WidgetStage stage;
    std::unique_ptr<ScrubField> field;
    std::unique_ptr<vimbrel::test::DesktopWindow> window;
    std::unique_ptr<vimbrel::test::GestureLog> log;
    juce::String parameterId;
};

// One row of the parameterised gesture test: the action to run, the value to expect afterwards and
// the gesture shape the log must show.
struct FieldCase
{
    const char* name;
    const char* parameterId;
    float start;
    std::function<void (FieldStage&)> act;
    float expected;
    // Zero demands an exact match, a positive value is an allowed error, and a negative value only
    // requires the value to end above start.
    float tolerance;
    // Space-separated gesture letters, B for a begin, V for a value change and E for an end; an
    // empty string means no gesture at all.
    juce::String shape;
};

// Lets gtest label each instantiated case with its readable name.
void PrintTo (const FieldCase& c, std::ostream* os) { *os << c.name; }

// Opens the inline editor by double-clicking, types the text and finishes with the given key. The
// ASSERT only returns from this helper, so a missing editor still lets the case continue and fail
// on its value or shape.
void typeIn (FieldStage& s, const juce::String& text, const juce::KeyPress& finish = juce::KeyPress (juce::KeyPress::returnKey))
{
    s.window->doubleClick (s.centre());
    ASSERT_NE (s.field->getInlineEditor(), nullptr);
    s.window->type (text);
    s.window->key (finish);
    vimbrel::test::pumpMessages (20);
}

const FieldCase fieldCases[] {
    { "scrub up", "blend", 0.25f, [] (FieldStage& s) { s.window->drag (s.centre(), s.centre() + Point<float> (0, -40)); }, 0.0f, -1.0f,
      "B " + V + " E" },
    { "Alt-click sets the default", "blend", 0.25f,
      [] (FieldStage& s) {
          // Alt with the left button asks for the default value, so the expected 0.5 arrives as a
          // single B V E gesture with no scrub.
          s.window->press (s.centre(), Mods (Mods::leftButtonModifier | Mods::altModifier));
          s.window->release (s.centre());
      },
      0.5f, 0.0f, "B V E" },
    { "double-click, type 0.6, Return", "blend", 0.25f, [] (FieldStage& s) { typeIn (s, "0.6"); }, 0.6f, 1e-6f, "B E B E B V E" },
    { "typed 250 ms on a millisecond parameter", "delayTimeMs", 100.0f, [] (FieldStage& s) { typeIn (s, "250 ms"); }, 250.0f, 0.01f,
      "B E B E B V E" },
    { "typed -nan", "blend", 0.25f, [] (FieldStage& s) { typeIn (s, "-nan"); }, 0.25f, 0.0f, "B E B E" },
    { "typed 0.6 and a slip", "blend", 0.25f, [] (FieldStage& s) { typeIn (s, "0.6;"); }, 0.25f, 0.0f, "B E B E" },
    { "typed then Escape", "blend", 0.25f, [] (FieldStage& s) { typeIn (s, "0.9", juce::KeyPress (juce::KeyPress::escapeKey)); }, 0.25f,
      0.0f, "B E B E" },
    { "typed then focus moves away", "blend", 0.25f,
      [] (FieldStage& s) {
          // A second focusable component lets the editor lose focus without Return or Escape; the
          // typed 0.75 must still be committed.
          juce::Component elsewhere;
          elsewhere.setWantsKeyboardFocus (true);
          s.stage.addAndMakeVisible (elsewhere);
          elsewhere.setBounds (300, 200, 20, 20);
          s.window->doubleClick (s.centre());
          s.window->type ("0.75");
          elsewhere.grabKeyboardFocus();
          vimbrel::test::pumpMessages (20);
      },
      0.75f, 1e-6f, "B E B E B V E" },
    { "Down arrow on a skewed range from mid travel", "filterCutoff", 632.46f,
      [] (FieldStage& s) {
          // The arrow key needs keyboard focus on the field; the expected 573.3 lies one step
          // below 632.46 in the skewed parameter's own travel.
          s.field->grabKeyboardFocus();
          s.window->key (juce::KeyPress (juce::KeyPress::downKey));
      },
      573.3f, 0.5f, "B V E" },
    { "menu: Reset to default", "blend", 0.25f, [] (FieldStage& s) { s.field->makeMenuResultHandler() (3); }, 0.5f, 0.0f, "B V E" },
    { "menu: Paste value 40%", "blend", 0.25f,
      [] (FieldStage& s) {
          // The menu handler is called directly with item 5, the paste entry, so the clipboard
          // text goes through the field's reader without any popup.
          juce::SystemClipboard::copyTextToClipboard ("40%");
          s.field->makeMenuResultHandler() (5);
      },
      0.4f, 1e-6f, "B V E" },
    { "menu: Paste value 1e99999999999", "blend", 0.25f,
      [] (FieldStage& s) {
          // An exponent this large cannot be read as a finite value, so the paste must leave the
          // value alone and start no gesture.
          juce::SystemClipboard::copyTextToClipboard ("1e99999999999");
          s.field->makeMenuResultHandler() (5);
      },
      0.25f, 0.0f, "" },
    { "menu: Paste value of a lone continuation byte", "blend", 0.25f,
      [] (FieldStage& s) {
          // Invalid UTF-8 on the clipboard must also leave the value unchanged and open no
          // gesture.
          juce::SystemClipboard::copyTextToClipboard (juce::String::fromUTF8 ("0.9\x80", 4));
          s.field->makeMenuResultHandler() (5);
      },
      0.25f, 0.0f, "" },
    { "a modal component opens mid-scrub", "blend", 0.25f,
      [] (FieldStage& s) {
          // Drags 20 pixels up in four steps without releasing, so the gesture is still open when
          // the modal component appears.
          s.window->drag (s.centre(), s.centre() + Point<float> (0, -20), {}, 4, false);
          juce::Component modal;
          modal.setSize (50, 50);
          s.stage.addAndMakeVisible (modal);
          modal.enterModalState (false);
          vimbrel::test::pumpMessages (10);
          s.window->release (s.centre() + Point<float> (0, -20));
          modal.exitModalState (0);
      },
      0.0f, -1.0f, "B " + V + " E" },
    { "field deleted while scrubbing", "blend", 0.25f,
      [] (FieldStage& s) {
          // The field is destroyed mid-drag; its gesture must still end, so the log stays balanced
          // even though the release lands on no field.
          s.window->drag (s.centre(), s.centre() + Point<float> (0, -30), {}, 5, false);
          s.field.reset();
          s.window->release ({ 68, 0 });
      },
      0.0f, -1.0f, "B " + V + " E" },
};

// Empty fixture needed only so TEST_P can be parameterised by FieldCase.
class ScrubFieldGestures : public ::testing::TestWithParam<FieldCase>
{
};

// Builds a fresh stage for every row, so no case sees another's host value, focus or log.
TEST_P (ScrubFieldGestures, EveryUserEditIsOneBalancedHostGesture)
{
    const auto& c = GetParam();
    FieldStage s (c.parameterId, c.start);
    c.act (s);
    vimbrel::test::pumpMessages (10);
    // For the scrub rows only the direction is checked, since the exact value depends on pointer
    // steps.
    if (c.tolerance == 0.0f)
        EXPECT_EQ (s.value(), c.expected);
    else if (c.tolerance > 0.0f)
        EXPECT_NEAR (s.value(), c.expected, c.tolerance);
    else
        EXPECT_GT (s.value(), c.start); // scrubbing up raises
    // Besides the shape, balanced() makes sure every begin has a matching end.
    EXPECT_EQ (s.log->shape(), c.shape);
    EXPECT_TRUE (s.log->balanced());
}

INSTANTIATE_TEST_SUITE_P (Table, ScrubFieldGestures, ::testing::ValuesIn (fieldCases));

// Runs the same 12-pixel upward drag twice on fresh fields, once plain and once with Shift, and
// compares how far each moved the value.
TEST (ScrubFieldScrub, ShiftMovesExactlyATenthAsFar)
{
    // Unbound, so no parameter rounds the value to a float between steps.
    const auto travel = [] (Mods mods) {
        vimbrel::test::WidgetStage stage;
        ScrubField field;
        field.setRange (0.0, 1.0);
        field.setValue (0.5);
        stage.addAndMakeVisible (field);
        vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
        const auto centre = field.getBounds().toFloat().getCentre();
        window.drag (centre, centre + Point<float> (0, -12), mods, 4);
        // Measures travel as a proportion of the range from the 0.5 start, so it is comparable
        // between the two runs.
        return field.valueToProportionOfLength (field.getValue()) - 0.5;
    };
    const auto plain = travel ({});
    const auto fine = travel (Mods::shiftModifier);
    EXPECT_GT (plain, 0.0);
    // Shift must give exactly a tenth of the plain travel, within the precision limit noted.
    EXPECT_NEAR (fine, plain * 0.1, 1e-7); // the pointer moves in single precision
}

// Each case sets the plus-sign flag, suffix and optional formatter through the constructor and
// setters, then reads back the displayed value text.
TEST (ScrubFieldText, ValueTextCarriesPlusSignAndSuffix)
{
    struct Case
    {
        bool plus;
        juce::String suffix;
        std::function<juce::String (double)> formatter;
        double value;
        juce::String expected;
    };
    // A formatter result gets the suffix after a space unless it already ends with it; with no
    // formatter, two decimals are shown, a plus appears only above zero, and a formatter's own
    // plus is kept as given.
    const Case cases[] {
        { false, "%", [] (double) { return juce::String ("35"); }, 0.35, "35 %" },
        { false, "%", [] (double) { return juce::String ("35%"); }, 0.35, "35%" },
        { true, "", nullptr, 0.0, "0.00" },
        { true, "", nullptr, 0.5, "+0.50" },
        { true, "", [] (double) { return juce::String ("+1"); }, 1.0, "+1" },
        { false, "", nullptr, -0.25, "-0.25" },
    };
    for (const auto& c : cases)
    {
        ScrubField field (2, c.plus);
        field.setRange (-1.0, 1.0);
        field.setLabel ("DEPTH");
        field.setSuffix (c.suffix);
        field.setValueFormatter (c.formatter);
        field.setValue (c.value);
        EXPECT_EQ (field.getValueText(), c.expected);
    }
    // Requested decimal places are clamped into 0 to 6.
    ScrubField field;
    field.setDecimalPlaces (9);
    EXPECT_EQ (field.getDecimalPlaces(), 6);
    field.setDecimalPlaces (-1);
    EXPECT_EQ (field.getDecimalPlaces(), 0);
}

// The badge takes only the part after a case-insensitive "Modulating:" prefix, abbreviates the
// source name, and joins it to the amount with any space before the percent sign removed; a
// summary without that prefix, or an empty one, gives no badge.
TEST (ScrubFieldText, BadgeTextShortensTheSummary)
{
    const std::pair<const char*, const char*> cases[] {
        { "Modulating: Velocity \xc2\xb7 +35%", "VEL +35%" },
        { "Modulating: DCW env osc 1 \xc2\xb7 -12 %", "DCW1 -12%" },
        { "modulating: LFO 1 \xc2\xb7 +5%", "LFO +5%" },
        { "Routes: Mod wheel \xc2\xb7 Modulating: Aftertouch \xc2\xb7 +1%", "AT +1%" },
        { "Velocity \xc2\xb7 +35%", "" },
        { "", "" },
    };
    for (const auto& [summary, badge] : cases)
        EXPECT_EQ (ScrubField::badgeText (juce::String (juce::CharPointer_UTF8 (summary))), juce::String (juce::CharPointer_UTF8 (badge))) << summary;
}

// Sizes the test areas from the real font: the full pill needs the text width plus 18 pixels of
// padding, and the first-word pill needs the same for "VEL" but at least 32.
TEST (ScrubFieldText, BadgeFallsBackFromPillToFirstWordToDot)
{
    const auto font = vimbrel::theme::fontFor (vimbrel::theme::text::labelSmall);
    const juce::String text ("VEL +35%");
    const auto full = (int) std::ceil (font.getStringWidthFloat (text)) + 18;
    const auto word = juce::jmax (32, (int) std::ceil (font.getStringWidthFloat ("VEL")) + 18);
    using Shape = ScrubField::BadgeShape;
    struct Case
    {
        juce::Rectangle<int> area;
        Shape shape;
        juce::String shown;
    };
    // Areas wide enough give the full pill, one pixel short gives the first word, narrower than
    // the word gives a dot, and anything under 14 pixels wide or tall gives nothing.
    const Case cases[] {
        { { 0, 0, full + 10, 22 }, Shape::pill, text },
        { { 0, 0, full - 1, 22 }, Shape::pill, "VEL" },
        { { 0, 0, word - 1, 22 }, Shape::dot, "" },
        { { 0, 0, 13, 22 }, Shape::none, "" },
        { { 0, 0, 100, 13 }, Shape::none, "" },
    };
    for (const auto& c : cases)
    {
        const auto layout = ScrubField::layoutBadge (c.area, text, font);
        EXPECT_EQ (layout.shape, c.shape) << c.area.toString();
        EXPECT_EQ (layout.text, c.shown) << c.area.toString();
        if (c.shape == Shape::dot)
        {
            // The dot is a 14 by 14 square centred horizontally in the area with its top at y = 4.
            EXPECT_EQ (layout.bounds, c.area.withSizeKeepingCentre (14, 14).withY (4));
        }
    }
}

// Without a parser the field reads "2 kHz" itself as 2000; once a parser is set it receives the
// raw clipboard text exactly once, and its result is used.
TEST (ScrubFieldText, PastedTextGoesThroughTheParserOnlyWhenThereIsOne)
{
    ScrubField field;
    field.setRange (0.0, 20000.0);
    juce::SystemClipboard::copyTextToClipboard ("2 kHz");
    field.makeMenuResultHandler() (5);
    EXPECT_EQ (field.getValue(), 2000.0);

    juce::StringArray seen;
    field.setValueParser ([&] (const juce::String& t) -> std::optional<double> {
        seen.add (t);
        return 7.0;
    });
    field.makeMenuResultHandler() (5);
    EXPECT_EQ (seen, juce::StringArray { "2 kHz" });
    EXPECT_EQ (field.getValue(), 7.0);

    // A NaN from the parser is rejected, leaving 7, whereas infinity is kept and clamped to the
    // range top of 20000.
    field.setValueParser ([] (const juce::String&) -> std::optional<double> { return std::numeric_limits<double>::quiet_NaN(); });
    field.makeMenuResultHandler() (5);
    EXPECT_EQ (field.getValue(), 7.0);
    field.setValueParser ([] (const juce::String&) -> std::optional<double> { return std::numeric_limits<double>::infinity(); });
    field.makeMenuResultHandler() (5);
    EXPECT_EQ (field.getValue(), 20000.0);
}

// The field only shows interest in a drag whose description is an int, and the drop check decides
// whether it shows the accepting or the refusing look.
TEST (ScrubFieldDrops, LooksReadyOnlyForADropItsCheckAcceptsAndOpensItsMenuOnlyForARoute)
{
    vimbrel::test::WidgetStage stage;
    ScrubField field;
    stage.addAndMakeVisible (field);
    vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
    juce::Component source;
    field.setModulatable (true);
    EXPECT_FALSE (field.isInterestedInDragSource ({ "LFO1", &source, {} }));
    EXPECT_TRUE (field.isInterestedInDragSource ({ 7, &source, {} }));
    int dropped = 0;
    // The handler records the id it receives and reports a route only for id 2, which is also the
    // only id the check accepts.
    field.setModulationDropHandler ([&] (int id) { dropped = id; return id == 2; });
    field.setModulationDropCheck ([] (int id) { return id == 2; });
    const auto idle = vimbrel::test::snapshot (field);

    struct Case
    {
        const char* source;
        int id;
        bool routes;
    };
    for (const auto& c : { Case { "key", 2, true }, Case { "dcw2Env", 7, false } })
    {
        SCOPED_TRACE (c.source);
        field.itemDragEnter ({ c.source, &source, {} });
        EXPECT_TRUE (field.isDropHover());
        EXPECT_EQ (field.isDropAccepting(), c.routes);
        const auto look = vimbrel::test::snapshot (field);
        // The ready look is the glow's top bar in the mod-ring colour; the refusing look keeps the
        // row as it was idle and only dashes the outline.
        const auto bar = look.getPixelAt (30, 6), idleBar = idle.getPixelAt (30, 6);
        // Only an accepting drop changes the top bar at (30, 6); a refusal must leave it within 6
        // of idle.
        EXPECT_EQ (vimbrel::test::near (bar, idleBar, 6), ! c.routes) << bar.toDisplayString (true);
        int outlineChanged = 0;
        for (int x = 0; x < look.getWidth(); ++x)
            outlineChanged += vimbrel::test::near (look.getPixelAt (x, 0), idle.getPixelAt (x, 0), 6) ? 0 : 1;
        // Both looks must change more than ten pixels of the top outline row.
        EXPECT_GT (outlineChanged, 10);
        field.itemDropped ({ c.source, &source, {} });
        EXPECT_EQ (dropped, c.id);
        EXPECT_FALSE (field.isDropHover());
        const auto menuOpen = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; };
        // A routed drop opens a menu asynchronously, so the test waits for it; after further
        // pumping the menu count must match whether the drop routed.
        if (c.routes)
            EXPECT_TRUE (vimbrel::test::pumpUntil (menuOpen));
        vimbrel::test::pumpMessages (30);
        EXPECT_EQ (menuOpen(), c.routes);
        juce::PopupMenu::dismissAllActiveMenus();
        vimbrel::test::pumpMessages (30);
    }
}

// Compares painted pixels against the theme's own surface painter overlaid with the expected
// accent, so the test follows theme colour changes.
TEST (ScrubFieldPaint, TrackBrightensOnHoverAndTheBadgeSitsBesideTheValue)
{
    const auto& theme = vimbrel::theme::currentTheme();
    vimbrel::test::WidgetStage stage;
    ScrubField field (0);
    // Row 20 is the track's row, 2 pixels above the bottom of the 22-pixel field.
    field.setWantsKeyboardFocus (false); // the focus outline would cover the track's row
    stage.addAndMakeVisible (field);
    field.setTopLeftPosition (20, 20);
    vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
    const auto trackPixel = [&] {
        const auto image = vimbrel::test::snapshot (field);
        return vimbrel::test::pixel (image, 48, 20);
    };
    // The pointer first sits far outside the field, then at (68, 31), which is the field's centre
    // in stage coordinates.
    window.moveTo ({ 300, 200 });
    const auto idle = trackPixel();
    window.moveTo ({ 68, 31 });
    const auto hovered = trackPixel();
    const auto surfaceBelow = [&] (bool hover) {
        vimbrel::theme::SurfaceState s;
        s.hovered = hover;
        s.variant = vimbrel::theme::variant::scrubValue;
        const auto image = vimbrel::test::render (96, 22, [&] (juce::Graphics& g) { vimbrel::theme::paintControlSurface (g, { 0, 0, 96, 22 }, s); });
        return vimbrel::test::pixel (image, 48, 20);
    };
    const auto accent = theme.colour (scrubRole::accentDisplay);
    // The idle track is the accent at 0.34 alpha over the plain surface; hovering doubles the
    // alpha to 0.68 over the hovered surface.
    EXPECT_TRUE (vimbrel::test::near (idle, surfaceBelow (false).overlaidWith (accent.withAlpha (0.34f)), 6))
        << idle.toDisplayString (true) << " " << surfaceBelow (false).overlaidWith (accent.withAlpha (0.34f)).toDisplayString (true);
    EXPECT_TRUE (vimbrel::test::near (hovered, surfaceBelow (true).overlaidWith (accent.withAlpha (0.68f)), 6))
        << hovered.toDisplayString (true) << " " << surfaceBelow (true).overlaidWith (accent.withAlpha (0.68f)).toDisplayString (true);

    // Layout 0 puts the badge left of the centred value; layout 3 never shows one.
    ScrubField wide (0);
    wide.setRange (0.0, 1.0);
    wide.setValue (0.5);
    wide.setModulationSummaryHooks ([] { return juce::String (juce::CharPointer_UTF8 ("Modulating: Velocity \xc2\xb7 +35%")); }, {});
    wide.setModulationColourProvider ([] { return juce::Colours::red; });
    wide.setSize (220, 22);
    const auto image = vimbrel::test::snapshot (wide);
    const auto badge = wide.getBadgeArea();
    ASSERT_FALSE (badge.isEmpty());
    // On a 220-wide field the centred value sits about x = 110, so the badge must lie between x =
    // 12 and 10 pixels left of that.
    EXPECT_GE (badge.getX(), 12);
    EXPECT_LT (badge.getRight(), 110 - 10);
    vimbrel::theme::SurfaceState plain;
    plain.variant = vimbrel::theme::variant::scrubValue;
    const auto surface = vimbrel::test::render (220, 22, [&] (juce::Graphics& g) { vimbrel::theme::paintControlSurface (g, { 0, 0, 220, 22 }, plain); });
    // The badge fill is the raised surface blended 28 percent toward the red modulation colour,
    // drawn at 0.68 alpha.
    const auto fill = theme.colour (scrubRole::surfaceRaised).interpolatedWith (juce::Colours::red, 0.28f).withAlpha (0.68f);
    // Probes 3 pixels inside the badge's right edge, away from its text.
    const juce::Point<int> probe (badge.getRight() - 3, badge.getCentreY());
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (image, probe.x, probe.y),
                                      vimbrel::test::pixel (surface, probe.x, probe.y).overlaidWith (fill), 4));

    // A source dragged over the field: the product's drop highlight, active, in the mod-ring colour.
    ScrubField target (0);
    target.setModulatable (true);
    juce::Component source;
    target.itemDragEnter ({ "key", &source, {} });
    const auto lit = vimbrel::test::snapshot (target);
    vimbrel::theme::SurfaceState hover;
    hover.variant = vimbrel::theme::variant::scrubValue;
    hover.dropHover = true;
    const auto expected = vimbrel::test::render (96, 22, [&] (juce::Graphics& g) {
        vimbrel::theme::paintControlSurface (g, { 0, 0, 96, 22 }, hover);
        vimbrel::product::paintDropHighlight (g, { 0, 0, 96, 22 }, {}, true, false, 2.0f);
    });
    // The pixel at (10, 6) must match the reference drop highlight closely, and must also roughly
    // equal the mod-ring accent at 0.95 alpha over the surface.
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (lit, 10, 6), vimbrel::test::pixel (expected, 10, 6), 3));
    EXPECT_TRUE (vimbrel::test::near (vimbrel::test::pixel (lit, 10, 6),
                                      vimbrel::test::pixel (expected, 10, 9).overlaidWith (theme.colour (scrubRole::accentModRing).withAlpha (0.95f)), 40));

    ScrubField stacked (3);
    stacked.setModulationSummaryHooks ([] { return juce::String ("Modulating: Key +5%"); }, {});
    // The badge area is read only after this snapshot has painted the field, as in the wide case
    // above.
    vimbrel::test::snapshot (stacked);
    EXPECT_TRUE (stacked.getBadgeArea().isEmpty());
}
} // namespace

namespace
{
// Turning learning on starts the timer and 150 pumped messages advance the phase; turning it off
// stops the timer and resets the phase to zero.
TEST (ScrubFieldLearn, ThePulseTimerRunsOnlyWhileLearning)
{
    ScrubField field;
    field.setMidiLearnActive (true);
    EXPECT_TRUE (field.isPulseTimerRunning());
    vimbrel::test::pumpMessages (150);
    EXPECT_GT (field.getPulsePhase(), 0.0f);
    field.setMidiLearnActive (false);
    EXPECT_FALSE (field.isPulseTimerRunning());
    EXPECT_EQ (field.getPulsePhase(), 0.0f);
}

// With a summary present, the tooltip gains a second line holding the summary and a hint for
// reaching the depth menu.
TEST (ScrubFieldTooltip, TheSummaryAddsASecondLine)
{
    ScrubField field;
    field.setTooltipText ("Notch depth");
    EXPECT_EQ (field.getTooltip(), "Notch depth");
    field.setModulationSummaryHooks ([] { return juce::String ("Modulating: Key +5%"); }, {});
    EXPECT_EQ (field.getTooltip(), "Notch depth\nModulating: Key +5%  -  click badge or right-click for depth");
}
} // namespace

namespace
{
// Checks the size each constructor gives before any setSize call: knob classes 7 and -1 give the
// same size as class 1, and field layout 9 gives the same size as layout 1.
TEST (ControlSizes, DefaultSizesFollowClassAndLayout)
{
    const std::pair<int, juce::Point<int>> knobs[] { { 0, { 44, 96 } }, { 1, { 96, 100 } }, { 2, { 96, 108 } }, { 3, { 96, 132 } }, { 7, { 96, 100 } }, { -1, { 96, 100 } } };
    for (const auto& [sizeClass, size] : knobs)
    {
        vimbrel::widgets::Knob knob (sizeClass);
        EXPECT_EQ (knob.getBounds().getBottomRight(), size) << sizeClass;
    }
    const std::pair<int, juce::Point<int>> fields[] { { 0, { 96, 22 } }, { 1, { 148, 22 } }, { 2, { 96, 22 } }, { 3, { 96, 44 } }, { 9, { 148, 22 } } };
    for (const auto& [layout, size] : fields)
    {
        ScrubField field (layout);
        EXPECT_EQ (field.getBounds().getBottomRight(), size) << layout;
    }
    vimbrel::widgets::Knob scaled (2);
    scaled.setSize (40, 40);
    // The ring scales with width: 52 pixels at the default width 56 becomes 52 × 40 / 56 ≈ 37.14
    // at width 40.
    EXPECT_FLOAT_EQ (scaled.geometry().ringDiameter, 52.0f * 40.0f / 56.0f);
}
} // namespace

namespace
{
// A click on the badge must open the menu without starting a scrub, so the gesture log stays
// empty.
TEST (ScrubFieldMenu, ABadgeClickOpensTheMenuAndScrubsNothing)
{
    vimbrel::test::ParameterHost host;
    vimbrel::test::WidgetStage stage;
    ScrubField field (0);
    field.setWantsKeyboardFocus (false);
    field.setSize (220, 22);
    field.attachToParameter (host.state, "blend");
    field.setModulationSummaryHooks ([] { return juce::String ("Modulating: Key +5%"); }, {});
    stage.addAndMakeVisible (field);
    vimbrel::test::DesktopWindow window (stage, { 100, 100, 400, 300 });
    // The snapshot paints the field, and the badge area is read only after that paint.
    vimbrel::test::snapshot (field);
    const auto badge = field.getBadgeArea();
    ASSERT_FALSE (badge.isEmpty());
    vimbrel::test::GestureLog log (host.parameter ("blend"));
    window.click (badge.getCentre().toFloat());
    EXPECT_TRUE (vimbrel::test::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; }));
    juce::PopupMenu::dismissAllActiveMenus();
    vimbrel::test::pumpMessages (30);
    EXPECT_TRUE (log.empty());
}
} // namespace
