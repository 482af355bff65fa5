#!/usr/bin/env bash
# End-to-end tests of 2D physics in the player, read back from screenshots.
#
# The 2D physics bundle (content/Physics2DBundle): an orthographic camera (size 5, 160x160:
# 16 pixels a unit) at (0, 0, -10) over black; on the left a grey 4 x 1 ground with a
# polygon collider, its top at y -3; on the right an edge collider from (0.5, -3) to
# (4.5, -3) over a blue strip without a collider; a red and a green 1 x 1 box (polygon
# collider and 2D rigid body) dropped from y 0 onto each. At rest (frame 60) each box sits
# on its ground's top (rows 112..127; the two contact skins less the linear slop lift it by
# 0.015, a quarter of a pixel), the red over columns 32..47 and the green over 112..127. The
# jobs bundle runs the same scene with "useMultithreading" on: the same pixels. Each box's
# script logs its landing with the other collider's name and a normal pointing at itself;
# the green one's script first hands its polygon collider a path count of -1 and null
# points, which raise and leave the collider as it was (it still lands). At rest the red
# box's probe casts a ray down from 3 units above it through the scripts' 2D query: it meets
# the box's top 2.5 units down, then the ground. A tap on the red box at rest reaches its
# script's OnMouseDown through the cameras' 2D picking, and its pointer-down handler through
# the event system's Physics2DRaycaster on the camera. Above the ground, a 4 x 4 sprite of
# four coloured pixels (red, green / blue, white; 0.5 pixels a unit) centred on (-2.5, 3)
# gets an edge collider from its script at start: added beside the renderer, the edge spans
# the sprite's width through its centre, so rays cast down 1.75 either side of it meet it 3
# units down (the collider's own unit segment would leave both to the ground). At (2.5, 3) the
# same sprite is drawn sliced at 6 x 1 over a polygon collider that follows the renderer's
# tiling: its 4 x 4 outline becomes the drawn 6 x 1, so rays cast down 2.75 either side of it
# (outside the sprite's own square) meet its top 2.5 units down, and the centre ray meets the
# top there too (the square's top would be 1 unit down).
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"

check_rest() {
    while read -r x y r g b; do
        message=$(near "$1" "$x" "$y" "$r" "$g" "$b" 2) || fail "$(basename "$1"): $message"
    done <<'CASES'
20 20 255 0 0
60 20 0 255 0
20 50 0 0 255
60 50 255 255 255
4 20 0 0 0
76 20 0 0 0
40 111 0 0 0
40 112 255 0 0
40 127 255 0 0
40 128 128 128 128
31 120 0 0 0
32 120 255 0 0
47 120 255 0 0
48 120 0 0 0
120 111 0 0 0
120 112 0 255 0
120 127 0 255 0
120 128 0 0 255
111 120 0 0 0
112 120 0 255 0
127 120 0 255 0
128 120 0 0 0
CASES
}

for bundle in Physics2DBundle Physics2DJobsBundle; do
    [ -f "$BUNDLES/$bundle.app/Data/level0" ] || { echo "no baked bundle at $BUNDLES/$bundle.app"; exit 1; }
done

cat >"$WORK/tap.ks" <<'SCRIPT'
wait 61
tap 40 120
wait log OnMouseDown max 30
wait log "[Physics2D] pointer down Red" max 30
SCRIPT
if run serial 0 --bundle "$BUNDLES/Physics2DBundle.app" --home "$WORK/home-serial" --screen 160x160@1 \
    --script "$WORK/tap.ks" --screenshot "60:$WORK/serial.png"; then
    expect_line "errors=0 exit=0"
    expect_line "[Probe] OnMouseDown frame="
    expect_line "[Physics2D] Red frame=60 ray down hits=2 first=Red distance=2.50 second=Ground"
    expect_line "[Physics2D] pointer down Red by Main Camera frame="
    expect_line "[Physics2D] Sign side ray x=-1.75 first=Sign distance=3.00"
    expect_line "[Physics2D] Sign side ray x=1.75 first=Sign distance=3.00"
    expect_line "[Physics2D] Tiled side ray x=-2.75 first=Tiled distance=2.50"
    expect_line "[Physics2D] Tiled side ray x=2.75 first=Tiled distance=2.50"
    expect_line "[Physics2D] Tiled frame=60 ray down hits=3 first=Tiled distance=2.50"
    check_rest "$WORK/serial.png"
    expect_line "[Collision2D] Red OnCollisionEnter2D other=Ground contacts=2 normal=(0.00, 1.00)"
    expect_line "[Collision2D] Ground OnCollisionEnter2D other=Red contacts=2 normal=(0.00, -1.00)"
    expect_line "[Collision2D] Green OnCollisionEnter2D other=Edge contacts=2 normal=(0.00, 1.00)"
    expect_order "[Collision2D] Green pathCount -1: ArgumentException" "[Collision2D] Green SetPath null: ArgumentNullException" \
        "[Collision2D] Green OnCollisionEnter2D"
    expect_count "OnCollisionEnter2D other=" 3
    expect_no_line "OnCollisionExit2D"
fi

if run jobs 0 --bundle "$BUNDLES/Physics2DJobsBundle.app" --home "$WORK/home-jobs" --frames 60 --screen 160x160@1 \
    --screenshot "60:$WORK/jobs.png"; then
    expect_line "host: frames=60 errors=0 exit=0"
    check_rest "$WORK/jobs.png"
    expect_line "[Collision2D] Green OnCollisionEnter2D other=Edge contacts=2 normal=(0.00, 1.00)"
fi

finish_cases "physics2d tests passed"
