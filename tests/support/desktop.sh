# Sourced by the tests that run a program under Xvfb: a private work folder removed at the end
# with every process started (add their pids to `pids`), the X server, and the program's windows.

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Starts an X server of its own and points DISPLAY at it.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 50); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    export DISPLAY=:$(cat "$work/display")
}

# Waits up to 10 s for a window whose title matches $1 and prints its id; on failure shows the
# file $2 (the program's output) when given.
window() {
    for _ in $(seq 100); do
        if id=$(xdotool search --name "$1" 2>/dev/null | head -n 1) && [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    [ -n "${2:-}" ] && cat "$2" >&2
    fail "no window '$1' appeared"
}
