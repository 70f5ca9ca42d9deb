#!/usr/bin/env bash
# The Debian package, built from the build tree BUILD and checked as a user would meet it: its
# contents, lintian, the menu entries and the metainfo; then unpacked into a temporary root and
# run from there with a fresh HOME against a private simulator: eTorqMX33 --help, a firmware
# update through fwloader --console, and the configuration program under Xvfb, whose language
# choice must land in the per-user folder and never in the installed tree.
# Usage: test_package.sh SOURCE BUILD
set -euo pipefail
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
package=etorq-mx33-tool
share=usr/share/$package

source "$source_dir/tests/support/desktop.sh"
step() { echo "== $*"; }

step "Building the package"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/${package}_*.deb)

step "Contents"
# Path, type and permissions, and owner of every entry (links with their target), against the
# list kept beside this script.
dpkg-deb -c "$deb" |
    awk '{ line = $6 " " $1 " " $2; if ($7 == "->") line = line " -> " $8; print line }' |
    sed 's|^\./|/|; s|/ | |' | sort >"$work/contents.txt"
diff -u "$source_dir/tests/package/contents.txt" "$work/contents.txt" ||
    fail "the package's contents differ from tests/package/contents.txt"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6gui6 libqt6core6 libpugixml1v5 libc6 libstdc++6; do
    [[ ", $depends" == *", $library "* ]] || fail "Depends lacks $library: $depends"
done

step "lintian"
lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt" >&2; fail "lintian reports errors"; }
cat "$work/lintian.txt"
# Every warning left must be one the README explains.
for tag in $(sed -n 's/^W: [^:]*: \([a-z0-9-]*\).*/\1/p' "$work/lintian.txt" | sort -u); do
    grep -q "\`$tag\`" "$source_dir/README.md" || fail "the lintian warning $tag is not explained in README.md"
done

step "Unpacking into a temporary root"
root=$work/root
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >"$work/appstream.txt" 2>&1 ||
    { cat "$work/appstream.txt" >&2; fail "appstreamcli validate"; }
find "$root" -printf '%p %s %T@\n' | sort >"$work/tree-before.txt"

export HOME=$work/home
mkdir -p "$HOME"
unset XDG_DATA_HOME DISPLAY KRVINTFC_LIBRARY PICBOOT_M_LIBRARY QT_QPA_PLATFORM
data=$HOME/.local/share/$package

step "eTorqMX33 --help without a display"
"$root/usr/bin/eTorqMX33" --help >"$work/help.txt" || fail "eTorqMX33 --help exited $?"
grep -q '^Usage: eTorqMX33 ' "$work/help.txt" || fail "eTorqMX33 --help printed no usage"
[ "$("$root/usr/bin/eTorqMX33" --version)" = "eTorqMX33 $(dpkg-deb -f "$deb" Version)" ] ||
    fail "eTorqMX33 --version does not print the package's version"

step "A private simulator"
export MX33SIM_SOCKET=$work/mx33sim.sock
"$root/usr/bin/mx33sim" serve --state "$work/bench.txt" --socket "$MX33SIM_SOCKET" --verbose \
    >"$work/sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    [ -S "$MX33SIM_SOCKET" ] && break
    sleep 0.1
done
[ -S "$MX33SIM_SOCKET" ] || fail "mx33sim did not start"

step "fwloader --console"
status=0
"$root/usr/bin/fwloader" --console >"$work/usage.txt" || status=$?
[ "$status" = 1 ] || fail "fwloader --console without options exited $status"
grep -q 'Command line parameters' "$work/usage.txt" || fail "fwloader --console printed no usage"
cmp "$root/$share/fwloader.INI" "$data/fwloader.INI" || fail "fwloader.INI was not copied to $data"
"$source_dir/scripts/make-firmware" "$work/firmware" >/dev/null
hex=$work/firmware/E-MX33_V2.71.hex
FWLOADER_CLOCK_SPEED=50 "$root/usr/bin/fwloader" --console \
    "LANGUE=English ;device=e-TorqMX33;try_both;USBID=33001;prg=$hex;firmware=271" \
    >"$work/update.txt" 2>&1 || { cat "$work/update.txt" >&2; fail "the update failed"; }
grep -q 'Programming complete.' "$work/update.txt" || fail "the update did not complete"
for file in progmem.txt eedata.txt userid.txt config.txt; do
    [ -f "$data/$file" ] || fail "the loader's work file $file is not in $data"
done
grep -q . "$data/progmem.txt" || fail "the loader's program memory work file is empty"

step "The configuration program under Xvfb"
"$root/usr/bin/mx33sim" ctl --socket "$MX33SIM_SOCKET" unplug 32907 >/dev/null
start_xvfb
logged=$(wc -l <"$work/sim.log")
# Its splash and waits pass fifty times faster.
ETORQ_CLOCK_SPEED=50 "$root/usr/bin/eTorqMX33" >"$work/tool.log" 2>&1 &
tool=$!
pids+=($tool)

dialog=$(window '^eTorqMX33 - Device selection \(e-Span\)$' "$work/tool.log")
sleep 0.5
xdotool mousemove --window "$dialog" 60 36 click 1
main=$(window '^KORVEL e-Torq Version MXA & MXB$' "$work/tool.log")
sleep 1
[ -f "$data/config.xml" ] || fail "config.xml was not made in $data"
# The wheel over the language list picks the next language, Français, the last one, which is
# written as the setting Langue. Tried again while the splash or the full read may still hold
# the window: more turns stop at the last language.
for _ in $(seq 20); do
    xdotool mousemove --window "$main" 260 40 click 5
    sleep 0.5
    grep -q '<Langue>Français</Langue>' "$data/config.xml" && break
done
grep -q '<Langue>Français</Langue>' "$data/config.xml" ||
    fail "the language chosen was not written to $data/config.xml"
kill "$tool"
wait "$tool" || true
tail -n +$((logged + 1)) "$work/sim.log" | grep -q '^mx33sim: 33001 <- ' ||
    fail "the simulator saw no frame from the installed program's device library"
cmp "$root/$share/config.xml" "$data/.shipped/config.xml" || fail "no base copy of config.xml"

step "The installed tree is unchanged"
find "$root" -printf '%p %s %T@\n' | sort >"$work/tree-after.txt"
diff -u "$work/tree-before.txt" "$work/tree-after.txt" || fail "the programs wrote into the installed tree"
echo "package test passed"
