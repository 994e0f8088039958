// The library's one keyboard-focus outline, and the order Tab walks in.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vimbrel::widgets
{
using FocusRingShape = int;

namespace focus_ring
{
constexpr FocusRingShape rounded = 0; // rounded rectangle with the given corner radius
constexpr FocusRingShape rectangle = 1;
constexpr FocusRingShape pill = 2; // corner radius half the ring's height
} // namespace focus_ring

// A 2 px border.focus ring just inside the bounds; nothing for an unknown shape or a ring
// with no room.
void drawFocusRing (juce::Graphics&, const juce::Rectangle<float>& bounds, FocusRingShape, float cornerRadius);
// The same, only while the component itself has keyboard focus (a focused child does not count).
void drawFocusRingIfFocused (juce::Graphics&, const juce::Rectangle<float>& bounds, const juce::Component&,
                             FocusRingShape, float cornerRadius);
} // namespace vimbrel::widgets

namespace vimbrel::widgets
{
// The order Tab walks in, and which components it stops at.
namespace focus_order
{
// A holder takes the keyboard focus when it is given it (a page just shown, so that Return typed
// next presses none of its controls) but Tab passes it by, and it draws no ring.
void setHolder (juce::Component&, bool isHolder);
bool isHolder (const juce::Component&);
// Tab visits the controls of a reading group (a card) row by row from its top, left to right
// within a row, however deeply they are nested in it. Section frames are reading groups.
void setReadingGroup (juce::Component&, bool isGroup);
bool isReadingGroup (const juce::Component&);
} // namespace focus_order

// The Tab order of a keyboard-focus container: its children as JUCE orders them (explicit order,
// then top to bottom, left to right), except that a reading group's controls come in reading
// order, and holders are passed by. The walk wraps round inside the container and never leaves
// it; from the container itself it goes to the first (or last) stop.
class ReadingOrderTraverser : public juce::ComponentTraverser
{
public:
    juce::Component* getDefaultComponent (juce::Component* parent) override;
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

private:
    juce::Component* step (juce::Component* current, bool forwards);
};
} // namespace vimbrel::widgets
