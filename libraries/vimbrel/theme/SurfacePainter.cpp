/*
 * Paints themed surfaces: role surfaces (shadow, a lifted gradient or a recessed well, and a
 * border) and control surfaces (a role surface plus state washes, a mark bar, outlines and the
 * focus ring). paintSurface and paintControlSurface first ask SurfaceCache, which renders the
 * layers once into a picture in device pixels, keyed by everything that shapes its pixels, and
 * copies it afterwards; when placeInDevice gives no placement the same layers are painted
 * directly. The cache is a single shared instance behind a spin lock and is emptied whenever
 * themeFingerprint changes. Also resolves state flags to one dominant state, variants to control
 * styles and component properties to variants.
 */
#include "vimbrel/theme/SurfacePainter.h"

#include "vimbrel/theme/DevicePictures.h"

#include "vimbrel/widgets/FocusRing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace vimbrel::theme
{
namespace
{
// Rounded-rectangle painters degrade on empty areas (a gradient over zero height divides by
// zero), so nothing is painted there.
bool isPaintable (const juce::Rectangle<float>& r) { return r.getWidth() > 0.0f && r.getHeight() > 0.0f; }

// Width and height are clamped at 0, so an inset larger than half a side gives an empty rectangle
// moved by d: a 10-unit-wide rectangle inset by 6 becomes width 0 at x + 6.
juce::Rectangle<float> insetBy (const juce::Rectangle<float>& r, float d)
{
    return { r.getX() + d, r.getY() + d, juce::jmax (0.0f, r.getWidth() - 2.0f * d), juce::jmax (0.0f, r.getHeight() - 2.0f * d) };
}

juce::Rectangle<float> topBand (const juce::Rectangle<float>& r, float height) { return { r.getX(), r.getY(), r.getWidth(), height }; }

// No blur: the shadow is a solid rounded rectangle moved by the elevation's offset and grown on
// every side by a quarter of its radius (integer division, radius 10 grows 2), at 45 % of its
// opacity.
void paintShadow (juce::Graphics& g, const juce::Rectangle<float>& bounds, const Elevation& e, float cornerRadius)
{
    if (e.opacity <= 0.0f || e.radius <= 0)
        return;
    const float grow = static_cast<float> (e.radius / 4);
    auto shadow = bounds.translated (static_cast<float> (e.offsetX), static_cast<float> (e.offsetY));
    shadow = { shadow.getX() - grow, shadow.getY() - grow, juce::jmax (0.0f, shadow.getWidth() + 2.0f * grow),
               juce::jmax (0.0f, shadow.getHeight() + 2.0f * grow) };
    g.setColour (e.colour.withAlpha (e.opacity * 0.45f));
    g.fillRoundedRectangle (shadow, cornerRadius);
}

// A vertical gradient from the brightened colour at the top to the darkened colour at the bottom,
// the plain colour at midPoint clamped to 0..1, then an optional 2-unit highlight band along the
// top.
void paintLifted (juce::Graphics& g, const juce::Rectangle<float>& bounds, juce::Colour c, const SurfaceStyle& style, float r)
{
    const float centreX = bounds.getCentreX();
    juce::ColourGradient gradient (c.brighter (style.topLift), centreX, bounds.getY(), c.darker (style.bottomShade), centreX,
                                   bounds.getBottom(), false);
    gradient.addColour (juce::jlimit (0.0, 1.0, static_cast<double> (style.midPoint)), c);
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (bounds, r);

    if (style.highlightAlpha > 0.0f)
    {
        g.setColour (currentTheme().colour (colour::surfaceOverlay).brighter (0.1f).withAlpha (style.highlightAlpha));
        g.fillRoundedRectangle (topBand (bounds, 2.0f), r);
    }
}

// A base fill, then a dark wash fading down over 28 % of the height (at most 18 units) and one
// rising over the bottom 22 % (at most 16), then dark top lines and a light bottom line; at height
// 40 the washes reach 11.2 and 8.8 units. Every strength depends on whether the theme is dark.
void paintRecessed (juce::Graphics& g, const juce::Rectangle<float>& bounds, juce::Colour c, float r)
{
    const auto& theme = currentTheme();
    const bool dark = theme.dark;
    const float centreX = bounds.getCentreX();
    const juce::Colour clear = juce::Colours::black.withAlpha (0.0f);

    g.setColour (c);
    g.fillRoundedRectangle (bounds, r);

    const float topDepth = juce::jmin (0.28f * bounds.getHeight(), 18.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (dark ? 0.34f : 0.10f), centreX, bounds.getY(),
                                             clear, centreX, bounds.getY() + topDepth, false));
    g.fillRoundedRectangle (bounds, r);

    const float bottomDepth = juce::jmin (0.22f * bounds.getHeight(), 16.0f);
    g.setGradientFill (juce::ColourGradient (clear, centreX, bounds.getBottom() - bottomDepth,
                                             juce::Colours::black.withAlpha (dark ? 0.18f : 0.05f), centreX, bounds.getBottom(), false));
    g.fillRoundedRectangle (bounds, r);

    g.setColour (juce::Colours::black.withAlpha (dark ? 0.30f : 0.07f));
    g.fillRoundedRectangle (topBand (bounds, 2.0f), r);
    g.setColour (c.darker (dark ? 0.4f : 0.15f));
    g.fillRoundedRectangle (topBand (bounds, 1.0f), r);
    g.setColour (theme.colour (colour::surfaceRaised).brighter (0.1f));
    g.fillRoundedRectangle ({ bounds.getX(), bounds.getBottom() - 1.0f, bounds.getWidth(), 1.0f }, r);
}

// The stroke is centred on a rectangle inset by half its width, so it stays inside bounds; a
// stroke of 0 or less draws nothing.
void paintBorder (juce::Graphics& g, const juce::Rectangle<float>& bounds, ColourRole border, float radius, float stroke)
{
    if (stroke <= 0.0f)
        return;
    g.setColour (currentTheme().colour (border));
    g.drawRoundedRectangle (insetBy (bounds, stroke * 0.5f), radius, stroke);
}

void fillRounded (juce::Graphics& g, const juce::Rectangle<float>& bounds, juce::Colour colour, float radius)
{
    g.setColour (colour);
    g.fillRoundedRectangle (bounds, radius);
}

void outline (juce::Graphics& g, const juce::Rectangle<float>& bounds, juce::Colour colour, float thickness, float inset, float radius)
{
    g.setColour (colour);
    g.drawRoundedRectangle (insetBy (bounds, inset), radius, thickness);
}

struct VariantName
{
    const char* name;
    SurfaceVariant variant;
};

// Some names are aliases for one variant (choiceField, valueField, iconButton, plotPanel); lookup
// takes the first match.
constexpr VariantName variantNames[] {
    { "destructiveCommand", variant::destructiveCommand }, { "iconCommand", variant::iconCommand },
    { "choice", variant::choice }, { "choiceField", variant::choice }, { "menuChoice", variant::menuChoice },
    { "stepper", variant::stepper }, { "toggle", variant::toggle }, { "textInput", variant::textInput },
    { "valueInput", variant::valueInput }, { "valueField", variant::valueInput }, { "scrubValue", variant::scrubValue },
    { "readout", variant::readout }, { "value", variant::value }, { "icon", variant::icon },
    { "iconButton", variant::icon }, { "waveCell", variant::waveCell }, { "statusChip", variant::statusChip },
    { "row", variant::row }, { "macro", variant::macro }, { "plot", variant::plot }, { "plotPanel", variant::plot },
};
} // namespace

// Painted directly each time; shadows from here do not go through the cache.
void paintElevation (juce::Graphics& g, const juce::Rectangle<float>& bounds, int level, float cornerRadius)
{
    paintShadow (g, bounds, currentTheme().elevation (level), cornerRadius);
}

// The fill colour comes from `fill`, but the gradient's shape (lift, shade, midpoint, highlight)
// comes from a surface role paired with that colour role, card for any other colour. Not cached.
void paintFilledSurface (juce::Graphics& g, const juce::Rectangle<float>& bounds, ColourRole fill, float radius, ColourRole border, float stroke)
{
    if (! isPaintable (bounds))
        return;
    SurfaceRole gradientFrom = surface::card;
    switch (fill)
    {
        case colour::surfaceBase: gradientFrom = surface::appCanvas; break;
        case colour::surfaceRaised: gradientFrom = surface::card; break;
        case colour::surfacePanel: gradientFrom = surface::displayWell; break;
        case colour::surfaceOverlay: gradientFrom = surface::control; break;
        case colour::accentSelection: gradientFrom = surface::controlActive; break;
        default: break;
    }
    const auto& theme = currentTheme();
    paintLifted (g, bounds, theme.colour (fill), theme.surfaceStyle (gradientFrom), radius);
    paintBorder (g, bounds, border, radius, stroke);
}

// The first set flag in this order wins, so disabled hides everything else and hovered shows only
// when no stronger flag is set: pressed, focused and hovered together resolve to pressed.
SurfaceStateKind resolveSurfaceState (const SurfaceState& s)
{
    if (! s.enabled) return state::disabled;
    if (s.invalid) return state::invalid;
    if (s.dropHover) return state::dropHover;
    if (s.dragging) return state::dragging;
    if (s.pressed) return state::pressed;
    if (s.focused) return state::focused;
    if (s.error) return state::error;
    if (s.warning) return state::warning;
    if (s.selected) return state::selected;
    if (s.live) return state::live;
    if (s.learning) return state::learning;
    if (s.engaged) return state::engaged;
    if (s.dropCandidate) return state::dropCandidate;
    if (s.on) return state::on;
    if (s.caution) return state::caution;
    if (s.modulated) return state::modulated;
    if (s.hovered) return state::hovered;
    if (s.inactive) return state::inactive;
    if (s.dimmed) return state::dimmed;
    return state::idle;
}

// Every style shares textMuted as its muted text role; variants without a case get the same tokens
// as command.
ControlSurfaceStyle surfaceStyleFor (SurfaceVariant v)
{
    using namespace colour;
    const auto style = [] (SurfaceRole s, SurfaceRole active, ColourRole border, ColourRole mark, ColourRole text, float radius, bool inset) {
        return ControlSurfaceStyle { s, active, border, mark, text, textMuted, radius, inset };
    };
    switch (v)
    {
        case variant::command: return style (surface::controlCommand, surface::controlActive, borderSubtle, accentPrimary, textPrimary, 4, false);
        case variant::destructiveCommand: return style (surface::controlCommand, surface::controlActive, semanticError, semanticError, textPrimary, 4, false);
        case variant::iconCommand: return style (surface::controlCommand, surface::controlActive, borderSubtle, accentPrimary, textPrimary, 2, false);
        case variant::choice: return style (surface::controlChoice, surface::controlActive, borderSubtle, textPrimary, textPrimary, 2, true);
        case variant::menuChoice: return style (surface::controlChoice, surface::controlActive, borderSubtle, accentSelection, textPrimary, 2, true);
        case variant::stepper: return style (surface::control, surface::controlActive, borderSubtle, borderFocus, textPrimary, 2, false);
        case variant::toggle: return style (surface::controlToggle, surface::controlActive, borderSubtle, accentPrimary, textPrimary, 4, true);
        case variant::textInput: return style (surface::controlValue, surface::controlValue, borderSubtle, borderFocus, textPrimary, 2, false);
        case variant::valueInput: return style (surface::controlValue, surface::controlActive, borderSubtle, accentDisplay, textPrimary, 2, false);
        case variant::scrubValue: return style (surface::controlValue, surface::controlActive, borderSubtle, accentDisplay, textPrimary, 2, false);
        case variant::readout: return style (surface::displayWell, surface::displayWell, borderSubtle, accentDisplay, textPrimary, 2, false);
        case variant::value: return style (surface::controlValue, surface::controlActive, borderSubtle, accentDisplay, accentDisplay, 2, false);
        case variant::icon: return style (surface::control, surface::controlActive, borderSubtle, borderFocus, textPrimary, 2, false);
        case variant::waveCell: return style (surface::control, surface::controlActive, borderSubtle, textPrimary, textPrimary, 2, true);
        case variant::statusChip: return style (surface::overlay, surface::controlActive, borderSubtle, accentPrimary, textPrimary, 2, true);
        case variant::row: return style (surface::control, surface::controlActive, borderSubtle, accentSelection, textPrimary, 4, true);
        case variant::macro: return style (surface::control, surface::controlActive, borderSubtle, accentDisplay, textPrimary, 4, false);
        case variant::plot: return style (surface::displayWell, surface::displayWell, borderSubtle, accentDisplay, accentDisplay, 4, false);
        default: return style (surface::control, surface::controlActive, borderSubtle, accentPrimary, textPrimary, 4, false);
    }
}

namespace
{
void paintControlSurfaceLayers (juce::Graphics& g, const juce::Rectangle<float>& bounds, const SurfaceState& s);
void paintSurfaceLayers (juce::Graphics& g, const juce::Rectangle<float>& bounds, SurfaceRole role, float radiusOverride, float strokeOverride);

// A full repaint draws the same surfaces (cards' wells, a few hundred controls in a few states)
// at the same places again and again, and their gradients and layered fills cost more than
// anything drawn on them. Each is rendered once into a picture in device pixels, at the scale and
// sub-pixel phase it lands on, and copied after that: the copy is the very picture direct
// painting gives, at every display scale. The key holds everything that shapes the pixels; a
// theme whose colours or styles differ in any way clears the pictures.
class SurfaceCache
{
public:
    static SurfaceCache& instance()
    {
        static SurfaceCache cache;
        return cache;
    }

    // Radius and stroke are keyed as 0 because the variant alone fixes them; the margin leaves 3
    // units plus any shadow's reach.
    bool paintControl (juce::Graphics& g, const juce::Rectangle<float>& bounds, const SurfaceState& s)
    {
        const auto style = currentTheme().surfaceStyle (surfaceStyleFor (s.variant).surface);
        // Room for the focus ring, the outlines and any shadow a theme gives a control.
        return paint (g, bounds, Kind::control, flagsOf (s), s.variant, 0.0f, 0.0f, 3.0f + shadowReach (style),
                      [&s] (juce::Graphics& pg, const juce::Rectangle<float>& b) { paintControlSurfaceLayers (pg, b, s); });
    }

    // The overrides go into the key because they change the pixels; the margin is 2 units plus any
    // shadow's reach.
    bool paintRole (juce::Graphics& g, const juce::Rectangle<float>& bounds, SurfaceRole role, float radius, float stroke)
    {
        const auto style = currentTheme().surfaceStyle (role);
        return paint (g, bounds, Kind::role, 0, role, radius, stroke, 2.0f + shadowReach (style),
                      [=] (juce::Graphics& pg, const juce::Rectangle<float>& b) { paintSurfaceLayers (pg, b, role, radius, stroke); });
    }

private:
    // Kind keeps control and role keys apart, since variants and roles share variantOrRole.
    enum class Kind : int { control, role };

    // A picture larger than this is painted directly (the whole editor's ground, say).
    static constexpr int64_t kMostPixels = 1600 * 1000;
    // The total the pictures may hold, counted at 4 bytes per pixel.
    static constexpr size_t kMostBytes = 48u * 1024u * 1024u;

    // Only size, scale and sub-pixel phase are keyed, not position, so one picture serves every
    // place with the same phase. Floats compare exactly: any difference in phase or scale makes a
    // new entry.
    struct Key
    {
        Kind kind;
        juce::uint32 flags;
        int variantOrRole;
        float radius, stroke, width, height, scaleX, scaleY, phaseX, phaseY;

        bool operator== (const Key& o) const noexcept
        {
            return kind == o.kind && flags == o.flags && variantOrRole == o.variantOrRole && radius == o.radius
                   && stroke == o.stroke && width == o.width && height == o.height && scaleX == o.scaleX
                   && scaleY == o.scaleY && phaseX == o.phaseX && phaseY == o.phaseY;
        }
    };

    struct KeyHash
    {
        size_t operator() (const Key& k) const noexcept
        {
            size_t h = std::hash<juce::uint32>() (k.flags) ^ (std::hash<int>() (k.variantOrRole) << 1) ^ (static_cast<size_t> (k.kind) << 7);
            for (float f : { k.radius, k.stroke, k.width, k.height, k.scaleX, k.scaleY, k.phaseX, k.phaseY })
                h = h * 1000003u ^ std::hash<float>() (f);
            return h;
        }
    };

    // margin is kept so an entry rendered with a different margin is rebuilt; lastUse orders
    // eviction.
    struct Entry
    {
        juce::Image picture;
        int margin = 0;
        juce::uint64 lastUse = 0;
    };

    // How far a shadow reaches past the bounds, matching paintShadow's growth plus its larger
    // offset: radius 12 and offsets (0, 3) reach 6 units.
    static float shadowReach (const SurfaceStyle& style)
    {
        if (style.shadow == 0)
            return 0.0f;
        const auto e = currentTheme().elevation (style.shadow);
        if (e.opacity <= 0.0f || e.radius <= 0)
            return 0.0f;
        return static_cast<float> (e.radius / 4 + juce::jmax (std::abs (e.offsetX), std::abs (e.offsetY)));
    }

    template <typename Painter>
    bool paint (juce::Graphics& g, const juce::Rectangle<float>& bounds, Kind kind, juce::uint32 flags, int variantOrRole,
                float radius, float stroke, float marginUser, Painter&& painter)
    {
        // No placement (not the software renderer, a rotation, or too many pixels) returns false
        // so the caller paints directly.
        const auto placement = placeInDevice (g, bounds, marginUser, kMostPixels);
        if (! placement.has_value())
            return false;
        const auto& p = *placement;
        const Key key { kind, flags, variantOrRole, radius, stroke, bounds.getWidth(), bounds.getHeight(),
                        p.toDevice.mat00, p.toDevice.mat11, p.phase.x, p.phase.y };

        // The map, byte count and counters are shared by all callers, so the lock covers lookup,
        // rendering and the copy.
        const juce::SpinLock::ScopedLockType lock (mutex);
        // Checked before lookup so a picture from an earlier theme is never copied.
        refreshTheme();
        auto found = pictures.find (key);
        if (found == pictures.end() || found->second.margin != p.margin)
        {
            // The new picture's bytes; an entry being replaced is subtracted first so it does not
            // count twice.
            const size_t size = static_cast<size_t> (p.width) * static_cast<size_t> (p.height) * 4u;
            if (found != pictures.end())
            {
                bytes -= static_cast<size_t> (found->second.picture.getWidth() * found->second.picture.getHeight()) * 4u;
                pictures.erase (found);
            }
            // Room is made before the new picture is added; if eviction cannot free enough, it is
            // added anyway.
            if (bytes + size > kMostBytes)
                evictOldest (size);
            auto picture = makeDevicePicture (p);
            {
                // The picture's context is scoped so its drawing is finished before the picture is
                // stored and copied.
                juce::Graphics pg (picture);
                prepareDeviceContext (pg, p);
                painter (pg, bounds);
            }
            bytes += size;
            found = pictures.emplace (key, Entry { std::move (picture), p.margin, 0 }).first;
        }
        // Stamped on every copy, hit or new, so eviction drops the pictures least recently drawn.
        found->second.lastUse = ++uses;
        drawDevicePicture (g, found->second.picture, p);
        return true;
    }

    // Drops the pictures least recently copied until the new one fits in three quarters of the budget.
    void evictOldest (size_t incoming)
    {
        // Sorted oldest first and dropped until usage plus the incoming picture is at most three
        // quarters of the budget (36 MiB of 48), leaving room for more pictures before the next
        // sort.
        std::vector<std::pair<juce::uint64, Key>> byAge;
        byAge.reserve (pictures.size());
        for (const auto& [key, entry] : pictures)
            byAge.emplace_back (entry.lastUse, key);
        std::sort (byAge.begin(), byAge.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [age, key] : byAge)
        {
            if (bytes + incoming <= kMostBytes * 3 / 4)
                break;
            const auto it = pictures.find (key);
            bytes -= static_cast<size_t> (it->second.picture.getWidth() * it->second.picture.getHeight()) * 4u;
            pictures.erase (it);
        }
    }

    // One bit per flag in the listed order, hovered as bit 0; every flag counts, including
    // draggable, which resolveSurfaceState ignores, so states differing only there get separate
    // pictures.
    static juce::uint32 flagsOf (const SurfaceState& s) noexcept
    {
        const bool flags[] { s.hovered, s.pressed, s.selected, s.on, s.focused, s.enabled, s.dimmed, s.inactive,
                             s.caution, s.live, s.modulated, s.draggable, s.dragging, s.dropCandidate, s.dropHover,
                             s.invalid, s.learning, s.engaged, s.error, s.warning };
        juce::uint32 bits = 0;
        for (size_t i = 0; i < std::size (flags); ++i)
            bits |= (flags[i] ? 1u : 0u) << i;
        return bits;
    }

    // Everything of the theme a surface is painted from.
    void refreshTheme()
    {
        const auto fingerprint = themeFingerprint();
        if (themeKnown && fingerprint == themePrint)
            return;
        pictures.clear();
        bytes = 0;
        themePrint = fingerprint;
        themeKnown = true;
    }

    juce::SpinLock mutex;
    std::unordered_map<Key, Entry, KeyHash> pictures;
    size_t bytes = 0;
    juce::uint64 uses = 0;
    uint64_t themePrint = 0;
    bool themeKnown = false;
};
} // namespace

// Empty bounds paint nothing, cached or not.
void paintControlSurface (juce::Graphics& g, const juce::Rectangle<float>& bounds, const SurfaceState& s)
{
    if (! isPaintable (bounds))
        return;
    if (! SurfaceCache::instance().paintControl (g, bounds, s))
        paintControlSurfaceLayers (g, bounds, s);
}

void paintSurface (juce::Graphics& g, const juce::Rectangle<float>& bounds, SurfaceRole role, float radiusOverride, float strokeOverride)
{
    if (! isPaintable (bounds))
        return;
    if (! SurfaceCache::instance().paintRole (g, bounds, role, radiusOverride, strokeOverride))
        paintSurfaceLayers (g, bounds, role, radiusOverride, strokeOverride);
}

namespace
{
// A negative override means the theme style's value; layers go shadow, body, border, so the border
// is drawn over the body.
void paintSurfaceLayers (juce::Graphics& g, const juce::Rectangle<float>& bounds, SurfaceRole role, float radiusOverride, float strokeOverride)
{
    if (! isPaintable (bounds))
        return;
    const auto& theme = currentTheme();
    const auto style = theme.surfaceStyle (role);
    const float r = radiusOverride >= 0.0f ? radiusOverride : style.radius;
    const float s = strokeOverride >= 0.0f ? strokeOverride : style.stroke;

    if (style.shadow != 0)
        paintShadow (g, bounds, theme.elevation (style.shadow), r);

    const auto c = theme.colour (style.fill);
    if (style.recessed)
        paintRecessed (g, bounds, c, r);
    else
        paintLifted (g, bounds, c, style, r);

    paintBorder (g, bounds, style.border, r, s);
}

// Active controls use the variant's active surface, and the border is always 1 unit whatever the
// style says.
void paintControlSurfaceLayers (juce::Graphics& g, const juce::Rectangle<float>& bounds, const SurfaceState& s)
{
    const auto& theme = currentTheme();
    const auto tokens = surfaceStyleFor (s.variant);
    const float r = tokens.radius;
    const bool active = s.isActive();

    paintSurfaceLayers (g, bounds, active ? tokens.activeSurface : tokens.surface, r, 1.0f);

    if (s.enabled)
    {
        // The hover wash is skipped only when pressed is the resolved state; hovered with pressed
        // gets the darkening alone.
        if (s.hovered && resolveSurfaceState (s) != state::pressed)
            fillRounded (g, bounds, theme.colour (colour::surfaceOverlay).withAlpha (0.07f), r);
        if (s.pressed)
            fillRounded (g, bounds, juce::Colours::black.withAlpha (0.24f), r);

        if (active)
        {
            // Inset variants place the 2-unit bar 1 unit in from the top and sides; others lay it
            // flush along the top edge.
            const auto bar = tokens.markInset
                                 ? juce::Rectangle<float> (bounds.getX() + 1.0f, bounds.getY() + 1.0f, juce::jmax (0.0f, bounds.getWidth() - 2.0f), 2.0f)
                                 : topBand (bounds, 2.0f);
            g.setColour (theme.colour (s.selected ? colour::accentSelection : tokens.mark));
            g.fillRect (bar);
        }

        // Outlines stack in this order, later ones drawn over earlier ones where they overlap.
        const auto modRing = theme.colour (colour::accentModRing);
        if (s.modulated)
            outline (g, bounds, modRing.withAlpha (0.72f), 1.5f, 0.5f, r);
        if (s.dropCandidate && ! s.dropHover)
            outline (g, bounds, modRing.withAlpha (0.48f), 1.5f, 1.0f, r);
        if (s.dropHover)
            outline (g, bounds, modRing, 2.0f, 1.0f, r);
        if (s.invalid)
            outline (g, bounds, theme.colour (colour::semanticError), 2.0f, 1.0f, r);
        if (s.warning)
            outline (g, bounds, theme.colour (colour::semanticWarn), 1.0f, 0.5f, r);
        if (s.caution)
            outline (g, bounds, theme.colour (colour::semanticWarn).withAlpha (0.7f), 1.0f, 0.5f, r);
        if (s.live)
            outline (g, bounds, theme.colour (colour::accentLive).withAlpha (0.86f), 1.5f, 0.75f, r);
        if (s.error)
            outline (g, bounds, theme.colour (colour::semanticError), 2.0f, 0.5f, r);
    }

    // A disabled control sinks into a dark theme's ground; on a light theme it pales toward the
    // ground, so that its disabled text stays on a light surface.
    if (! s.enabled)
        fillRounded (g, bounds, theme.dark ? juce::Colours::black.withAlpha (0.4f) : theme.colour (colour::surfaceBase).withAlpha (0.5f), r);
    else if (s.dimmed)
        fillRounded (g, bounds, theme.colour (colour::surfaceBase).withAlpha (0.58f), r);

    // Drawn last so the focus ring sits above the dimming wash.
    if (s.enabled && s.focused)
        widgets::drawFocusRing (g, bounds, widgets::focus_ring::rounded, r);
}
} // namespace

// Names not in the table give the fallback.
SurfaceVariant surfaceVariantOf (const juce::Component& component, SurfaceVariant fallback)
{
    const auto name = component.getProperties()["selvane.surfaceVariant"].toString();
    for (const auto& entry : variantNames)
        if (name == entry.name)
            return entry.variant;
    return fallback;
}

// Either property set true makes the choice compact; the vimbrel key is read first.
bool isCompactChoice (const juce::Component& component)
{
    const auto& properties = component.getProperties();
    if (static_cast<bool> (properties["vimbrel.compactChoice"]))
        return true;
    return static_cast<bool> (properties["selvane.compactChoice"]);
}
} // namespace vimbrel::theme

namespace vimbrel::widgets
{
// The integer rectangle is converted to float and goes through paintSurface, and so through the
// cache.
void paintSurfaceRect (juce::Graphics& g, const juce::Rectangle<int>& bounds, theme::SurfaceRole role, float radiusOverride, float strokeOverride)
{
    theme::paintSurface (g, bounds.toFloat(), role, radiusOverride, strokeOverride);
}
} // namespace vimbrel::widgets
