#!/usr/bin/env bash
# End-to-end test of constraints (content/ConstraintBundle). An orthographic camera (size 5 on
# the 320-pixel-high picture: 32 pixels a unit, the origin at pixel (120, 160)) sees a white unit
# quad "Target" whose animator moves it from (-3, 1) to (1, 1) over its clip's second, and three
# followers the constraint manager places after the animation, every frame:
#   PositionFollower (red)   a position constraint on the target, offset (0, -3);
#   ParentFollower (green)   a parent constraint on the target, the source's offset (0, 2);
#   AimFollower (blue)       a 3 x 0.5 bar at (3, -3) whose aim constraint turns its +X at the target.
# The table: the target's x at the screenshots of frames 10 and 20 (the frame clock's times
# 0.3203 and 0.6563 s: x = -3 + 4t) gives its columns; the red and green quads take the same
# columns in their own rows, and the bar's axis points at the target. Each quad's colour is
# probed on its edge pixels and the background one pixel outside; the bar along its axis, 6
# pixels beside it (its half width is 8) and the background 11 pixels beside it and past its end.
# usage: run_constraint_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/ConstraintBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked constraint bundle at $APP"; exit 1; }

# quads SHOT LEFT RIGHT: the target, the red and the green quad span columns LEFT..RIGHT.
quads() {
    local shot=$1 l=$2 r=$3
    local m=$(((l + r) / 2))
    local zero="0 0 0"
    probe "$shot" "$WORK/$shot.png" \
        "$l 128=255 255 255" "$r 128=255 255 255" "$((l - 1)) 128=$zero" "$((r + 1)) 128=$zero" \
        "$m 112=255 255 255" "$m 111=$zero" "$m 143=255 255 255" "$m 144=$zero" \
        "$l 224=255 0 0" "$r 224=255 0 0" "$((l - 1)) 224=$zero" "$((r + 1)) 224=$zero" \
        "$m 208=255 0 0" "$m 207=$zero" "$m 239=255 0 0" "$m 240=$zero" \
        "$l 64=0 255 0" "$r 64=0 255 0" "$((l - 1)) 64=$zero" "$((r + 1)) 64=$zero" \
        "$m 48=0 255 0" "$m 47=$zero" "$m 79=0 255 0" "$m 80=$zero"
}

# bar SHOT "ON..." "OFF...": the blue bar covers the ON pixels, the background the OFF ones.
bar() {
    local shot=$1 on=$2 off=$3 points=() x y
    set -- $on
    while [ $# -ge 2 ]; do points+=("$1 $2=0 0 255"); shift 2; done
    set -- $off
    while [ $# -ge 2 ]; do points+=("$1 $2=0 0 0"); shift 2; done
    probe "$shot bar" "$WORK/$shot.png" "${points[@]}"
}

if run followers 0 --bundle "$APP" --home "$WORK/home" --screen 320x240@1 --frames 40 \
    --screenshot "10:$WORK/frame10.png" --screenshot "20:$WORK/frame20.png"; then
    expect_line "errors=0"
    # Frame 10: the target at x = -1.71875 (columns 49..80).
    quads frame10 49 80
    bar frame10 "200 243 196 247 182 227 178 232" "193 251 175 235 176 222"
    # Frame 20: x = -0.375 (columns 92..123); the bar has turned towards it.
    quads frame20 92 123
    bar frame20 "203 240 198 244 187 222 183 226" "194 247 179 229 182 216"
fi

finish_cases "all constraint cases passed"
