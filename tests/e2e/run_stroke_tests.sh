#!/usr/bin/env bash
# End-to-end tests of strokes: the stroke bundle (content/StrokeBundle) has an orthographic
# camera (size 5 on the 320-pixel-high screen: 32 pixels per unit) and a behaviour that
# turns each drag into a line renderer of the built-in vertex-colour UI shader, green,
# half a unit (16 pixels) wide. A scripted drag, and a real mouse drag in a window under a
# virtual X server, must both leave the stroke along the drag in the picture.
# The scene also has a behaviour that, on Start, draws a red chevron with a line renderer
# out of the main camera's view and renders it through a second, disabled orthographic
# camera (blue background) into a 64 x 64 render texture, reads that back into a texture,
# compares every pixel away from the stroke's edges with the stroke and clear colours, and
# round-trips the texture through PNG. Its line must be exact, and the main camera's frames
# after it must still show the strokes.
# usage: run_stroke_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/StrokeBundle.app
FIELD=$2/StrokeFieldBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
for bundle in "$APP" "$FIELD"; do
    [ -f "$bundle/Data/level0" ] || { echo "no baked stroke bundle at $bundle"; exit 1; }
done

# The drag in screen pixels (top-left origin): right from (40, 80) to (140, 80), then down
# to (140, 240). Pixels on the stroke are green; pixels 10 or more away from it, and past
# its ends, keep the clear colour.
PROBE_LINE="[LineProbe] under=255,0,0,255 away=0,0,255,255 corner=0,0,255,255 checked=3220 wrong=0 png=same 64x64"

check_stroke() {
    local png=$1 what=$2
    local probe expected
    probe=$("$PNG_PROBE" "$png" 90 80 60 84 120 76 140 160 136 200 144 120 \
        90 60 90 100 120 160 160 160 28 80 140 256 60 200 10 10 2>&1)
    expected="180x320
90,80=0 255 0 255
60,84=0 255 0 255
120,76=0 255 0 255
140,160=0 255 0 255
136,200=0 255 0 255
144,120=0 255 0 255
90,60=0 0 0 255
90,100=0 0 0 255
120,160=0 0 0 255
160,160=0 0 0 255
28,80=0 0 0 255
140,256=0 0 0 255
60,200=0 0 0 255
10,10=0 0 0 255"
    [ "$probe" = "$expected" ] || fail "$what: $probe"
}

# A scripted drag (view points are half pixels): the behaviour logs the stroke it built,
# from the first touch to the last, in world units.
cat >"$WORK/drag.ks" <<SCRIPT
wait 2
down 1 20 40
wait 1
move 1 70 40 over 10
wait 1
move 1 70 120 over 10
wait 1
up 1
wait 2
screenshot $WORK/stroke.png
SCRIPT
if run scripted-drag 0 --bundle "$APP" --home "$WORK/home1" --screen 160x90@2 --script "$WORK/drag.ks"; then
    expect_line "[Stroke] points=21 first=(-1.56, 2.50) last=(1.56, -2.50) bounds=(0.00, 0.00)"
    expect_line "$PROBE_LINE"
    expect_no_line "Setting to default shader"
    expect_line "errors=0"
    check_stroke "$WORK/stroke.png" "scripted drag"
fi

# A press and a move that reach the player before one frame: the stroke still starts
# where the finger went down (the move comes a frame later).
cat >"$WORK/press-move.ks" <<SCRIPT
wait 2
down 1 20 40
move 1 70 40
wait 1
up 1
wait 2
SCRIPT
if run press-and-move-in-one-frame 0 --bundle "$APP" --home "$WORK/home3" --screen 160x90@2 \
    --script "$WORK/press-move.ks"; then
    expect_order "[Stroke] point 1 at (-1.56, 2.50)" "[Stroke] point 2 at (1.56, 2.50)" \
        "[Stroke] points=2 first=(-1.56, 2.50) last=(1.56, 2.50)"
    expect_line "errors=0"
fi

# A drawing of 100 strokes of 100 points (content/StrokeFieldBundle) drawn headless for
# 300 frames: each present keeps at most two frames in flight, so the resident memory
# the player reports stays flat once the drawing is up (the driver queued every frame
# the software rasteriser had not finished, tens of MiB over these frames).
if run flat-memory 0 --bundle "$FIELD" --home "$WORK/home4" --screen 320x180@2 --frames 300 \
    --rss-at 100 --rss-at 300; then
    expect_line "[StrokeField] strokes=100 points=100"
    expect_line "errors=0"
    early=$(sed -n 's/^host: rss at frame 100: \([0-9]*\) KiB$/\1/p' "$out")
    late=$(sed -n 's/^host: rss at frame 300: \([0-9]*\) KiB$/\1/p' "$out")
    if [ -z "$early" ] || [ -z "$late" ]; then
        fail "no resident memory reported at frames 100 and 300"
    elif [ $((late - early)) -gt 8192 ]; then
        fail "resident memory grew from $early KiB at frame 100 to $late KiB at frame 300"
    fi
fi

# The same drag with the mouse in a window (XTest through xdotool), paced by the wall
# clock: the window opens portrait as the screen is given (90 x 160 points at scale 2, the
# same screen as 160x90@2 headless) and sits at the root's origin of the virtual screen, so
# root coordinates are window pixels. Each step waits for the player's own acknowledgement (the scene
# running, then each point of the stroke), so the drag is exact however busy the machine
# is; the player's script takes the picture after the stroke ended and ends the run.
if command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1; then
    case=window-drag
    out="$WORK/window.log"
    cat >"$WORK/window.ks" <<SCRIPT
wait log "[Stroke] points="
screenshot $WORK/window.png
SCRIPT
    {
        echo '#!/usr/bin/env bash'
        declare -f wait_for_line
        cat <<DRAG
"$PLAYER" --bundle "$APP" --home "$WORK/home2" --window --screen 90x160@2 --script "$WORK/window.ks" &
player=\$!
step() {
    wait_for_line "$out" "\$1" \$player && return
    echo "drag: the player never logged '\$1'"
    kill \$player 2>/dev/null
    wait \$player
    exit 1
}
step "[LineProbe]"
xdotool mousemove 40 80 mousedown 1
n=1
step "[Stroke] point 1 at"
for x in \$(seq 50 10 140); do n=\$((n + 1)); xdotool mousemove \$x 80; step "[Stroke] point \$n at"; done
for y in \$(seq 96 16 240); do n=\$((n + 1)); xdotool mousemove 140 \$y; step "[Stroke] point \$n at"; done
xdotool mouseup 1
wait \$player
DRAG
    } >"$WORK/drag.sh"
    chmod +x "$WORK/drag.sh"
    timeout "$E2E_RUN_SECONDS" xvfb-run -a -s "-screen 0 640x480x24" "$WORK/drag.sh" >"$out" 2>&1
    code=$?
    if [ "$code" -ne 0 ]; then
        fail "exit $code, expected 0"
    else
        expect_line "[Stroke] points=21 first=(-1.56, 2.50) last=(1.56, -2.50)"
        expect_line "$PROBE_LINE"
        [ -s "$WORK/window.png" ] || fail "no screenshot through the window path"
        [ -s "$WORK/window.png" ] && check_stroke "$WORK/window.png" "mouse drag"
    fi
else
    echo "skipped: window-drag (no xvfb-run or xdotool)"
fi

finish_cases "all stroke cases passed"
