// The compact numeric field: a one-line box that scrubs its value with a vertical drag, takes
// typed values in place, and shows a modulation badge when it is a modulation destination.
#pragma once

#include "vimbrel/widgets/Deferred.h"
#include "vimbrel/widgets/FineDrag.h"

#include "vimbrel/widgets/ModulationTarget.h"
#include "vimbrel/widgets/ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include "vimbrel/widgets/SharedTimer.h"

namespace vimbrel::widgets
{
class ScrubField : public juce::Slider,
                   public modulation::DropTarget
{
public:
    // Layouts: 0 value centred (96 x 22); 1 label left, value right (148 x 22); 2 as 1 (96 x 22);
    // 3 label row above the value row (96 x 44); others no text (148 x 22).
    static juce::Point<int> defaultSize (int layout) noexcept;

    ScrubField (int layout = 0, bool showPlusSign = false);
    ~ScrubField() override;

    void attachToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);

    void setLabel (const juce::String&);
    void setAccessibleTitle (const juce::String&);
    void setSuffix (const juce::String&);
    void setDecimalPlaces (int);
    int getDecimalPlaces() const noexcept { return decimalPlaces; }
    void setValueFormatter (std::function<juce::String (double)>);
    void setValueParser (std::function<std::optional<double> (const juce::String&)>);
    void setTooltipText (const juce::String&);

    // Modulation destination.
    void setModulatable (bool);
    void setModulationSources (juce::StringArray names, std::function<void (int position)> handler);
    void setModulationSummaryHooks (std::function<juce::String()> summary, std::function<void()> remove);
    void setModulationRoutes (std::function<std::vector<modulation::Route>()>);
    // The base text and the modulation summary, read from the hooks at each call.
    juce::String getTooltip() override;
    void setModulationDepthHooks (std::function<float()> get, std::function<void()> begin, std::function<void (float)> set,
                                  std::function<void()> end);
    void setModulationColourProvider (std::function<juce::Colour()>);
    void setMidiLearnHandler (std::function<void()>);
    void setRevealInMatrixHandler (std::function<void()>);
    void setMidiLearnActive (bool);
    void setSourceHighlight (bool on, juce::Colour colour);

    juce::PopupMenu buildContextMenu() const;
    std::function<void (int)> makeMenuResultHandler();

    // The shown value text: formatter, plus sign, suffix.
    juce::String getValueText() const;
    // The badge text of a summary ("Modulating: Velocity · +35%" gives "VEL +35%"), empty without
    // the marker.
    static juce::String badgeText (const juce::String& summary);

    enum class BadgeShape
    {
        none,
        pill,
        dot
    };
    struct BadgeLayout
    {
        BadgeShape shape = BadgeShape::none;
        juce::Rectangle<int> bounds;
        juce::String text; // the whole text or its first word, on a pill
    };
    static BadgeLayout layoutBadge (juce::Rectangle<int> area, const juce::String& text, const juce::Font& font);

    juce::Rectangle<int> getBadgeArea() const noexcept { return badgeArea; }
    bool isEditing() const noexcept { return editing; }
    bool isDragging() const noexcept { return dragging; }
    bool isLearnActive() const noexcept { return learnActive; }
    float getPulsePhase() const noexcept { return pulsePhase; }
    void setPulsePhase (float phase) noexcept { pulsePhase = std::isfinite (phase) ? phase - std::floor (phase) : 0.0f; }
    juce::TextEditor* getInlineEditor() const noexcept { return editor.get(); }
    bool isPulseTimerRunning() const noexcept { return pulseTimer.isTimerRunning(); }

    // For pictures of its states (the widget gallery): paint as hovered, dragged or focused, or
    // open the inline editor, without a mouse or keyboard.
    void showStateForPicture (bool hovered, bool dragging, bool focused, bool editing);

    // juce::Component
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void resized() override;

private:
    // modulation::DropTarget
    juce::Component& dropOwner() override { return *this; }
    void routeDropped() override;

    struct PulseTimer : SharedTimer
    {
        explicit PulseTimer (ScrubField& f) : field (f) {}
        void timerCallback() override;
        ScrubField& field;
    };

    void showContextMenu();
    void handleMenuResult (int result);
    void enterEditMode();
    void updateTooltip();
    void updateTitle();
    std::optional<double> readText (const juce::String&) const;
    void setValueAsUserGesture (double value);
    juce::Rectangle<int> innerBox() const;
    juce::Rectangle<int> freeBadgeSpace (int valueTextWidth, int labelWidth) const;

    int layout;
    bool showPlusSign;
    bool hovered = false;
    bool dragging = false;
    FineDragPointer dragPointer;
    bool editing = false;
    bool learnActive = false;
    bool sourceHighlight = false;
    juce::Colour highlightColour;
    bool pictureFocused = false;
    int decimalPlaces = 2;
    float pulsePhase = 0.0f;
    juce::String label;
    juce::String accessibleTitle;
    juce::String suffix;
    juce::String baseTooltip;
    std::function<juce::String (double)> valueFormatter;
    std::function<std::optional<double> (const juce::String&)> valueParser;
    modulation::Hooks hooks;
    juce::Rectangle<int> badgeArea;
    std::unique_ptr<juce::TextEditor> editor;
    std::unique_ptr<SliderBinding> binding;
    bool menuShowing = false;
    // The menu a drop opens, once the drag-and-drop's own calls have returned.
    DeferredCall menuAfterDrop;
    PulseTimer pulseTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrubField)
};
} // namespace vimbrel::widgets
