/*
 * Renders a second set of gallery pages: buttons, frames, headers, the preset navigator, choice
 * widgets and inline chips. Each page builds a Sheet, sets widgets up state by state and places
 * them with captions. Bound widgets attach to parameters in the value tree of a static Host
 * processor. knobs and the bypass chip share the one from host(), while choicesPage and
 * inlineChipsPage each keep their own. Hover, press and focus looks are produced by setting button
 * state, passing a focus flag to place, or sending synthesized mouse events straight to the widget
 * before it is painted.
 */
#include "ControlsTwoPages.h"

#include "GallerySheet.h"

#include "ui/theme/LookAndFeel.h"

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/BypassToggleChip.h"
#include "vimbrel/widgets/ChoiceDropdown.h"
#include "vimbrel/widgets/ComboBox.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/EmptyState.h"
#include "vimbrel/widgets/InlineChips.h"
#include "vimbrel/widgets/Knob.h"
#include "vimbrel/widgets/KnobRow.h"
#include "vimbrel/widgets/PresetNavigator.h"
#include "vimbrel/widgets/SectionFrame.h"
#include "vimbrel/widgets/SectionHeader.h"
#include "vimbrel/widgets/SegmentedControl.h"
#include "vimbrel/widgets/SvgIconCache.h"
#include "vimbrel/widgets/Tab.h"

namespace gallery
{
namespace
{
using namespace vimbrel::theme;
using namespace vimbrel::widgets;

constexpr int margin = 24;

// The cache is a function-local static built on first call with five entries, where index i loads
// files[i]. The Icon enum below must keep the same order; for example, folder is 3 and so loads
// "folder-open".
vimbrel::svg_icon::Cache& icons()
{
    static const char* files[] { "save", "trash", "menu", "folder-open", "info" };
    static vimbrel::svg_icon::Cache cache (5, [] (int i) { return embeddedIcon (files[i]); });
    return cache;
}
enum Icon { save, trash, menu, folder, info };

// A small processor whose tree the bound samples use.
struct Host : juce::AudioProcessor
{
    // The tree is built from layout(), so every parameter id a page binds to must be added there.
    // No undo manager is used.
    Host() : state (*this, nullptr, "GALLERY", layout()) {}
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        // The "on" and "off" ids provide one true and one false boolean for the enable chips of
        // the two panels.
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "on", 1 }, "On", true));
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "off", 1 }, "Off", false));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amount", 1 }, "Amount", 0.0f, 1.0f, 0.35f));
        l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                             juce::StringArray { "ladder", "diode", "state variable", "phase" }, 1));
        l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "curve", 1 }, "Curve", juce::StringArray { "lin", "exp", "log" }, 0));
        return l;
    }
    const juce::String getName() const override { return "Gallery"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};

// One shared instance, built on first use. Every knob from makeKnob binds to its "amount", so all
// of them show the same value.
Host& host()
{
    static Host h;
    return h;
}

// A knob on the gallery's amount parameter, as cards hold them.
std::unique_ptr<Knob> makeKnob (int sizeClass, const juce::String& label)
{
    auto knob = std::make_unique<Knob> (sizeClass);
    knob->attachToParameter (host().state, "amount");
    knob->setLabel (label);
    return knob;
}

void placeButtonStates (Sheet& sheet, juce::Button& button, int x, int y, int step, bool withOn = true)
{
    // The lambda captures x by reference and advances it after each cell. State, toggle and
    // enabled are all set again per cell, so nothing from an earlier cell carries over.
    const auto put = [&] (const juce::String& caption, juce::Button::ButtonState state, bool on, bool enabled, bool focused) {
        button.setState (state);
        button.setToggleState (on, juce::dontSendNotification);
        button.setEnabled (enabled);
        sheet.place (button, x, y, caption, focused);
        x += step;
    };
    put ("idle", juce::Button::buttonNormal, false, true, false);
    put ("hovered", juce::Button::buttonOver, false, true, false);
    put ("pressed", juce::Button::buttonDown, false, true, false);
    // Passing withOn false drops the "on" cell and leaves five cells. With it there are six, and a
    // step of 150 puts the last one at margin + 750.
    if (withOn)
        put ("on", juce::Button::buttonNormal, true, true, false);
    put ("focused", juce::Button::buttonNormal, false, true, true);
    put ("disabled", juce::Button::buttonNormal, false, false, false);
    // Leaves the button normal and enabled so a caller can go on using it after the row.
    button.setState (juce::Button::buttonNormal);
    button.setEnabled (true);
}

} // namespace

juce::Image buttonsPage (float scale)
{
    Sheet sheet (940, 800, "Command buttons, icon buttons and tabs", scale);
    const char* variantNames[] { "standard (0)", "alternative (1)", "destructive (2)" };
    int y = 56;
    // Three variants, each with and without an icon, make six rows of 82 units, so the next
    // heading lands at 56 + 492 = 548.
    for (int variant = 0; variant < 3; ++variant)
    {
        for (bool withIcon : { false, true })
        {
            sheet.heading (juce::String (variantNames[variant]) + (withIcon ? " with icon" : ""), margin, y);
            CommandButton button (variant == 2 ? "Delete" : "Save preset", variant);
            button.setSize (140, 36);
            if (withIcon)
                button.setIcon (icons().painter (variant == 2 ? trash : save, 16), 16);
            placeButtonStates (sheet, button, margin, y + 20, 150);
            y += 82;
        }
    }

    sheet.heading ("icon buttons; command with icon only; narrow command", margin, y);
    IconButton iconButton ("Menu", icons().painter (menu, 16));
    iconButton.setSize (36, 36);
    // Five cells 70 apart end at margin + 280, clear of the icon-only button at margin + 380.
    placeButtonStates (sheet, iconButton, margin, y + 20, 70, false);
    CommandButton iconOnly ("", 0);
    iconOnly.setSize (44, 36);
    iconOnly.setIcon (icons().painter (folder, 16), 16);
    sheet.place (iconOnly, margin + 380, y + 20, "icon, no text");
    CommandButton narrow ("Open folder", 0);
    narrow.setSize (28, 36);
    narrow.setIcon (icons().painter (folder, 16), 16);
    sheet.place (narrow, margin + 480, y + 20, "icon wider than area");
    y += 82;

    sheet.heading ("tabs: normal and destructive", margin, y);
    for (int style = 0; style < 2; ++style)
    {
        Tab tab (style == 0 ? "Voice" : "Clear");
        tab.setStyle (style);
        // The two tab styles go on rows 70 units apart under one heading.
        placeButtonStates (sheet, tab, margin, y + 20 + style * 70, 110);
    }
    return sheet.image();
}


juce::Image framesPage (float scale)
{
    Sheet sheet (1000, 620, "Section frames, bypassable panels, bypass chips and knob rows", scale);
    sheet.heading ("section frame without and with border", margin, 56);
    SectionFrame plain, bordered;
    plain.setSize (200, 90);
    bordered.setSize (200, 90);
    bordered.setBorderWidth (1.0f);
    bordered.setBorderColourRole (colour::borderFocus);
    sheet.place (plain, margin, 76, "fill only");
    sheet.place (bordered, margin + 220, 76, "border 1 px");

    // A bypassable panel carrying an enable chip bound to id and a row of three class-1 knobs
    // bound to the shared amount.
    struct Panel : BypassablePanel
    {
        Panel (const juce::String& title, const juce::String& id) : BypassablePanel (title)
        {
            chip = installEnableControl (host().state, id, title + " on", "Switches the section on or off.", 22);
            for (auto* name : { "Time", "Feedback", "Mix" })
                registerControl (*knobs.add (makeKnob (1, name).release()));
            row.setKnobs ({ knobs[0], knobs[1], knobs[2] });
            addAndMakeVisible (row);
            setSize (320, 150);
        }
        void resized() override
        {
            BypassablePanel::resized();
            // The base class lays out first so getContentBounds reflects that layout. The row then
            // takes the content area below a 24-unit strip.
            row.setBounds (getContentBounds().withTrimmedTop (24));
        }
        std::unique_ptr<BypassToggleChip> chip;
        juce::OwnedArray<Knob> knobs;
        // Declared after knobs, so the row is destroyed before the knobs whose pointers it was
        // given.
        KnobRow row { 1 };
    };
    sheet.heading ("bypassable panels: enabled, bypassed", margin + 460, 56);
    Panel enabled ("Delay", "on"), bypassed ("Chorus", "off");
    sheet.place (enabled, margin + 460, 76, "enabled");
    bypassed.setSectionEnabled (false);
    sheet.place (bypassed, margin + 460, 250, "bypassed: BYPASS badge, controls at 0.42");

    sheet.heading ("bypass chip", margin, 200);
    BypassToggleChip chip (host().state, "on", "On", "");
    int x = margin;
    for (bool on : { true, false })
    {
        // Captures x and on by reference. x advances 66 per cell, and the row's y is 224 for on
        // and 284 for off.
        const auto put = [&] (const juce::String& caption, juce::Button::ButtonState state, bool usable, bool focused) {
            chip.setToggleState (on, juce::dontSendNotification);
            chip.setState (state);
            chip.setEnabled (usable);
            sheet.place (chip, x, 224 + (on ? 0 : 60), (on ? "on " : "off ") + caption, focused);
            x += 66;
        };
        // Reset on each pass so the off row starts back at the left margin.
        x = margin;
        put ("", juce::Button::buttonNormal, true, false);
        put ("hover", juce::Button::buttonOver, true, false);
        put ("down", juce::Button::buttonDown, true, false);
        put ("focus", juce::Button::buttonNormal, true, true);
        put ("disabled", juce::Button::buttonNormal, false, false);
    }

    sheet.heading ("knob rows: 3 knobs (class 1, spacing 12) and 8 knobs (class 0, spacing 4)", margin, 440);
    juce::OwnedArray<Knob> knobs, bigKnobs;
    std::vector<juce::Component*> three, eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back (knobs.add (makeKnob (0, "K" + juce::String (i + 1)).release()));
    for (int i = 0; i < 3; ++i)
        three.push_back (bigKnobs.add (makeKnob (1, "Knob " + juce::String (i + 1)).release()));
    KnobRow rowOfThree (1), rowOfEight (0);
    rowOfThree.setKnobs (three);
    rowOfThree.setSize (300, 100);
    rowOfEight.setKnobs (eight);
    rowOfEight.setSpacing (1);
    rowOfEight.setSize (400, 96);
    // The frames are painted before the rows are placed, so the knobs land on top of them in the
    // same rectangles.
    sheet.draw ([&] (juce::Graphics& g) {
        paintFrame (g, { margin, 464, 300, 100 }, currentTheme().colour (colour::surfaceRaised), {}, 8.0f, 0.0f);
        paintFrame (g, { margin + 330, 464, 400, 96 }, currentTheme().colour (colour::surfaceRaised), {}, 8.0f, 0.0f);
    });
    sheet.place (rowOfThree, margin, 464, "300 px");
    sheet.place (rowOfEight, margin + 330, 464, "400 px");
    return sheet.image();
}


juce::Image headersPage (float scale)
{
    Sheet sheet (1000, 820, "Section headers, titles and empty states", scale);
    int y = 56;
    // Each call builds a fresh 420 x 44 header and lets setUp configure it. It then paints the
    // header at y and moves y down 66.
    const auto header = [&] (const juce::String& caption, const std::function<void (SectionHeader&)>& setUp, bool focused = false) {
        SectionHeader h;
        h.setSize (420, 44);
        setUp (h);
        sheet.place (h, margin, y, caption, focused);
        y += 66;
    };
    header ("title role with bar, muted badge", [] (SectionHeader& h) {
        h.setText ("Oscillator 1");
        h.setTextRole (text::title);
        h.setBadgeText ("Saw");
    });
    header ("overline with action badge", [] (SectionHeader& h) {
        h.setText ("Modulation");
        h.setBadgeText ("Clear all");
        h.onAction = [] {};
    });
    header ("action badge hovered", [] (SectionHeader& h) {
        h.setText ("Modulation");
        h.setBadgeText ("Clear all");
        h.onAction = [] {};
        vimbrel::widgets::SectionHeader* p = &h;
        // The hover is produced by sending a mouse move at the centre of the badge's laid-out
        // rectangle straight to the header, with no window involved.
        const auto at = h.layoutBadge (h.getLocalBounds()).getCentre().toFloat();
        h.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0, 0, 0, 0, p, p, juce::Time(), at,
                                       juce::Time(), 0, false));
    });
    header ("action badge focused", [] (SectionHeader& h) {
        h.setText ("Modulation");
        h.setBadgeText ("Clear all");
        h.onAction = [] {};
    }, true);
    header ("keep-chip", [] (SectionHeader& h) {
        h.setText ("Sequencer");
        h.setBadgeText ("Randomise");
        h.onAction = [] {};
        h.keepChip = true;
    });
    header ("badge far too long: half the row at most", [] (SectionHeader& h) {
        h.setText ("Envelope");
        // Twenty repeats give a 320-character badge, far wider than the 420-unit header.
        h.setBadgeText (juce::String::repeatedString ("very long badge ", 20));
    });
    SectionTitle title ("Section title");
    title.setSize (420, 44);
    title.setBadgeText ("BYPASS");
    sheet.place (title, margin, y, "section title with bypass badge");

    // Each empty state gets a raised frame painted first, with the 440 x 220 component placed on
    // top. The three calls stack them at y 56, 300 and 544, leaving 24 units between them.
    const auto empty = [&] (int x, int yy, const juce::String& caption, bool icon, const juce::String& message, const juce::String& action) {
        EmptyState e;
        e.setSize (440, 220);
        e.setHeading ("No presets found");
        if (icon)
            e.setIconPainter (icons().painter (info, 32));
        e.setMessage (message);
        e.setActionText (action);
        sheet.draw ([&] (juce::Graphics& g) { paintFrame (g, { x, yy, 440, 220 }, currentTheme().colour (colour::surfaceRaised), {}, 8.0f, 0.0f); });
        sheet.place (e, x, yy, caption);
    };
    empty (500, 56, "icon, message, action", true, "Nothing matches the search. Try fewer words.", "Clear search");
    empty (500, 300, "no icon, no action", false, "Saved presets appear here.", "");
    empty (500, 544, "long message: three lines at most", true,
           juce::String::repeatedString ("Presets you save appear in this list with the factory library. ", 5), "Open folder");
    return sheet.image();
}


juce::Image navigatorPage (float scale)
{
    Sheet sheet (520, 460, "Preset navigator", scale);
    int y = 56;
    // Each navigator shows "Glass Bells" at the given position before setUp may change it; rows
    // are 72 units apart.
    const auto nav = [&] (const juce::String& caption, int position, int count, const std::function<void (PresetNavigator&)>& setUp) {
        PresetNavigator n;
        n.setPresetName ("Glass Bells");
        n.setPosition (position, count);
        setUp (n);
        sheet.place (n, margin, y, caption);
        y += 72;
    };
    nav ("idle, 01 / 01", 1, 1, [] (PresetNavigator&) {});
    nav ("07 / 123: the counter widens", 7, 123, [] (PresetNavigator&) {});
    nav ("name hovered", 3, 40, [] (PresetNavigator& n) {
        const auto at = n.getNameArea().getCentre().toFloat();
        n.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0, 0, 0, 0, &n, &n, juce::Time(), at,
                                       juce::Time(), 0, false));
    });
    nav ("renaming", 3, 40, [] (PresetNavigator& n) {
        const auto at = n.getNameArea().getCentre().toFloat();
        // A left-button press with click count 1 at the centre of the name area, sent directly to
        // the navigator.
        n.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0,
                                       0, &n, &n, juce::Time(), at, juce::Time(), 1, false));
    });
    nav ("long name", 12, 99, [] (PresetNavigator& n) { n.setPresetName ("A very long preset name that cannot fit the field"); });
    return sheet.image();
}


namespace
{
// Builds an event at p with c as both the event and the originating component, the press position
// equal to p, and a click count of 1.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
{
    return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0, 0, 0, 0, &c, &c, juce::Time(), p, juce::Time(), 1, false };
}

// The dropdown's pop-up as the look-and-feel draws it, without opening a window.
void drawPopup (juce::Graphics& g, selvane::ui::LookAndFeel& lf, ChoiceDropdown& dropdown, juce::Point<int> at, int highlighted)
{
    // This reference dynamic_cast throws std::bad_cast if the dropdown's combo box is of another
    // type.
    auto& box = dynamic_cast<ChoiceDropdown::ContainedComboBox&> (dropdown.getComboBox());
    const auto menu = box.buildPopupMenu();
    const int itemHeight = box.getHeight(), width = box.getWidth();
    int count = 0;
    // Items are counted first because the background needs the full height before any item is
    // drawn. For example, four items in a 36-unit box need 4 * 36 + 8 = 152 units.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        ++count;
    juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (at);
    g.reduceClipRegion (0, 0, width, count * itemHeight + 8); // the background fills its whole clip
    lf.drawPopupMenuBackground (g, width, count * itemHeight + 8);
    int i = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++i)
    {
        const auto& item = it.getItem();
        // Rows start 4 units down and are one box height each. A highlighted index of -1 matches
        // no row.
        lf.drawPopupMenuItem (g, { 0, 4 + i * itemHeight, width, itemHeight }, item.isSeparator, item.isEnabled, i == highlighted, item.isTicked,
                              false, item.text, {}, nullptr, nullptr);
    }
}
} // namespace

juce::Image choicesPage (float scale)
{
    static Host choiceHost; // its own values, so the pages do not depend on each other
    selvane::ui::LookAndFeel lf;
    Sheet sheet (900, 640, "Choice dropdowns, header choice, field boxes, segmented control and combo box", scale);
    juce::Component root;
    // Children added through hold take this look-and-feel from root, which is how the dropdowns
    // get the editor look without a window.
    root.setLookAndFeel (&lf);
    const auto hold = [&] (juce::Component& c) { root.addAndMakeVisible (c); };

    sheet.heading ("dropdown normal and compact, closed and open (editor look-and-feel)", margin, 56);
    ChoiceDropdown normal (choiceHost.state, "mode", "Filter mode"), compact (choiceHost.state, "mode", "Filter mode");
    compact.setCompact (true);
    hold (normal);
    hold (compact);
    normal.setSize (normal.getIdealWidth() + 20, 36);
    compact.setSize (compact.getIdealWidth(), 28);
    sheet.place (normal, margin, 80, "normal, ideal width " + juce::String (normal.getIdealWidth()));
    sheet.place (compact, margin + 260, 80, "compact, ideal width " + juce::String (compact.getIdealWidth()));
    // The same normal dropdown is painted a second time lower down, with its pop-up drawn beneath
    // it.
    sheet.place (normal, margin, 140, "normal, pop-up open");
    sheet.draw ([&] (juce::Graphics& g) { drawPopup (g, lf, normal, { margin, 176 }, 2); });
    sheet.place (compact, margin + 260, 140, "compact, pop-up open");
    // Each pop-up starts right under its box: 140 + 36 = 176 for the normal one, and 140 + 28 =
    // 168 for the compact one.
    sheet.draw ([&] (juce::Graphics& g) { drawPopup (g, lf, compact, { margin + 260, 168 }, -1); });

    // The host has no parameter with this id, which produces the no-choice look captioned below.
    ChoiceDropdown empty (choiceHost.state, "missing", "Nothing");
    hold (empty);
    empty.setSize (120, 36);
    sheet.place (empty, margin + 460, 80, "no choice parameter");
    sheet.draw ([&] (juce::Graphics& g) { drawPopup (g, lf, empty, { margin + 460, 140 }, -1); });
    ChoiceDropdown disabled (choiceHost.state, "curve", "Curve");
    hold (disabled);
    disabled.setSize (120, 36);
    disabled.setEnabled (false);
    sheet.place (disabled, margin + 620, 80, "disabled");

    sheet.heading ("header choice in a card header; field boxes normal and compact", margin, 380);
    HeaderChoice header (choiceHost.state, "curve", "Curve");
    hold (header);
    header.setSize (header.getIdealWidth(), 26);
    sheet.draw ([&] (juce::Graphics& g) { paintFrame (g, { margin, 404, 240, 40 }, currentTheme().colour (colour::surfaceRaised), {}, 8.0f, 0.0f); });
    sheet.draw ([&] (juce::Graphics& g) {
        drawText (g, text::overline, "Envelope", { margin + 12, 404, 100, 40 }, currentTheme().colour (colour::textMuted), juce::Justification::centredLeft);
    });
    // Right-aligned 12 units inside the 240-wide frame and centred vertically: 404 + (40 - 26) / 2
    // = 411.
    sheet.place (header, margin + 240 - 12 - header.getWidth(), 411, "");

    FieldBox field ("Filter type"), compactField ("Slope");
    ChoiceDropdown fieldContent (choiceHost.state, "mode", "Filter type");
    HeaderChoice compactContent (choiceHost.state, "curve", "Slope");
    field.setContent (&fieldContent);
    compactField.setContent (&compactContent);
    compactField.setCompact (true);
    hold (field);
    hold (compactField);
    field.setSize (200, 100);
    compactField.setSize (120, 56);
    sheet.draw ([&] (juce::Graphics& g) { paintFrame (g, { margin + 280, 404, 200, 100 }, currentTheme().colour (colour::surfaceRaised), {}, 8.0f, 0.0f); });
    sheet.place (field, margin + 280, 404, "field box");
    sheet.place (compactField, margin + 500, 404, "compact field box");

    sheet.heading ("segmented control (one cell on, one hovered), combo box", margin, 540);
    // The pointer is dereferenced unchecked, which relies on "curve" being added as a choice
    // parameter in layout().
    auto& curve = *dynamic_cast<juce::AudioParameterChoice*> (choiceHost.state.getParameter ("curve"));
    SegmentedControl segmented (curve, { "Lin", "Exp", "Log" });
    hold (segmented);
    segmented.getCell (2).setState (juce::Button::buttonOver);
    sheet.place (segmented, margin, 564, "");
    vimbrel::widgets::ComboBox combo;
    hold (combo);
    combo.attach (choiceHost.state, "mode");
    combo.setSize (160, 36);
    sheet.place (combo, margin + 300, 564, "combo box");

    // Detaches every child and clears root's look-and-feel before the locals, lf among them, are
    // destroyed at the end of the function.
    for (auto* c : std::initializer_list<juce::Component*> { &normal, &compact, &empty, &disabled, &header, &field, &compactField, &segmented, &combo })
        root.removeChildComponent (c);
    root.setLookAndFeel (nullptr);
    return sheet.image();
}

juce::Image inlineChipsPage (float scale)
{
    // A host of its own, so the slider values on this page stay apart from the other pages.
    static Host chipHost;
    Sheet sheet (1020, 540, "Inline chips: readout, slider, toggle", scale);
    sheet.heading ("readouts: plain, with value colour, disabled component", margin, 56);
    InlineChipReadout plain ("CPU"), coloured ("Voices"), disabledReadout ("Latency");
    plain.setValueText ("12%");
    coloured.setValueText ("8 / 8");
    coloured.setValueColour (currentTheme().colour (colour::semanticWarn));
    disabledReadout.setValueText ("5.3 ms");
    disabledReadout.setEnabled (false);
    int x = margin;
    for (auto* r : { &plain, &coloured, &disabledReadout })
    {
        r->setSize (150, 30);
        sheet.place (*r, x, 80, "");
        x += 170;
    }

    const char* styleNames[] { "line track (0)", "boxed track (1)", "status chip (2)" };
    int y = 140;
    for (int style = 0; style < 3; ++style)
    {
        sheet.heading (juce::String ("slider, ") + styleNames[style] + ": idle, hovered, dragging, focused, disabled", margin, y);
        x = margin;
        for (int st = 0; st < 5; ++st)
        {
            InlineChipSlider chip ("Glide");
            chip.attach (chipHost.state, "amount");
            chip.setTrackStyle (style);
            // Shows the value times 250 as whole milliseconds; for example, 0.4 reads 100 ms.
            chip.setValueFormatter ([] (double v) { return juce::String (juce::roundToInt (v * 250.0)) + " ms"; });
            chip.setSize (170, 32);
            const auto centre = chip.getLocalBounds().getCentre().toFloat();
            // Cells 1 and 2 get a mouse enter, cell 2 also gets a press, cell 3 is painted
            // focused, and cell 4 is disabled.
            if (st == 1 || st == 2)
                chip.mouseEnter (mouseAt (chip, centre));
            if (st == 2)
                chip.mouseDown (mouseAt (chip, centre, juce::ModifierKeys::leftButtonModifier));
            if (st == 4)
                chip.setEnabled (false);
            sheet.place (chip, x, y + 24, "", st == 3);
            // The press is released only after painting, so the dragging look is captured and the
            // chip is not left in the middle of a drag.
            if (st == 2)
                chip.mouseUp (mouseAt (chip, centre));
            x += 190;
        }
        y += 90;
    }

    sheet.heading ("toggles: on, off, hovered, focused, disabled, narrow (no value word)", margin, y);
    x = margin;
    for (int st = 0; st < 6; ++st)
    {
        InlineChipToggle toggle ("Mono");
        // Only cell 1 is off. Cell 5 is 96 units wide instead of 150, and the step after it is
        // 110.
        toggle.setToggleState (st != 1, juce::dontSendNotification);
        toggle.setSize (st == 5 ? 96 : 150, 32);
        if (st == 2)
            toggle.setState (juce::Button::buttonOver);
        if (st == 4)
            toggle.setEnabled (false);
        sheet.place (toggle, x, y + 24, "", st == 3);
        x += st == 5 ? 110 : 160;
    }
    return sheet.image();
}
} // namespace gallery
