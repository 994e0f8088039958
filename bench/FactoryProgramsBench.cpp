// What playing costs: every factory program through its category's phrase, and a phrase of
// 16th notes against one held note of the same length.
#include "PhraseRender.h"
#include "bench/BenchSupport.h"
#include "presets/Catalogue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Named: the bench's sources compile in unity batches, where anonymous namespaces meet.
namespace factory_programs_bench
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr double kTailSeconds = 1.0; // the release and the effects' tails as they start
constexpr int kRounds = 3;           // each program's phrase is timed this often, the fastest kept

// A transport at the phrase's tempo that plays from bar 1.
class PlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (selvane::factory::kPhraseBpm);
        info.setIsPlaying (true);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setPpqPosition (seconds * selvane::factory::kPhraseBpm / 60.0);
        info.setTimeInSamples (samples);
        info.setTimeInSeconds (seconds);
        return info;
    }

    double seconds = 0.0;
    juce::int64 samples = 0;
};

struct Event
{
    int sample;
    juce::MidiMessage message;
};

// The phrase's notes as MIDI events in time order, offs before ons at the same sample.
std::vector<Event> eventsOf (const std::vector<selvane::factory::PhraseNote>& notes)
{
    std::vector<Event> events;
    for (const auto& n : notes)
    {
        events.push_back ({ (int) std::lround (n.off * kRate), juce::MidiMessage::noteOff (1, n.note) });
        events.push_back ({ (int) std::lround (n.on * kRate), juce::MidiMessage::noteOn (1, n.note, 1.0f) });
    }
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) {
        if (a.sample != b.sample)
            return a.sample < b.sample;
        return a.message.isNoteOff() && ! b.message.isNoteOff();
    });
    return events;
}

struct Played
{
    double seconds = 0.0; // wall clock inside the processor's blocks
    int samples = 0;
};

// Plays the events from a freshly prepared processor for `total` samples, timing only the
// processor's blocks; the output goes into the hash when one is given.
Played play (SelvaneAudioProcessor& processor, const std::vector<Event>& events, int total,
             selvane::bench::OutputHash* hash = nullptr, std::FILE* dump = nullptr)
{
    PlayHead head;
    processor.setPlayHead (&head);
    processor.prepareToPlay (kRate, kBlock);
    processor.getSequencer().setRandomSeed (0x5e1u); // the arp's choices, as the factory renders make them
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    size_t next = 0;
    Played result;
    for (int done = 0; done < total; done += kBlock)
    {
        midi.clear();
        while (next < events.size() && events[next].sample < done + kBlock)
        {
            midi.addEvent (events[next].message, std::max (0, events[next].sample - done));
            ++next;
        }
        head.samples = done;
        head.seconds = done / kRate;
        buffer.clear();
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        result.seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        if (hash != nullptr)
            hash->add (buffer);
        if (dump != nullptr)
            for (int i = 0; i < kBlock; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    std::fwrite (buffer.getReadPointer (channel) + i, sizeof (float), 1, dump);
        result.samples += kBlock;
    }
    processor.setPlayHead (nullptr);
    return result;
}

struct Program
{
    juce::String file, name, category;
};

const std::vector<Program>& programs()
{
    static const std::vector<Program> list = [] {
        std::vector<Program> out;
        const selvane::presets::Catalogue catalogue;
        for (const auto& category : catalogue.categories())
            for (const auto& e : category.entries)
                out.push_back ({ e.xml, e.displayName, category.id });
        return out;
    }();
    return list;
}

// A program loaded into the processor, and its category phrase as events.
struct LoadedPhrase
{
    std::vector<Event> events;
    int total = 0;
};

LoadedPhrase loadProgram (SelvaneAudioProcessor& processor, const Program& program)
{
    processor.loadFactoryPreset (program.file, false);
    const auto* mode = processor.getParameterTree().getRawParameterValue ("performMode");
    const int performMode = mode != nullptr ? juce::roundToInt (mode->load()) : 0;
    const auto phrase = selvane::factory::phraseFor (program.category, performMode);
    return { eventsOf (phrase.notes), (int) std::ceil ((phrase.lastOff() + kTailSeconds) * kRate) };
}

// Every factory program through its category phrase (48 kHz, blocks of 256, the phrase and a
// second of tail), each timed kRounds times and the fastest kept. The label names the five
// slowest with their real-time factor; the counters give the slowest, the median and a hash of
// every program's output.
void factoryProgramsSlowestFive (benchmark::State& state)
{
    struct Figure
    {
        double realtime;
        juce::String name;
    };
    std::vector<Figure> figures;
    selvane::bench::OutputHash hash;
    for (auto _ : state)
    {
        figures.clear();
        for (const auto& program : programs())
        {
            SelvaneAudioProcessor processor;
            const auto phrase = loadProgram (processor, program);
            double best = 1.0e9;
            int samples = 0;
            for (int round = 0; round < kRounds; ++round)
            {
                const auto played = play (processor, phrase.events, phrase.total, round == 0 ? &hash : nullptr);
                best = std::min (best, played.seconds);
                samples = played.samples;
            }
            figures.push_back ({ samples / kRate / best, program.name });
        }
    }
    std::sort (figures.begin(), figures.end(), [] (const Figure& a, const Figure& b) { return a.realtime < b.realtime; });
    juce::String label;
    for (size_t k = 0; k < std::min<size_t> (5, figures.size()); ++k)
        label << (k > 0 ? "; " : "") << figures[k].name << " " << juce::String (figures[k].realtime, 1) << "x";
    state.SetLabel (label.toStdString());
    if (! figures.empty())
    {
        state.counters["programs"] = (double) figures.size();
        state.counters["slowest_x"] = figures.front().realtime;
        state.counters["median_x"] = figures[figures.size() / 2].realtime;
    }
    hash.report (state);
}

// One program through its phrase, once: for instruction counts under callgrind, and its
// output's hash. The label names it. With SELVANE_PHRASE_DUMP naming a folder, the output is
// also written there as interleaved stereo 32-bit floats (program-N.f32), to compare renders.
void factoryProgramPhrase (benchmark::State& state)
{
    const auto& list = programs();
    const auto index = (size_t) state.range (0);
    if (index >= list.size())
    {
        state.SkipWithError ("no such program");
        return;
    }
    SelvaneAudioProcessor processor;
    const auto phrase = loadProgram (processor, list[index]);
    selvane::bench::OutputHash hash;
    Played played;
    std::FILE* dump = nullptr;
    if (const char* folder = std::getenv ("SELVANE_PHRASE_DUMP"))
        dump = std::fopen ((std::string (folder) + "/program-" + std::to_string (index) + ".f32").c_str(), "wb");
    for (auto _ : state)
        played = play (processor, phrase.events, phrase.total, &hash, dump);
    if (dump != nullptr)
        std::fclose (dump);
    state.SetLabel (list[index].name.toStdString());
    state.counters["realtime_x"] = played.samples / kRate / played.seconds;
    state.counters["samples"] = played.samples;
    hash.report (state);
}

//==============================================================================
// 16th notes at 120 BPM over two octaves against one note held as long, on the init patch: mode 0
// retriggers each note (half its length, then a rest), 1 ties them (legato on, each note held
// into the next), 2 ties them with a 60 ms glide; 3 is the held note alone.
constexpr double kPhraseSeconds = 4.0;

std::vector<Event> sixteenths (int mode)
{
    static const int pitches[] { 45, 57, 52, 48, 55, 43, 50, 60 };
    std::vector<selvane::factory::PhraseNote> notes;
    const double step = 60.0 / selvane::factory::kPhraseBpm / 4.0;
    if (mode == 3)
        notes.push_back ({ 0.0, kPhraseSeconds, 45 });
    else
        for (int k = 0; k * step < kPhraseSeconds - 1.0e-9; ++k)
        {
            const double on = k * step;
            const double off = mode == 0 ? on + 0.5 * step : std::min (on + 1.5 * step, kPhraseSeconds);
            notes.push_back ({ on, off, pitches[k % 8] });
        }
    return eventsOf (notes);
}

void setUpSixteenths (SelvaneAudioProcessor& processor, int mode)
{
    auto& tree = processor.getParameterTree();
    selvane::bench::setValue (tree, "legato", mode == 1 || mode == 2 ? 1.0f : 0.0f);
    selvane::bench::setValue (tree, "glideTime", mode == 2 ? 0.06f : 0.0f);
}

const int kSixteenthsTotal = (int) std::ceil (kPhraseSeconds * kRate);

// The phrase and the held note rendered in turn, each round from a freshly prepared processor;
// reports both real-time factors (the fastest round of each) and their ratio (phrase / held).
void sixteenthsAgainstHeldNote (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    SelvaneAudioProcessor phraseProcessor, heldProcessor;
    setUpSixteenths (phraseProcessor, mode);
    setUpSixteenths (heldProcessor, mode);
    const auto phraseEvents = sixteenths (mode), heldEvents = sixteenths (3);
    double phraseBest = 1.0e9, heldBest = 1.0e9;
    for (auto _ : state)
    {
        heldBest = std::min (heldBest, play (heldProcessor, heldEvents, kSixteenthsTotal).seconds);
        phraseBest = std::min (phraseBest, play (phraseProcessor, phraseEvents, kSixteenthsTotal).seconds);
    }
    const double samples = (double) ((kSixteenthsTotal + kBlock - 1) / kBlock * kBlock);
    state.counters["phrase_x"] = samples / kRate / phraseBest;
    state.counters["held_x"] = samples / kRate / heldBest;
    state.counters["cost_ratio"] = phraseBest / heldBest;
}

// One run of a mode (3: the held note), for instruction counts under callgrind and its hash.
void sixteenthsFixedRun (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    SelvaneAudioProcessor processor;
    setUpSixteenths (processor, mode);
    const auto events = sixteenths (mode);
    selvane::bench::OutputHash hash;
    Played played;
    for (auto _ : state)
        played = play (processor, events, kSixteenthsTotal, &hash);
    state.counters["realtime_x"] = played.samples / kRate / played.seconds;
    state.counters["samples"] = played.samples;
    hash.report (state);
}

BENCHMARK (factoryProgramsSlowestFive)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (factoryProgramPhrase)->DenseRange (0, 127)->ArgName ("program")->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (sixteenthsAgainstHeldNote)->DenseRange (0, 2)->ArgName ("mode")->Iterations (9)->Unit (benchmark::kMillisecond);
BENCHMARK (sixteenthsFixedRun)->DenseRange (0, 3)->ArgName ("mode")->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace factory_programs_bench
