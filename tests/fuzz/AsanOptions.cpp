// The sanitizer's defaults for every fuzz target; ASAN_OPTIONS given at run time still win.
//
// Freed memory waits in a quarantine so a later use of it is caught. Its default 256 MB is sized
// for long-lived programs: an input here frees well under a megabyte, so 64 MB still holds every
// block an input freed until hundreds of inputs later, while the run no longer spends its first
// seconds paging in and its whole length cache-missing through the larger pool (about a third
// of the inputs a second were lost to it).
//
// Every allocation and every free records its caller's stack for a report; an input allocates
// thousands of small blocks, and walking 30 frames for each was about a tenth of the run. Four
// frames still name the code that used a freed block (that stack is always whole); for the whole
// allocation and free stacks, run the crashing input again with ASAN_OPTIONS=malloc_context_size=30.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=64:malloc_context_size=4";
}
