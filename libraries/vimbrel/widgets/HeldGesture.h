// A drag's change gesture on a parameter that ends once: when the drag ends, or at once when a
// host replaces the parameters under it (a program change, a state restore, a preset load).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace vimbrel::widgets
{
// Message thread only. Once the parameters it holds were replaced, the gesture is ended (the
// first time anyone asks, or at the owner's next sweep) and its drag must write nothing more:
// the values under the pointer now belong to the sound the host chose. The drag's own end then
// tells the host nothing, so each begin has exactly one end.
class HeldGesture
{
public:
    HeldGesture() = default;
    ~HeldGesture() { end(); }

    // Begins the parameter's gesture. While one is open here a second begin does nothing.
    void begin (juce::AudioProcessorParameter&);
    // Ends the open gesture; nothing when it was never begun, is ended or was outrun.
    void end();
    // True while begun and neither ended nor outrun; finding it outrun ends it here.
    bool isOpen();
    // True from the moment a replacement outran the open gesture until the next begin or end:
    // the drag goes on under the pointer, but whatever it would write is dropped.
    bool isOutrun();
    juce::AudioProcessorParameter* getParameter() const noexcept { return parameter; }

    // The owner of a set of parameters (an editor) says how to read how many times they were
    // replaced whole: a count that goes up by one with each replacement.
    static void watchReplacements (const void* owner, const std::vector<juce::RangedAudioParameter*>&,
                                   std::function<juce::uint32()> replacementCount);
    static void stopWatching (const void* owner);
    // Ends every open gesture whose parameters were replaced since it began (the owner's timer
    // calls this, so a gesture ends even while the pointer rests).
    static void endOutrun();

private:
    enum class State { idle, open, outrun };
    bool replacedSinceBegin() const;

    State state = State::idle;
    juce::AudioProcessorParameter* parameter = nullptr;
    const void* owner = nullptr;
    juce::uint32 countAtBegin = 0;

    JUCE_DECLARE_NON_COPYABLE (HeldGesture)
};
} // namespace vimbrel::widgets
