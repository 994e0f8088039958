/*
 * Converts host note events, whether CLAP notes or raw MIDI, into a JUCE MidiBuffer for the
 * processor, and keeps a 16 × 128 bitset of the keys each channel holds down. prepare sizes the
 * buffer and clears the held keys once. Each stretch of the block then calls beginChunk, then add
 * for each event, then reads midi(). Held keys outlive beginChunk, so a wildcard note-off or a
 * choke in a later stretch still finds the keys that are sounding. Every path that writes checks
 * for room before it stores anything.
 */
#include "NoteInput.h"

#include <cmath>

namespace selvane::clap
{
namespace
{
// A three-byte message plus the int32_t and uint16_t the size adds per event comes to 9 bytes, so
// prepare reserves 1024 × 9 = 9216 bytes.
constexpr int kBytesPerEvent = 3 + static_cast<int> (sizeof (int32_t) + sizeof (uint16_t));

bool inRange (int value, int low, int high) noexcept { return value >= low && value <= high; }

// Port, channel and key of an event that may address every one of them with -1.
bool validTarget (int port, int channel, int key, bool wildcardsAllowed) noexcept
{
    // Without wildcards -1 fails, so a note-on must name port 0, a channel from 0 to 15 and a key
    // from 0 to 127. Port 0 is the only port that passes.
    const int lowest = wildcardsAllowed ? -1 : 0;
    return inRange (port, lowest, 0) && inRange (channel, lowest, 15) && inRange (key, lowest, 127);
}

uint8_t toMidiByte (double unit) noexcept
{
    // Clamps to 0..1, scales and rounds to the nearest value: 0.5 gives 63.5, which rounds to 64,
    // and 0.25 gives 31.75, which rounds to 32.
    return static_cast<uint8_t> (std::lround (juce::jlimit (0.0, 1.0, unit) * 127.0));
}
} // namespace

void NoteInput::prepare()
{
    buffer.clear();
    buffer.ensureSize (static_cast<size_t> (kMaxEventsPerChunk * kBytesPerEvent));
    used = 0;
    reset();
}

void NoteInput::reset() noexcept
{
    // Only the bookkeeping is cleared. No MIDI is emitted, so nothing already sent is released by
    // this.
    for (auto& channel : held)
        channel.reset();
}

void NoteInput::beginChunk() noexcept
{
    // held is left as it is, so keys pressed in an earlier stretch can still be released by a
    // later wildcard.
    buffer.clear();
    used = 0;
}

bool NoteInput::isNoteEvent (const clap_event_header_t& event) noexcept
{
    // An event from another space is not a note, even when its type number matches a core note
    // type.
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return false;
    switch (event.type)
    {
        case CLAP_EVENT_NOTE_ON:
        case CLAP_EVENT_NOTE_OFF:
        case CLAP_EVENT_NOTE_CHOKE:
        case CLAP_EVENT_NOTE_EXPRESSION:
        case CLAP_EVENT_MIDI:
        case CLAP_EVENT_MIDI_SYSEX:
        case CLAP_EVENT_MIDI2:
            return true;
        default:
            return false;
    }
}

bool NoteInput::addMidi (const uint8_t* bytes, int size, int sampleOffset) noexcept
{
    // used counts events, not bytes, against kMaxEventsPerChunk. A negative offset is moved to 0,
    // the start of the stretch.
    if (! hasRoomFor (1))
        return false;
    buffer.addEvent (bytes, size, juce::jmax (0, sampleOffset));
    ++used;
    return true;
}

bool NoteInput::addRelease (int channel, int key, int sampleOffset) noexcept
{
    // Note-off with release velocity 64. Callers pass only a channel and key that are already in
    // range. The held bit is cleared only once the buffer has taken the message.
    const uint8_t off[3] { static_cast<uint8_t> (0x80 | channel), static_cast<uint8_t> (key), 64 };
    if (! addMidi (off, 3, sampleOffset))
        return false;
    held[(size_t) channel].reset ((size_t) key);
    return true;
}

bool NoteInput::addNote (const clap_event_note_t& note, bool on, int sampleOffset) noexcept
{
    if (on)
    {
        // A malformed note-on returns true: it is dropped, which is not the same as the buffer
        // being full, so the caller keeps going.
        if (! validTarget (note.port_index, note.channel, note.key, false) || ! std::isfinite (note.velocity))
            return true;
        // A CLAP note-on at velocity 0 is still a note-on; MIDI would read 0 as a release.
        const uint8_t velocity = juce::jmax<uint8_t> (1, toMidiByte (note.velocity));
        const uint8_t bytes[3] { static_cast<uint8_t> (0x90 | note.channel), static_cast<uint8_t> (note.key), velocity };
        if (! addMidi (bytes, 3, sampleOffset))
            return false;
        held[(size_t) note.channel].set ((size_t) note.key);
        return true;
    }

    if (! validTarget (note.port_index, note.channel, note.key, true))
        return true;

    // A fully specified note-off is sent even when its key is not marked held.
    if (note.key >= 0 && note.channel >= 0)
        return addRelease (note.channel, note.key, sampleOffset);

    // A wildcard releases every matching key that is down.
    int matching = 0;
    // The held matches are counted first so the release is all or nothing. For example, channel -1
    // and key 60 held on channels 0 and 3 gives 2, which needs used + 2 ≤ 1024.
    for (int c = 0; c < 16; ++c)
        if (note.channel < 0 || note.channel == c)
            for (int k = 0; k < 128; ++k)
                if ((note.key < 0 || note.key == k) && held[(size_t) c].test ((size_t) k))
                    ++matching;
    if (! hasRoomFor (matching))
        return false;
    // Room was checked for every match, so none of these addRelease calls can fail.
    for (int c = 0; c < 16; ++c)
        if (note.channel < 0 || note.channel == c)
            for (int k = 0; k < 128; ++k)
                if ((note.key < 0 || note.key == k) && held[(size_t) c].test ((size_t) k))
                    addRelease (c, k, sampleOffset);
    return true;
}

bool NoteInput::addAllSoundOff (int sampleOffset) noexcept
{
    // Controller 120 goes out on status 0xB0, the first channel only. The reset that follows then
    // clears the held keys of all 16 channels.
    const uint8_t bytes[3] { 0xB0, 120, 0 };
    if (! addMidi (bytes, 3, sampleOffset))
        return false;
    reset();
    return true;
}

bool NoteInput::add (const clap_event_header_t& event, int sampleOffset) noexcept
{
    // Skipped events return true, so false keeps meaning only that the buffer is full.
    if (! isNoteEvent (event))
        return true;

    switch (event.type)
    {
        case CLAP_EVENT_NOTE_ON:
        case CLAP_EVENT_NOTE_OFF:
            // The size check stops a shorter event from being read as a full note struct.
            if (event.size < sizeof (clap_event_note_t))
                return true;
            return addNote (reinterpret_cast<const clap_event_note_t&> (event), event.type == CLAP_EVENT_NOTE_ON, sampleOffset);

        case CLAP_EVENT_NOTE_CHOKE:
        {
            if (event.size < sizeof (clap_event_note_t))
                return true;
            const auto& note = reinterpret_cast<const clap_event_note_t&> (event);
            if (! validTarget (note.port_index, note.channel, note.key, true))
                return true;
            // Choking everything stops the sound at once; a single key is released.
            if (note.key < 0 && note.channel < 0)
                return addAllSoundOff (sampleOffset);
            return addNote (note, false, sampleOffset);
        }

        case CLAP_EVENT_NOTE_EXPRESSION:
        {
            if (event.size < sizeof (clap_event_note_expression_t))
                return true;
            const auto& expression = reinterpret_cast<const clap_event_note_expression_t&> (event);
            // The voice knows one pressure: per-note pressure becomes channel pressure.
            if (expression.expression_id != CLAP_NOTE_EXPRESSION_PRESSURE || ! std::isfinite (expression.value)
                || ! validTarget (expression.port_index, expression.channel, expression.key, true))
                return true;
            // A wildcard channel of -1 becomes channel 0 through jmax. The key is ignored, because
            // channel pressure has none.
            const uint8_t bytes[2] { static_cast<uint8_t> (0xD0 | juce::jmax (0, (int) expression.channel)),
                                     toMidiByte (expression.value) };
            return addMidi (bytes, 2, sampleOffset);
        }

        case CLAP_EVENT_MIDI:
        {
            if (event.size < sizeof (clap_event_midi_t))
                return true;
            const auto& midi = reinterpret_cast<const clap_event_midi_t&> (event);
            const uint8_t status = midi.data[0];
            // Channel messages only: system and running-status bytes carry nothing the voice plays.
            if (midi.port_index != 0 || status < 0x80 || status >= 0xF0)
                return true;
            const uint8_t kind = status & 0xF0;
            // Program change and channel pressure carry one data byte, the rest carry two: status
            // 0xC5 has kind 0xC0 and so a size of 2.
            const int size = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
            for (int i = 1; i < size; ++i)
                if (midi.data[i] >= 0x80)
                    return true;
            if (! addMidi (midi.data, size, sampleOffset))
                return false;
            const auto channel = static_cast<size_t> (status & 0x0F);
            // A note-on with velocity 0 counts as a release in held, as it does in MIDI.
            if (kind == 0x90 && midi.data[2] > 0)
                held[channel].set (midi.data[1]);
            else if (kind == 0x80 || kind == 0x90)
                held[channel].reset (midi.data[1]);
            else if (kind == 0xB0 && (midi.data[1] == 120 || midi.data[1] == 123))
                reset(); // the processor lets go of every note on these
            return true;
        }

        default:
            // System exclusive and MIDI 2 carry nothing the voice plays.
            return true;
    }
}
} // namespace selvane::clap
