// Queues the playing surfaces' notes and controller moves in order and flushes them to the processor.
#include "ui/widgets/pattern/EventOutbox.h"

namespace selvane::ui::widgets
{
EventOutbox::EventOutbox (std::function<bool (const Event&)> sender, int maximum)
    : send (std::move (sender)), capacity (juce::jmax (1, maximum))
{
}

void EventOutbox::flush()
{
    while (! waiting.empty() && send (waiting.front()))
        waiting.pop_front();
}

void EventOutbox::post (Event e)
{
    const bool isNote = e.kind != Kind::pitchBend && e.kind != Kind::modWheel && e.kind != Kind::pressure;
    if (isNote && (e.note < 0 || e.note > 127))
        return;
    const auto index = static_cast<size_t> (juce::jlimit (0, 127, e.note));

    // A note-off whose note-on never went out would release a note that is not there (an
    // audition note-off even whatever the voice plays at that moment).
    if (e.kind == Kind::noteOff && droppedKeyOns[index] > 0)
    {
        --droppedKeyOns[index];
        return;
    }
    if (e.kind == Kind::auditionNoteOff && droppedAuditionOns[index] > 0)
    {
        --droppedAuditionOns[index];
        return;
    }

    flush();
    if (waiting.empty() && send (e))
        return;

    if (isController (e.kind))
    {
        for (auto& w : waiting)
            if (w.kind == e.kind)
            {
                w.value = e.value;
                return;
            }
        waiting.push_back (e);
        return;
    }

    if (size() >= capacity)
    {
        if (e.kind == Kind::noteOn)
        {
            ++droppedKeyOns[index];
            return;
        }
        if (e.kind == Kind::auditionNoteOn)
        {
            ++droppedAuditionOns[index];
            return;
        }
    }
    waiting.push_back (e);
}

void EventOutbox::discardNotes()
{
    std::deque<Event> kept;
    for (const auto& w : waiting)
        if (isController (w.kind))
            kept.push_back (w);
    waiting.swap (kept);
    droppedKeyOns.fill (0);
    droppedAuditionOns.fill (0);
}
} // namespace selvane::ui::widgets
