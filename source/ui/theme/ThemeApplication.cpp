// Applies a theme to the palette, the widget library and every component on screen, dark or light by appearance.
#include "ui/theme/ThemeApplication.h"
#include "ui/theme/HierarchyTier.h"
#include "ui/theme/Palette.h"

#include "vimbrel/theme/ThemeJson.h"

namespace selvane::ui
{
namespace themeProperty
{
// Each identifier names a component property whose string value is a palette token name, read by
// applyThemeToComponent.
const juce::Identifier label { "selvane.theme.label" };
const juce::Identifier editorBg { "selvane.theme.editor.bg" };
const juce::Identifier editorOutline { "selvane.theme.editor.outline" };
const juce::Identifier editorFocus { "selvane.theme.editor.focus" };
const juce::Identifier editorText { "selvane.theme.editor.text" };
} // namespace themeProperty

namespace
{
namespace role = vimbrel::theme::colour;

// Which palette token fills each of the library's 20 colour roles.
constexpr token::Base kRoleSources[role::count] {
    // Entries follow the library's role indices in order, so this array must change with them;
    // accentModRing fills both accent.secondary and accent.modRing.
    token::bgGround,        // surface.base
    token::bgSurface,       // surface.raised
    token::bgPanel,         // surface.panel
    token::bgSurface2,      // surface.overlay
    token::borderHair,      // border.subtle
    token::borderFocus,     // border.focus
    token::textPrimary,     // text.primary
    token::textTertiary,    // text.muted
    token::textDisabled,    // text.disabled
    token::accentPrimary,   // accent.primary
    token::accentDisplay,   // accent.display
    token::bgGround,        // accent.primaryText: text on an accent fill reads as the ground
    token::accentBrand,     // accent.brand
    token::accentModRing,   // accent.secondary
    token::accentSelection, // accent.selection
    token::accentModRing,   // accent.modRing
    token::accentEmber,     // accent.ember
    token::accentLive,      // accent.live
    token::semanticWarn,    // semantic.warn
    token::semanticError,   // semantic.error
};

std::function<bool()>& darkModeQuery()
{
    // A function-local static, so it exists before its first use; it starts empty, which means
    // JUCE's own dark-mode setting is used.
    static std::function<bool()> query;
    return query;
}
} // namespace

bool isDarkGround (juce::Colour ground)
{
    // Contrast with white (1.05 / (L + 0.05)) against contrast with black ((L + 0.05) / 0.05).
    const float luminance = vimbrel::theme::relativeLuminance (ground);
    // The two sides are the contrast ratios with white and with black for luminance L. For
    // example, L = 0 gives 21 against 1 (dark), while L = 0.18 gives about 4.57 against 4.6
    // (light); the two meet near L = 0.179.
    return 1.05f / (luminance + 0.05f) > (luminance + 0.05f) / 0.05f;
}

void installPaletteTheme()
{
    // The built-in dark theme supplies every field the loop does not set; the colours then come
    // from the palette through kRoleSources.
    auto theme = vimbrel::theme::makeBuiltInDarkTheme();
    for (int r = 0; r < role::count; ++r)
        theme.colours[r] = palette[kRoleSources[r]];
    // Judged on the ground colour, so a light palette installs a theme marked light; the palette
    // itself is not changed here.
    theme.dark = isDarkGround (palette[token::bgGround]);
    vimbrel::theme::replaceTheme (vimbrel::theme::currentTheme(), std::move (theme));
}

void syncPaletteFromRoles (const vimbrel::theme::Theme& theme)
{
    using namespace token;
    auto& b = palette.base;
    const auto from = [&theme] (int r) { return theme.colour (r); };
    // Lines below that copy or mix other tokens read entries set above them, so each must stay
    // below the lines it reads.
    b[bgGround] = from (role::surfaceBase);
    b[bgSurface] = from (role::surfaceRaised);
    b[bgSurface2] = from (role::surfaceOverlay);
    b[bgPanel] = from (role::surfacePanel);
    b[borderHair] = from (role::borderSubtle);
    b[borderFocus] = from (role::borderFocus);
    b[textPrimary] = from (role::textPrimary);
    // The theme has a single muted text role, so secondary and tertiary text become the same
    // colour.
    b[textSecondary] = from (role::textMuted);
    b[textTertiary] = from (role::textMuted);
    b[textDisabled] = from (role::textDisabled);
    b[accentPrimary] = from (role::accentPrimary);
    b[accentDisplay] = from (role::accentDisplay);
    b[accentPrimaryText] = b[textPrimary];
    b[accentBrand] = from (role::accentBrand);
    // accentHero has no role of its own and takes the focus border's colour.
    b[accentHero] = from (role::borderFocus);
    b[accentSelection] = from (role::accentSelection);
    b[accentModRing] = from (role::accentModRing);
    b[accentEmber] = from (role::accentEmber);
    b[accentLive] = from (role::accentLive);
    b[semanticWarn] = from (role::semanticWarn);
    b[semanticError] = from (role::semanticError);
    b[sourceVelocity] = b[textPrimary];
    b[sourceKey] = b[textSecondary];
    b[sourceModWheel] = from (role::accentSecondary);
    b[sourceAftertouch] = b[accentLive];
    b[sourceLfo1] = b[accentDisplay];
    b[sourceDcw1] = b[accentModRing];
    b[sourceDcw2] = from (role::accentSecondary);
    b[controlFill] = b[bgSurface2];
    // brighter(0.18) lightens the fill for the active well; the hover border sits 36 percent of
    // the way from the hair border to accentDisplay.
    b[controlFillActive] = b[bgSurface2].brighter (0.18f);
    b[controlBorder] = b[borderHair];
    b[controlBorderHover] = b[borderHair].interpolatedWith (b[accentDisplay], 0.36f);
    b[controlText] = b[textPrimary];
    b[controlValue] = b[accentDisplay];
    // The derived control tokens are recomputed from the new base, so the wells follow this theme.
    palette.derived = deriveControlTokens (b);
}

juce::Colour legibleOn (juce::Colour text, juce::Colour ground, float minimumRatio)
{
    // The ground is made opaque before the darkness test, so a translucent ground is judged by its
    // RGB alone; the text then moves toward white on a dark ground and toward black on a light
    // one.
    return vimbrel::theme::legibleOn (text, ground, isDarkGround (ground.withAlpha (1.0f)) ? juce::Colours::white : juce::Colours::black, minimumRatio);
}

void setCurrentTheme (vimbrel::theme::Theme&& theme)
{
    // The palette is read from the theme before the theme is moved into the library.
    syncPaletteFromRoles (theme);
    vimbrel::theme::replaceTheme (vimbrel::theme::currentTheme(), std::move (theme));
}

void applyTokenColourProperty (juce::Component& component, const juce::Identifier& property, int colourId)
{
    // A missing property gives an empty var, whose string is empty, so nothing is set.
    const auto name = component.getProperties()[property].toString();
    // The current colour is the fallback, so a name that matches no token leaves the colour
    // unchanged.
    if (name.isNotEmpty())
        component.setColour (colourId, tokenColour (name, component.findColour (colourId)));
}

void applyThemeToComponent (juce::Component& component)
{
    // The casts are tried in order and only the first match is themed; any other component type is
    // left as it is.
    if (auto* label = dynamic_cast<juce::Label*> (&component))
    {
        const auto name = label->getProperties()[themeProperty::label].toString();
        if (name.isNotEmpty())
        {
            label->setColour (juce::Label::textColourId, tokenColour (name, label->findColour (juce::Label::textColourId)));
        }
        else
        {
            // Captions (all capitals, and empty labels) read as secondary text, prose as tertiary.
            const auto text = label->getText().trim();
            // For example, "CUTOFF" and an empty label are unchanged by upper-casing and get
            // textSecondary, while "Cutoff" gets textTertiary; text with no letters also counts as
            // capitals.
            label->setColour (juce::Label::textColourId,
                              palette[text == text.toUpperCase() ? token::textSecondary : token::textTertiary]);
        }
    }
    else if (auto* editor = dynamic_cast<juce::TextEditor*> (&component))
    {
        applyTokenColourProperty (*editor, themeProperty::editorBg, juce::TextEditor::backgroundColourId);
        applyTokenColourProperty (*editor, themeProperty::editorOutline, juce::TextEditor::outlineColourId);
        applyTokenColourProperty (*editor, themeProperty::editorFocus, juce::TextEditor::focusedOutlineColourId);
        applyTokenColourProperty (*editor, themeProperty::editorText, juce::TextEditor::textColourId);
        applyTokenColourProperty (*editor, themeProperty::editorText, juce::TextEditor::highlightedTextColourId);
        applyTokenColourProperty (*editor, themeProperty::editorFocus, juce::CaretComponent::caretColourId);
    }
    else if (auto* frame = dynamic_cast<vimbrel::widgets::SectionFrame*> (&component))
    {
        const auto tier = frame->getProperties()[kHierarchyTierProperty].toString();
        // A frame with no tier name gets the raised surface fill and the subtle border roles;
        // otherwise the named tier is applied.
        if (tier.isEmpty())
        {
            frame->setFillColourRole (role::surfaceRaised);
            frame->setBorderColourRole (role::borderSubtle);
        }
        else
        {
            applyHierarchyTier (*frame, hierarchyTierFromName (tier));
        }
    }
}

void applyThemeToTree (juce::Component& root)
{
    // Pre-order: a parent is themed before its children, and each child's subtree is finished
    // before the next sibling starts.
    applyThemeToComponent (root);
    for (auto* child : root.getChildren())
        if (child != nullptr)
            applyThemeToTree (*child);
}

bool systemDarkModeActive()
{
    if (auto& query = darkModeQuery())
        return query();
    return juce::Desktop::getInstance().isDarkModeActive();
}

void setSystemDarkModeQuery (std::function<bool()> query) { darkModeQuery() = std::move (query); }

bool appearanceIsDark (const juce::String& mode)
{
    // Matching is exact and case-sensitive, so "Dark", "system" or an empty mode follow the
    // desktop setting.
    if (mode == "light")
        return false;
    if (mode == "dark")
        return true;
    return systemDarkModeActive();
}
} // namespace selvane::ui
