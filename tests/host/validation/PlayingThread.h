// A host's audio thread for the threaded scenarios: blocks rendered on a thread of its own, paced
// roughly like a sound card, until told to stop; what each block carries comes from the test.
#pragma once

#include "PluginUnderTest.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace selvane::validation
{
class PlayingThread
{
public:
    // The events for the block with this number (counted from 0).
    using BlockEvents = std::function<std::vector<HostEvent> (int block)>;

    PlayingThread (PluginUnderTest& p, int frames, std::chrono::microseconds pauseBetweenBlocks, BlockEvents events)
        : plugin (p), blockSize (frames), pause (pauseBetweenBlocks), eventsFor (std::move (events)),
          worker ([this] { run(); })
    {
    }

    ~PlayingThread() { stop(); }

    void stop()
    {
        running = false;
        if (worker.joinable())
            worker.join();
    }

    std::atomic<int> blocks { 0 };

private:
    void run()
    {
        while (running)
        {
            plugin.process (blockSize, eventsFor (blocks.load()));
            ++blocks;
            std::this_thread::sleep_for (pause);
        }
    }

    PluginUnderTest& plugin;
    const int blockSize;
    const std::chrono::microseconds pause;
    BlockEvents eventsFor;
    std::atomic<bool> running { true };
    std::thread worker;
};
} // namespace selvane::validation
