// Host note events (CLAP and MIDI dialects) turned into the MIDI the processor plays. Events for
// other ports, keys or channels out of range and malformed MIDI are dropped; wildcard note-offs
// release exactly the keys still held.
#pragma once

#include <clap/events.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <bitset>
#include <cstdint>

namespace selvane::clap
{
class NoteInput
{
public:
    // Sizes the MIDI storage; the only call that allocates.
    void prepare();
    // Forgets held keys (the processor was reset).
    void reset() noexcept;

    // Starts a new stretch of the block: the MIDI buffer is emptied.
    void beginChunk() noexcept;
    juce::MidiBuffer& midi() noexcept { return buffer; }

    // True when the event is a note or MIDI event of this plug-in's port.
    static bool isNoteEvent (const clap_event_header_t& event) noexcept;
    // Adds the event at the sample offset; false only when the buffer has no room left for it,
    // in which case nothing was added.
    bool add (const clap_event_header_t& event, int sampleOffset) noexcept;
    // Silences the voice at the start of the stretch (host reset).
    bool addAllSoundOff (int sampleOffset) noexcept;

    static constexpr int kMaxEventsPerChunk = 1024;

private:
    bool addNote (const clap_event_note_t& note, bool on, int sampleOffset) noexcept;
    bool addRelease (int channel, int key, int sampleOffset) noexcept;
    bool addMidi (const uint8_t* bytes, int size, int sampleOffset) noexcept;
    bool hasRoomFor (int events) const noexcept { return used + events <= kMaxEventsPerChunk; }

    juce::MidiBuffer buffer;
    int used = 0;
    std::array<std::bitset<128>, 16> held {};
};
} // namespace selvane::clap
