#!/usr/bin/env bash
# Starts the standalone program on a virtual display, checks from a screenshot that its window
# shows the editor, then asks the program to quit (SIGINT, the framework's quit request on Linux)
# and expects it to exit cleanly.
# Usage: standalone-smoke.sh <path to the Varnotte program> [<folder for the screenshot and log>]
set -euo pipefail

program="$1"
workDir="${2:-$(mktemp -d)}"
mkdir -p "$workDir"

if [ "${VARNOTTE_SMOKE_IN_XVFB:-}" != 1 ]; then
    exec env VARNOTTE_SMOKE_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$program" "$workDir"
fi

fail()
{
    echo "standalone smoke test: $*" >&2
    [ -f "$workDir/program.log" ] && sed 's/^/  program: /' "$workDir/program.log" >&2
    exit 1
}

# A home of its own, so the program's settings file starts empty and stays out of the user's.
home="$workDir/home"
rm -rf "$home"
mkdir -p "$home"
screenshot="$workDir/screenshot.png"
rm -f "$screenshot"

HOME="$home" "$program" >"$workDir/program.log" 2>&1 &
pid=$!
trap 'kill -KILL "$pid" 2>/dev/null || true' EXIT

window=""
for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || fail "the program exited before showing its window"
    window="$(xwininfo -root -tree 2>/dev/null | awk '/"Varnotte"/ { print $1; exit }')"
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || fail "no window named Varnotte appeared"

# Give the editor's timers a few ticks to fill in the band texts and paint.
sleep 2
import -window root "$screenshot"

size="$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')"
read -r width height <<<"$size"
[ "$width" -ge 1180 ] && [ "$height" -ge 720 ] || fail "window is ${width} x ${height}, smaller than the editor"

spread="$(convert "$screenshot" -colorspace Gray -format '%[fx:standard_deviation]' info:)"
awk -v s="$spread" 'BEGIN { exit !(s > 0.03) }' || fail "the screenshot is blank (grey spread $spread)"

# The editor paints the unlit segments of its gain-reduction meter in a flat colour of its own:
# 20 segments of about 20 x 5 pixels.
countColour()
{
    convert "$screenshot" -alpha off -fill black +opaque "$1" -fill white -opaque "$1" \
        -format '%[fx:round(mean * w * h)]' info:
}
meterPixels="$(countColour '#20282E')"
[ "$meterPixels" -ge 1000 ] || fail "the editor's meter is not on screen ($meterPixels meter pixels)"

kill -INT "$pid"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "the program did not quit within 20 s of the quit request"

trap - EXIT
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program exited with status $status"

echo "standalone smoke test: window ${width} x ${height}, $meterPixels meter pixels, clean exit; screenshot in $screenshot"
