#!/usr/bin/env bash
# Clicks on controls an operation disabled are not run once it is over. Under Xvfb,
# against a private mx33sim whose replies are slowed down, "Read From e-Torq" is clicked, then
# clicked twice more while the read runs: the frame trace shows one read of the actuator.
# Usage: test_clicks_while_busy.sh BIN_FOLDER
set -euo pipefail
bin=$1
source "$(dirname "$0")/../support/desktop.sh"

start_sim "$bin"

start_xvfb

# Its waits pass fifty times faster; the replies keep the simulator's pace.
ETORQ_CLOCK_SPEED=50 ETORQ_TRACE=1 "$work/bin/eTorqMX33" 2>"$work/trace.log" &
pids+=($!)

reads() { grep -c '> FE 40 ' "$work/trace.log" || true; }

dialog=$(window '^eTorqMX33 - Device selection \(e-Span\)$' "$work/trace.log")
sleep 0.5
xdotool mousemove --window "$dialog" 60 36 click 1
main=$(window '^KORVEL e-Torq Version MXA & MXB$')
quiet "$work/trace.log"
[ "$(reads)" -ge 1 ] || fail "the activation did not read the actuator"

ctl delay 15 >/dev/null
before=$(reads)
# "Read From e-Torq" (the button's middle, below the menu bar), then twice more during the read.
xdotool mousemove --window "$main" 260 70 click 1
sleep 1
xdotool mousemove --window "$main" 260 70 click 1 sleep 0.2 click 1
quiet "$work/trace.log"
after=$(reads)
[ $((after - before)) -eq 1 ] || fail "$((after - before)) reads for one click and two made while busy"
echo "1 read for 3 clicks, 2 of them while the window was busy"
