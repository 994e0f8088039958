// Hints for the few per-sample functions whose callees the compiler would otherwise call out of
// line: taking them inline keeps the values in registers across what were calls.
#pragma once

#if defined(__GNUC__)
    // Every call inside the marked function is taken inline, all the way down.
    #define SELVANE_FLATTEN __attribute__ ((flatten))
    // Kept out of line even inside a flattened function: a rare path that would crowd the common one.
    #define SELVANE_NOINLINE __attribute__ ((noinline))
    // A test nearly always answered one way, branched on so the other answer's work stays off a
    // chain of dependent steps (the compiler turns a test of even odds into a selection).
    #define SELVANE_LIKELY(condition) __builtin_expect_with_probability (static_cast<bool> (condition), 1, 0.999)
    #define SELVANE_UNLIKELY(condition) __builtin_expect_with_probability (static_cast<bool> (condition), 0, 0.999)
#else
    #define SELVANE_FLATTEN
    #define SELVANE_NOINLINE
    #define SELVANE_LIKELY(condition) static_cast<bool> (condition)
    #define SELVANE_UNLIKELY(condition) static_cast<bool> (condition)
#endif
