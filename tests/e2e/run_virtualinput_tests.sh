#!/usr/bin/env bash
# End-to-end test of the on-screen controls on the VirtualInput bundle
# (content/VirtualInputBundle), in one run on a 400 x 300 landscape screen at scale 1 (canvas
# units are pixels): scripted touches drive a drag stick (reach 100) on the default horizontal and
# vertical axes, a press button on the "Throttle" axis (target 1, rate 3: one step of 3 x 1/30
# per pointer event at the frame clock's 30 fps), a UI event bridge holding the "Fire" button
# while pressed, and a swipe pad on "PadX" and "PadY" (gains 2 and 1, centre fixed). A logger
# reads every value back through the registry and logs each change.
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
screenshot $WORK/rest.png
wait 1
quit
SCRIPT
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
    if [ -s "$WORK/stick.png" ] && [ -s "$WORK/rest.png" ]; then
        # The stick (50 wide, light grey) drawn where the drag took it, 100 right and 40 up of
        # its home, and back home after the release.
        probe stick-dragged "$WORK/stick.png" "160 50=229 229 229" "60 90=0 0 0"
        probe stick-home "$WORK/rest.png" "60 90=229 229 229" "160 50=0 0 0"
    else
        fail "no screenshots of the stick"
    fi
fi

finish_cases "all on-screen control cases passed"
