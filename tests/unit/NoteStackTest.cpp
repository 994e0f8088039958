// The held-note stack: last-note priority, legato, latch and what the voice is told.
#include "processor/NoteStack.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using selvane::NoteAction;
using selvane::NoteStack;
using Kind = NoteAction::Kind;

// Plays a script of key moves against a stack and a pretend voice that follows the actions.
struct Player
{
    // sounding mirrors the note a voice would be playing, with -1 for silence. actions logs every
    // returned action, including None.
    NoteStack stack;
    int sounding = -1;
    std::vector<NoteAction> actions;
    bool legato = false;
    bool driving = false;

    void apply (NoteAction a)
    {
        actions.push_back (a);
        // Only NoteOn and NoteOff move sounding. A None leaves it alone, which the tests read as
        // nothing audible.
        if (a.kind == Kind::NoteOn)
            sounding = a.note;
        else if (a.kind == Kind::NoteOff)
            sounding = -1;
    }
    void press (int note, float velocity = 0.8f) { apply (stack.press (note, velocity, legato, driving)); }
    // The sounding note is passed in, so the stack can tell whether the released key is the one
    // the voice is playing.
    void release (int note) { apply (stack.release (note, driving, sounding)); }
    NoteAction last() const { return actions.back(); }
};

TEST (NoteStack, ReleasingTheNewestKeyReturnsToThePreviousOneLegatoWithItsOwnVelocity)
{
    Player p;
    p.press (60, 0.4f);
    p.press (64, 0.9f);
    p.release (64);
    EXPECT_EQ (p.last().kind, Kind::NoteOn);
    EXPECT_EQ (p.last().note, 60);
    EXPECT_FLOAT_EQ (p.last().velocity, 0.4f);
    // Legato, because 64 was still sounding when the stack fell back to 60.
    EXPECT_TRUE (p.last().legato);
    p.release (60);
    EXPECT_EQ (p.last().kind, Kind::NoteOff);
    EXPECT_EQ (p.stack.getLastNote(), -1);
}

TEST (NoteStack, ReleasingAKeyThatIsNotTheNewestChangesNothingAudible)
{
    Player p;
    p.press (60);
    p.press (64);
    p.press (67);
    p.release (64);
    // 67 is the newest key, so releasing 64 only drops it from the stack and the voice carries on.
    EXPECT_EQ (p.last().kind, Kind::None);
    EXPECT_EQ (p.sounding, 67);
    EXPECT_EQ (p.stack.getLastNote(), 67);
    EXPECT_FALSE (p.stack.isHeld (64));
    EXPECT_TRUE (p.stack.isHeld (60));
}

TEST (NoteStack, LegatoAppliesOnlyToOverlappingKeys)
{
    struct Case
    {
        bool legatoOn;
        std::vector<int> keysDownBefore;
        bool expectedLegato;
    };
    // A re-press of the already held 60 also counts as overlapping, so it glides legato.
    const Case cases[] {
        { true, {}, false },         // first note after silence
        { true, { 48 }, true },      // overlapping note
        { true, { 60 }, true },      // the same key pressed again while held
        { false, { 48 }, false },    // legato switched off
    };
    for (const auto& c : cases)
    {
        Player p;
        p.legato = c.legatoOn;
        for (int k : c.keysDownBefore)
            p.press (k);
        p.press (60);
        EXPECT_EQ (p.last().kind, Kind::NoteOn);
        EXPECT_EQ (p.last().legato, c.expectedLegato) << "legato " << c.legatoOn << ", keys before " << c.keysDownBefore.size();
    }
}

TEST (NoteStack, PressingAHeldKeyAgainMovesItToTheTopWithoutDuplicating)
{
    Player p;
    p.press (60);
    p.press (64);
    p.press (60, 0.3f);
    EXPECT_EQ (p.stack.size(), 2);
    // Index 0 is the oldest key. The re-pressed 60 moves to the end with its new velocity, and the
    // size stays at 2.
    EXPECT_EQ (p.stack[0].note, 64);
    EXPECT_EQ (p.stack[1].note, 60);
    EXPECT_FLOAT_EQ (p.stack[1].velocity, 0.3f);
    p.release (60);
    // Releasing the newest key, 60, falls back to 64.
    EXPECT_EQ (p.sounding, 64);
}

TEST (NoteStack, LatchKeepsReleasedKeysHeld)
{
    Player p;
    p.stack.latch = true;
    p.press (60);
    p.press (67);
    p.release (67);
    p.release (60);
    // With latch on, releases remove nothing, so 67 keeps sounding and both keys stay held.
    EXPECT_EQ (p.last().kind, Kind::None);
    EXPECT_EQ (p.sounding, 67);
    EXPECT_EQ (p.stack.size(), 2);
    EXPECT_TRUE (p.stack.isHeld (60));
}

TEST (NoteStack, WhileTheSequencerDrivesKeysOnlyFillTheStack)
{
    Player p;
    p.driving = true;
    p.press (60);
    p.press (64);
    p.release (64);
    p.release (60);
    // While driving, every action is None, yet the keys are still recorded, so 62 becomes the last
    // note.
    for (const auto& a : p.actions)
        EXPECT_EQ (a.kind, Kind::None);
    p.press (62);
    EXPECT_TRUE (p.stack.isHeld (62));
    EXPECT_EQ (p.stack.getLastNote(), 62);
}

TEST (NoteStack, NotesOutsideTheMidiRangeAreIgnored)
{
    Player p;
    // -1, 128 and 1000 lie outside 0 to 127. Neither pressing nor releasing them may touch the
    // stack or return an action.
    for (int note : { -1, 128, 1000 })
    {
        p.press (note);
        p.release (note);
        EXPECT_FALSE (p.stack.isHeld (note));
    }
    for (const auto& a : p.actions)
        EXPECT_EQ (a.kind, Kind::None);
    EXPECT_EQ (p.stack.size(), 0);
}

TEST (NoteStack, HeldBitsFollowEveryNoteAcrossBothMaskWords)
{
    Player p;
    for (int n = 0; n < 128; ++n)
        p.press (n);
    EXPECT_EQ (p.stack.size(), 128);
    for (int n = 0; n < 128; n += 7)
        EXPECT_TRUE (p.stack.isHeld (n)) << n;
    // 63 and 64 sit on either side of the split of 128 notes into two words. Their neighbours 62
    // and 65 must stay set.
    p.release (63);
    p.release (64);
    EXPECT_FALSE (p.stack.isHeld (63));
    EXPECT_FALSE (p.stack.isHeld (64));
    EXPECT_TRUE (p.stack.isHeld (62));
    EXPECT_TRUE (p.stack.isHeld (65));
    // clear empties the list, the held bits and the last note together.
    p.stack.clear();
    EXPECT_EQ (p.stack.size(), 0);
    EXPECT_FALSE (p.stack.isHeld (0));
    EXPECT_FALSE (p.stack.isHeld (127));
    EXPECT_EQ (p.stack.getLastNote(), -1);
}
} // namespace
