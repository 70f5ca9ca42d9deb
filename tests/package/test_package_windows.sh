#!/usr/bin/env bash
# The Windows installer, under wine, as a user meets it: installed without questions for this user
# alone, with the programs in their layout, the Start menu folder and the Apps entry; the installed
# programs run and keep the user's files in %APPDATA%, never in the installed tree; the
# uninstaller removes all it installed and leaves the user's folder.
# Usage: test_package_windows.sh INSTALLER WINE_RUN  (WINEPREFIX names the wine prefix)
set -euo pipefail
installer=$1
wine_run=$2
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() { echo "== $*"; }
run() { "$wine_run" "$@" | tr -d '\r'; }

profile=$WINEPREFIX/drive_c/users/$(id -un)
installed="$profile/AppData/Local/Programs/e-Torq MX33 Service Tool"
data=$profile/AppData/Roaming/etorq-mx33-tool
menu="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/e-Torq MX33 Service Tool"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\etorq-mx33-tool'
rm -rf "$installed" "$data" "$menu"
trap 'rm -rf "$installed" "$data" "$menu"' EXIT

step "Installing"
# With nothing of this script's output: what wine starts for the installer's windows stays.
"$wine_run" "$installer" /S </dev/null >/dev/null 2>&1 || fail "the installer exited $?"
expected="README.txt
Uninstall.exe
lib/etorq-mx33-tool/KRVINTFC.dll
lib/etorq-mx33-tool/PICBOOT_M.dll
lib/etorq-mx33-tool/eTorqMX33.exe
lib/etorq-mx33-tool/fwloader.exe
share/etorq-mx33-tool/config.xml
share/etorq-mx33-tool/fwloader.INI"
files=$(cd "$installed" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$files" = "$expected" ] || fail "installed files differ: $files"
for link in "e-Torq MX33 Service Tool (command prompt).lnk" README.lnk Uninstall.lnk; do
    [ -f "$menu/$link" ] || fail "no Start menu entry $link"
done
run reg query "$key" >"$WINEPREFIX/../installer-key.txt" || fail "no Apps entry"
grep -q 'DisplayVersion    REG_SZ    ' "$WINEPREFIX/../installer-key.txt" || fail "no version"
grep -q 'QuietUninstallString' "$WINEPREFIX/../installer-key.txt" || fail "no quiet uninstall"
rm -f "$WINEPREFIX/../installer-key.txt"
tree_before=$(cd "$installed" && find . -printf '%p %s %T@\n' | sort)

step "The installed programs"
version=$(run "$installed/lib/etorq-mx33-tool/eTorqMX33.exe" --version)
[[ "$version" == "eTorqMX33 "* ]] || fail "eTorqMX33.exe --version printed $version"
status=0
MX33SIM_PORT=1 run "$installed/lib/etorq-mx33-tool/eTorqMX33.exe" --console list >/dev/null ||
    status=$?
[ "$status" = 3 ] || fail "eTorqMX33.exe --console list without a simulator exited $status"
cmp "$installed/share/etorq-mx33-tool/config.xml" "$data/config.xml" ||
    fail "config.xml was not copied to %APPDATA%"
status=0
run "$installed/lib/etorq-mx33-tool/fwloader.exe" --console >/dev/null || status=$?
[ "$status" = 1 ] || fail "fwloader.exe --console without options exited $status"
cmp "$installed/share/etorq-mx33-tool/fwloader.INI" "$data/fwloader.INI" ||
    fail "fwloader.INI was not copied to %APPDATA%"
tree_after=$(cd "$installed" && find . -printf '%p %s %T@\n' | sort)
[ "$tree_before" = "$tree_after" ] || fail "the programs wrote into the installed tree"

step "Uninstalling"
"$wine_run" "$installed/Uninstall.exe" /S </dev/null >/dev/null 2>&1 ||
    fail "the uninstaller exited $?"
# The uninstaller runs from a copy of itself, which ends after the original: its last step
# removes the Apps entry.
for _ in $(seq 100); do
    run reg query "$key" >/dev/null 2>&1 || break
    sleep 0.1
done
[ ! -e "$installed" ] || fail "left behind: $(cd "$installed" && find .)"
[ ! -e "$menu" ] || fail "the Start menu folder is left"
if run reg query "$key" >/dev/null 2>&1; then
    fail "the Apps entry is left"
fi
[ -f "$data/config.xml" ] || fail "the user's folder was removed"
echo "Windows installer test passed"
