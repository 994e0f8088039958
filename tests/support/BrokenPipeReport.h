// A test program killed by SIGPIPE leaves nothing but the signal's name. This handler says which
// thread wrote to the closed pipe or socket, and from where, before the signal ends the program
// as it would have without it.
#pragma once

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

namespace selvane::test
{
namespace brokenpipe
{
inline void writeText (const char* text) noexcept
{
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, text, std::strlen (text));
}

inline void report (int) noexcept
{
    char name[32] = "?";
    pthread_getname_np (pthread_self(), name, sizeof (name));
    writeText ("\n*** SIGPIPE: a write to a closed pipe or socket, on thread \"");
    writeText (name);
    writeText ("\"; its stack:\n");
    void* frames[64];
    backtrace_symbols_fd (frames, backtrace (frames, 64), STDERR_FILENO);
    std::signal (SIGPIPE, SIG_DFL);
    std::raise (SIGPIPE);
}
} // namespace brokenpipe

// Leaves a handler the program (or a sanitizer) has set in place.
inline void reportBrokenPipes() noexcept
{
    struct sigaction current {};
    if (sigaction (SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
        return;
    struct sigaction action {};
    action.sa_handler = brokenpipe::report;
    sigemptyset (&action.sa_mask);
    sigaction (SIGPIPE, &action, nullptr);
}
} // namespace selvane::test
