#!/usr/bin/env bash
# End-to-end test of trails and lines stored with a scene: the trail bundle
# (content/TrailBundle) has an orthographic camera (size 5 on the 320-pixel-high screen:
# 32 pixels per unit, the origin at pixel (90, 160)), a baked line renderer from (-2, 3) to
# (2, 3) a quarter unit wide, and an object with a baked trail renderer (the built-in
# vertex-colour UI shader, white, a width multiplier of half a unit, points living one
# second) that a behaviour moves up from y = -8 at three units per second of game time.
# Ninety frames in (the headless clock's frames are about 1/30 s of game time: 2.92 s), the
# ribbon runs from the head at y = 0.76 down to where its points are one second old,
# y = -2.24; below that the points have expired, above the head nothing was drawn yet. The
# trail's bounds hold the head and the oldest point still kept (the tail is cut between it
# and the next), widened by half the width multiplier (0.5).
# usage: run_trail_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/TrailBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked trail bundle at $APP"; exit 1; }

if run moving-trail 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 92 \
    --screenshot "90:$WORK/trail.png"; then
    expect_line "[Trail] time=1.00 start=0.50 end=0.50 visible=True head=0.76 bounds=-2.69..1.01"
    expect_line "errors=0"
    # On the ribbon: the centre line from just below the head to near the tail, and 4 pixels
    # off it. Off the ribbon: above the head, below the tail, and 10 pixels to the side.
    # The line: along its middle row (64) from end to end, and not past its ends or edges.
    probe=$("$PNG_PROBE" "$WORK/trail.png" 90 140 90 180 90 215 86 180 94 200 \
        90 115 90 250 90 290 78 180 102 200 \
        30 64 90 64 150 64 90 61 90 67 20 64 160 64 90 56 90 72 2>&1)
    expected="180x320
90,140=255 255 255 255
90,180=255 255 255 255
90,215=255 255 255 255
86,180=255 255 255 255
94,200=255 255 255 255
90,115=0 0 0 255
90,250=0 0 0 255
90,290=0 0 0 255
78,180=0 0 0 255
102,200=0 0 0 255
30,64=255 255 255 255
90,64=255 255 255 255
150,64=255 255 255 255
90,61=255 255 255 255
90,67=255 255 255 255
20,64=0 0 0 255
160,64=0 0 0 255
90,56=0 0 0 255
90,72=0 0 0 255"
    [ "$probe" = "$expected" ] || fail "picture: $probe"
fi

finish_cases "all trail cases passed"
