// The ordered queue between the editor's playing surfaces and the processor's event ring.
//
// The ring is drained only while the audio thread runs; with no audio device, or a host that
// suspends an idle plug-in, it fills up and refuses events. A refused note-off would leave its
// note hanging, so every event goes through this outbox: it is flushed in order before each new
// event and on the page's timer, and while it holds anything new events wait behind it, so a
// retried note-off never lands after a later note-on of the same key.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <deque>
#include <functional>

namespace selvane::ui::widgets
{
class EventOutbox
{
public:
    enum class Kind
    {
        noteOn,
        noteOff,
        auditionNoteOn,
        auditionNoteOff,
        pitchBend,
        modWheel,
        pressure
    };

    struct Event
    {
        Kind kind = Kind::noteOn;
        int note = 0;
        float value = 0.0f;
    };

    // `send` hands one event to the ring and says whether it was taken.
    explicit EventOutbox (std::function<bool (const Event&)> send, int capacity = 256);

    // Flushes, then sends the event or queues it behind what waits. When the outbox is full a
    // note-on (key or audition) is dropped and takes its own later note-off with it; note-offs are
    // never dropped, and bend, mod wheel and pressure keep only their latest value.
    void post (Event);
    // Sends what waits, in order, until the ring refuses one.
    void flush();
    // Forgets every waiting note event and every pending drop: after an all-notes-off nothing of
    // them should sound. Controller values stay.
    void discardNotes();

    int size() const noexcept { return static_cast<int> (waiting.size()); }
    bool isEmpty() const noexcept { return waiting.empty(); }
    int getCapacity() const noexcept { return capacity; }

private:
    static bool isController (Kind k) noexcept { return k == Kind::pitchBend || k == Kind::modWheel || k == Kind::pressure; }

    std::function<bool (const Event&)> send;
    const int capacity;
    std::deque<Event> waiting;
    // Note-offs still to swallow because their note-on was dropped, per note.
    std::array<int, 128> droppedKeyOns {}, droppedAuditionOns {};
};
} // namespace selvane::ui::widgets
