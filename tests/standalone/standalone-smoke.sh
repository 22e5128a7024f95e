#!/usr/bin/env bash
# Starts the standalone program on a virtual display, checks from a screenshot that its window
# shows the editor, types "nan" and a number beyond any float into knobs' text boxes and checks
# that the program still answers, then asks the program to quit (SIGINT, the framework's quit
# request on Linux) and expects it to exit cleanly.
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

# Typed text that is no number must leave the program answering: a value that never equals
# itself once kept the message thread going round the slider's value updates for good.
# Editor positions are given in its 1180 x 720 design frame; the editor fills the window's
# width inside the frame border and sits at its bottom, below the title and notice bars.
frameBorder=4
editorWidth=$((width - 2 * frameBorder))
windowPoint()
{
    awk -v x="$1" -v y="$2" -v w="$editorWidth" -v h="$height" -v b="$frameBorder" \
        'BEGIN { s = w / 1180; printf "%d %d", b + x * s, h - b - 720 * s + y * s }'
}
rootWindows() { xwininfo -root -children | awk '/children:/ { print $1; exit }'; }
# Percentage of one core the program used over the next 2 s.
busyPercent()
{
    local before
    before="$(awk '{ print $14 + $15 }' "/proc/$pid/stat")"
    sleep 2
    echo $(( ($(awk '{ print $14 + $15 }' "/proc/$pid/stat") - before) * 100 / (2 * $(getconf CLK_TCK)) ))
}

# Measured against the program's own steady load, which a sanitized build makes much higher.
idleBusy="$(busyPercent)"

# Types text and Return into the text box below a knob, centred at design x and y 613: one click
# opens it for typing. Its picture before and after shows that the typing reached it (the value
# it shows changes).
typeIntoKnobBox()
{
    local knob="$1" centreX="$2" text="$3" boxX boxY boxLeft boxTop boxRight boxBottom crop changedPixels
    read -r boxX boxY <<<"$(windowPoint "$centreX" 613)"
    read -r boxLeft boxTop <<<"$(windowPoint $((centreX - 30)) 605)"
    read -r boxRight boxBottom <<<"$(windowPoint $((centreX + 30)) 621)"
    crop="$((boxRight - boxLeft))x$((boxBottom - boxTop))+${boxLeft}+${boxTop}"
    import -window "$window" -crop "$crop" +repage "$workDir/$knob-box-before.png"
    xdotool mousemove --window "$window" "$boxX" "$boxY" click 1
    sleep 0.5
    xdotool type --delay 50 "$text"
    xdotool key Return
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "the program exited after '$text' was typed into the $knob knob's text box"
    import -window "$window" -crop "$crop" +repage "$workDir/$knob-box-after.png"
    changedPixels="$(compare -metric AE "$workDir/$knob-box-before.png" "$workDir/$knob-box-after.png" null: 2>&1 || true)"
    [ "${changedPixels%%.*}" -ge 20 ] 2>/dev/null ||
        fail "typing into the $knob knob's text box changed nothing on screen ($changedPixels pixels)"
}

typeIntoKnobBox Threshold 367 nan
# An exponent beyond an int's range: the framework's own number reader overflows on it, which
# stops a sanitized build.
typeIntoKnobBox Ratio 513 1e9999999999

busy="$(busyPercent)"
[ "$busy" -lt $((idleBusy + 40)) ] ||
    fail "the program keeps a core ${busy}% busy (${idleBusy}% before) after text was typed into knobs' text boxes"

# A further click must still be handled: the detector box opens its menu in a window of its own.
windowsBefore="$(rootWindows)"
read -r menuX menuY <<<"$(windowPoint 153 299)"
xdotool mousemove --window "$window" "$menuX" "$menuY" click 1
menuOpened=0
for _ in $(seq 1 25); do
    [ "$(rootWindows)" -gt "$windowsBefore" ] && { menuOpened=1; break; }
    sleep 0.2
done
[ "$menuOpened" -eq 1 ] || fail "the program did not answer a click within 5 s after text was typed into knobs' text boxes"
xdotool key Escape
sleep 0.5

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

echo "standalone smoke test: window ${width} x ${height}, $meterPixels meter pixels, answers after typed 'nan' and '1e9999999999' (${idleBusy}% then ${busy}% busy), clean exit; screenshot in $screenshot"
