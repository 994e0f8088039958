#include "TerminationSignals.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace selvane::standalone
{
namespace
{
constexpr std::array<int, 3> handledSignals { SIGTERM, SIGINT, SIGHUP };

// The handler may only do what is safe inside a signal: write one byte to a pipe the message
// loop watches.
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void onTerminationSignal (int signal)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char> (signal);
    if (writeEnd >= 0)
        [[maybe_unused]] const auto written = ::write (writeEnd, &byte, 1);
    errno = savedErrno;
}
} // namespace

TerminationSignals::TerminationSignals (std::function<void()> onRequest)
    : request (std::move (onRequest))
{
    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default action

    readEnd = ends[0];
    writeEnd = ends[1];
    juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int) { drain(); });

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);
    // SA_RESETHAND: the second signal takes the default action and ends the process.
    action.sa_flags = static_cast<int> (SA_RESTART | SA_RESETHAND);
    for (auto signal : handledSignals)
        ::sigaction (signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (readEnd < 0)
        return;

    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset (&action.sa_mask);
    for (auto signal : handledSignals)
        ::sigaction (signal, &action, nullptr);

    juce::LinuxEventLoop::unregisterFdCallback (readEnd);

    const int write = writeEnd;
    writeEnd = -1;
    ::close (write);
    ::close (readEnd);
}

void TerminationSignals::drain()
{
    unsigned char bytes[16];
    bool any = false;
    while (::read (readEnd, bytes, sizeof (bytes)) > 0)
        any = true;

    if (any && request)
        request();
}
} // namespace selvane::standalone
#else
namespace selvane::standalone
{
// Elsewhere the system closes the window through the message loop already.
TerminationSignals::TerminationSignals (std::function<void()> onRequest) : request (std::move (onRequest)) {}
TerminationSignals::~TerminationSignals() = default;
void TerminationSignals::drain() {}
} // namespace selvane::standalone
#endif
