// Builds the editor's regions and overlays, snaps its size to the display scale and shows its tooltips.
#include "ui/Editor.h"

#include "processor/PluginProcessor.h"
#include "processor/Vocabularies.h"
#include "ui/matrix/ModulationAmounts.h"
#include "ui/shell/AudioOutput.h"
#include "ui/shell/FolderReveal.h"
#include "ui/shell/Notices.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/Palette.h"
#include "ui/theme/ThemeApplication.h"
#include "ui/theme/ThemeFiles.h"
#include "vimbrel/theme/DevicePictures.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/ConfirmDialog.h"
#include "vimbrel/widgets/ContentDialog.h"
#include "vimbrel/widgets/FocusRing.h"
#include "vimbrel/widgets/HeldGesture.h"
#include "vimbrel/widgets/Toast.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace selvane::ui
{
namespace
{
const juce::String kFactorySourcePrefix { "factory:" };
const juce::String kCutoffTutorialId { "modulate-filter-cutoff" };
const juce::Rectangle<int> kHeaderBounds { 24, 24, 1284, 82 };
const juce::Rectangle<int> kFooterBounds { 24, 842, 1284, 60 };
const juce::Rectangle<int> kWorkspaceBounds { 24, 110, 1284, 688 };
const juce::Rectangle<int> kSidePanelBounds { 888, 110, 420, 708 };

// The help panel is as tall as its page's help (up to the side panel's height): no empty half.
void placeHelpPanel (widgets::HelpPanel& panel)
{
    panel.setBounds (kSidePanelBounds);
    panel.setBounds (kSidePanelBounds.withHeight (juce::jmin (kSidePanelBounds.getHeight(), panel.preferredHeight())));
}
constexpr double kAspectRatio = 1.4384449244060475; // 1332 : 926
constexpr std::array<float, 4> kScaleSteps { 0.75f, 1.0f, 1.25f, 1.5f };

// Every editor of this process: the palette is one per process, so a theme change made in one
// editor must recolour all of them.
juce::Array<Editor*>& openEditors()
{
    static juce::Array<Editor*> editors;
    return editors;
}

float clampScale (float s) noexcept { return juce::jlimit (Editor::kMinScale, Editor::kMaxScale, s); }

// The scale a window of this size shows, or nothing for sizes that are not a window (0 x 0 from
// a host, for one) so they never produce or store a scale.
std::optional<float> scaleForSize (int width, int height) noexcept
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const double s = (height / (double) Editor::kDesignHeight + width / (double) Editor::kDesignWidth) * 0.5;
    if (! std::isfinite (s))
        return std::nullopt;
    return clampScale (static_cast<float> (s));
}
} // namespace

bool isEnvironmentFlagSet (const char* name)
{
    const char* raw = std::getenv (name);
    if (raw == nullptr)
        return false;
    const auto value = juce::String::fromUTF8 (raw).trim();
    for (const char* yes : { "1", "true", "yes", "on" })
        if (value.equalsIgnoreCase (yes))
            return true;
    return false;
}

//==============================================================================
Editor::TooltipLayer::TooltipLayer (juce::Component& parent)
    : juce::TooltipWindow (&parent, 500), owner (parent), canPoll (juce::Desktop::getInstance().getMainMouseSource().canHover()),
      polling (canPoll), lastMouseMs (juce::Time::getMillisecondCounter())
{
    // JUCE makes a tip opaque, but its corners are round: the editor paints behind them.
    setOpaque (false);
    owner.addMouseListener (&activity, true);
    if (polling)
        restCheck.startTimer (250);
}

Editor::TooltipLayer::~TooltipLayer()
{
    restCheck.stopTimer();
    owner.removeMouseListener (&activity);
}

juce::String Editor::TooltipLayer::getTipFor (juce::Component& c)
{
    auto tip = juce::TooltipWindow::getTipFor (c);
    tipSource = tip.isNotEmpty() ? &c : nullptr;
    return tip;
}

juce::Rectangle<int> Editor::TooltipLayer::placeBeside (juce::Rectangle<int> control, juce::Rectangle<int> tip, juce::Rectangle<int> area)
{
    constexpr int gap = 6;
    auto placed = tip.withPosition (control.getX(), control.getBottom() + gap);
    if (placed.getBottom() > area.getBottom())
        placed.setY (control.getY() - gap - tip.getHeight());
    placed.setX (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - tip.getWidth()), placed.getX()));
    placed.setY (juce::jmax (area.getY(), placed.getY()));
    return placed;
}

void Editor::TooltipLayer::resized() { moved(); }

void Editor::TooltipLayer::moved()
{
    auto* parent = getParentComponent();
    if (placing || tipSource == nullptr || parent == nullptr || ! tipSource->isShowing() || ! parent->isParentOf (tipSource))
        return;
    const juce::ScopedValueSetter<bool> once (placing, true);
    const auto control = parent->getLocalArea (tipSource, tipSource->getLocalBounds());
    // A margin from the window's edges: a tip by the footer's right end stays clear of the edge
    // and of the resize corner under it.
    constexpr int edgeMargin = 12;
    setBounds (placeBeside (control, getBounds(), parent->getLocalBounds().reduced (edgeMargin)));
}

// juce::TooltipWindow keeps its polling timer as a private base: only a cast reaches it.
juce::Timer& Editor::TooltipLayer::poll() noexcept { return *(juce::Timer*) this; }

void Editor::TooltipLayer::visibilityChanged()
{
    if (isVisible())
        toFront (false);
}

void Editor::TooltipLayer::noteMouse (const juce::MouseEvent& e, Kind kind)
{
    lastMouseMs = juce::Time::getMillisecondCounter();
    if (polling || ! canPoll)
        return;
    wake();
    // Asleep, the window missed this press or wheel through its desktop listener; it hides a
    // tip on those.
    auto& listener = static_cast<juce::MouseListener&> (*this);
    if (kind == Kind::press)
        listener.mouseDown (e);
    else if (kind == Kind::wheel)
        listener.mouseWheelMove (e, {});
}

void Editor::TooltipLayer::wake()
{
    polling = true;
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    poll().startTimer (123);
    restCheck.startTimer (250);
}

void Editor::TooltipLayer::rest()
{
    polling = false;
    poll().stopTimer();
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    restCheck.stopTimer();
}

void Editor::TooltipLayer::RestCheck::timerCallback()
{
    if (juce::Time::getMillisecondCounter() - layer.lastMouseMs >= kRestAfterMs)
        layer.rest();
}

void Editor::SnapScaleConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                                const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                                                bool isStretchingBottom, bool isStretchingRight)
{
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);
    const auto s = scaleForSize (bounds.getWidth(), bounds.getHeight());
    if (! s)
        return;
    const int w = juce::roundToInt (*s * kDesignWidth), h = juce::roundToInt (*s * kDesignHeight);
    bounds.setSize (w, h);
    if (isStretchingLeft && ! isStretchingRight)
        bounds.setX (previousBounds.getRight() - w);
    if (isStretchingTop && ! isStretchingBottom)
        bounds.setY (previousBounds.getBottom() - h);
}

//==============================================================================
Editor::Editor (SelvaneAudioProcessor& p) : Editor (p, presets::embeddedResources()) {}

Editor::Editor (SelvaneAudioProcessor& p, const presets::ResourceLookup& catalogueResources)
    : juce::AudioProcessorEditor (p),
      processor (p),
      actions (p),
      presetCatalogue (catalogueResources),
      header (p),
      footer (p.getParameterTree()),
      helpPanel (learningCatalogue)
{
    matrix::ModulationTargetRegistry::publish (processor, registry);
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (content);
    content.addAndMakeVisible (header);
    content.addAndMakeVisible (footer);

    workspaceHost = std::make_unique<views::WorkspaceHost> (processor);
    browser = std::make_unique<views::BrowseView> (processor, presetCatalogue);
    browser->onClose = [this] { closeOverlays(); };
    browser->confirmBeforeLoad = [this] (std::function<void()> load) { requestPresetReplacement (std::move (load)); };
    browser->onPresetLoaded = [this] (const views::LoadedPreset& loaded) { recordLoadedPreset (loaded); };
    coachOverlay = std::make_unique<CoachOverlay>();

    content.addAndMakeVisible (*workspaceHost);
    workspaceHost->matrix.onShowMe = [this] { startTutorial ("modulate-filter-cutoff"); };
    content.addChildComponent (*browser);
    content.addChildComponent (settingsPanel);
    content.addChildComponent (helpPanel);
    content.addChildComponent (*coachOverlay);
    content.addChildComponent (routingBanner);

    settings = openSettingsFile ("Selvane", "settings");
    displayScale = clampScale (static_cast<float> (settings->getFiniteNumber ("displayScale", 1.0)));
    showTooltips = settings->getFlag ("showTooltips", true);
    themeName = settings->getValue ("themeName", "dark");
    appearanceMode = settings->getValue ("appearanceMode", "dark");

    openEditors().addIfNotAlreadyThere (this);
    // Pop-up menus (of the library's controls too) take the default look-and-feel unless told
    // otherwise: the editor's, so they wear the theme's popup surface and text colours.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Desktop::getInstance().addDarkModeSettingListener (this);
    applyTheme();
    setShowTooltips (showTooltips);
    debugGrid = isEnvironmentFlagSet ("SELVANE_DEBUG_GRID");

    constrainer.setSizeLimits (999, 694, 1998, 1389);
    constrainer.setFixedAspectRatio (kAspectRatio);
    setConstrainer (&constrainer);
    setResizable (true, true);
    setWantsKeyboardFocus (true);
    // Its paint covers it: the window behind is not painted under each frame of an animation.
    setOpaque (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    setSize (juce::roundToInt (kDesignWidth * displayScale), juce::roundToInt (kDesignHeight * displayScale));
    layOutContent();

    header.onBrowse = [this] { setMode (mode == EditorMode::Browser ? EditorMode::Workspace : EditorMode::Browser); };
    header.onMenu = [this] { showGlobalMenu(); };
    header.onCompare = [this] (juce::Component& anchor) { showCompareMenu (anchor); };
    header.onSoundActions = [this] (juce::Component& anchor) { showSoundActionsMenu (anchor); };
    header.onPreviousPreset = [this] { loadPresetByIndex (presetIndex - 1); };
    header.onNextPreset = [this] { loadPresetByIndex (presetIndex + 1); };
    header.getNavigator().onRename = [this] (juce::String name) { renamePreset (name); };
    header.getNavigator().setPresetMenuCallback ([this] (juce::Component& anchor) { showSoundActionsMenu (anchor); });

    footer.onPageSelected = [this] (int page) {
        closeOverlays();
        setActivePage (pageFromIndex (page));
    };
    footer.onHelp = [this] { setMode (EditorMode::Help); };
    wirePanels();

    if (const auto source = processor.getPresetSource(); source.startsWith (kFactorySourcePrefix))
        syncPresetIndexFromKey (source.substring (kFactorySourcePrefix.length()));
    lastDirty = processor.isPresetDirty();
    refreshPresetDisplay();

    settingsPanel.setTooltipsEnabled (showTooltips);
    settingsPanel.setSelectedTheme (themeName);
    settingsPanel.setAppearanceMode (appearanceMode);

    activePage = pageFromIndex (settings->getWholeNumber ("activePage").value_or (processor.getActiveView()));
    setActivePage (activePage);
    setMode (EditorMode::Workspace);
    reportSaveFailure();

    registry.onEditorReveal = [this] (int) { openMatrixPage(); };
    registry.onRouteRefused = [this] (const juce::String& reason) { showNotice (*this, reason, NoticeTone::info); };
    registry.onRepaint = [this] (int) {
        if (activePage != MainPage::Matrix)
            repaint();
    };
    // What the poll shows waits while the window is out of sight, and catches up as it shows.
    holdWhileWindowHidden (*this);
    // A drag's gesture that a host's program change or state restore outruns ends at the next
    // poll (or the drag's next move), once, and the drag writes no more.
    vimbrel::widgets::HeldGesture::watchReplacements (this, processor.getParameterList(),
                                                      [&p = processor] { return p.getStateReplacementCount(); });
    startTimerHz (20);
}

Editor::~Editor()
{
    stopTimer();
    vimbrel::widgets::HeldGesture::stopWatching (this);
    // The tooltip layer lives in the content, which goes first.
    tooltipLayer.reset();
    // A menu this editor opened draws with its look-and-feel: it closes with the editor (its
    // answer then finds no editor and does nothing).
    if (openMenus > 0)
        juce::PopupMenu::dismissAllActiveMenus();
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
    openEditors().removeAllInstancesOf (this);
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (openEditors().isEmpty() ? nullptr : &openEditors().getLast()->lookAndFeel);
    setLookAndFeel (nullptr);
    // Only this editor's own registry: another editor of the same process may have published its.
    registry.onEditorReveal = nullptr;
    registry.onRepaint = nullptr;
    registry.onRouteRefused = nullptr;
    registry.exitRoutingMode();
    matrix::ModulationTargetRegistry::unpublish (processor, registry);
}

//==============================================================================
namespace
{
// Leaves out of the clip what opaque components inside `scaled` (a child of the painted
// component, under a transform) cover, in whole units only. JUCE leaves out opaque children's
// areas from a parent's paint only where no transform stands between them: at a display scale
// other than 100 % each animation frame would fill its area with the ground colour first.
void excludeOpaqueUnderTransform (juce::Graphics& g, const juce::Component& scaled)
{
    const auto toParent = juce::AffineTransform::translation (scaled.getPosition().toFloat()).followedBy (scaled.getTransform());
    const auto clip = g.getClipBounds().toFloat().transformedBy (toParent.inverted()).getSmallestIntegerContainer();
    const auto walk = [&] (auto& self, const juce::Component& parent, juce::Rectangle<int> area, juce::Point<int> delta) -> void {
        for (int i = parent.getNumChildComponents(); --i >= 0;)
        {
            const auto& child = *parent.getChildComponent (i);
            if (! child.isVisible() || child.isTransformed())
                continue;
            const auto part = area.getIntersection (child.getBounds());
            if (part.isEmpty())
                continue;
            if (child.isOpaque() && child.getAlpha() >= 1.0f)
            {
                const auto r = (part + delta).toFloat().transformedBy (toParent);
                const auto left = std::ceil (r.getX()), top = std::ceil (r.getY());
                const auto right = std::floor (r.getRight()), bottom = std::floor (r.getBottom());
                if (right > left && bottom > top)
                    g.excludeClipRegion (juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom).toNearestInt());
            }
            else
                self (self, child, part - child.getPosition(), delta + child.getPosition());
        }
    };
    walk (walk, scaled, clip, {});
}
} // namespace

void Editor::paint (juce::Graphics& g)
{
    if (content.isVisible() && content.isTransformed())
    {
        excludeOpaqueUnderTransform (g, content);
        if (g.isClipEmpty())
            return;
    }
    vimbrel::theme::fillAllOpaque (g, palette[token::bgGround]);
}

void Editor::paintOverChildren (juce::Graphics& g) { paintDebugGrid (g); }

void Editor::resized()
{
    // A window already at the current scale's rounded size keeps that scale: read back from the
    // rounded size, 125 % would become 125.03 % and no scale step would show as chosen.
    const bool sizeMatchesScale = getWidth() == juce::roundToInt (kDesignWidth * displayScale)
                                  && getHeight() == juce::roundToInt (kDesignHeight * displayScale);
    if (const auto s = scaleForSize (getWidth(), getHeight()); s && ! sizeMatchesScale && ! juce::approximatelyEqual (*s, displayScale))
    {
        displayScale = *s;
        saveDisplayScale();
        settingsPanel.setScale (displayScale);
    }
    layOutContent();
    if (workspaceHost != nullptr)
        workspaceHost->setBounds (kWorkspaceBounds);
    if (browser != nullptr)
        browser->setBounds (kWorkspaceBounds);
    header.setBounds (kHeaderBounds);
    footer.setBounds (kFooterBounds);
    // In the band between the workspace and the footer.
    routingBanner.setBounds (juce::Rectangle<int> (560, 30).withCentre ({ kWorkspaceBounds.getCentreX(), (kWorkspaceBounds.getBottom() + kFooterBounds.getY()) / 2 }));
    // A toast fills that band exactly (the toast's own 8 px gap taken back): clear of the cards'
    // bottom edge above it and of the footer below it.
    vimbrel::widgets::Toast::setBottomClearance (content, kDesignHeight - kFooterBounds.getY() - 8);
    // The band holds one toast's height: a second stands beside the first, not over the cards.
    vimbrel::widgets::Toast::setStackRoom (content, kFooterBounds.getY() - kWorkspaceBounds.getBottom());
    if (coachOverlay != nullptr)
        coachOverlay->setBounds (content.getLocalBounds());
    settingsPanel.setBounds (kSidePanelBounds);
    refreshTutorialCoachBounds();
}

void Editor::layOutContent()
{
    content.setBounds (0, 0, kDesignWidth, kDesignHeight);
    content.setTransform (juce::AffineTransform::scale (displayScale));
}

//==============================================================================
void Editor::setDisplayScale (float scale, bool remember)
{
    if (! std::isfinite (scale))
        return;
    displayScale = clampScale (scale);
    if (remember)
        saveDisplayScale();
    setSize (juce::roundToInt (kDesignWidth * displayScale), juce::roundToInt (kDesignHeight * displayScale));
    layOutContent();
    settingsPanel.setScale (displayScale);
}

void Editor::saveDisplayScale() { writeSetting ("displayScale", displayScale); }

void Editor::stepScale (bool up)
{
    float next = up ? kMaxScale : kMinScale;
    if (up)
    {
        for (const auto step : kScaleSteps)
            if (displayScale + 0.001f < step)
            {
                next = step;
                break;
            }
    }
    else
    {
        for (auto it = kScaleSteps.rbegin(); it != kScaleSteps.rend(); ++it)
            if (displayScale - 0.001f > *it)
            {
                next = *it;
                break;
            }
    }
    setDisplayScale (next);
}

//==============================================================================
void Editor::setMode (EditorMode m)
{
    const auto previous = mode;
    if (m == EditorMode::Help && previous != EditorMode::Help)
        overlayFocusReturn = juce::Component::getCurrentlyFocusedComponent();
    mode = m;
    // Leaving the browser ends an audition: the sound from before it comes back.
    if (m != EditorMode::Browser)
        browser->stopAudition();
    if (m == EditorMode::Browser)
        browser->refresh();

    browser->setOpaque (palette[token::bgGround].isOpaque());
    browser->setVisible (m == EditorMode::Browser);
    settingsPanel.setVisible (m == EditorMode::Settings);
    helpPanel.setVisible (m == EditorMode::Help);
    helpPanel.setPage (static_cast<int> (activePage));

    switch (m)
    {
        case EditorMode::Settings:
            settingsPanel.toFront (false);
            settingsPanel.setScale (displayScale);
            settingsPanel.setTooltipsEnabled (showTooltips);
            settingsPanel.setSelectedTheme (themeName);
            settingsPanel.setAppearanceMode (appearanceMode);
            settingsPanel.grabKeyboardFocus();
            break;
        case EditorMode::Help:
            helpPanel.toFront (false);
            helpPanel.grabKeyboardFocus();
            break;
        case EditorMode::Browser:
            browser->grabKeyboardFocus();
            break;
        case EditorMode::Workspace:
            if (previous == EditorMode::Help && overlayFocusReturn != nullptr && overlayFocusReturn->isShowing())
                overlayFocusReturn->grabKeyboardFocus();
            else
                workspaceHost->focusCurrentPage();
            overlayFocusReturn = nullptr;
            break;
    }

    settingsPanel.setBounds (kSidePanelBounds);
    placeHelpPanel (helpPanel);
    if (tooltipLayer != nullptr)
        tooltipLayer->toFront (false);
    repaint();
}

void Editor::closeOverlays() { setMode (EditorMode::Workspace); }

void Editor::setActivePage (MainPage p)
{
    if (tutorialId.isNotEmpty() && p != MainPage::Sound)
        endTutorial (false);
    activePage = p;
    workspaceHost->setPage (static_cast<int> (p));
    helpPanel.setPage (static_cast<int> (p));
    placeHelpPanel (helpPanel);
    footer.setActivePage (static_cast<int> (p));
    footer.setHelpPage (static_cast<int> (p));
    processor.setActiveView (static_cast<int> (p));
    writeSetting ("activePage", static_cast<int> (p));
    refreshTutorialCoachBounds();
    if (tooltipLayer != nullptr)
        tooltipLayer->toFront (false);
    repaint();
}

void Editor::setShowTooltips (bool shouldShow)
{
    showTooltips = shouldShow;
    if (shouldShow)
    {
        // Inside the scaled content, so tips follow the display scale.
        tooltipLayer = std::make_unique<TooltipLayer> (content);
        tooltipLayer->toFront (false);
    }
    else
    {
        tooltipLayer.reset();
    }
    writeSetting ("showTooltips", shouldShow);
    settingsPanel.setTooltipsEnabled (showTooltips);
}

//==============================================================================
void Editor::saveThemeSettings (const juce::String& name, const juce::String& json)
{
    themeName = name;
    // The text first: a name saved without its text would bring back an older custom theme.
    if (json.isNotEmpty())
        writeSetting ("themeJson", json);
    writeSetting ("themeName", name);
    settingsPanel.setSelectedTheme (themeName);
}

void Editor::applyAppearanceMode (const juce::String& m)
{
    appearanceMode = (m == "light" || m == "dark") ? m : juce::String ("auto");
    writeSetting ("appearanceMode", appearanceMode);
    settingsPanel.setAppearanceMode (appearanceMode);
    applyTheme();
}

void Editor::applyTheme()
{
    // The stored choice counts: another editor of this process may have changed it.
    themeName = settings->getValue ("themeName", "dark");
    appearanceMode = settings->getValue ("appearanceMode", "dark");
    const bool dark = appearanceIsDark (appearanceMode);

    if (applyBuiltInTheme (themeName, dark))
    {
        installPaletteTheme();
    }
    else if (! (themeName == "custom" && applyStoredCustomTheme()))
    {
        applyBuiltInTheme ("dark", dark);
        themeName = "dark"; // in memory only: the file keeps the name it has
        installPaletteTheme();
    }

    const auto resolvedName = themeName;
    for (auto* editor : openEditors())
    {
        editor->themeName = resolvedName;
        editor->refreshThemeFromSettings();
    }
}

bool Editor::applyStoredCustomTheme()
{
    // The stored text is outside input too: it goes through the import's own checks and
    // installs nothing when refused.
    return settings != nullptr && installThemeText (settings->getValue ("themeJson", {})).isEmpty();
}

//==============================================================================
void Editor::importThemeJson (const juce::String& text)
{
    if (const auto error = installThemeText (text); error.isNotEmpty())
    {
        showThemeImportError (error);
        return;
    }
    saveThemeSettings ("custom", text);
    // The palette is the process's: every open editor shows the new theme. A failed save keeps
    // "custom" in memory only, so the stored name is not read back here.
    for (auto* editor : openEditors())
    {
        editor->themeName = "custom";
        editor->settingsPanel.setSelectedTheme ("custom");
        editor->lookAndFeel.followPalette();
        applyThemeToTree (editor->content);
        editor->footer.refreshColours();
        editor->repaint();
    }
}

void Editor::importThemeFile (const juce::File& file)
{
    const auto read = readThemeFile (file);
    if (read.error.isNotEmpty())
        showThemeImportError (read.error);
    else
        importThemeJson (read.text);
}

void Editor::showThemeImportError (const juce::String& message)
{
    lastThemeImportError = message;
    if (onThemeImportError)
        onThemeImportError (message);
    else
    {
        // A notice inside the editor: it takes the theme and the display scale.
        vimbrel::widgets::ConfirmDialog::Config notice;
        notice.title = "Theme import failed";
        notice.message = message;
        notice.confirmLabel = "OK";
        notice.cancelLabel = {};
        notice.kind = 1;
        vimbrel::widgets::ConfirmDialog::show (content, std::move (notice), nullptr, nullptr, nullptr);
    }
}

juce::File Editor::prepareThemesFolder()
{
    bool templateFailed = false;
    const auto folder = EditorActions::themesFolder (makeCustomThemeTemplateJson(), &templateFailed);
    if (templateFailed)
        vimbrel::widgets::Toast::show (content, "Could not write the theme template", vimbrel::widgets::Toast::warning, 1600);
    return folder;
}

void Editor::chooseThemeJson()
{
    const auto folder = prepareThemesFolder();
    juce::Component::SafePointer<Editor> self (this);
    vimbrel::widgets::showFileOpenDialog (content, "Import Selvane theme", folder, "*.json", [self] (const juce::File& chosen) {
        if (self != nullptr)
            self->importThemeFile (chosen);
    });
}

void Editor::openThemesFolder() { revealFolder (prepareThemesFolder()); }

void Editor::wirePanels()
{
    settingsPanel.onClose = [this] { closeOverlays(); };
    settingsPanel.onScaleChanged = [this] (float scale) { setDisplayScale (scale); };
    settingsPanel.onTooltipsChanged = [this] (bool on) { setShowTooltips (on); };
    settingsPanel.onAppearanceModeChanged = [this] (const juce::String& m) { applyAppearanceMode (m); };
    settingsPanel.onThemeSelected = [this] (const juce::String& id) { selectTheme (id); };
    settingsPanel.onImportTheme = [this] { chooseThemeJson(); };
    settingsPanel.onOpenThemesFolder = [this] { openThemesFolder(); };
    settingsPanel.onOpenUserPresetFolder = [this] { actions.revealUserPresetFolder(); };
    settingsPanel.onResetDialogWarnings = [this] { resetDialogWarnings(); };
    settingsPanel.onThemeFileDropped = [this] (const juce::File& file) { importThemeFile (file); };

    helpPanel.onClose = [this] { closeOverlays(); };
    helpPanel.onStartTutorial = [this] (const juce::String& id) { startTutorial (id); };

    coachOverlay->onCancel = [this] { endTutorial (true); };
    coachOverlay->onAssign = [this] { assignTutorialRoute(); };
}

void Editor::refreshThemeFromSettings()
{
    appearanceMode = settings->getValue ("appearanceMode", "dark");
    settingsPanel.setSelectedTheme (themeName);
    settingsPanel.setAppearanceMode (appearanceMode);
    lookAndFeel.followPalette();
    applyThemeToTree (content);
    footer.refreshColours();
    // The browser covers the workspace with the ground colour: opaque, the page beneath it is not
    // painted at all (a ground with see-through alpha keeps the page showing through).
    if (browser != nullptr)
        browser->setOpaque (palette[token::bgGround].isOpaque());
    // A window around the editor (the standalone's, with its own button) is drawn with the
    // editor's look too: it takes the new colours now, not at its next repaint.
    if (auto* window = getTopLevelComponent(); window != nullptr && window != this)
        window->repaint();
    repaint();
}

void Editor::selectTheme (const juce::String& id)
{
    // The six ids and "untitled" are kept as given; anything else, the empty id included, is "dark".
    saveThemeSettings (findBuiltInTheme (id) != nullptr ? id : juce::String ("dark"), {});
    applyTheme();
}

void Editor::darkModeSettingChanged()
{
    if (appearanceMode == "auto")
        applyTheme();
}

void Editor::setSuppressUnsavedChangesWarning (bool suppress) { writeSetting ("suppressUnsavedChangesWarning", suppress); }

void Editor::writeSetting (juce::StringRef key, const juce::var& value)
{
    if (settings == nullptr)
        return;
    settings->setValue (key, value);
    reportSaveFailure();
}

void Editor::reportSaveFailure()
{
    if (SettingsStore::takeUnreportedSaveFailure())
        showNotice (*this, "Settings could not be saved", NoticeTone::error);
}

//==============================================================================

void Editor::refreshPresetDisplay()
{
    const auto entries = presetCatalogue.flatten();
    shownPresetName = processor.getPresetName();
    shownPresetSource = processor.getPresetSource();
    // The position counts the factory presets the arrows step through; a user preset has none
    // there (the arrows go on from the factory preset last loaded), so the counter names its kind
    // as the browser does.
    header.setPresetPosition (presetIndex, juce::jmax (1, (int) entries.size()),
                              shownPresetSource.startsWith ("user:") ? juce::String ("USER") : juce::String());

    auto name = shownPresetName;
    if (name.isEmpty() && presetIndex >= 1 && presetIndex <= (int) entries.size())
        name = entries[(size_t) presetIndex - 1]->displayName;
    header.setPresetName (name, processor.isPresetDirty());
}

void Editor::syncPresetIndexFromKey (const juce::String& key)
{
    const auto entries = presetCatalogue.flatten();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->xml == key)
        {
            presetIndex = (int) i + 1;
            return;
        }
}

std::unique_ptr<juce::ComponentTraverser> Editor::createKeyboardFocusTraverser()
{
    // A click on a surface that takes no focus asks it for a first control to focus instead. On the
    // header's bare surface (or its meter, or its tempo while it follows the host) that was the
    // menu button: its ring showed, and Return or Space then opened the menu at the pointer. Such
    // a click now leaves the focus on the control that had it, or gives it to the editor itself.
    struct Traverser : vimbrel::widgets::ReadingOrderTraverser
    {
        explicit Traverser (Editor& e) : editor (e) {}
        juce::Component* getDefaultComponent (juce::Component* parent) override
        {
            if (parent == &editor || parent == &editor.content || parent == &editor.header)
                return nullptr;
            return vimbrel::widgets::ReadingOrderTraverser::getDefaultComponent (parent);
        }
        Editor& editor;
    };
    return std::make_unique<Traverser> (*this);
}

void Editor::parentHierarchyChanged()
{
    auto* window = getTopLevelComponent();
    windowShortcuts.attachTo (window != this ? window : nullptr);
}

void Editor::WindowShortcuts::attachTo (juce::Component* window)
{
    if (attached.getComponent() == window)
        return;
    if (attached != nullptr)
        attached->removeKeyListener (this);
    attached = window;
    if (window != nullptr)
        window->addKeyListener (this);
}

bool Editor::WindowShortcuts::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Keys typed inside the editor have been offered to it on their way up already.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == &editor || editor.isParentOf (focused))
        return false;
    // The window itself holds the focus when it opens: Tab (or Shift+Tab) goes into the editor,
    // on to the first control of the page shown (or back to the control before it).
    if (key.getKeyCode() == juce::KeyPress::tabKey && ! key.getModifiers().isCommandDown() && ! key.getModifiers().isAltDown())
    {
        auto* page = editor.workspaceHost != nullptr ? editor.workspaceHost->getPageComponent (editor.workspaceHost->getPage()) : nullptr;
        vimbrel::widgets::ReadingOrderTraverser traverser;
        auto* from = page != nullptr && page->isShowing() ? page : static_cast<juce::Component*> (&editor);
        if (auto* stop = key.getModifiers().isShiftDown() ? traverser.getPreviousComponent (from) : traverser.getNextComponent (from))
        {
            stop->grabKeyboardFocus();
            return true;
        }
    }
    return editor.keyPressed (key);
}

void Editor::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) { registry.clearDropHighlights(); }

namespace
{
// The footer follows the standalone's output device, and offers its audio settings while it has them:
// in a dialog inside the editor when the program hands them over as a component.
void showAudioSettings (juce::Component::SafePointer<juce::Component> dialogParent)
{
    const auto& audio = audioOutputQuery();
    if (audio.makeAudioSettings != nullptr && dialogParent != nullptr)
    {
        class Body : public vimbrel::widgets::ContentDialog::Body
        {
        public:
            explicit Body (std::unique_ptr<juce::Component> settingsToShow) : settings (std::move (settingsToShow))
            {
                vimbrel::widgets::setTextAsIs (*this);
                addAndMakeVisible (*settings);
            }
            void resized() override
            {
                if (settings != nullptr)
                    settings->setBounds (getLocalBounds());
            }
            // The settings watch the program's device manager: they go with the editor, at once,
            // not when the orphaned dialog is deleted later (the program may be closing by then).
            void parentHierarchyChanged() override
            {
                const bool inEditor = findParentComponentOfClass<juce::AudioProcessorEditor>() != nullptr;
                if (shownInEditor && ! inEditor)
                    settings.reset();
                shownInEditor = shownInEditor || inEditor;
            }

        private:
            std::unique_ptr<juce::Component> settings;
            bool shownInEditor = false;
        };
        if (auto settings = audio.makeAudioSettings())
        {
            vimbrel::widgets::ContentDialog::Config config;
            config.title = "Audio settings";
            config.bodyWidth = juce::jmax (480, settings->getWidth());
            config.bodyHeight = juce::jmax (360, settings->getHeight());
            vimbrel::widgets::ContentDialog::show (*dialogParent, config, std::make_unique<Body> (std::move (settings)), nullptr, nullptr);
        }
        return;
    }
    if (auto show = audio.showAudioSettings)
        show();
}

void pollAudioOutput (widgets::StatusFooter& footer, juce::Component& dialogParent)
{
    const auto& audio = audioOutputQuery();
    const bool open = audio.isOutputOpen == nullptr || audio.isOutputOpen();
    footer.setAudioOutputOpen (open, open || audio.offReason == nullptr ? juce::String() : audio.offReason());
    const bool offered = audio.showAudioSettings != nullptr || audio.makeAudioSettings != nullptr;
    if (offered != footer.getAudioSettingsButton().isVisible())
        footer.setAudioSettingsAction (! offered ? std::function<void()>()
                                                 : [parent = juce::Component::SafePointer<juce::Component> (&dialogParent)] {
                                                       showAudioSettings (parent);
                                                   });
}
} // namespace

void Editor::timerCallback()
{
    // A host that stops running blocks would otherwise leave the pages on the old program.
    processor.deliverReplacedValuesIfIdle();
    pollStatus();
}

void Editor::pollStatus()
{
    vimbrel::widgets::HeldGesture::endOutrun();
    header.refresh();
    header.setOutputLevel (processor.getEngine().getOutputPeakDb());

    modulationPublisher.publish (processor, processor.getEngine().getModulationSnapshot(), registry);
    routingBanner.setSource (registry.getActiveSource());

    if (tutorialId == kCutoffTutorialId
        && matrix::findRouteSlot (matrixParameters, ModSource::lfo1, modDestinationIndexOf ("filterCutoff")) > 0)
    {
        vimbrel::widgets::Toast::show (content, "LFO 1 now modulates Filter Cutoff", vimbrel::widgets::Toast::success, 1600);
        endTutorial (false);
    }

    footer.setSampleRate (processor.getCurrentSampleRate());
    footer.setCpuLoad (processor.getCpuLoadPercent());
    pollAudioOutput (footer, content);

    // Sound, then Matrix, Pattern, Effects and Perform: the order the dots are worked out in.
    const auto active = pageActivity.read (matrixParameters);
    for (const auto page : { MainPage::Sound, MainPage::Matrix, MainPage::Pattern, MainPage::Effects, MainPage::Perform })
        footer.setPageActivity (static_cast<int> (page), active[(size_t) page]);

    // A host's state restore or program change replaces name and source with the dirty flag
    // clean before and after, so the identity is compared too.
    const bool dirty = processor.isPresetDirty();
    const auto source = processor.getPresetSource();
    if (dirty != lastDirty || source != shownPresetSource || processor.getPresetName() != shownPresetName)
    {
        if (source != shownPresetSource && source.startsWith (kFactorySourcePrefix))
            syncPresetIndexFromKey (source.substring (kFactorySourcePrefix.length()));
        lastDirty = dirty;
        refreshPresetDisplay();
    }

    // A learn that completed on the audio thread, or was taken over, ends the control's pulse.
    if (const auto& learning = registry.getLearningParameterId(); learning.isNotEmpty())
        registry.refreshLearningControl (processor.isMidiLearnArmed (learning));
}

//==============================================================================
bool Editor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        if (tutorialId.isNotEmpty())
        {
            endTutorial (true);
            return true;
        }
        if (mode != EditorMode::Workspace)
        {
            closeOverlays();
            return true;
        }
        if (activePage != MainPage::Sound)
        {
            if (registry.hasActiveRoutingSource())
                registry.exitRoutingMode();
            setActivePage (MainPage::Sound);
            return true;
        }
        if (registry.hasActiveRoutingSource())
        {
            registry.exitRoutingMode();
            return true;
        }
    }

    if (! mods.isCommandDown())
        return false;

    switch (key.getKeyCode())
    {
        case 'Z':
        case 'z':
            undoFromKeys (mods.isShiftDown());
            return true;
        case 'Y':
        case 'y':
            undoFromKeys (true);
            return true;
        case '+':
        case '=':
            stepScale (true);
            return true;
        case '-':
        case '_':
            stepScale (false);
            return true;
        case '0':
            setDisplayScale (1.0f);
            return true;
        case 'G':
        case 'g':
            if (! mods.isShiftDown())
                return false;
            debugGrid = ! debugGrid;
            repaint();
            return true;
        default:
            return false;
    }
}

// The keys act on the user's own sound, as the menu's Undo and Redo do: an audition gives it back
// first (its restore would otherwise overwrite the step while the history counts it as taken).
// A dialog over the editor asks about the sound as it is: behind it the keys change nothing.
void Editor::undoFromKeys (bool redo)
{
    if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && isParentOf (modal))
        return;
    browser->stopAudition();
    if (redo ? actions.redo() : actions.undo())
        refreshPresetDisplay();
}

//==============================================================================
void Editor::paintDebugGrid (juce::Graphics& g)
{
    if (! debugGrid)
        return;
    const juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale (displayScale));

    // Fixed colours, not the theme's: the grid must read the same over every theme.
    const juce::Colour a { kLayoutGridColours[0] }, b { kLayoutGridColours[1] }, c { kLayoutGridColours[2] },
        d { kLayoutGridColours[3] };
    const juce::Rectangle<float> area { 24.0f, 162.0f, 1284.0f, 636.0f };
    g.setColour (c.withAlpha (0.12f));
    g.fillRect (area);
    const auto font = vimbrel::theme::makeFont (vimbrel::theme::textTypeface(), 12.0f);

    for (int row = 0; row < 6; ++row)
    {
        const float y0 = 162.0f + 108.0f * row;
        for (int column = 0; column < 12; ++column)
        {
            const float x0 = 24.0f + 108.0f * column;
            g.setColour (b.withAlpha (0.36f));
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    g.drawRect (juce::Rectangle<float> (x0 + 52.0f * i, y0 + 52.0f * j, 44.0f, 44.0f), 1.0f);
            g.setColour (a.withAlpha (0.54f));
            g.drawRect (juce::Rectangle<float> (x0, y0, 96.0f, 96.0f), 2.0f);
            if (row == 0)
            {
                g.setColour (d.withAlpha (0.72f));
                g.setFont (font);
                g.drawText (juce::String (column + 1), juce::Rectangle<float> (x0, 162.0f, 96.0f, 22.0f),
                            juce::Justification::centred, true);
            }
        }
    }
    g.setColour (a.withAlpha (0.70f));
    g.drawRect (area, 2.0f);
}
} // namespace selvane::ui
