// The phrase every plug-in in the peer benches plays, and the loop that plays it, shared by the
// phrase hosts (bench/peers/PhraseHost.cpp for CLAP and LV2, Vst3PhraseHost.cpp for a VST3 through
// JUCE's hosting), so that each counts and times the same work.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kPhraseFrames = 480000; // 10 s

struct NoteEvent
{
    int frame;
    int key;
    bool on;
};

// A monophonic line: a note every half second, each held 0.4 s, over two octaves of a minor chord.
std::vector<NoteEvent> phrase()
{
    const int keys[] { 45, 48, 52, 57, 60, 64, 69, 64, 60, 57, 52, 48, 45, 52, 57, 60, 57, 52, 48, 45 };
    std::vector<NoteEvent> events;
    for (int k = 0; k < 20; ++k)
    {
        events.push_back ({ k * 24000, keys[k], true });
        events.push_back ({ k * 24000 + 19200, keys[k], false });
    }
    return events;
}

constexpr float kVelocity = 100.0f / 127.0f;

// One block's render: the events inside [start, start + count) and the block itself.
using BlockRenderer = std::function<void (int start, int count, const NoteEvent* first, const NoteEvent* last)>;

// Everything counted: the whole phrase, block after block. Kept out of line so callgrind can
// count inside it alone.
__attribute__ ((noinline)) void renderPhrase (const BlockRenderer& render, int block, const std::vector<NoteEvent>& events)
{
    size_t next = 0;
    for (int start = 0; start < kPhraseFrames; start += block)
    {
        const int count = std::min (block, kPhraseFrames - start);
        const size_t first = next;
        while (next < events.size() && events[next].frame < start + count)
            ++next;
        render (start, count, events.data() + first, events.data() + next);
    }
}

// The phrase played again timedRounds times after the counted one; prints the best round's
// real-time factor.
void timePhrase (const BlockRenderer& render, int block, const std::vector<NoteEvent>& events, int timedRounds)
{
    double best = 0.0;
    for (int round = 0; round < timedRounds; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        renderPhrase (render, block, events);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::max (best, double (kPhraseFrames) / kRate / took.count());
    }
    if (timedRounds > 0)
        std::printf ("realtime_x %.1f\n", best);
}

// The host's own work inside the loop goes through functions named uncounted...(), which the
// script leaves out of the count.
// With the RMS, a hash of the counted phrase's samples (FNV-1a over their bits), so that two builds
// can be shown to render the same samples.
struct Output
{
    std::vector<float> left, right;
    double sum = 0.0;
    long frames = 0;
    uint64_t hash = 14695981039346656037ull;
    double rms() const { return frames > 0 ? std::sqrt (sum / (2.0 * double (frames))) : 0.0; }
};

__attribute__ ((noinline)) void uncountedOutputSum (Output& out, int count)
{
    const bool counted = out.frames < kPhraseFrames;
    for (int i = 0; i < count; ++i)
    {
        out.sum += double (out.left[size_t (i)]) * out.left[size_t (i)] + double (out.right[size_t (i)]) * out.right[size_t (i)];
        for (const float v : { out.left[size_t (i)], out.right[size_t (i)] })
        {
            uint32_t bits;
            std::memcpy (&bits, &v, sizeof bits);
            out.hash = counted ? (out.hash ^ bits) * 1099511628211ull : out.hash;
        }
    }
    out.frames += count;
}
} // namespace
