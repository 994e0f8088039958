// One perform macro in the Perform page's target editor: badge and colour dot, its name, the
// destinations and depths of targets 1..4, and a button that clears all eight targets.
#pragma once

#include "processor/PerformMacros.h"
#include "ui/theme/Palette.h"
#include "ui/widgets/common/ParameterDragGesture.h"
#include "vimbrel/widgets/BipolarBar.h"
#include "vimbrel/widgets/CommandButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
// The macro colours by macro index 0..3, as palette tokens.
inline constexpr std::array<token::Base, 4> kMacroColours { token::accentEmber, token::accentModRing, token::accentDisplay,
                                                            token::accentLive };
// The live colour of a macro; indices outside 0..3 are clamped.
juce::Colour macroColour (int index);

// "macro<m>Target<t><suffix>" for macro index 0..3 and target index 0..7.
juce::String macroTargetParameterId (int macroIndex, int targetIndex, const char* suffix);

// A stored macro name as a one-line text: line breaks, tabs and other control characters become
// spaces, the ends are trimmed, and a name longer than 128 characters is cut there (the field
// draws an ellipsis; drawing a name of thousands of glyphs on every frame would cost too much).
juce::String macroNameForDisplay (const juce::String& storedName);

// Sets a label's text only when it differs and the label is not being edited: setting it would
// hide the open editor and throw away what is being typed. Returns whether it changed.
bool showTextUnlessEditing (juce::Label&, const juce::String& text);

// The colours of an editable macro name field from the palette as it is now; a `plain` field (the
// card's) has no background or outline until it is edited. `applied` keeps a stamp of the colours
// last set, so a poll may call it every tick to follow a theme change at the cost of a compare.
void styleMacroNameField (juce::Label&, bool plain, juce::uint64& applied);

// One macro's eight targets in the parameter tree, looked up once: the page's polls read them 24
// times a second, and a lookup by name builds the ID and searches the tree's map.
struct MacroTargetParameters
{
    MacroTargetParameters (juce::AudioProcessorValueTreeState&, int macroIndex);

    // The destination's choice index; 0 when missing, not a number or outside the list.
    int destinationIndex (int target) const noexcept;
    // The depth in -1..1; 0 when missing or not finite.
    float depth (int target) const noexcept;
    // The target as the processor's getMacroTargets describes it ("UNASSIGNED" for none).
    MacroTarget read (int target) const;

    std::array<juce::AudioParameterChoice*, kMacroTargetsPerMacro> destinations {};
    std::array<juce::RangedAudioParameter*, kMacroTargetsPerMacro> depths {};
    std::array<std::atomic<float>*, kMacroTargetsPerMacro> rawDestinations {}, rawDepths {};
};

class MacroRow : public juce::Component
{
public:
    static constexpr int kDefaultWidth = 704, kDefaultHeight = 60;
    static constexpr int kShownTargets = 4, kAllTargets = 8;
    // The depth a destination picked here starts with when its target has none.
    static constexpr float kNewTargetDepth = 0.5f;
    static inline const juce::String kUnassigned { "(unassigned)" };

    MacroRow (SelvaneAudioProcessor&, int macroIndex);
    ~MacroRow() override;

    struct Layout
    {
        juce::Rectangle<int> badge, dot, name;
        std::array<juce::Rectangle<int>, kShownTargets> targets;
        juce::Rectangle<int> clear;
    };
    static Layout computeLayout (juce::Rectangle<int>);

    // Follows the processor: name, destinations and depths of targets 1..4. Touches a child only
    // when what it shows changes.
    void refresh();
    // The destination menu of target 0..3, shown at its button.
    void showDestinationMenu (int target);
    juce::PopupMenu buildDestinationMenu (int target) const;
    // What picking a menu item (its id) does: the destination, and a depth of 0.5 when the
    // target had none; one undo step.
    void applyDestinationMenuResult (int target, int itemId);
    // All eight targets to no destination and depth 0, as one undo step.
    void clearRouting();

    // The destination text of target 0..3: its card and caption ("FILTER · CUTOFF"), or "(unassigned)".
    juce::String destinationText (int target) const;

    int getMacroIndex() const noexcept { return macroIndex; }
    juce::Label& getNameField() noexcept { return nameField; }
    vimbrel::widgets::CommandButton& getTargetButton (int t) { return *targetButtons[(size_t) juce::jlimit (0, 3, t)]; }
    vimbrel::widgets::BipolarBar& getDepthBar (int t) { return depthBars[(size_t) juce::jlimit (0, 3, t)]; }
    vimbrel::widgets::IconButton& getClearButton() noexcept { return clearButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    float depthOf (int target) const noexcept { return parameters.depth (target); }
    void beginDepthGesture (int target);
    void endDepthGesture (int target);
    void endOpenGestures();

    SelvaneAudioProcessor& processor;
    const int macroIndex;
    const MacroTargetParameters parameters;
    const std::array<juce::AudioParameterChoice*, kAllTargets>& destinations = parameters.destinations;
    const std::array<juce::RangedAudioParameter*, kAllTargets>& depths = parameters.depths;
    juce::uint64 nameFieldColours = 0;
    // Depth gestures the row has begun and not yet ended, so that one is ended exactly once even
    // when the row stops showing before its bar sees the mouse-up.
    std::array<bool, kShownTargets> depthGestureOpen {};
    std::array<vimbrel::widgets::HeldGesture, kShownTargets> depthHeld;
    juce::Label nameField;
    std::array<std::unique_ptr<vimbrel::widgets::CommandButton>, kShownTargets> targetButtons;
    std::array<vimbrel::widgets::BipolarBar, kShownTargets> depthBars;
    vimbrel::widgets::IconButton clearButton;
    StopShowingWatcher showingWatcher { *this, [this] { endOpenGestures(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroRow)
};
} // namespace selvane::ui::widgets
