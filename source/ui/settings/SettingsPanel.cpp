// Lays out the settings panel and its theme-file drop zone, and raises the callbacks the editor answers.
#include "ui/settings/SettingsPanel.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/DropHighlight.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"
#include "ui/theme/ThemeApplication.h"
#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/widgets/ContentDialog.h"

namespace selvane::ui::widgets
{
namespace
{
constexpr int kLabelStyle = 5;
// Cap on the divider positions resizedBody keeps; it calls its section helper five times, one
// divider each.
constexpr int kMaxDividers = 5;
constexpr int kDropZoneHeight = 44;
// The body's sections laid out by resizedBody, top padding to the drop zone and the padding under
// it: the body is as tall as what it holds (when the panel is shorter it scrolls), with nothing
// empty under the drop zone.
constexpr int kSectionHead = 22 + 8, kSectionGap = 16;
// Each of the four sections is 30 + block + 16: that is 194, 238, 186 and 68 for blocks 148, 192,
// 140 and 22, or 686 in all. With 16 on top, the 44 drop zone and 16 at the bottom this gives 762.
// The gap after the drop zone is skipped once nothing is left, so resizedBody fills exactly this
// height.
constexpr int kBodyHeight = 16 + (kSectionHead + 148 + kSectionGap) + (kSectionHead + 192 + kSectionGap) + (kSectionHead + 140 + kSectionGap)
                            + (kSectionHead + 22 + kSectionGap) + kDropZoneHeight + 16;
// Mode strings in tab order; setAppearanceMode falls back to index 0.
const char* const kModes[] { "auto", "light", "dark" };
const juce::String kDropHint { "Drop a theme JSON file here" };

// Judged by the file extension only, not the content.
bool isJsonFile (const juce::String& path) { return juce::File (path).hasFileExtension ("json"); }

// Rows of a column: a row takes at most what remains; a gap is skipped unless more is left.
struct Column
{
    juce::Rectangle<int> area;

    // The height is clamped to what remains, so an overfull column hands out empty rows instead of
    // overlapping ones.
    juce::Rectangle<int> row (int height) { return area.removeFromTop (juce::jlimit (0, area.getHeight(), height)); }
    void gap (int g)
    {
        // The gap is taken only when more than g remains, so a gap never eats the last pixels.
        if (area.getHeight() > g)
            area.removeFromTop (g);
    }
};

void setUpCommand (vimbrel::widgets::CommandButton& button, const juce::String& title, const juce::String& tooltip,
                   const juce::String& help, bool withIcon)
{
    if (withIcon)
        button.setIcon (icons::iconPainter (icons::folderOpen, 16), 16);
    button.setTitle (title);
    button.setTooltip (tooltip);
    button.setHelpText (help);
    button.setWantsKeyboardFocus (true);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// A row split into count cells of (w - 4 (count - 1)) / count with 4 px between; the last
// takes what is left.
template <typename Buttons>
void layOutCells (juce::Rectangle<int> row, Buttons& buttons)
{
    // Example: 300 px and three buttons give cells of (300 - 8) / 3 = 97, so widths 97, 97 and 98
    // with two gaps of 4. The division needs at least one button.
    const int count = (int) buttons.size();
    const int cell = (row.getWidth() - 4 * (count - 1)) / count;
    for (int i = 0; i < count; ++i)
    {
        buttons[(size_t) i]->setBounds (i == count - 1 ? row : row.removeFromLeft (cell));
        // A gap with less than 4 px left takes only what remains.
        if (i < count - 1)
            row.removeFromLeft (juce::jmin (4, row.getWidth()));
    }
}

// Callbacks may be unset; an empty one is not called.
void trigger (const std::function<void()>& f)
{
    if (f)
        f();
}
} // namespace

SettingsPanel::SettingsPanel()
{
    // Not opaque: the card's corners are round, and the page shows behind them.
    setWantsKeyboardFocus (true);
    setTitle ("Settings");

    // false: the viewport shows the body but does not own it, since the body is a member of the
    // panel.
    viewport.setViewedComponent (&body, false);
    // Vertical scroll bar only; resized sizes the body to the viewport's width.
    viewport.setScrollBarsShown (true, false);
    // One step scrolls 22 px, the height of a label row.
    viewport.setSingleStepSizes (22, 22);
    viewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (viewport);

    header.setText ("SETTINGS");
    addAndMakeVisible (header);
    makeThemedLabel (subtitle, "Editor preferences and local files.", fontForTextStyle (kLabelStyle), palette[token::textTertiary]);
    addAndMakeVisible (subtitle);

    closeButton = std::make_unique<vimbrel::widgets::IconButton> ("Close settings", icons::iconPainter (icons::close, 16));
    closeButton->setTitle ("Close settings");
    closeButton->setTooltip ("Close settings");
    closeButton->setHelpText ("Close the settings panel.");
    closeButton->onClick = [this] { trigger (onClose); };
    addAndMakeVisible (*closeButton);

    const auto fieldLabel = [this] (juce::Label& label, const juce::String& text) {
        makeThemedLabel (label, text, fontForTextStyle (kLabelStyle), palette[token::textSecondary]);
        body.addAndMakeVisible (label);
    };
    const auto sectionHeader = [this] (vimbrel::widgets::SectionHeader& h, const juce::String& text) {
        h.setText (text);
        body.addAndMakeVisible (h);
    };

    // DISPLAY
    sectionHeader (displayHeader, "DISPLAY");
    fieldLabel (scaleLabel, "Scale");
    // One tab per slot of scaleTabs, so kScales must hold at least that many entries. The label is
    // the rounded percent: a scale of 1.25 gives "125%".
    for (size_t i = 0; i < scaleTabs.size(); ++i)
    {
        const auto scale = kScales[i];
        const auto percent = juce::String (juce::roundToInt (scale * 100.0f));
        auto tab = std::make_unique<vimbrel::widgets::Tab> (percent + "%");
        tab->setTitle (percent + "% editor scale");
        tab->setTooltip (percent + "% editor scale");
        tab->setRadioGroupId (kScaleGroup, juce::dontSendNotification);
        // Clicking does not toggle: the tab only reports its scale, and which tab looks selected
        // is set through setScale.
        tab->setClickingTogglesState (false);
        tab->onClick = [this, scale] {
            if (onScaleChanged)
                onScaleChanged (scale);
        };
        body.addAndMakeVisible (*tab);
        scaleTabs[i] = std::move (tab);
    }
    fieldLabel (tooltipsLabel, "Tooltips");
    for (auto* tab : { &tooltipsOn, &tooltipsOff })
    {
        const bool on = tab == &tooltipsOn;
        tab->setTitle (on ? "Show tooltips" : "Hide tooltips");
        tab->setTooltip (tab->getTitle());
        tab->setRadioGroupId (kTooltipGroup, juce::dontSendNotification);
        // Unlike the scale and mode tabs, these toggle on click, and the radio group switches the
        // partner off.
        tab->setClickingTogglesState (true);
        // A tab turned off by its partner reports a click too: only the tab that is on speaks.
        tab->onClick = [this, tab, on] {
            if (onTooltipsChanged && tab->getToggleState())
                onTooltipsChanged (on);
        };
        body.addAndMakeVisible (*tab);
    }

    // APPEARANCE
    sectionHeader (appearanceHeader, "APPEARANCE");
    fieldLabel (modeLabel, "Mode");
    for (size_t i = 0; i < modeTabs.size(); ++i)
    {
        const juce::String mode { kModes[i] };
        auto tab = std::make_unique<vimbrel::widgets::Tab> (mode.toUpperCase());
        tab->setTitle (mode + " appearance mode");
        tab->setTooltip (mode + " appearance mode");
        tab->setRadioGroupId (kModeGroup, juce::dontSendNotification);
        tab->setClickingTogglesState (false);
        // The callback gets the lower-case mode string, while the tab shows it in upper case.
        tab->onClick = [this, mode] {
            if (onAppearanceModeChanged)
                onAppearanceModeChanged (mode);
        };
        body.addAndMakeVisible (*tab);
        modeTabs[i] = std::move (tab);
    }
    fieldLabel (themeLabel, "Theme");
    // Item ids start at 1 because a ComboBox id of 0 means no selection, so id i + 1 is
    // kBuiltInThemes[i].
    for (int i = 0; i < kBuiltInThemeCount; ++i)
        themeMenu.addItem (kBuiltInThemes[(size_t) i].displayName, i + 1);
    themeMenu.setTextWhenNothingSelected ("Theme");
    themeMenu.setTitle ("Theme");
    themeMenu.setTooltip ("Editor colour theme");
    themeMenu.onChange = [this] {
        if (! onThemeSelected)
            return;
        const int id = themeMenu.getSelectedId();
        // Any id outside the built-in range, such as 0, is reported as an empty theme id.
        onThemeSelected (id >= 1 && id <= kBuiltInThemeCount ? juce::String (kBuiltInThemes[(size_t) id - 1].id) : juce::String());
    };
    body.addAndMakeVisible (themeMenu);
    setUpCommand (importButton, "Import theme JSON", "Import a theme JSON file", "Choose a JSON file to import as a custom theme.", true);
    importButton.onClick = [this] { trigger (onImportTheme); };
    body.addAndMakeVisible (importButton);
    setUpCommand (themesFolderButton, "Open themes folder", "Open themes folder", "Open the folder used for custom theme files.", true);
    themesFolderButton.onClick = [this] { trigger (onOpenThemesFolder); };
    body.addAndMakeVisible (themesFolderButton);

    // PRESETS
    sectionHeader (presetsHeader, "PRESETS");
    fieldLabel (userPresetsLabel, "User presets");
    setUpCommand (presetFolderButton, "Open user preset folder", "Open user preset folder", "Open the folder used for user presets.", true);
    presetFolderButton.onClick = [this] { trigger (onOpenUserPresetFolder); };
    body.addAndMakeVisible (presetFolderButton);
    fieldLabel (dialogsLabel, "Dialogs");
    setUpCommand (resetWarningsButton, "Reset dialog warnings", "Show hidden confirmation dialogs again",
                  "Show confirmation dialogs hidden with don't show again.", false);
    resetWarningsButton.onClick = [this] { trigger (onResetDialogWarnings); };
    body.addAndMakeVisible (resetWarningsButton);

    // ABOUT: the version comes from the project, the framework's from the framework.
    sectionHeader (aboutHeader, "ABOUT");
    // JucePlugin_VersionString is the plug-in version defined by the build.
    makeThemedLabel (productLine, juce::String ("Selvane ") + JucePlugin_VersionString, fontForTextStyle (kLabelStyle),
                     palette[token::textTertiary]);
    makeThemedLabel (frameworkLine, juce::SystemStats::getJUCEVersion(), fontForTextStyle (kLabelStyle), palette[token::textTertiary]);
    // Versions as they are written ("JUCE v7.0.5").
    vimbrel::widgets::setTextAsIs (productLine);
    vimbrel::widgets::setTextAsIs (frameworkLine);
    body.addAndMakeVisible (productLine);
    body.addAndMakeVisible (frameworkLine);

    // Setting the size from zero runs resized, which lays out the panel for the first time.
    setSize (420, 708);
}

// The body was given without ownership. Detaching it here keeps the viewport from pointing at the
// body while the panel's members are destroyed.
SettingsPanel::~SettingsPanel() { viewport.setViewedComponent (nullptr, false); }

void SettingsPanel::makeThemedLabel (juce::Label& label, const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    // The label is tagged with its colour's token name only when the colour maps to one; otherwise
    // no theme property is set.
    if (const auto name = tokenNameForColour (colour); name.isNotEmpty())
        label.getProperties().set (themeProperty::label, name);
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::topLeft);
    // Read-only text with no border, aligned top-left so it starts at the top of its row.
    label.setEditable (false, false, false);
    label.setBorderSize ({});
}

//==============================================================================
void SettingsPanel::setScale (float scale)
{
    // A scale that matches no entry leaves every tab off. dontSendNotification keeps this from
    // calling onScaleChanged.
    for (size_t i = 0; i < scaleTabs.size(); ++i)
        scaleTabs[i]->setToggleState (juce::approximatelyEqual (kScales[i], scale), juce::dontSendNotification);
}

void SettingsPanel::setTooltipsEnabled (bool enabled)
{
    // Both tabs are set explicitly and without notification, so reflecting the setting does not
    // call onTooltipsChanged back.
    tooltipsOn.setToggleState (enabled, juce::dontSendNotification);
    tooltipsOff.setToggleState (! enabled, juce::dontSendNotification);
}

void SettingsPanel::setAppearanceMode (const juce::String& mode)
{
    // A mode not in kModes selects the first tab, auto; with distinct entries at most one matches.
    size_t chosen = 0;
    for (size_t i = 0; i < modeTabs.size(); ++i)
        if (mode == kModes[i])
            chosen = i;
    for (size_t i = 0; i < modeTabs.size(); ++i)
        modeTabs[i]->setToggleState (i == chosen, juce::dontSendNotification);
}

void SettingsPanel::setSelectedTheme (const juce::String& id)
{
    // An unknown id leaves item 0, which clears the selection; "custom" then shows the text Custom
    // in the empty box.
    int item = 0;
    for (int i = 0; i < kBuiltInThemeCount; ++i)
        if (id == kBuiltInThemes[(size_t) i].id)
            item = i + 1;
    themeMenu.setSelectedId (item, juce::dontSendNotification);
    if (id == "custom")
        themeMenu.setText ("Custom", juce::dontSendNotification);
}

//==============================================================================
bool SettingsPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    // A drag is accepted when any one of its files is JSON.
    for (const auto& f : files)
        if (isJsonFile (f))
            return true;
    return false;
}

void SettingsPanel::setDragOver (bool over, int grow)
{
    dragOver = over;
    // Before the first layout dropZone is empty, so only the panel repaints. Otherwise the body
    // repaints the zone grown by at least 4 px on every side.
    if (! dropZone.isEmpty())
        body.repaint (dropZone.expanded (juce::jmax (grow, 4)));
    repaint();
}

void SettingsPanel::fileDragEnter (const juce::StringArray&, int, int) { setDragOver (true, 4); }
void SettingsPanel::fileDragMove (const juce::StringArray&, int, int)
{
    // Repaints only when a move arrives with the flag off. The grow of 2 becomes 4 through
    // setDragOver's jmax.
    if (! dragOver)
        setDragOver (true, 2);
}
void SettingsPanel::fileDragExit (const juce::StringArray&) { setDragOver (false, 4); }

void SettingsPanel::filesDropped (const juce::StringArray& files, int, int)
{
    // The highlight is cleared before the callback, and only the first JSON file is passed on; the
    // other files are ignored.
    setDragOver (false, 4);
    for (const auto& f : files)
        if (isJsonFile (f))
        {
            if (onThemeFileDropped)
                onThemeFileDropped (juce::File (f));
            return;
        }
}

//==============================================================================
void SettingsPanel::paint (juce::Graphics& g)
{
    // The scroll bar follows the theme (an unchanged colour is not set again).
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, palette[token::borderHair]);
    // Card surface, then 1 px lines on the left edge (at 80% alpha) and on the right edge.
    vimbrel::theme::paintSurface (g, getLocalBounds().toFloat(), vimbrel::theme::surface::card);
    g.setColour (palette[token::borderHair].withAlpha (0.8f));
    g.fillRect (0, 0, 1, getHeight());
    g.setColour (palette[token::borderHair]);
    g.fillRect (getWidth() - 1, 0, 1, getHeight());
}

void SettingsPanel::resized()
{
    // At the initial 420 x 708 the column is 676 tall. The top row takes 44, the subtitle 22 and
    // the gap 16, leaving the viewport 594, below kBodyHeight's 762, so the body scrolls and is
    // narrowed by the scroll bar.
    Column column { getLocalBounds().reduced (16) };
    auto top = column.row (44);
    // The close button gets a square of at most 44 at the right; the header takes the rest of the
    // row.
    const int closeWidth = juce::jmin (top.getWidth(), 44);
    auto closeArea = top.removeFromRight (closeWidth);
    closeButton->setBounds (closeArea.withSizeKeepingCentre (closeWidth, juce::jmin (top.getHeight(), 44)));
    header.setBounds (top);
    subtitle.setBounds (column.row (22));
    column.gap (16);
    viewport.setBounds (column.area);

    const int thickness = viewport.getHeight() >= kBodyHeight ? 0 : viewport.getScrollBarThickness();
    // The body is at least 1 px wide and at least kBodyHeight tall, and grows to fill a taller
    // viewport. The scroll bar's width is taken off only when the bar will show.
    body.setBounds (0, 0, juce::jmax (viewport.getWidth() - thickness, 1), juce::jmax (viewport.getHeight(), kBodyHeight));
}

void SettingsPanel::resizedBody (juce::Rectangle<int> area)
{
    // Dividers and the drop zone are rebuilt from nothing on each layout.
    dividers.clear();
    dropZone = {};
    Column column { area.reduced (16) };

    // Each section: a divider above it, its header, then a block of fixed height for its rows.
    const auto section = [this, &column] (vimbrel::widgets::SectionHeader* h, int block) {
        // Each divider sits 8 px above where its section starts, inside the gap of the section
        // before; the first lands at y 8.
        if ((int) dividers.size() < kMaxDividers)
            dividers.push_back (column.area.getY() - 8);
        if (h != nullptr)
        {
            h->setBounds (column.row (22));
            column.gap (8);
        }
        // The block is cut from the column first, so rows placed in it cannot spill into the next
        // section.
        Column rows { column.row (block) };
        column.gap (16);
        return rows;
    };

    auto display = section (&displayHeader, 148);
    scaleLabel.setBounds (display.row (22));
    layOutCells (display.row (44), scaleTabs);
    display.gap (8);
    tooltipsLabel.setBounds (display.row (22));
    std::array<juce::Component*, 2> tooltipTabs { &tooltipsOn, &tooltipsOff };
    layOutCells (display.row (44), tooltipTabs);

    auto appearance = section (&appearanceHeader, 192);
    modeLabel.setBounds (appearance.row (22));
    layOutCells (appearance.row (44), modeTabs);
    appearance.gap (8);
    themeLabel.setBounds (appearance.row (22));
    themeMenu.setBounds (appearance.row (44));
    appearance.gap (8);
    auto files = appearance.row (44);
    // Import takes two thirds of the width left after the 4 px gap: at 356 px that is 234, then
    // the gap, and the folder button gets 118.
    importButton.setBounds (files.removeFromLeft ((files.getWidth() - 4) * 2 / 3));
    files.removeFromLeft (juce::jmin (4, files.getWidth()));
    themesFolderButton.setBounds (files);

    auto presets = section (&presetsHeader, 140);
    userPresetsLabel.setBounds (presets.row (22));
    presetFolderButton.setBounds (presets.row (44));
    presets.gap (8);
    dialogsLabel.setBounds (presets.row (22));
    resetWarningsButton.setBounds (presets.row (44));

    auto about = section (&aboutHeader, 22);
    auto line = about.row (22);
    // The two version lines split the row in halves around an 8 px gap.
    productLine.setBounds (line.removeFromLeft ((line.getWidth() - 8) / 2));
    line.removeFromLeft (juce::jmin (8, line.getWidth()));
    frameworkLine.setBounds (line);

    // The drop zone for theme files closes the column, under its own divider.
    auto drop = section (nullptr, kDropZoneHeight);
    // Kept for setDragOver's repaint and for paintDropZone.
    dropZone = drop.area;
}

void SettingsPanel::paintDropZone (juce::Graphics& g)
{
    g.setColour (palette[token::borderHair].withAlpha (0.55f));
    // Dividers run across the body, inset 16 px on each side.
    for (const int y : dividers)
        g.fillRect (16, y, body.getWidth() - 32, 1);

    // Before layout, only the dividers are drawn.
    if (dropZone.isEmpty())
        return;
    const auto zone = dropZone.toFloat();
    g.setColour (palette[dragOver ? token::bgSurface2 : token::bgSurface]);
    g.fillRoundedRectangle (zone, 2.0f);
    if (dragOver)
    {
        paintDropHighlight (g, zone, palette[token::accentPrimary], true, false, 2.0f);
    }
    else
    {
        g.setColour (palette[token::borderHair].withAlpha (0.55f));
        g.drawRoundedRectangle (zone.reduced (0.5f), 2.0f, 1.0f);
        g.setColour (palette[token::borderHair].withAlpha (0.42f));
        const auto inner = zone.reduced (5.0f);
        // Dashes of 6 px repeat every 12 px along the top and bottom of the zone inset by 5. The
        // last dash is cut at the inner right edge, so 4 px left gives a 4 px dash.
        for (float x = inner.getX(); x < inner.getRight(); x += 12.0f)
        {
            const float w = juce::jmin (6.0f, inner.getRight() - x);
            g.fillRect (x, inner.getY(), w, 1.0f);
            g.fillRect (x, inner.getBottom() - 1.0f, w, 1.0f);
        }
    }
    auto font = fontForTextStyle (kLabelStyle);
    // When embeddedTypeface returns a face, it replaces the style's face while keeping the style's
    // height and kerning.
    if (auto face = embeddedTypeface (0))
        font = juce::Font (face).withHeight (font.getHeight()).withExtraKerningFactor (font.getExtraKerningFactor());
    g.setFont (font);
    g.setColour (palette[token::textSecondary]);
    // The hint is centred with 8 px side margins, and the true flag shortens it with an ellipsis
    // when it does not fit.
    g.drawText (kDropHint, dropZone.withTrimmedLeft (8).withTrimmedRight (8), juce::Justification::centred, true);
}
} // namespace selvane::ui::widgets
