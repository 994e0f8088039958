// The standalone's answer to the signals a system or terminal sends to stop it: the first one
// reaches the message thread as a quit request, a second one ends the process the default way.
#include "TerminationSignals.h"
#include "widgets/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
using selvane::standalone::TerminationSignals;

bool hasDefaultAction (int signal)
{
    struct sigaction current {};
    ::sigaction (signal, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

class TerminationSignalCase : public ::testing::TestWithParam<int>
{
};

TEST_P (TerminationSignalCase, FirstSignalAsksOnceOnTheMessageThreadSecondTakesTheDefault)
{
    const int signal = GetParam();
    int requests = 0;
    bool onMessageThread = false;
    {
        TerminationSignals signals ([&] {
            ++requests;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });
        ASSERT_FALSE (hasDefaultAction (signal));

        ::raise (signal);
        EXPECT_EQ (requests, 0) << "the handler itself must not call back";
        EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return requests > 0; }));
        vimbrel::test::pumpMessages (30);
        EXPECT_EQ (requests, 1);
        EXPECT_TRUE (onMessageThread);
        EXPECT_TRUE (hasDefaultAction (signal)) << "a second signal must end a quit that hangs";
    }
    for (int other : { SIGTERM, SIGINT, SIGHUP })
        EXPECT_TRUE (hasDefaultAction (other)) << other;
}

std::string signalName (const ::testing::TestParamInfo<int>& signal)
{
    return signal.param == SIGTERM ? "Term" : signal.param == SIGINT ? "Int" : "Hup";
}

INSTANTIATE_TEST_SUITE_P (Signals, TerminationSignalCase, ::testing::Values (SIGTERM, SIGINT, SIGHUP), signalName);
} // namespace
