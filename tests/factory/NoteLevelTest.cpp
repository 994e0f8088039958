// Every factory preset played note by note across its category's playing range: no note jumps
// out of its neighbours, neither in one step nor in a hump a few notes wide (a resonant peak at a
// fixed cutoff lifts the notes whose fundamental lands on it). The sequencer, delay and reverb
// are off, so the table is the voice's own.
#include "FactoryTestSupport.h"
#include "NoteLevels.h"

namespace selvane::testing
{
namespace
{
constexpr double kMaxStepDb = 3.0;

class FactoryNoteLevels : public ::testing::TestWithParam<FactoryCase>
{
};

std::string table (const std::vector<factory::NoteLevel>& levels)
{
    std::string out;
    for (const auto& l : levels)
        out += " " + factory::noteName (l.note).toStdString() + " " + juce::String (l.loudness, 1).toStdString();
    return out;
}

TEST_P (FactoryNoteLevels, NeighbouringNotesStayWithin3Db)
{
    const auto& c = GetParam();
    SelvaneAudioProcessor p;
    ASSERT_TRUE (p.loadFactoryPreset (c.file, false)) << c.file;
    const auto levels = factory::measureNoteLevels (p, factory::playingRange (c.category));
    ASSERT_FALSE (levels.empty());

    const auto step = factory::largestStep (levels);
    EXPECT_LE (std::abs (step.db), kMaxStepDb) << factory::noteName (step.from) << " to " << factory::noteName (step.to) << ":"
                                               << table (levels);
    const auto hump = factory::largestHump (levels);
    EXPECT_LE (std::abs (hump.db), kMaxStepDb) << factory::noteName (hump.to) << " against the notes a third away:" << table (levels);
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Library, FactoryNoteLevels, ::testing::ValuesIn (factoryCases()), caseName);
} // namespace selvane::testing
