// How many requests JUCE's connection to the X server has made: what an idle window costs the
// server shows there (each question about a window is one or more).
#pragma once

namespace vimbrel::test
{
// The requests made so far; 0 without a connection.
unsigned long requestsToTheWindowSystem();
} // namespace vimbrel::test
