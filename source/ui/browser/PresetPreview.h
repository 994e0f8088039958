// The browser's audition: a preset sounds for a moment on one note, then the sound that was there
// before comes back. It keeps what it auditions by value, so a rescan of the browser's entries
// never leaves it holding a dead entry.
#pragma once

#include "ui/browser/PresetHost.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace selvane::ui::views
{
struct PreviewSubject
{
    juce::String key;
    PresetKind kind = PresetKind::factory;
    bool available = false;
    std::vector<juce::String> tags;
};

class PresetPreviewController : private juce::Timer
{
public:
    enum class State
    {
        NoPreview, // no entry, or the entry is unavailable
        Ready,
        Playing,
        Error // the preset could not be read when the audition started
    };

    static constexpr int kNoteOffMs = 900, kRestoreMs = 1700, kTimerHz = 30;
    static constexpr float kVelocity = 0.86f;

    explicit PresetPreviewController (PresetHost& host);
    ~PresetPreviewController() override;

    std::function<void()> onStateChange;

    // The entry the panel shows. Another entry stops a running audition first; the same entry
    // again lets it run on (it still ends on time) and shows Ready meanwhile.
    void setSubject (const PreviewSubject* subject);
    void start();
    // Ends an audition: the note off, and the sound from before it back unless something else
    // (a host restoring a state, a program change, a load) replaced the sound meanwhile.
    void stop();
    // What the timer does; tests drive it with their own clock.
    void tick();

    State getState() const noexcept { return state; }
    bool isAuditioning() const noexcept { return ! snapshot.isEmpty(); }
    int getNote() const noexcept { return note; }

    // The audition note from the tags: the first tag with a bass word gives 36, a lead word 60,
    // a pad word 48; 48 when none decides.
    static int noteForTags (const std::vector<juce::String>& tags);

private:
    void timerCallback() override { tick(); }
    void sendNoteOff();

    PresetHost& host;
    PreviewSubject subject;
    bool hasSubject = false;
    State state = State::NoPreview;
    juce::MemoryBlock snapshot;
    juce::uint32 replacementsAfterLoad = 0;
    double startTime = 0.0;
    int note = -1;
    bool noteOffSent = false;
    bool noteOffPending = false;
    bool started = false;
};
} // namespace selvane::ui::views
