// The editor's directory of modulation destinations: every knob and scrub field wired as one, the
// selected matrix slot, and the source whose routing mode is on. One per editor, published for
// its own processor only, so that several plug-in instances in one process never reach each
// other's controls. Message thread only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class SelvaneAudioProcessor;

namespace vimbrel::widgets
{
class Knob;
class ScrubField;
} // namespace vimbrel::widgets

namespace selvane::ui::matrix
{
class MatrixParameters;

class ModulationTargetRegistry
{
public:
    static constexpr int kSlots = 8;

    // A destination control and its destination index. The two setters reach a knob without the
    // registry knowing its type (the poll walks them; tests enter recorders).
    struct Entry
    {
        juce::WeakReference<juce::Component> component;
        int destination = 0;
        void (*setModulated) (juce::Component&, bool) = nullptr;
        void (*setModulationDepthMarker) (juce::Component&, double) = nullptr;
        // The marker last handed to the knob (below 0 before the first): a knob repaints on every
        // marker it is given, so the poll hands it only new ones.
        double shownMarker = -1.0;
        // What the control last painted of the routes to its destination (their sources, slots
        // and depths, the macros' values): a change repaints it, however it came (undo, recall,
        // preset load, a host's restore).
        std::uint64_t shownRoutes = 0;

        bool isLive() const noexcept { return component.get() != nullptr && destination >= 1; }
    };

    ModulationTargetRegistry();
    ~ModulationTargetRegistry();

    // Publication, per processor. An editor publishes its registry before it builds its pages and
    // withdraws it when it goes; withdrawing removes only that registry's own entry.
    static void publish (const juce::AudioProcessor&, ModulationTargetRegistry&);
    static void unpublish (const juce::AudioProcessor&, ModulationTargetRegistry&);
    // The registry of the processor's editor, else the shared one that serves processors without
    // an editor (also for a null processor).
    static ModulationTargetRegistry& instanceFor (const juce::AudioProcessor*);
    static ModulationTargetRegistry& fallback();

    // Registration: an entry for a control already entered takes the new destination.
    template <typename KnobType>
    void registerKnob (KnobType& knob, int destination)
    {
        registerIn (knobs, knob, destination,
                    [] (juce::Component& c, bool on) { static_cast<KnobType&> (c).setModulated (on); },
                    [] (juce::Component& c, double marker) { static_cast<KnobType&> (c).setModulationDepthMarker (marker); });
    }
    void registerScrubField (vimbrel::widgets::ScrubField&, int destination);

    // Drops entries whose control is gone or whose destination is below 1, keeping the order.
    void compactKnobs();
    void compactScrubFields();
    const std::vector<Entry>& getKnobs() const noexcept { return knobs; }
    std::vector<Entry>& getKnobs() noexcept { return knobs; }
    const std::vector<Entry>& getScrubFields() const noexcept { return scrubFields; }
    std::vector<Entry>& getScrubFields() noexcept { return scrubFields; }
    // Goes up with every registration, so a poll can tell controls it has not yet shown.
    std::uint32_t getRegistrations() const noexcept { return registrations; }
    // Live registered knobs (entries of other component types are skipped).
    std::vector<vimbrel::widgets::Knob*> liveKnobs (int destination = 0);

    // Every live knob and scrub field glows in the colour (a drag began), or stops glowing. With a
    // check, only the destinations it accepts glow (those a drop would route).
    void highlightDestinations (juce::Colour, const std::function<bool (int destination)>& accepts = {});
    void clearDropHighlights();
    // The knobs of a destination flash for a second.
    void pulseDestination (int destination);

    // Slot selection: clamped to 1..8; the handler runs only on a change, and once when installed.
    void setSelectedSlot (int slot);
    int getSelectedSlot() const noexcept { return selectedSlot; }
    void setSlotSelectedHandler (std::function<void (int)>);
    void setRevealHandler (std::function<bool (int)>);
    // "Reveal in matrix": the page selects the slot routing there, then the editor shows the page,
    // whether or not a slot was found.
    void revealDestination (int destination);

    // Routing mode: the source (1..16) whose depth edits knob drags make, 0 when off.
    int getActiveSource() const noexcept { return activeSource; }
    bool hasActiveRoutingSource() const noexcept { return activeSource > 0; }
    void setActiveSource (int source) noexcept { activeSource = source > 0 ? source : 0; }
    // Ends routing mode on every knob (a depth drag in progress ends its gesture).
    void exitRoutingMode();

    // MIDI learn: the one control showing its learn pulse for this registry's processor.
    void setLearningControl (juce::Component*, const juce::String& parameterId);
    juce::Component* getLearningControl() const noexcept { return learningControl.getComponent(); }
    const juce::String& getLearningParameterId() const noexcept { return learningParameterId; }
    // Switches the pulse off once the processor is no longer armed for that control (it learned,
    // or another control took over).
    void refreshLearningControl (bool stillArmed);

    // The processor's matrix and macro-target parameters, looked up once for the registry of its
    // editor (painting reads them without building IDs); the shared registry looks them up anew.
    std::shared_ptr<const MatrixParameters> matrixParameters (SelvaneAudioProcessor&);

    std::function<void (int)> onEditorReveal;
    std::function<void (int)> onRepaint;
    // Set by the editor: tells the player why a route could not be made (a toast).
    std::function<void (const juce::String&)> onRouteRefused;
    void reportRouteRefused (const juce::String& reason)
    {
        if (reason.isNotEmpty() && onRouteRefused)
            onRouteRefused (reason);
    }

private:
    void registerIn (std::vector<Entry>&, juce::Component&, int destination, void (*modulated) (juce::Component&, bool),
                            void (*marker) (juce::Component&, double));
    static void compact (std::vector<Entry>&);

    std::vector<Entry> knobs, scrubFields;
    std::uint32_t registrations = 0;
    std::function<void (int)> onSlotSelected;
    std::function<bool (int)> onReveal;
    int selectedSlot = 1;
    int activeSource = 0;
    const juce::AudioProcessor* publishedFor = nullptr;
    std::shared_ptr<const MatrixParameters> cachedParameters;
    juce::Component::SafePointer<juce::Component> learningControl;
    juce::String learningParameterId;

    JUCE_DECLARE_NON_COPYABLE (ModulationTargetRegistry)
};
} // namespace selvane::ui::matrix
