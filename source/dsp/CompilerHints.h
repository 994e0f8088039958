// Hints for the few per-sample functions whose callees the compiler would otherwise call out of
// line: taking them inline keeps the values in registers across what were calls.
#pragma once

#if defined(__GNUC__)
    // Every call inside the marked function is taken inline, all the way down.
    #define SELVANE_FLATTEN __attribute__ ((flatten))
    // Kept out of line even inside a flattened function: a rare path that would crowd the common one.
    #define SELVANE_NOINLINE __attribute__ ((noinline))
#else
    #define SELVANE_FLATTEN
    #define SELVANE_NOINLINE
#endif
