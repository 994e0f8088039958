#include "JuceRuntime.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace juce
{
// JUCE's Linux message pump: polls its file descriptors once and runs what is ready.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace selvane::clap
{
namespace
{
constexpr uint32_t kTimerPeriodMs = 16;
// Pump rounds per host timer tick, so a message that keeps posting itself cannot stall the host.
constexpr int kMaxDispatchesPerTick = 64;
// How long another thread waits for the message thread before doing main-thread work itself.
constexpr int kHandoverTimeoutMs = 1000;

void makeThisTheMessageThread()
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (! mm->isThisTheMessageThread())
            mm->setCurrentThreadAsMessageThread();
}

// For hosts that offer no timer: JUCE's messages run on a thread of our own.
class OwnMessageThread final : public juce::Thread
{
public:
    OwnMessageThread() : juce::Thread ("Selvane message thread") {}
    ~OwnMessageThread() override { stopThread (4000); }

    void startAndWait()
    {
        startThread();
        started.wait (4000);
    }

    void run() override
    {
        makeThisTheMessageThread();
        started.signal();
        while (! threadShouldExit())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                wait (2);
    }

private:
    juce::WaitableEvent started;
};

std::recursive_mutex runtimeLock;

class Runtime final : private juce::LinuxEventLoopInternal::Listener
{
public:
    // The JUCE initialiser member exists before the body runs, so JUCE's run loop is there to listen to.
    Runtime() { juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this); }

    ~Runtime() override
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        stopOwnThread();
    }

    std::vector<JuceRuntime::Client*> clients;
    std::atomic<bool> fdsChanged { false };

    // The host drives JUCE when any host gave us a timer; otherwise our own thread does.
    void chooseDriver (const HostContext& caller)
    {
        const bool anyTimer = std::any_of (clients.begin(), clients.end(), [] (auto* c) { return c->hostDrivesMessages(); });
        if (anyTimer || clients.empty())
        {
            stopOwnThread();
            if (caller.isMainThread())
                makeThisTheMessageThread();
        }
        else if (ownThread == nullptr)
        {
            ownThread = std::make_unique<OwnMessageThread>();
            ownThread->startAndWait();
        }
    }

    // Hands JUCE's descriptors to the first host that watches descriptors for us. Host calls are
    // made only when the caller is on the main thread; a client that is leaving gives its share up.
    void syncFds (const HostContext& caller, const JuceRuntime::Client* leaving = nullptr)
    {
        const bool mayCallHost = caller.isMainThread();
        fdsChanged.store (false);

        HostContext* owner = nullptr;
        if (ownThread == nullptr)
            for (auto* c : clients)
                if (c != leaving && c->hostDrivesMessages() && c->getHost().fdSupport() != nullptr)
                {
                    owner = &c->getHost();
                    break;
                }

        if (fdHost != nullptr && fdHost != owner)
        {
            if (mayCallHost)
                for (int fd : hostFds)
                    fdHost->fdSupport()->unregister_fd (fdHost->get(), fd);
            hostFds.clear();
            fdHost = nullptr;
        }
        if (! mayCallHost)
        {
            fdsChanged.store (true); // the next main-thread callback finishes the job
            return;
        }
        if (owner == nullptr)
            return;

        fdHost = owner;
        const auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
        for (auto it = hostFds.begin(); it != hostFds.end();)
        {
            if (std::find (wanted.begin(), wanted.end(), *it) == wanted.end())
            {
                fdHost->fdSupport()->unregister_fd (fdHost->get(), *it);
                it = hostFds.erase (it);
            }
            else
                ++it;
        }
        for (int fd : wanted)
            if (std::find (hostFds.begin(), hostFds.end(), fd) == hostFds.end()
                && fdHost->fdSupport()->register_fd (fdHost->get(), fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
                hostFds.push_back (fd);
    }

    void dispatch()
    {
        // JUCE's pump is not re-entrant: a message that calls back into the host which calls
        // us again must not start a second round.
        if (dispatching || ownThread != nullptr)
            return;
        dispatching = true;
        makeThisTheMessageThread();
        for (int i = 0; i < kMaxDispatchesPerTick; ++i)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                break;
        dispatching = false;
    }

    void dispatchFd (int fd)
    {
        if (dispatching || ownThread != nullptr || std::find (hostFds.begin(), hostFds.end(), fd) == hostFds.end())
            return;
        dispatching = true;
        makeThisTheMessageThread();
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
        dispatching = false;
    }

private:
    void fdCallbacksChanged() override
    {
        // Runs on whichever thread added or removed a descriptor. The main thread syncs at once;
        // anyone else leaves it to the next main-thread callback.
        fdsChanged.store (true);
        std::unique_lock<std::recursive_mutex> lock (runtimeLock, std::try_to_lock);
        if (! lock.owns_lock() || clients.empty())
            return;
        auto& host = clients.front()->getHost();
        if (host.isMainThread())
            syncFds (host);
        else
            host.requestCallback();
    }

    void stopOwnThread()
    {
        if (ownThread == nullptr)
            return;
        ownThread->signalThreadShouldExit();
        ownThread->notify();
        ownThread.reset();
    }

    // JUCE shuts down when the last instance lets go, after the thread below has stopped.
    juce::ScopedJuceInitialiser_GUI juceLibrary;
    std::unique_ptr<OwnMessageThread> ownThread;
    HostContext* fdHost = nullptr;
    std::vector<int> hostFds;
    bool dispatching = false;
};

Runtime* runtime = nullptr;
} // namespace

//==============================================================================
JuceRuntime::Client::Client (HostContext& h) : host (h)
{
    const std::lock_guard<std::recursive_mutex> lock (runtimeLock);
    if (runtime == nullptr)
        runtime = new Runtime();
    runtime->clients.push_back (this);

    if (auto* timers = host.timerSupport(); timers != nullptr && host.isMainThread())
        if (! timers->register_timer (host.get(), kTimerPeriodMs, &timerId))
            timerId = CLAP_INVALID_ID;

    runtime->chooseDriver (host);
    runtime->syncFds (host);
}

JuceRuntime::Client::~Client()
{
    const std::lock_guard<std::recursive_mutex> lock (runtimeLock);
    if (runtime == nullptr)
        return;

    runtime->syncFds (host, this);
    if (timerId != CLAP_INVALID_ID && host.isMainThread())
        host.timerSupport()->unregister_timer (host.get(), timerId);
    timerId = CLAP_INVALID_ID;

    auto& clients = runtime->clients;
    clients.erase (std::remove (clients.begin(), clients.end(), this), clients.end());
    runtime->chooseDriver (host);

    if (clients.empty())
    {
        delete runtime;
        runtime = nullptr;
    }
}

bool JuceRuntime::Client::hostDrivesMessages() const noexcept { return timerId != CLAP_INVALID_ID; }

void JuceRuntime::Client::onTimer (clap_id id)
{
    if (id != timerId || timerId == CLAP_INVALID_ID || ! host.isMainThread())
        return;
    const std::lock_guard<std::recursive_mutex> lock (runtimeLock);
    if (runtime == nullptr)
        return;
    if (runtime->fdsChanged.load())
        runtime->syncFds (host);
    runtime->dispatch();
}

void JuceRuntime::Client::onFd (int fd, uint32_t)
{
    if (! host.isMainThread())
        return;
    const std::lock_guard<std::recursive_mutex> lock (runtimeLock);
    if (runtime != nullptr)
        runtime->dispatchFd (fd);
}

void JuceRuntime::Client::onMainThread()
{
    if (! host.isMainThread())
        return;
    const std::lock_guard<std::recursive_mutex> lock (runtimeLock);
    if (runtime != nullptr && runtime->fdsChanged.load())
        runtime->syncFds (host);
}

void JuceRuntime::runOnMessageThread (const std::function<void()>& work)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        work();
        return;
    }

    // Whoever claims the work first runs it: the message thread when its loop is turning, else
    // this thread after a while, so a host that blocks its main thread cannot hang us.
    struct Handover
    {
        std::function<void()> work;
        std::atomic<bool> claimed { false };
        juce::WaitableEvent done;
    };
    auto handover = std::make_shared<Handover>();
    handover->work = work;
    const bool posted = juce::MessageManager::callAsync ([handover] {
        if (! handover->claimed.exchange (true))
        {
            handover->work();
            handover->done.signal();
        }
    });
    if (posted && handover->done.wait (kHandoverTimeoutMs))
        return;
    if (! handover->claimed.exchange (true))
        work();
    else
        handover->done.wait (-1);
}
} // namespace selvane::clap
