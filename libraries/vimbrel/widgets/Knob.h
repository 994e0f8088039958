// The rotary control: a themed face inside a value arc, a label and a value row, detents, ticks,
// typed values, and the hooks that make it a modulation destination.
#pragma once

#include "vimbrel/widgets/Deferred.h"
#include "vimbrel/widgets/FineDrag.h"
#include "vimbrel/widgets/ModulationTarget.h"
#include "vimbrel/widgets/ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>
#include "vimbrel/widgets/SharedTimer.h"

namespace vimbrel::widgets
{
class Knob : public juce::Slider,
             public modulation::DropTarget,
             private SharedTimer
{
public:
    // In slider units: where it sits, how far it captures (> 0), how hard it pulls (0..1).
    struct Detent
    {
        double value = 0.0;
        double width = 0.0;
        double strength = 0.0;
    };

    // One arc around a modulated knob. A transparent colour stands for the knob's modulation
    // colour; style 1 or 2 adds a thin green or amber inner arc; kind 1 is a macro (outside the
    // ring), anything else a matrix route.
    struct ModulationOverlay
    {
        juce::Colour colour;
        float amount = 0.0f;
        int style = 0;
        int kind = 0;
    };

    struct Geometry
    {
        float diameter, trackDiameter, faceDiameter, ringDiameter, strokeUnit, dragStroke, hitBand, ringSpacing, markerDiameter;
    };

    // What the shared picture of ring, face and track depends on.
    struct StaticLook
    {
        juce::Colour ring; // transparent: no steady ring
        juce::Colour base;
        juce::Colour track;
        bool pressed = false;
    };

    // The class's row of the geometry table, and its default component size.
    static Geometry geometryForClass (int sizeClass) noexcept;
    static juce::Point<int> defaultSize (int sizeClass) noexcept;
    // The row scaled to this knob's size: min (width, height, diameter) / diameter.
    Geometry geometry() const noexcept;

    // The value a drag lands on near the detents; outside a drag every value stays as it is.
    static double snapToDetents (double x, bool dragging, bool fine, const std::vector<Detent>& detents);

    Knob (int sizeClass = 1, bool bipolar = false, bool modulated = false);
    ~Knob() override;

    // Takes the parameter's range, value, text and default; replaces any earlier binding. Typed
    // values are then read in the parameter's own units.
    void attachToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);
    // The bound parameter's ID; empty when unbound.
    juce::String getParameterId() const;

    void setLabel (const juce::String&);
    void setCompactLabel (bool);
    // The value arc of a section that is off: faint and thin, so the knob reads as not working
    // while its texts keep their contrast.
    void setArcMuted (bool);
    bool isArcMuted() const noexcept { return arcMuted; }
    void setValueFormatter (std::function<juce::String (double)>);
    // Reads typed text when the value shown is not the parameter's own number (a choice shown by
    // its name); without one, typed text is read in the parameter's units.
    void setValueParser (std::function<std::optional<double> (const juce::String&)>);
    void setTickValues (std::vector<double>);
    void setDetents (std::vector<Detent>);
    void setTooltip (const juce::String&) override;
    // The tooltip as it reads now: the base text, then the modulation summary or the routing-mode
    // hint, read from the hooks at each call so that it never goes stale.
    juce::String getTooltip() override;
    // A knob of a few named choices: a drag steps one choice per choiceStepPixels and a click on
    // the value text opens the list. On by itself for a choice or on/off parameter.
    void setChoiceStepping (bool);
    bool isChoiceStepping() const noexcept { return choiceStepping; }
    static constexpr float choiceStepPixels = 20.0f;
    // The choices' texts in order, as the value row writes them.
    juce::StringArray choiceTexts() const;
    // The list of choices, the current one ticked; an item's ID is its index + 1. Choosing one
    // sets it in one gesture; the handler holds the knob weakly.
    juce::PopupMenu buildChoiceMenu() const;
    std::function<void (int)> makeChoiceMenuResultHandler();

    // Modulation destination.
    void setModulatable (bool);
    void setModulated (bool);
    void setModulationRoutes (std::function<std::vector<modulation::Route>()>);
    void setModulationSources (juce::StringArray names, std::function<void (int position)> handler);
    void setModulationSummaryHooks (std::function<juce::String()> summary, std::function<void()> remove);
    void setModulationDepthHooks (std::function<float()> get, std::function<void()> begin, std::function<void (float)> set,
                                  std::function<void()> end);
    void setModulationOverlayProvider (std::function<std::vector<ModulationOverlay>()>);
    void setModulationColourProvider (std::function<juce::Colour()>);
    void setMidiLearnHandler (std::function<void()>);
    void setRevealInMatrixHandler (std::function<void()>);
    void setMidiLearnActive (bool);
    void setModulationDepthMarker (double);
    void setSourceHighlight (bool on, juce::Colour colour);
    void setRoutingMode (int sourceId, juce::Colour colour, std::function<float()> get, std::function<void()> begin,
                         std::function<void (float)> set, std::function<void()> end);
    void clearRoutingMode();
    void startPulse();

    // The context menu as it would open now, and what choosing an item does: the handler holds
    // the knob weakly, so a result arriving after the knob is gone does nothing.
    juce::PopupMenu buildContextMenu() const;
    std::function<void (int)> makeMenuResultHandler();

    bool isModulated() const noexcept { return modulated; }
    bool isModulatable() const noexcept { return drop.modulatable; }
    bool isDepthDragging() const noexcept { return depthDrag != nullptr; }
    bool isRoutingActive() const noexcept { return routingActive; }
    bool isPulseActive() const noexcept { return pulseActive; }
    bool isLearnActive() const noexcept { return learnActive; }
    float getPulsePhase() const noexcept { return pulsePhase; }
    void setPulsePhase (float phase) noexcept { pulsePhase = std::isfinite (phase) ? phase - std::floor (phase) : 0.0f; }
    juce::Rectangle<int> getValueArea() const noexcept { return valueArea; }
    juce::String getValueText() const;
    juce::TextEditor* getInlineEditor() const noexcept { return editor.get(); }

    // For pictures of its states (the widget gallery): paint as hovered, pressed, focused or in a
    // depth drag without a mouse or keyboard.
    void showStateForPicture (bool hovered, bool pressed, bool focused, bool depthDragging);

    // juce::Component
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;

    // juce::Slider
    double snapValue (double attemptedValue, DragMode) override;

private:
    // modulation::DropTarget
    juce::Component& dropOwner() override { return *this; }
    void routeDropped() override;

    struct DepthDrag
    {
        bool routing = false;
        std::function<void (float)> set;
        std::function<void()> end;
    };

    void timerCallback() override;
    static void paintCachedLayers (juce::Graphics&, juce::Point<float> centre, const Geometry&, const StaticLook&);
    void showContextMenu();
    void handleMenuResult (int result);
    void beginInlineEdit();
    void updateTooltip();
    // A user's value edit as one gesture; nothing when the value would not change or is NaN.
    void setValueAsUserGesture (double value);
    void pasteValue();
    bool isOnRingBand (juce::Point<float>) const;
    void beginDepthDrag (const juce::MouseEvent&);
    void endDepthDrag();
    void setDragParameters (bool shift);
    void stepChoiceTo (juce::Point<float> pointer);
    void showChoiceMenu();
    juce::Colour modulationColour() const;
    std::vector<ModulationOverlay> overlays() const;

    int sizeClass;
    bool bipolar;
    bool modulated;
    bool learnActive = false;
    bool arcMuted = false;
    bool fineDrag = false;
    bool compactLabel = false;
    bool sourceHighlight = false;
    juce::Colour highlightColour;
    bool pulseActive = false;
    juce::uint32 pulseDeadline = 0;
    float pulsePhase = 0.0f;
    float dragStartDepth = 0.0f;
    int dragStartY = 0;
    double depthMarker = 0.0;
    std::vector<double> ticks;
    std::vector<Detent> detents;
    juce::String label;
    juce::String baseTooltip;
    std::function<juce::String (double)> valueFormatter;
    std::function<std::optional<double> (const juce::String&)> valueParser;
    modulation::Hooks hooks;
    std::function<std::vector<ModulationOverlay>()> overlayProvider;
    bool routingActive = false;
    int routingSource = 0;
    juce::Colour routingColour;
    std::function<float()> routingGet;
    std::function<void()> routingBegin;
    std::function<void (float)> routingSet;
    std::function<void()> routingEnd;
    std::unique_ptr<DepthDrag> depthDrag;
    bool pressIsDepthDrag = false;
    bool lastPressWasDepthDrag = false; // outlives the mouse-up, for the double-click that follows
    bool pictureHovered = false, picturePressed = false, pictureFocused = false, pictureDepthDrag = false;
    juce::Rectangle<int> valueArea;
    std::unique_ptr<juce::TextEditor> editor;
    std::unique_ptr<SliderBinding> binding;
    bool menuShowing = false;
    // The menu a drop opens, once the drag-and-drop's own calls have returned.
    DeferredCall menuAfterDrop;
    bool choiceStepping = false;
    FineDragPointer dragPointer;
    juce::Point<float> dragDownPoint;
    double choiceAtDown = 0.0;
    bool pressOnValueText = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace vimbrel::widgets
