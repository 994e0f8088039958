// The pieces every Sound and Effects card is built from.
//
// Building a card, in this order, so that every control is bound before it is wired as a
// modulation target and dimmed from the start:
//   1. the frame (SectionFrame with applyHierarchyTier, or BypassablePanel with its enable chip);
//   2. each knob: makeCardKnob (label, formatter), setDetents (knobDetentsFor (id)), setTooltip;
//   3. each choice: a vimbrel::widgets::ChoiceDropdown with a tooltip on its combo box;
//   4. addAndMakeVisible, and BypassablePanel::registerControl on a bypassable card;
//   5. Knob::attachToParameter (the library's binding: it never posts from the audio thread, which
//      JUCE's SliderAttachment would);
//   6. selvane::ui::matrix::wireKnob (knob, processor, id, selvane::modDestinationIndexOf (id)) for
//      the knobs that are modulation destinations.
// Everything here runs on the message thread.
#pragma once

#include "vimbrel/widgets/Knob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

class SelvaneAudioProcessor;

namespace selvane::ui::widgets
{
using ValueFormatter = std::function<juce::String (double)>;

// A size-class-0 knob, neither bipolar nor modulated, with its label and (when given) formatter.
std::unique_ptr<vimbrel::widgets::Knob> makeCardKnob (const juce::String& label, ValueFormatter formatter);
// The same with the knob's options given.
std::unique_ptr<vimbrel::widgets::Knob> makeCompactCardKnob (const juce::String& label, ValueFormatter formatter, int sizeClass,
                                                             bool bipolar, bool modulated);

// The detent a knob of this parameter catches at while dragged: none or one.
std::vector<vimbrel::widgets::Knob::Detent> knobDetentsFor (const juce::String& parameterId);

// Rounds to the nearest integer, halves to the even neighbour (12.5 -> 12, 13.5 -> 14).
double roundHalfEven (double value) noexcept;

// The value texts of card knobs. Non-finite values read as 0.
// A share of 0 .. 1 as the host's text shows it ("0.5%", "55%", "100%"), with " %" for style 1.
juce::String formatPercent (double value, int style);
juce::String formatFrequency (double hz);        // 56.3 Hz, 440 Hz, 2.47 kHz: the shared frequency text
juce::String formatRate (double hz);             // 0.35 Hz, 12.5 Hz: the shared rate text
juce::String formatTime (double milliseconds);   // 5.0 ms, 250 ms: the parameters' own text
juce::String formatWholeMilliseconds (double ms); // 20 ms
juce::String formatDecibels (double db);         // -3.5 dB
juce::String formatSignedDecibels (double db);   // -3.5 dB, +6.0 dB
// The readout rule of a bipolar value: rounded to its decimals first (so "-0.0" never shows),
// "+" above zero, an ASCII "-" below, then " " and the unit when one is given.
juce::String formatSigned (double value, int decimals, const juce::String& unit);
juce::String formatBits (double bits);           // 12 bits, 10.5 bits

// Time texts: below the threshold (when one is given) "0" and the ms unit; below 1 s the whole
// milliseconds; from 1 s the seconds with the given decimals. Units are spaced or not.
juce::String formatSeconds (double seconds, int decimals, bool spaced, std::optional<double> zeroThreshold = {});
// " " + unit when spaced, else the unit.
juce::String formatTimeUnit (bool spaced, const juce::String& unit);

// Step 6: registers the knob as the modulation destination of its parameter, under the index
// selvane::modDestinationIndexOf gives for the ID.
void wireModulationTarget (vimbrel::widgets::Knob&, SelvaneAudioProcessor&, const juce::String& parameterId);

// Styles a label with a palette colour: the colour's token is remembered in the label's
// "selvane.theme.label" property so a theme change recolours it; a colour that is no palette
// token keeps its colour. The label ignores the mouse.
void setupThemedLabel (juce::Label&, const juce::String& text, const juce::Font&, juce::Colour);
} // namespace selvane::ui::widgets
