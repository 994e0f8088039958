// Editors write their settings and saves go to the per-user folder: for the whole benchmark
// program, HOME is a fresh temporary folder instead of the real one.
#include "tests/support/ScratchHome.h"

namespace
{
const selvane::test::ScratchHome scratchHome;
}
