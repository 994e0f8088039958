# Sourced by the standalone scripts: says why a standalone did not quit when asked, before it is
# killed: each thread's state and kernel wait, and its stacks where gdb is there.
# stuck_report <pid>
stuck_report() {
    local task
    echo "the standalone $1 is still running; its threads:"
    for task in /proc/"$1"/task/*; do
        echo "  $(cat "$task/comm" 2>/dev/null) state $(awk '{ print $3 }' "$task/stat" 2>/dev/null) wchan $(cat "$task/wchan" 2>/dev/null)"
    done
    command -v gdb >/dev/null && timeout 60 gdb -p "$1" -batch -nx -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^(Thread|#)'
}
