// What the footer can learn about the audio output from the program that runs the editor: the
// standalone tells whether an output device is open (and if not, why) and opens its audio settings; plug-ins leave
// it unset and the footer shows the host's audio as running.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>

namespace selvane::ui
{
struct AudioOutputQuery
{
    // Whether an output device is open; unset where the host owns the audio.
    std::function<bool()> isOutputOpen;
    // Shows the program's audio settings; unset where there are none to show.
    std::function<void()> showAudioSettings;
    // Why no output is open, when the program knows more than that (empty: it does not).
    std::function<juce::String()> offReason;
    // Makes the program's audio settings as a component, which the editor shows in a dialog of its
    // own (its theme and display scale); unset where the program shows them itself.
    std::function<std::unique_ptr<juce::Component>()> makeAudioSettings;
};

namespace detail
{
inline AudioOutputQuery& storedAudioOutputQuery()
{
    static AudioOutputQuery query;
    return query;
}
} // namespace detail

// Message thread only. The editor asks on every poll, so a query set or cleared later is followed.
inline void setAudioOutputQuery (AudioOutputQuery query) { detail::storedAudioOutputQuery() = std::move (query); }
inline const AudioOutputQuery& audioOutputQuery() { return detail::storedAudioOutputQuery(); }
} // namespace selvane::ui
