#!/usr/bin/env bash
# End-to-end test of the on-screen controls on the VirtualInput bundle
# (content/VirtualInputBundle), in one run on a 400 x 300 landscape screen at scale 1 (canvas
# units are pixels): scripted touches drive a drag stick (reach 100) on the default horizontal and
# vertical axes, a press button on the "Throttle" axis (target 1, rate 3: one step of 3 x 1/30
# per pointer event at the frame clock's 30 fps), a UI event bridge holding the "Fire" button
# while pressed, a swipe pad on "PadX" and "PadY" (gains 2 and 1, centre fixed), and a slider
# whose value feeds the scroll-bar axis "Scroll" (its ends read -1 and 1). Accelerometer samples
# lean the tilt steering's "Lean" axis (full lean at 25 degrees: upright reads 0, 45 degrees
# reads 1); the samples are on the device's axes, which the landscape screen turns (the device's
# -x is the screen's down). The scene has no UI event system of its own: the controls root makes one when it
# starts, and switches on its child, the tilt steering, which the scene leaves inactive. A logger
# reads every value back through the registry and logs each change. The N key then opens the
# camera rigs' scene: a target (tagged "Player", a wire cube) goes round a circle of radius 3 at
# 45 degrees a second; a chase rig finds it by its tag and carries the main camera after it, an
# aim rig turns toward it from a fixed place, and a chase rig with no target stays still; their
# poses are logged at frames 1, 10, 30 and 60 of the scene, with the camera of a wall guard whose
# view back to its pivot a wall blocks.
# usage: run_virtualinput_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/VirtualInputBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked VirtualInput bundle at $APP"; exit 1; }

# Screen positions from the top left: the stick at (60, 90), the fire button at (100, 240), the
# throttle at (200, 240), the pad's centre at (320, 190).
cat >"$WORK/controls.ks" <<SCRIPT
wait log "[VirtualInput] ready" max 300
down 0 60 90
move 0 310 50 over 6
wait log "[VirtualInput] Vertical=0.400" max 300
wait 2
screenshot $WORK/stick.png
wait 1
up 0
wait log "[VirtualInput] Horizontal=0.000" max 300
wait 2
down 0 100 240
wait log "[VirtualInput] Fire down" max 300
up 0
wait log "[VirtualInput] Fire up" max 300
wait 2
down 0 200 240
wait log "[VirtualInput] Throttle=0.100" max 300
up 0
wait log "[VirtualInput] Throttle=0.000" max 300
wait 2
down 0 320 190
move 0 350 160 over 2
wait log "[VirtualInput] PadY=0.447" max 300
up 0
wait log "[VirtualInput] PadY=0.000" max 300
wait 2
tap 110 190
wait log "[VirtualInput] Scroll=1.000" max 300
wait 2
tap 30 190
wait log "[VirtualInput] Scroll=-1.000" max 300
wait 2
accel -1 0 0
wait log "[VirtualInput] Lean=0.000" max 300
accel -0.5 -0.5 0
wait log "[VirtualInput] Lean=1.000" max 300
accel -1 0.25 0
wait log "[VirtualInput] Lean=-0.561" max 300
wait 2
screenshot $WORK/rest.png
wait 1
key n
wait log "[CameraRigs] Idle Rig frame 60" max 300
screenshot $WORK/rigs.png
wait 1
quit
SCRIPT
# pose NAME FRAME: "x y z qx qy qz qw" of the rig's logged pose.
pose() {
    grep -F "[CameraRigs] $1 frame $2 " "$out" | head -1 |
        sed -n 's/.*position=(\([^)]*\)) rotation=(\([^)]*\)).*/\1, \2/p' | tr -d ,
}

check_rigs() {
    local frame
    for frame in 1 10 30 60; do
        [ -n "$(pose "Idle Rig" $frame)" ] || fail "no pose of the idle rig at frame $frame"
        [ "$(pose "Idle Rig" $frame)" = "5.000 0.000 5.000 0.0000 0.0000 0.0000 1.0000" ] ||
            fail "the rig without a target moved by frame $frame: $(pose "Idle Rig" $frame)"
    done
    # The chase rig closes in on the target: 6 apart at the start, within 1 after two seconds,
    # turned toward the target's heading.
    read -r -a t1 <<<"$(pose Target 1)"
    read -r -a c1 <<<"$(pose "Chase Rig" 1)"
    read -r -a t60 <<<"$(pose Target 60)"
    read -r -a c60 <<<"$(pose "Chase Rig" 60)"
    read -r -a a60 <<<"$(pose "Aim Rig" 60)"
    awk -v tx="${t1[0]:-0}" -v tz="${t1[2]:-0}" -v cx="${c1[0]:-0}" -v cz="${c1[2]:-0}" \
        -v Tx="${t60[0]:-0}" -v Tz="${t60[2]:-0}" -v Cx="${c60[0]:-0}" -v Cz="${c60[2]:-0}" -v qy="${c60[4]:-0}" \
        'BEGIN { d1 = sqrt((tx - cx) ^ 2 + (tz - cz) ^ 2); d60 = sqrt((Tx - Cx) ^ 2 + (Tz - Cz) ^ 2)
                 exit !(d1 > 4 && d60 < 1 && qy > 0.3) }' ||
        fail "the chase rig did not follow: frame 1 ${c1[*]} after ${t1[*]}, frame 60 ${c60[*]} after ${t60[*]}"
    # The aim rig (at 0, 2, -8) looks at the target within 5 degrees by frame 60.
    awk -v x="${a60[3]:-0}" -v y="${a60[4]:-0}" -v z="${a60[5]:-0}" -v w="${a60[6]:-1}" \
        -v tx="${t60[0]:-0}" -v ty="${t60[1]:-0}" -v tz="${t60[2]:-0}" \
        'BEGIN { fx = 2 * (x * z + w * y); fy = 2 * (y * z - w * x); fz = 1 - 2 * (x * x + y * y)
                 dx = tx; dy = ty - 2; dz = tz + 8; n = sqrt(dx * dx + dy * dy + dz * dz)
                 exit !((fx * dx + fy * dy + fz * dz) / n > cos(5 * 3.14159265 / 180)) }' ||
        fail "the aim rig does not face the target at frame 60: ${a60[*]} toward ${t60[*]}"
    # The wall guard's camera rests 4 behind its pivot (at 8, 0, 0, facing +z); a wall 0.2 thick
    # stands 2 behind the pivot, so the guard pulls the camera to the wall's near face, 1.9
    # behind, and keeps it there.
    [ "$(pose "Guard Camera" 1)" = "8.000 0.000 -4.000 0.0000 0.0000 0.0000 1.0000" ] ||
        fail "the guarded camera did not start at its rest distance: $(pose "Guard Camera" 1)"
    for frame in 10 30 60; do
        [ "$(pose "Guard Camera" $frame)" = "8.000 0.000 -1.900 0.0000 0.0000 0.0000 1.0000" ] ||
            fail "the wall guard did not hold the camera before the wall at frame $frame: $(pose "Guard Camera" $frame)"
    done
    expect_no_line "Cannot unmarshal"
    # The chase camera sees the target's wire cube ahead and the marker's at the origin.
    [ -s "$WORK/rigs.png" ] || { fail "no screenshot of the rigs"; return; }
    [ "$(ink "$WORK/rigs.png" 100 100 300 298 "26 26 38")" -gt 50 ] || fail "the chase camera shows no cubes"
}

if run controls 0 --bundle "$APP" --home "$WORK/home" --screen 400x300@1 --script "$WORK/controls.ks"; then
    # A drag 250 pixels right and 40 up: the stick stops at its reach on x, 0.4 of it on y.
    expect_order "[VirtualInput] Horizontal=1.000" "[VirtualInput] Horizontal=0.000"
    expect_order "[VirtualInput] Vertical=0.400" "[VirtualInput] Vertical=0.000"
    [ "$(grep -c '^\[VirtualInput\] Horizontal=' "$out")" -ge 3 ] || fail "the stick's axis did not move and return"
    expect_order "[VirtualInput] Fire down" "[VirtualInput] Fire up"
    # Pressed once, lifted once: one step up, one back.
    expect_count "[VirtualInput] Throttle=" 3
    # The pad's finger at 45 degrees, x doubled and the result normalised again.
    expect_order "[VirtualInput] PadX=0.894" "[VirtualInput] PadX=0.000"
    expect_no_line "duplicate"
    expect_count "[VirtualInput] made the event system \"EventSystem\"" 1
    expect_order "[VirtualInput] Scroll=0.000" "[VirtualInput] Scroll=1.000" "[VirtualInput] Scroll=-1.000"
    # Leaning 0.25 to the other side of upright: atan2(-0.25, 1) is -14.04 degrees, -0.561 of
    # the full lean.
    expect_order "[VirtualInput] Lean=0.000" "[VirtualInput] Lean=1.000" "[VirtualInput] Lean=-0.561"
    if [ -s "$WORK/stick.png" ] && [ -s "$WORK/rest.png" ]; then
        # The stick (50 wide, light grey) drawn where the drag took it, 100 right and 40 up of
        # its home, and back home after the release.
        probe stick-dragged "$WORK/stick.png" "160 50=229 229 229" "60 90=0 0 0"
        probe stick-home "$WORK/rest.png" "60 90=229 229 229" "160 50=0 0 0"
    else
        fail "no screenshots of the stick"
    fi
    check_rigs
fi

finish_cases "all on-screen control cases passed"
