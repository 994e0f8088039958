// A host may restore a state on its own thread while the user works a control on the message
// thread. Announcing a gesture holds the parameter's listener lock, and a restore replaces the
// parameter tree under the tree's lock: neither may ever be taken while the other is held in
// the opposite order, or the two threads can wait on each other for good. (The thread
// sanitizer's lock-order check sees both orders even when the two never overlap in time.)
#include "StateTestSupport.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <iterator>
#include <thread>

namespace selvane::testing
{
namespace
{
TEST (RestoreDuringGesture, AHostThreadRestoreAndUserGesturesKeepOneLockOrderAndTheUndoSteps)
{
    SelvaneAudioProcessor processor;
    auto& undo = processor.getUndoManager();
    auto* cutoff = processor.getParameterTree().getParameter ("filterCutoff");
    ASSERT_NE (cutoff, nullptr);

    // Two states that differ in the value being gestured, so every restore moves it.
    setParameter (processor, "filterCutoff", 400.0f);
    const auto low = saveState (processor);
    setParameter (processor, "filterCutoff", 6000.0f);
    const auto high = saveState (processor);
    // The low state as a later version might save it, with a parameter this one lacks: the
    // tree is then replaced instead of written into, which is the other path to cover.
    auto newer = savedXml (processor);
    ASSERT_NE (newer, nullptr);
    newer->getChildByAttribute ("id", "filterCutoff")->setAttribute ("value", 400.0);
    auto* unknown = newer->createNewChildElement ("PARAM");
    unknown->setAttribute ("id", "aParameterOfALaterVersion");
    unknown->setAttribute ("value", 1.0);
    const auto lowFromNewer = wrapStateText (newer->toString());

    const auto gesture = [cutoff] (float value) {
        cutoff->beginChangeGesture();
        cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (value));
        cutoff->endChangeGesture();
    };

    const juce::MemoryBlock* states[] { &lowFromNewer, &high, &low, &high, &lowFromNewer, &low };
    for (int round = 0; round < (int) std::size (states); ++round)
    {
        SCOPED_TRACE (round);
        const bool toLow = states[round] != &high;
        gesture (1000.0f);
        gesture (2000.0f);

        // The message thread either turns (the restore holds it still while it works) or is
        // blocked for good (the restore waits a moment, then works beside it).
        std::atomic<bool> restored { false }, done { false };
        std::thread host ([&] {
            restored = restore (processor, *states[round]);
            done = true;
        });
        while (round % 2 == 0 && ! done)
            selvane::testing::runMessageLoop (5);
        host.join();
        ASSERT_TRUE (restored);
        EXPECT_FLOAT_EQ (rawValue (processor, "filterCutoff"), toLow ? 400.0f : 6000.0f);
        EXPECT_FALSE (undo.canUndo());

        // After the restore each gesture is again one step, undone back to the restored value.
        gesture (3000.0f);
        gesture (1500.0f);
        ASSERT_TRUE (undo.undo());
        EXPECT_NEAR (rawValue (processor, "filterCutoff"), 3000.0f, 0.5f);
        ASSERT_TRUE (undo.undo());
        EXPECT_FLOAT_EQ (rawValue (processor, "filterCutoff"), toLow ? 400.0f : 6000.0f);
        EXPECT_FALSE (undo.canUndo());
    }
}
} // namespace
} // namespace selvane::testing
