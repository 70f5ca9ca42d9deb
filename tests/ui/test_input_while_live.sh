#!/usr/bin/env bash
# Nothing the user types or clicks is lost while the link works. Under Xvfb, with real key events
# at about nine characters a second, against a private mx33sim:
#  - 50 values typed into the override set point during continuous reading: each box holds what
#    was typed (read back through the clipboard);
#  - 20 values typed into the 20 mA box during a calibration with its live values: the same; the
#    last is then written by Write Set Range and found in the actuator's memory;
#  - 20 Stop Motor clicks at random moments of a run: each time the motor has moved, and the
#    simulator's position stops changing within a tick.
# Usage: test_input_while_live.sh BIN_FOLDER
set -euo pipefail
bin=$1
source "$(dirname "$0")/../support/desktop.sh"

start_sim "$bin"
# The actuator's present position: internal bytes 2 to 5 of its dump.
position() { ctl dump 33001 | awk '/^int 000:/ { print $5 $6 $7 $8 }'; }
# Its value at 20 mA in the right column (bar), internal bytes 74 and 75, as a number.
high_value() { printf '%d' "0x$(ctl dump 33001 | awk '/^int 064:/ { print $14 $13 }')"; }

start_xvfb
ETORQ_TRACE=1 "$work/bin/eTorqMX33" 2>"$work/tool.log" &
pids+=($!)
dialog=$(window '^eTorqMX33 - Device selection \(e-Span\)$' "$work/tool.log")
sleep 0.5
xdotool mousemove --window "$dialog" 60 36 click 1
main=$(window '^KORVEL e-Torq Version MXA & MXB$')
# The activation's full read starts once the window is on screen.
sleep 2
quiet "$work/tool.log"
# Places in the window (its layout at 100 %, relative to its top left corner).
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
# Answers the box that is open with its default button.
answer() {
    local box
    box=$(window '^eTorqMX33 - ')
    xdotool windowfocus "$box" 2>/dev/null || true
    xdotool key Return
    sleep 0.5
}
# Types $3 into the box at ($1, $2) as a user does, then reads the box back through the clipboard.
type_into() {
    click "$1" "$2"
    xdotool key ctrl+a
    xdotool type --delay 110 "$3"
    xdotool key ctrl+a ctrl+c
    sleep 0.1
    xclip -o -selection clipboard 2>/dev/null || true
}
value() { printf '%d.%02d' $((RANDOM % 100)) $((RANDOM % 100)); }

# The override set point during continuous reading (once its start, a read, is over).
click 25 250
sleep 5
for k in $(seq 50); do
    typed=$(value)
    got=$(type_into 265 283 "$typed")
    [ "$got" = "$typed" ] || fail "set point $k: typed $typed, the box holds $got"
done
grep -q 'Absent' "$work/tool.log" && fail "a failure was told"
grep -q '> FC\|> 01 ' "$work/tool.log" && fail "typing sent a command"
echo "50 set points typed during continuous reading arrived whole"
click 25 250
sleep 1

# The 20 mA value (bar) during a calibration with its live values.
quiet "$work/tool.log"
click 105 214
answer
sleep 2
for k in $(seq 20); do
    typed=$(printf '%d.%02d' $((20 + RANDOM % 100)) $((RANDOM % 100)))
    got=$(type_into 393 400 "$typed")
    [ "$got" = "$typed" ] || fail "20 mA value $k: typed $typed, the box holds $got"
done
echo "20 range values typed during the live values arrived whole"

# Stop Motor at random moments of a run, the direction changing each time.
for k in $(seq 20); do
    before=$(position)
    if [ $((k % 2)) -eq 0 ]; then click 673 369; else click 673 433; fi
    sleep "0.$((2 + RANDOM % 8))"
    click 673 $([ $((k % 2)) -eq 0 ] && echo 369 || echo 433)
    sleep 0.3
    stopped=$(position)
    [ "$stopped" != "$before" ] || fail "run $k: the motor did not move"
    sleep 1.2
    [ "$(position)" = "$stopped" ] || fail "run $k: the motor still runs after Stop Motor"
done
echo "20 Stop Motor clicks each stopped the motor"

# Write Set Range stores the last 20 mA value typed (with one turn to each point).
type_into 305 368 1 >/dev/null
type_into 305 432 2 >/dev/null
click 490 527
answer
sleep 6
stored=$(high_value)
expected=$(awk -v v="$typed" 'BEGIN { printf "%d", v * 100 + 0.5 }')
[ "$stored" = "$expected" ] || fail "Write Set Range stored $stored, the box held $typed"
echo "Write Set Range wrote the value the box held ($typed bar)"
