// A test host's record of what a plug-in calls back into it while the host is inside a call into
// the plug-in (a program change, a restore, a parameter set, activation, a block): on the thread
// making that call (re-entrancy: the host may hold its locks, or be half-way through its own work),
// or from a thread of the plug-in's own meanwhile. A host's other threads (its main loop while its
// audio thread plays) call back as they please. Noting takes no lock and allocates nothing, so the
// audio thread's checks see nothing of it.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace selvane::testing
{
class HostCallRecorder
{
public:
    struct Noted
    {
        std::string callback, during;
        bool sameThread = false;
    };

    // The host's call into the plug-in, from construction to destruction. Names are literals.
    class Call
    {
    public:
        Call (HostCallRecorder& r, const char* name) : recorder (r), previousRecorder (thisThreadRecorder), previousName (thisThreadCall)
        {
            thisThreadRecorder = &recorder;
            thisThreadCall = name;
            hostThreadOf = &recorder;
            recorder.anyCall.store (name, std::memory_order_relaxed);
            recorder.inProgress.fetch_add (1, std::memory_order_acq_rel);
        }
        ~Call()
        {
            recorder.inProgress.fetch_sub (1, std::memory_order_acq_rel);
            thisThreadRecorder = previousRecorder;
            thisThreadCall = previousName;
        }
        Call (const Call&) = delete;
        Call& operator= (const Call&) = delete;

    private:
        HostCallRecorder& recorder;
        const HostCallRecorder* previousRecorder;
        const char* previousName;
    };

    [[nodiscard]] Call call (const char* name) { return Call (*this, name); }
    // The calling thread is the host's own (its main loop), as every thread that made a call is.
    void hostsThisThread() noexcept { hostThreadOf = this; }

    // From the host's side of a callback: kept when any call of this host's is in progress.
    void note (const char* callback) noexcept
    {
        const bool sameThread = thisThreadRecorder == this;
        if (! sameThread && (hostThreadOf == this || inProgress.load (std::memory_order_acquire) == 0))
            return;
        const auto at = count.fetch_add (1, std::memory_order_acq_rel);
        if (at >= records.size())
            return;
        auto& r = records[at];
        r.during.store (sameThread ? thisThreadCall : anyCall.load (std::memory_order_relaxed), std::memory_order_relaxed);
        r.sameThread.store (sameThread, std::memory_order_relaxed);
        r.callback.store (callback, std::memory_order_release);
    }

    // What was noted, leaving out the callbacks named in `allowed` (the format lets a plug-in
    // make them anywhere).
    std::vector<Noted> noted (std::initializer_list<const char*> allowed = {}) const
    {
        std::vector<Noted> out;
        const auto n = std::min (count.load (std::memory_order_acquire), records.size());
        for (size_t i = 0; i < n; ++i)
        {
            const char* callback = records[i].callback.load (std::memory_order_acquire);
            if (callback == nullptr
                || std::any_of (allowed.begin(), allowed.end(), [&] (const char* a) { return std::strcmp (a, callback) == 0; }))
                continue;
            const char* during = records[i].during.load (std::memory_order_relaxed);
            out.push_back ({ callback, during != nullptr ? during : "?", records[i].sameThread.load (std::memory_order_relaxed) });
        }
        return out;
    }

    // "performEdit during setState (same thread) ×12; ..." for a failure message.
    static std::string describe (const std::vector<Noted>& noted)
    {
        std::string text;
        for (size_t i = 0; i < noted.size(); ++i)
        {
            size_t same = 1;
            while (i + same < noted.size() && noted[i + same].callback == noted[i].callback && noted[i + same].during == noted[i].during
                   && noted[i + same].sameThread == noted[i].sameThread)
                ++same;
            text += noted[i].callback + " during " + noted[i].during + (noted[i].sameThread ? " (same thread)" : " (another thread)")
                    + (same > 1 ? " x" + std::to_string (same) : "") + "; ";
            i += same - 1;
        }
        return text;
    }

    // Only between calls, with no plug-in thread calling back.
    void clear() noexcept
    {
        for (auto& r : records)
            r.callback.store (nullptr, std::memory_order_relaxed);
        count.store (0, std::memory_order_release);
    }

private:
    struct Record
    {
        std::atomic<const char*> callback { nullptr }, during { nullptr };
        std::atomic<bool> sameThread { false };
    };

    inline static thread_local const HostCallRecorder* thisThreadRecorder = nullptr;
    inline static thread_local const char* thisThreadCall = nullptr;
    inline static thread_local const HostCallRecorder* hostThreadOf = nullptr;

    std::array<Record, 4096> records {};
    std::atomic<size_t> count { 0 };
    std::atomic<int> inProgress { 0 };
    std::atomic<const char*> anyCall { nullptr };
};
} // namespace selvane::testing
