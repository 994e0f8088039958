// The audition: a note picked for the preset's tags plays for a moment, then the earlier sound returns.
#include "ui/browser/PresetPreview.h"

#include "ui/learning/TextFolding.h"

namespace selvane::ui::views
{
PresetPreviewController::PresetPreviewController (PresetHost& h) : host (h) {}

PresetPreviewController::~PresetPreviewController()
{
    onStateChange = nullptr;
    stop();
}

void PresetPreviewController::setSubject (const PreviewSubject* newSubject)
{
    const bool same = hasSubject && newSubject != nullptr && newSubject->key == subject.key && newSubject->kind == subject.kind;
    if (! same)
        stop();
    hasSubject = newSubject != nullptr;
    subject = hasSubject ? *newSubject : PreviewSubject {};
    started = false;
    state = hasSubject && subject.available ? State::Ready : State::NoPreview;
}

void PresetPreviewController::start()
{
    if (! hasSubject || ! subject.available)
    {
        state = State::NoPreview;
        return;
    }
    const auto xml = host.readPreset (subject.key, subject.kind);
    if (xml == nullptr)
    {
        state = State::Error;
        return;
    }

    // Only the first start of a run of auditions saves the sound: a later one would save the
    // auditioned preset and bring that back at the end.
    if (snapshot.isEmpty())
        host.getStateInformation (snapshot);

    host.queueAllNotesOff();
    if (! host.loadPresetXml (*xml))
    {
        // Not a preset after all: nothing changed, so nothing is to be restored.
        if (! isTimerRunning())
            snapshot.reset();
        state = State::Error;
        return;
    }
    replacementsAfterLoad = host.stateReplacementCount();
    note = noteForTags (subject.tags);
    host.queueNoteOn (note, kVelocity);
    noteOffSent = false;
    noteOffPending = false;
    startTime = host.nowMs();
    started = true;
    state = State::Playing;
    startTimerHz (kTimerHz);
}

void PresetPreviewController::sendNoteOff()
{
    noteOffPending = note >= 0 && ! host.queueNoteOff (note);
}

void PresetPreviewController::tick()
{
    const double t = host.nowMs() - startTime;
    if (noteOffPending)
        sendNoteOff();
    if (! noteOffSent && t >= kNoteOffMs)
    {
        sendNoteOff();
        noteOffSent = true;
    }
    if (t >= kRestoreMs)
        stop();
}

void PresetPreviewController::stop()
{
    stopTimer();
    if ((started || noteOffPending) && note >= 0 && ! host.queueNoteOff (note))
        host.queueAllNotesOff(); // cannot be dropped: it falls back to a flag

    if (! snapshot.isEmpty())
    {
        // Something else replaced the auditioned sound (a host restore, a program change): that
        // is what the user has now, and the snapshot is older than it.
        if (host.stateReplacementCount() == replacementsAfterLoad)
            host.restoreState (snapshot);
    }
    snapshot.reset();
    note = -1;
    noteOffSent = false;
    noteOffPending = false;
    started = false;
    state = hasSubject && subject.available ? State::Ready : State::NoPreview;
    if (onStateChange)
        onStateChange();
}

int PresetPreviewController::noteForTags (const std::vector<juce::String>& tags)
{
    static const std::vector<std::pair<std::vector<const char*>, int>> groups {
        { { "bass", "sub", "reese" }, 36 },
        { { "lead", "pluck", "bell" }, 60 },
        { { "pad", "texture" }, 48 },
    };
    for (const auto& tag : tags)
    {
        const auto folded = text::foldCase (tag);
        for (const auto& [words, midiNote] : groups)
            for (const auto* word : words)
                if (folded.contains (word))
                    return midiNote;
    }
    return 48;
}
} // namespace selvane::ui::views
