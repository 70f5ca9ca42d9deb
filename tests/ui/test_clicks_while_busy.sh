#!/usr/bin/env bash
# Clicks made while the window is busy are dropped, not run once it is free again. Under Xvfb,
# against a private mx33sim whose replies are slowed down, "Read From e-Torq" is clicked, then
# clicked twice more while the read runs: the frame trace shows one read of the actuator.
# Usage: test_clicks_while_busy.sh BIN_FOLDER
set -euo pipefail
bin=$1
source "$(dirname "$0")/../support/desktop.sh"

cp -r "$bin" "$work/bin"
sed -i 's|<Splash>True</Splash>|<Splash>False</Splash>|' "$work/bin/config.xml"
export MX33SIM_SOCKET=$work/mx33sim.sock
"$work/bin/mx33sim" serve --state "$work/bench.txt" --socket "$MX33SIM_SOCKET" 2>"$work/sim.log" &
pids+=($!)
for _ in $(seq 50); do
    [ -S "$MX33SIM_SOCKET" ] && break
    sleep 0.1
done
ctl() { "$work/bin/mx33sim" ctl --socket "$MX33SIM_SOCKET" "$@" >/dev/null; }
ctl unplug 32907
ctl unplug 19005

start_xvfb

ETORQ_TRACE=1 "$work/bin/eTorqMX33" 2>"$work/trace.log" &
pids+=($!)

# Waits until the trace has not grown for a second and a half.
quiet() {
    local before=-1 now
    for _ in $(seq 200); do
        now=$(wc -l <"$work/trace.log")
        [ "$now" -eq "$before" ] && return 0
        before=$now
        sleep 1.5
    done
    fail "the program kept exchanging"
}
reads() { grep -c '> FE 40 ' "$work/trace.log" || true; }

dialog=$(window '^eTorqMX33 - Device selection \(e-Span\)$' "$work/trace.log")
sleep 0.5
xdotool mousemove --window "$dialog" 60 36 click 1
main=$(window '^KORVEL e-Torq Version MXA & MXB$')
quiet
[ "$(reads)" -ge 1 ] || fail "the activation did not read the actuator"

ctl delay 15
before=$(reads)
# "Read From e-Torq" (the button's middle, below the menu bar), then twice more during the read.
xdotool mousemove --window "$main" 260 70 click 1
sleep 1
xdotool mousemove --window "$main" 260 70 click 1 sleep 0.2 click 1
quiet
after=$(reads)
[ $((after - before)) -eq 1 ] || fail "$((after - before)) reads for one click and two made while busy"
echo "1 read for 3 clicks, 2 of them while the window was busy"
