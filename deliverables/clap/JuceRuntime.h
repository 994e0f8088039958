// JUCE inside a CLAP host: one runtime per loaded library, kept while any plug-in instance lives.
// The host's main thread is JUCE's message thread; the host drives it through a timer and by
// watching JUCE's file descriptors. A host with no timer gets a message thread of our own, and
// then no editor.
#pragma once

#include "HostContext.h"

#include <functional>

namespace selvane::clap
{
class JuceRuntime
{
public:
    // One per plug-in instance; the first attach starts JUCE, the last detach shuts it down.
    class Client
    {
    public:
        explicit Client (HostContext& host);
        ~Client();

        // Main thread.
        void onTimer (clap_id timerId);
        void onFd (int fd, uint32_t flags);
        void onMainThread();

        // Whether the host drives the message loop, so an editor can live on its main thread.
        bool hostDrivesMessages() const noexcept;
        HostContext& getHost() const noexcept { return host; }

    private:
        HostContext& host;
        clap_id timerId = CLAP_INVALID_ID;
        bool registeredForFds = false;
    };

    // Runs on JUCE's message thread: at once when called there, else handed over and waited for;
    // when the message thread does not take it within a second it runs here instead.
    static void runOnMessageThread (const std::function<void()>& work);
};
} // namespace selvane::clap
