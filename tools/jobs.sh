# Sourced by the build scripts: default_jobs prints how many compilers to run at once, one per
# core but no more than the free memory holds. A JUCE module or a test file under a sanitizer
# needs up to about 2 GB; more compilers than that lets the kernel kill one mid-build.
default_jobs() {
    local cores avail_kb by_memory
    cores=$(nproc)
    avail_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || echo 0)
    by_memory=$(( ${avail_kb:-0} / (2 * 1024 * 1024) ))
    [ "$by_memory" -lt "$cores" ] && cores=$by_memory
    [ "$cores" -lt 1 ] && cores=1
    echo "$cores"
}
