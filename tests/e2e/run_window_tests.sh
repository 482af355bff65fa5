#!/usr/bin/env bash
# End-to-end tests of the player's window under a virtual X server, with the studio bundle
# (content/Studio, landscape) at 1920 x 1080: the window opens at the size --screen gives, a
# mouse stroke (XTest through xdotool) lands under the pointer, and after a resize to
# 1600 x 1200 the picture keeps its aspect between black bars (1600 x 900 at y 150) and a
# stroke still lands under the pointer. The window's own pixels are read back (window_grab)
# beside the frames the player captured. Every step waits for the player's own line.
# usage: run_window_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE WINDOW_GRAB
set -u
PLAYER=$1
APP=$2/Studio.app
WORK=$3
PNG_PROBE=$4
WINDOW_GRAB=${5:-}
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked studio bundle at $APP"; exit 1; }

RED="255 0 0"
BLACK="0 0 0"

# near_all NAME PNG "X Y" ...: each pixel is within 40 of red (the window's picture is
# scaled with filtering, so a stroke's middle is red and its edges blend).
near_all() {
    local name=$1 png=$2 p why
    shift 2
    for p in "$@"; do
        # shellcheck disable=SC2086
        why=$(near "$png" $p 255 0 0 40) || fail "$name: $why"
    done
}

if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xdotool >/dev/null 2>&1 ||
    ! command -v xwininfo >/dev/null 2>&1 || [ -z "$WINDOW_GRAB" ]; then
    echo "skipped: window cases (no xvfb-run, xdotool, xwininfo or window_grab)"
    finish_cases "all window cases skipped"
    exit 0
fi

# Stroke 1 (red, the starting colour) goes in at 1920 x 1080, window pixels = screen points:
# (700, 400) to (900, 450). Stroke 2 goes in after the resize at window pixels (600, 720) to
# (750, 720): through the letterbox (x * 1.2, (y - 150) * 1.2) the screen's points
# (720, 684) to (900, 684).
case=window-letterbox
out="$WORK/$case.log"
seed_studio_home "$WORK/home" "$APP"
cat >"$WORK/window.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] stroke 1 ended" max 100000
wait 2
screenshot $WORK/frame-1920.png
wait log "[Studio] stroke 2 ended" max 100000
wait 2
screenshot $WORK/frame-letterbox.png
wait 1
quit
SCRIPT
{
    echo '#!/usr/bin/env bash'
    echo "E2E_WAIT_SECONDS=$E2E_WAIT_SECONDS"
    declare -f wait_for_line
    cat <<DRIVE
"$PLAYER" --bundle "$APP" --home "$WORK/home" --window --screen 1920x1080@1 --frame-stats --script "$WORK/window.ks" &
player=\$!
step() {
    wait_for_line "$out" "\$1" \$player && return
    echo "drive: the player never logged '\$1'"
    kill \$player 2>/dev/null
    wait \$player
    exit 1
}
# A person's drag spreads over frames: each point goes in, then the case waits until two
# more frames have started (--frame-stats prints each frame's number), so every point is
# a point of the stroke.
last_frame() { sed -n 's/^frame \\([0-9]*\\): draw calls.*/\\1/p' "$out" | tail -1; }
drag_to() {
    local f
    f=\$(last_frame)
    xdotool mousemove "\$1" "\$2"
    step "frame \$((f + 2)): draw calls"
}
window_size() { xwininfo -id "\$1" | awk '/Width:/ { w = \$2 } /Height:/ { h = \$2 } END { print w "x" h }'; }
step "[Studio] ready"
wid=\$(xdotool search --name '^kolvi-player\$' | head -1)
echo "window size \$(window_size "\$wid")"
xdotool mousemove 700 400 mousedown 1
step "[Studio] stroke 1 began"
for x in 725 750 775 800 825 850 875 900; do drag_to \$x \$((400 + (x - 700) / 4)); done
xdotool mouseup 1
step "[Studio] stroke 1 ended"
step "screenshot written to $WORK/frame-1920.png"
"$WINDOW_GRAB" "\$wid" "$WORK/window-1920.png" >/dev/null
xdotool windowsize "\$wid" 1600 1200
step "hostkit: window resized to 1600x1200"
step "eagl: window 1600x1200 shows the 1920x1080 picture at 0,150 as 1600x900"
echo "window size \$(window_size "\$wid")"
xdotool mousemove 600 720 mousedown 1
step "[Studio] stroke 2 began"
for x in 625 650 675 700 725 750; do drag_to \$x 720; done
xdotool mouseup 1
step "[Studio] stroke 2 ended"
step "screenshot written to $WORK/frame-letterbox.png"
"$WINDOW_GRAB" "\$wid" "$WORK/window-letterbox.png" >/dev/null
wait \$player
DRIVE
} >"$WORK/drive.sh"
chmod +x "$WORK/drive.sh"
timeout "$E2E_RUN_SECONDS" xvfb-run -a -s "-screen 0 1920x1200x24" "$WORK/drive.sh" >"$out" 2>&1
code=$?
if [ "$code" -ne 0 ]; then
    fail "exit $code, expected 0"
else
    expect_order "hostkit: window opened at 1920x1080" "eagl: window 1920x1080 shows the 1920x1080 picture at 0,0 as 1920x1080" \
        "window size 1920x1080" "[Studio] stroke 1 ended" "hostkit: window resized to 1600x1200" \
        "window size 1600x1200" "[Studio] stroke 2 ended"
    expect_line "[Studio] stroke 1 began colour=255 0 0"
    expect_line "errors=0"
    # What the person saw: the first stroke under the pointer's path at full size...
    near_all window-1920 "$WORK/window-1920.png" "750 412" "800 425" "850 437"
    # ...then the whole picture scaled into 1600 x 900 between black bars: the first stroke
    # moved with it, the second under the pointer's path in the resized window.
    probe bars "$WORK/window-letterbox.png" "800 20=$BLACK" "800 149=$BLACK" "800 1050=$BLACK" "800 1180=$BLACK"
    near_all window-letterbox "$WORK/window-letterbox.png" "667 504" "620 720" "675 720" "730 720"
    # What the screen itself got: stroke 2 at the screen points the letterbox maps to, the
    # screen still 1920 x 1080.
    probe frame-letterbox "$WORK/frame-letterbox.png" "800 425=$RED" "750 684=$RED" "850 684=$RED"
    size=$("$PNG_PROBE" "$WORK/frame-letterbox.png" | head -1)
    [ "$size" = "1920x1080" ] || fail "the screen's frame after the resize is $size, expected 1920x1080"
fi

# Without --screen the window takes the bundle's orientation: the studio is landscape, so its
# window is the device's screen turned on its side (wider than tall) by the first frame, and
# the picture fills it without bars.
case=window-orientation
out="$WORK/$case.log"
seed_studio_home "$WORK/home-orientation" "$APP"
cat >"$WORK/orientation.ks" <<SCRIPT
wait log "[Home] ready" max 60s
wait 2
quit
SCRIPT
{
    echo '#!/usr/bin/env bash'
    echo "E2E_WAIT_SECONDS=$E2E_WAIT_SECONDS"
    declare -f wait_for_line
    cat <<DRIVE
"$PLAYER" --bundle "$APP" --home "$WORK/home-orientation" --window --script "$WORK/orientation.ks" &
player=\$!
wait_for_line "$out" "[Home] ready" \$player || { echo "drive: the player never logged '[Home] ready'"; kill \$player; wait \$player; exit 1; }
wid=\$(xdotool search --name '^kolvi-player\$' | head -1)
xwininfo -id "\$wid" | awk '/Width:/ { w = \$2 } /Height:/ { h = \$2 } END { print "window size " w "x" h }'
"$WINDOW_GRAB" "\$wid" "$WORK/window-orientation.png" >/dev/null
wait \$player
DRIVE
} >"$WORK/drive-orientation.sh"
chmod +x "$WORK/drive-orientation.sh"
timeout "$E2E_RUN_SECONDS" xvfb-run -a -s "-screen 0 1920x1200x24" "$WORK/drive-orientation.sh" >"$out" 2>&1
code=$?
if [ "$code" -ne 0 ]; then
    fail "exit $code, expected 0"
else
    read -r w h < <(sed -n 's/^window size \([0-9]*\)x\([0-9]*\)$/\1 \2/p' "$out" | tail -1)
    [ -n "${w:-}" ] && [ "$w" -gt "$h" ] || fail "the window is ${w:-?}x${h:-?}, expected landscape"
    expect_line "hostkit: window resized to ${w}x${h}"
    grabbed=$("$PNG_PROBE" "$WORK/window-orientation.png" | head -1)
    [ "$grabbed" = "${w}x${h}" ] || fail "the window's pixels are $grabbed, expected ${w}x${h}"
    # Every picture shown fills the window: the first frame is already landscape.
    shown=$(grep -E '^eagl: window [0-9]+x[0-9]+ shows' "$out" | head -1)
    [ "$shown" = "eagl: window ${w}x${h} shows the ${w}x${h} picture at 0,0 as ${w}x${h}" ] ||
        fail "the first picture shown: '$shown', expected the ${w}x${h} window filled"
    expect_line "errors=0"
fi

# The window's wheel (button 4 turns it away from the person) is one frame's scroll of the
# legacy input, as a script's `scroll 0 1` is.
case=window-wheel
out="$WORK/$case.log"
cat >"$WORK/wheel.ks" <<SCRIPT
wait log "[Keys] frame=" max 600
wait 2
quit
SCRIPT
{
    echo '#!/usr/bin/env bash'
    echo "E2E_WAIT_SECONDS=$E2E_WAIT_SECONDS"
    declare -f wait_for_line
    cat <<DRIVE
"$PLAYER" --bundle "$2/UIBundle.app" --home "$WORK/home-wheel" --window --screen 400x300@2 --script "$WORK/wheel.ks" &
player=\$!
wait_for_line "$out" "[UI] texts ready" \$player || { echo "drive: the player never logged '[UI] texts ready'"; kill \$player; wait \$player; exit 1; }
wid=\$(xdotool search --name '^kolvi-player\$' | head -1)
xdotool mousemove --window "\$wid" 100 100 click 4
wait \$player
DRIVE
} >"$WORK/drive-wheel.sh"
chmod +x "$WORK/drive-wheel.sh"
timeout "$E2E_RUN_SECONDS" xvfb-run -a -s "-screen 0 1920x1200x24" "$WORK/drive-wheel.sh" >"$out" 2>&1
code=$?
if [ "$code" -ne 0 ]; then
    fail "exit $code, expected 0"
else
    expect_line "scroll=0.0,1.0 wheel=0.10"
fi

finish_cases "all window cases passed"
