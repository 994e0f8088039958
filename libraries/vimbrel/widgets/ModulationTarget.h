// What knobs and scrub fields share as modulation destinations: the droppable sources, the hooks
// the product installs, and the context menu with its depth slider.
#pragma once

#include "vimbrel/widgets/FineDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vimbrel::widgets
{
namespace modulation
{
// The source id 1..16 a drag description names ("velocity" ... "macro4", or the integer), else 0.
int sourceIdOf (const juce::var& description);

// Context-menu results.
namespace item
{
constexpr int midiLearn = 2, resetToDefault = 3, copyValue = 4, pasteValue = 5, enterValue = 6, revealInMatrix = 7,
              removeModulation = 8, modulateFromFirst = 101, depthSlider = 300; // route i's slider: depthSlider + i
} // namespace item

// A depth in -1..1 from a hook: non-finite values read as 0.
float sanitisedDepth (float depth) noexcept;

// One route to a destination as its menu shows and edits it: a heading and a signed depth.
struct Route
{
    juce::String summary;
    juce::Colour colour;
    float depth = 0.0f;
    std::function<void()> begin;
    std::function<void (float)> set;
    std::function<void()> end;
    // With a heading the slider carries its own title, "heading · +35%", read from the depth it
    // shows, in place of the summary over it: the title can never disagree with the slider.
    juce::String heading;
};

// The hooks a destination is given; an empty one is never called and its menu item is left out.
struct Hooks
{
    // Every route to the destination, each with its own heading and depth slider in the menu;
    // without it (or with none) the menu shows the one summary and depth below.
    std::function<std::vector<Route>()> routes;
    juce::StringArray sourceNames;
    std::function<void (int position)> modulateFrom;
    std::function<juce::String()> summary;
    std::function<void()> remove;
    std::function<float()> getDepth;
    std::function<void()> beginDepth;
    std::function<void (float)> setDepth;
    std::function<void()> endDepth;
    std::function<juce::Colour()> colour;
    std::function<void()> midiLearn;
    std::function<void()> revealInMatrix;

    juce::String summaryText() const { return summary ? summary() : juce::String(); }
};

// The key that, held while dragging a modulated control, drags its depth: "Cmd" on macOS, "Ctrl"
// elsewhere.
juce::String depthDragKeyName();

// The menu in its order: the modulation section (when names and handler exist), MIDI learn, the
// value commands and "Reveal in matrix"; no separator leads, trails another or ends the menu.
juce::PopupMenu buildContextMenu (const Hooks&, bool learnActive);

// What the destination itself does for the menu's value commands; an empty one does nothing.
struct MenuActions
{
    std::function<void()> resetToDefault, copyValue, pasteValue, enterValue;
    std::function<void (bool modulated)> modulationChanged;
};

// Runs a result of that menu: the modulation items through the hooks, the rest through the actions.
void handleMenuResult (int result, const Hooks&, const MenuActions&);

// A menu result handler for `target`: it clears `showing` and passes the result on only while
// `target` lives, so a menu outliving its widget does nothing.
std::function<void (int)> guardedMenuResult (juce::Component& target, bool& showing, std::function<void (int)> onResult);

// Shows `menu` at `target` in its look-and-feel, with `showing` set until the result arrives.
void showMenuAt (juce::Component& target, juce::PopupMenu menu, bool& showing, std::function<void (int)> onResult,
                 int minimumWidth = 0);

// The drop side of a destination: whether it takes sources at all, whether the source hovering
// over it would make a route, and the product's hooks for both.
struct Drop
{
    bool modulatable = false;
    bool hover = false;
    bool accepting = true;
    std::function<bool (int sourceId)> check;
    std::function<bool (int sourceId)> handler;

    bool interestedIn (const juce::var& description) const { return modulatable && sourceIdOf (description) != 0; }
    void enter (const juce::var& description);
    enum class Result
    {
        nothing,
        route,
        ownerGone // the product's handler removed the destination: touch nothing of it
    };
    // Ends the hover and hands the source to the handler.
    Result drop (const juce::var& description, juce::Component& owner);
};

// The drag-and-drop side a destination widget inherits: it takes sources while modulatable, shows
// the hover by repainting, and hears of a drop that made a route through routeDropped().
class DropTarget : public juce::DragAndDropTarget
{
public:
    // The handler says whether the drop made a route; the menu opens only then.
    void setModulationDropHandler (std::function<bool (int sourceId)>);
    // Whether a drop of the source would make a route; the widget looks ready to accept only then.
    void setModulationDropCheck (std::function<bool (int sourceId)>);
    bool isDropHover() const noexcept { return drop.hover; }
    // Hovered by a source whose drop would make a route.
    bool isDropAccepting() const noexcept { return drop.hover && drop.accepting; }

    // juce::DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

protected:
    // The widget itself, repainted as the hover changes.
    virtual juce::Component& dropOwner() = 0;
    // A drop made a route; the widget is still there.
    virtual void routeDropped() = 0;

    Drop drop;
};

} // namespace modulation

// The depth slider shown inside the context menu: -1..1 over the track from 8 px to width - 8,
// one depth gesture per press. A menu closed mid-drag (Escape, focus loss, the target deleted)
// still ends the gesture.
class DepthSliderItem : public juce::PopupMenu::CustomComponent
{
public:
    DepthSliderItem (juce::Colour colour, float depth, std::function<void()> begin, std::function<void (float)> set,
                     std::function<void()> end);
    ~DepthSliderItem() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    float getDepth() const noexcept { return depth; }
    bool isDragging() const noexcept { return dragging; }
    juce::String getDepthText() const;
    // A title row over the track: the heading, a dot and the depth as it is now. The track then
    // takes the row below it, so its handle never covers the text.
    void setHeading (const juce::String&);
    const juce::String& getHeading() const noexcept { return heading; }
    // "heading · +35%", or the depth text alone without a heading.
    juce::String getTitle() const;

private:
    void setDepthFromX (float x);

    // The track's row: the whole item, or below the title row.
    juce::Rectangle<float> trackRow() const;

    juce::Colour colour;
    juce::String heading;
    float depth = 0.0f;
    bool dragging = false;
    FineDragPointer dragPointer;
    std::function<void()> beginHook;
    std::function<void (float)> setHook;
    std::function<void()> endHook;
};
} // namespace vimbrel::widgets
