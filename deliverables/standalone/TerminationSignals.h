// Ends the standalone the way its close button does when the system or a terminal asks it to stop
// (SIGTERM at logout or shutdown, SIGINT from Ctrl-C, SIGHUP when its terminal closes). Left to
// their default action these signals end the process on the spot: the last state goes unsaved and
// the X server keeps the window's shared-memory images for good.
#pragma once

#include <functional>

namespace selvane::standalone
{
class TerminationSignals
{
public:
    // Calls onRequest on the message thread for the first signal. A second signal ends the
    // process at once, in case the quit itself hangs.
    explicit TerminationSignals (std::function<void()> onRequest);
    ~TerminationSignals();

    TerminationSignals (const TerminationSignals&) = delete;
    TerminationSignals& operator= (const TerminationSignals&) = delete;

private:
    void drain();

    std::function<void()> request;
    int readEnd = -1; // the pipe's end the message loop watches; -1 when none could be made
};
} // namespace selvane::standalone
