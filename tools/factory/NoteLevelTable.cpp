// Prints the level of every note across each factory preset's playing range, the largest step
// between neighbouring notes and the note that stands out most from those a third away:
//   selvane_note_levels [--notes] [--from <presets folder>] [<preset name>...]
// With --notes each preset's row of levels follows its summary line; --from measures the files
// of a folder (a generator's output) in place of the embedded library.
#include "NoteLevels.h"
#include "presets/Catalogue.h"

#include <iostream>
#include <thread>

namespace
{
struct QuietLogger final : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

struct Row
{
    juce::String name, category;
    std::vector<selvane::factory::NoteLevel> levels;
};
} // namespace

int main (int argc, char* argv[])
{
    using namespace selvane::factory;
    const juce::ScopedJuceInitialiser_GUI juce;
    QuietLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    const bool notes = args.contains ("--notes");
    args.removeString ("--notes");
    juce::File from;
    if (const int at = args.indexOf ("--from"); at >= 0 && at + 1 < args.size())
    {
        from = juce::File::getCurrentWorkingDirectory().getChildFile (args[at + 1]);
        args.removeRange (at, 2);
    }

    std::vector<Row> rows;
    const selvane::presets::Catalogue catalogue;
    for (const auto& category : catalogue.categories())
        for (const auto& e : category.entries)
        {
            const auto name = e.xml.upToLastOccurrenceOf (".xml", false, false);
            if (args.isEmpty() || args.contains (name))
                rows.push_back ({ name, category.id, {} });
        }

    // The presets share nothing: a few threads take turns at them.
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max (1u, std::min (3u, std::thread::hardware_concurrency())); ++t)
        workers.emplace_back ([&] {
            for (size_t i; (i = next++) < rows.size();)
            {
                SelvaneAudioProcessor processor;
                const auto file = rows[i].name + ".xml";
                if (from == juce::File())
                    processor.loadFactoryPreset (file, false);
                else if (const auto xml = juce::parseXML (from.getChildFile (file)))
                    processor.loadPresetXml (*xml);
                rows[i].levels = measureNoteLevels (processor, playingRange (rows[i].category));
            }
        });
    for (auto& w : workers)
        w.join();

    for (const auto& row : rows)
    {
        const auto step = largestStep (row.levels);
        const auto hump = largestHump (row.levels);
        double low = 1.0e9, high = -1.0e9;
        for (const auto& l : row.levels)
        {
            low = std::min (low, l.loudness);
            high = std::max (high, l.loudness);
        }
        std::cout << row.name << " " << row.category << " step " << juce::String (step.db, 1) << " dB " << noteName (step.from) << "-"
                  << noteName (step.to) << " hump " << juce::String (hump.db, 1) << " dB " << noteName (hump.to) << " range " << juce::String (low, 1) << " .. " << juce::String (high, 1) << " LUFS\n";
        if (notes)
        {
            for (const auto& l : row.levels)
                std::cout << "  " << noteName (l.note) << " " << juce::String (l.loudness, 1);
            std::cout << "\n";
        }
    }
    juce::Logger::setCurrentLogger (nullptr);
    return 0;
}
