// What the standalone application tells its editor about the audio device it plays through. The
// plug-ins never set it: their host owns the device, and the editor shows the host's rate.
#pragma once

#include <functional>
#include <utility>

namespace selvane::ui
{
struct AudioDeviceLink
{
    std::function<bool()> outputOpen;        // an output device is open and plays
    std::function<void()> showAudioSettings; // opens the application's audio settings
};

// The one link of the program (message thread only); empty, the default, means there is no
// device to report.
inline AudioDeviceLink& currentAudioDeviceLink()
{
    static AudioDeviceLink link;
    return link;
}

inline void setAudioDeviceLink (AudioDeviceLink link) { currentAudioDeviceLink() = std::move (link); }

// True only when a link is set and says that no output is open.
inline bool audioOutputMissing()
{
    const auto& link = currentAudioDeviceLink();
    return link.outputOpen != nullptr && ! link.outputOpen();
}

// Opens the audio settings when a link is set.
inline void showAudioSettings()
{
    if (const auto& link = currentAudioDeviceLink(); link.showAudioSettings != nullptr)
        link.showAudioSettings();
}
} // namespace selvane::ui
