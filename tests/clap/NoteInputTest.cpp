// Host note events into the processor's MIDI: what passes, what is dropped, and what a wildcard
// release lets go of.
#include "NoteInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace selvane::testing
{
namespace
{
// Builds a core-space note event with note_id -1 and a header sized to the whole struct. The
// defaults are channel 0, port 0 and velocity 0.8; the header's time and flags are left at 0.
clap_event_note_t note (uint16_t type, int key, int channel = 0, int port = 0, double velocity = 0.8)
{
    clap_event_note_t e {};
    e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    e.note_id = -1;
    e.port_index = static_cast<int16_t> (port);
    e.channel = static_cast<int16_t> (channel);
    e.key = static_cast<int16_t> (key);
    e.velocity = velocity;
    return e;
}

// Builds a raw MIDI event holding exactly the three given bytes. Whether they form a valid message
// is left to NoteInput.
clap_event_midi_t midi (uint8_t status, uint8_t a, uint8_t b, uint16_t port = 0)
{
    clap_event_midi_t e {};
    e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
    e.port_index = port;
    e.data[0] = status;
    e.data[1] = a;
    e.data[2] = b;
    return e;
}

// The MIDI in the buffer as "90 3c 64 @5" lines.
std::vector<std::string> contents (selvane::clap::NoteInput& input)
{
    // Each event becomes its bytes as two-digit lowercase hex, each followed by a space, then "@"
    // and the sample position. For example, a note-on for key 60 at velocity 100 at offset 5 reads
    // "90 3c 64 @5".
    std::vector<std::string> out;
    for (const auto m : input.midi())
    {
        std::string line;
        for (int i = 0; i < m.numBytes; ++i)
        {
            // Four chars fit two hex digits, the space and snprintf's terminator.
            char hex[4];
            std::snprintf (hex, sizeof (hex), "%02x ", m.data[i]);
            line += hex;
        }
        out.push_back (line + "@" + std::to_string (m.samplePosition));
    }
    return out;
}

class NoteInputTest : public ::testing::Test
{
protected:
    // Every test starts with the input prepared and a chunk already open, so add can be called
    // straight away.
    void SetUp() override
    {
        input.prepare();
        input.beginChunk();
    }

    // Only the header is handed over, as the host does. The return is false only when the chunk
    // has no room; a dropped event still returns true.
    template <typename Event>
    bool add (const Event& e, int offset = 0)
    {
        return input.add (e.header, offset);
    }

    selvane::clap::NoteInput input;
};

TEST_F (NoteInputTest, NotesBecomeMidiAtTheirOffsets)
{
    // 100/127 scales back to exactly 0x64.
    add (note (CLAP_EVENT_NOTE_ON, 60, 0, 0, 100.0 / 127.0), 5);
    // On channel 3 this gives status 0x93, and velocity 0 comes out as 01 so the note-on cannot
    // read as a note-off. The release below carries 0x40 even though its velocity is 0.8.
    add (note (CLAP_EVENT_NOTE_ON, 62, 3, 0, 0.0), 6); // velocity 0 still starts a note
    add (note (CLAP_EVENT_NOTE_OFF, 60), 9);
    add (midi (0xE1, 0x00, 0x50), 10);
    add (midi (0xD0, 0x40, 0x7F), 11); // two-byte message, third byte ignored
    EXPECT_EQ (contents (input), (std::vector<std::string> { "90 3c 64 @5", "93 3e 01 @6", "80 3c 40 @9",
                                                             "e1 00 50 @10", "d0 40 @11" }));
}

TEST_F (NoteInputTest, DropsEventsThatAddressNothingHere)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Copies the event's raw bytes so that malformed headers, one too short and one in another
    // event space, can be passed the way a host would.
    const auto bytesOf = [] (auto event) {
        const auto* p = reinterpret_cast<const uint8_t*> (&event);
        return std::vector<uint8_t> (p, p + sizeof (event));
    };
    auto shortEvent = note (CLAP_EVENT_NOTE_ON, 60);
    shortEvent.header.size = 12;
    auto otherSpace = note (CLAP_EVENT_NOTE_ON, 60);
    otherSpace.header.space_id = 3;

    const Case cases[] {
        { "port 1", bytesOf (note (CLAP_EVENT_NOTE_ON, 60, 0, 1)) },
        { "key 128", bytesOf (note (CLAP_EVENT_NOTE_ON, 128)) },
        { "wildcard key on a note-on", bytesOf (note (CLAP_EVENT_NOTE_ON, -1)) },
        { "channel 16", bytesOf (note (CLAP_EVENT_NOTE_ON, 60, 16)) },
        { "velocity NaN", bytesOf (note (CLAP_EVENT_NOTE_ON, 60, 0, 0, std::nan (""))) },
        { "release of key 200", bytesOf (note (CLAP_EVENT_NOTE_OFF, 200)) },
        { "release on port 2", bytesOf (note (CLAP_EVENT_NOTE_OFF, 60, 0, 2)) },
        { "header shorter than a note", bytesOf (shortEvent) },
        { "another event space", bytesOf (otherSpace) },
        { "MIDI on port 1", bytesOf (midi (0x90, 60, 100, 1)) },
        { "running status", bytesOf (midi (0x3c, 100, 0)) },
        { "data byte with the high bit", bytesOf (midi (0x90, 0x80, 100)) },
        { "system message", bytesOf (midi (0xF8, 0, 0)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The buffer is never cleared between cases, so any case that leaks an event also fails
        // every case after it.
        EXPECT_TRUE (input.add (*reinterpret_cast<const clap_event_header_t*> (c.bytes.data()), 0))
            << "dropping is not a lack of room";
        EXPECT_TRUE (contents (input).empty());
    }
}

// Keys 40 and 52 are held on channel 0 and key 45 via MIDI on channel 1. Key 52 is released again,
// and beginChunk empties the buffer while the held keys stay known.
TEST_F (NoteInputTest, WildcardReleasesLetGoOfExactlyTheHeldKeys)
{
    add (note (CLAP_EVENT_NOTE_ON, 40, 0));
    add (note (CLAP_EVENT_NOTE_ON, 52, 0));
    add (midi (0x91, 45, 90));
    add (note (CLAP_EVENT_NOTE_OFF, 52, 0));
    input.beginChunk();

    // The all-wildcard release yields note-offs only for 40 (0x28) and 45 (0x2d), each on its own
    // channel.
    add (note (CLAP_EVENT_NOTE_OFF, -1, -1, -1), 3); // every key on every channel
    EXPECT_EQ (contents (input), (std::vector<std::string> { "80 28 40 @3", "81 2d 40 @3" }));

    input.beginChunk();
    add (note (CLAP_EVENT_NOTE_OFF, -1, -1));
    EXPECT_TRUE (contents (input).empty()) << "nothing is held any more";
}

TEST_F (NoteInputTest, ChokingEverythingSilencesAtOnce)
{
    add (note (CLAP_EVENT_NOTE_ON, 40));
    input.beginChunk();
    // Choking everything becomes controller 120 (All Sound Off), value 0, on channel 0.
    add (note (CLAP_EVENT_NOTE_CHOKE, -1, -1, -1), 7);
    EXPECT_EQ (contents (input), (std::vector<std::string> { "b0 78 00 @7" }));

    input.beginChunk();
    add (note (CLAP_EVENT_NOTE_ON, 41));
    add (note (CLAP_EVENT_NOTE_CHOKE, 41, 0), 2);
    EXPECT_EQ (contents (input).back(), "80 29 40 @2") << "a choked key is released";
}

TEST_F (NoteInputTest, PressureExpressionBecomesChannelPressure)
{
    clap_event_note_expression_t e {};
    e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_EXPRESSION, 0 };
    e.expression_id = CLAP_NOTE_EXPRESSION_PRESSURE;
    // Every target field is a wildcard. Pressure 1.0 becomes channel pressure 0x7f, while a tuning
    // expression is dropped.
    e.note_id = e.port_index = e.channel = e.key = -1;
    e.value = 1.0;
    add (e, 4);
    e.expression_id = CLAP_NOTE_EXPRESSION_TUNING;
    add (e, 5);
    EXPECT_EQ (contents (input), (std::vector<std::string> { "d0 7f @4" }));
}

TEST_F (NoteInputTest, AFullStretchRefusesMoreWithoutLosingWhatItHolds)
{
    int accepted = 0;
    // Keys cycle through 0..127 and offsets through 0..63 until the first refusal. Accepted events
    // must all survive in the buffer, and a new chunk makes room again.
    while (add (note (CLAP_EVENT_NOTE_ON, accepted % 128), accepted % 64))
        ++accepted;
    EXPECT_EQ (accepted, selvane::clap::NoteInput::kMaxEventsPerChunk);
    EXPECT_EQ (input.midi().getNumEvents(), accepted);
    input.beginChunk();
    EXPECT_TRUE (add (note (CLAP_EVENT_NOTE_OFF, 1)));
}
} // namespace
} // namespace selvane::testing
