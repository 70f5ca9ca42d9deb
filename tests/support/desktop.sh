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

# A copy of the programs in BIN_FOLDER ($1) in the work folder, the splash off, and an mx33sim of
# its own on a private socket, the legacy and the other product's device of its bench unplugged;
# `ctl` sends it a control command.
start_sim() {
    cp -r "$1" "$work/bin"
    sed -i 's|<Splash>True</Splash>|<Splash>False</Splash>|' "$work/bin/config.xml"
    export MX33SIM_SOCKET=$work/mx33sim.sock
    "$work/bin/mx33sim" serve --state "$work/bench.txt" --socket "$MX33SIM_SOCKET" \
        2>"$work/sim.log" &
    pids+=($!)
    for _ in $(seq 50); do
        [ -S "$MX33SIM_SOCKET" ] && break
        sleep 0.1
    done
    ctl unplug 32907 >/dev/null
    ctl unplug 19005 >/dev/null
}
ctl() { "$work/bin/mx33sim" ctl --socket "$MX33SIM_SOCKET" "$@"; }

# Waits until the file $1 (a frame trace) has not grown for a second and a half: what runs is over.
quiet() {
    local before=-1 now
    for _ in $(seq 200); do
        now=$(wc -l <"$1")
        [ "$now" -eq "$before" ] && return 0
        before=$now
        sleep 1.5
    done
    fail "the program kept exchanging"
}
