#!/usr/bin/env bash
# Tests the Windows deliverables that scripts/windows-build.sh made, under Wine on a virtual
# display: the files' entry points, imports and version resources; the host test loading the
# module's DLL; and the standalone program starting, showing its window and closing cleanly.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/common.sh"

build="$root/build/windows"
artefacts="$build/Varnotte_artefacts/Release"
module="$artefacts/VST3/Varnotte.vst3/Contents/x86_64-win/Varnotte.vst3"
program="$artefacts/Standalone/Varnotte.exe"
host_test="$build/tests/windows/VarnotteWindowsHostTest_artefacts/Release/VarnotteWindowsHostTest.exe"
close_window="$build/tests/windows/VarnotteCloseWindow.exe"

export WINEPREFIX="$root/build/windows-wine" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ "${1:-}" != "--on-display" ]; then
    [ -f "$module" ] && [ -f "$program" ] || { echo "windows: build first (scripts/windows-build.sh)"; exit 1; }
    cmake --build "$build" --parallel "$jobs" --target VarnotteWindowsHostTest VarnotteCloseWindow
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" --on-display
fi

passed=0
failed=0
# check WHAT COMMAND...: runs the command and counts it as passed when it succeeds.
check()
{
    local what="$1"; shift
    if "$@"; then
        passed=$((passed + 1)); echo "ok    $what"
    else
        failed=$((failed + 1)); echo "FAIL  $what"
    fi
}
trap 'wineserver -k 2>/dev/null || true' EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "windows: creating the Wine prefix"
    wine wineboot --init >/dev/null 2>&1 || true
    wineserver -w
fi

echo "== Windows deliverables: entry points, imports, version resources"
check "deliverables' files" \
    /usr/bin/python3 "$root/tests/windows/check_binaries.py" "$module" "$program" "$WINEPREFIX/drive_c/windows/system32"

echo "== Windows host test under Wine"
check "host test" timeout 600 wine "$host_test"

echo "== Windows standalone program under Wine"
# A fresh start each time: no settings from an earlier run.
rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Varnotte
wine "$program" >"$build/standalone.log" 2>&1 &
pid=$!

# The program's main window: a top-level window titled "Varnotte" of plausible size, mapped.
main_window()
{
    xwininfo -root -tree | awk '/"Varnotte": \("varnotte.exe"/ { split ($5, size, "+"); split (size[1], wh, "x");
                                                               if (wh[1] >= 400 && wh[2] >= 300) print $1 }' | head -n 1
}
window=""
for _ in $(seq 1 120); do
    kill -0 "$pid" 2>/dev/null || break
    window="$(main_window)"
    [ -n "$window" ] && xwininfo -id "$window" | grep -q "IsViewable" && break
    window=""
    sleep 0.5
done
check "standalone program shows its window" test -n "$window"

# Still running a moment later, then closed as a user closes it: WM_CLOSE to its main window
# only. (taskkill would also close the framework's hidden message window, and the program's own
# quit request, posted to that window, could then be lost.)
sleep 2
check "standalone program keeps running" kill -0 "$pid"
import -window root "$build/standalone.png" 2>/dev/null || true
check "standalone program's window takes the close request" wine "$close_window" Varnotte
start_close=$SECONDS
exited=false
# About 10 s from the close request to the exit: with no window manager on the virtual display,
# Wine waits 2 s for each of the five windows (the main one and its four shadows) to be withdrawn.
for _ in $(seq 1 120); do
    kill -0 "$pid" 2>/dev/null || { exited=true; break; }
    sleep 0.5
done
check "standalone program quits within 60 s of closing its window (took $((SECONDS - start_close)) s)" $exited
if $exited; then
    check "standalone program exits with status 0" wait "$pid"
else
    kill "$pid" 2>/dev/null || true
fi
# Closing the window saves the processor state into the settings file.
check "standalone program saves its state on closing" \
    grep -qs 'name="filterState"' "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Varnotte/Varnotte.settings

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
