#!/usr/bin/env bash
# End-to-end test of what death sub-emitters inherit, on content/ParticleInheritBundle: the
# orthographic camera of the particle render bundle (32 pixels per unit, the origin at pixel
# (90, 160)) over black, and two parents that burst one white particle at 0 s living 0.3 s
# (dead by frame 10), each dying into a sub-emitter of four white particles on a ring of
# radius 1 (32 pixels) around the death point:
#   Reddening   at (-1.5, 2.5) (pixel (42, 80)), size 0.5, its colour over lifetime white up
#               to half its life and red after: white at frame 3, red at frame 6. Its
#               children (RedChildren, size 0.5) inherit its colour: four red squares of 16
#               pixels around (42, 80) at frame 15, the parent gone
#   Shrinking   at (1.5, 2.5) (pixel (138, 80)), start size 2, its size over lifetime a ramp
#               from 1 to 0.25: over 40 pixels wide at frame 3, half a unit when it dies. Its
#               children (SmallChildren, start size 1) inherit its size: four white squares
#               of 16 pixels (not 64, their parent's start size) around (138, 80) at frame 15
#   Lasting     at (0, -2.5) (pixel (90, 240)), not drawn, one particle living 2 s whose birth
#               sub-emitter LastingChildren (size 1, lifetime 0.5 s, 40 a second over its 0.1 s)
#               inherits its lifetime: the children born over its first 0.1 s take 0.5 s times
#               the 2 s down to 1.9 s it has left, so they stand at (90, 240) until about 1 s
#               (frame 24 shows them; a share of the life left would have ended them by 0.6 s)
#               and are gone by frame 39
# usage: run_particle_inherit_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/ParticleInheritBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked particle inherit bundle at $APP"; exit 1; }

# run_of IMAGE COLOUR AXIS FROM TO FIXED: how many pixels of COLOUR ("R G B") lie along a row
# (AXIS x, FIXED the row) or a column (AXIS y, FIXED the column) from FROM to TO.
run_of() {
    local image=$1 colour=$2 axis=$3 from=$4 to=$5 fixed=$6 points=() i
    for ((i = from; i <= to; ++i)); do
        if [ "$axis" = x ]; then points+=("$i" "$fixed"); else points+=("$fixed" "$i"); fi
    done
    "$PNG_PROBE" "$image" "${points[@]}" | grep -c "=$colour 255"
}

# about NAME GOT WANT: GOT is WANT within 1 (a particle's edge may fall on a pixel's middle).
about() {
    [ $(($2 - $3)) -le 1 ] && [ $(($3 - $2)) -le 1 ] || fail "$1: $2 pixels, expected $3"
}

if run inherit 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 39 \
    --screenshot "3:$WORK/f3.png" --screenshot "6:$WORK/f6.png" --screenshot "15:$WORK/f15.png" \
    --screenshot "24:$WORK/f24.png" --screenshot "39:$WORK/f39.png"; then
    expect_line "host: frames=39 errors=0 exit=0"
    probe "parents while alive" "$WORK/f3.png" "42 80=255 255 255" "138 80=255 255 255"
    wide=$(run_of "$WORK/f3.png" "255 255 255" x 90 179 80)
    [ "$wide" -gt 40 ] || fail "the shrinking parent is $wide pixels wide at frame 3, expected over 40"
    probe "the reddening parent turned red" "$WORK/f6.png" "42 80=255 0 0"
    probe "the parents are gone" "$WORK/f15.png" "42 80=0 0 0" "138 80=0 0 0" "126 80=0 0 0" "138 68=0 0 0"
    probe "red children of the red parent" "$WORK/f15.png" "10 80=255 0 0" "74 80=255 0 0" "42 48=255 0 0" \
        "42 112=255 0 0"
    about "red children across row 80" "$(run_of "$WORK/f15.png" "255 0 0" x 0 89 80)" 32
    [ "$(run_of "$WORK/f15.png" "255 255 255" x 0 89 80)" -eq 0 ] || fail "white children beside the red parent"
    probe "children of the shrunk parent" "$WORK/f15.png" "106 80=255 255 255" "170 80=255 255 255" \
        "138 48=255 255 255" "138 112=255 255 255"
    about "a small child across" "$(run_of "$WORK/f15.png" "255 255 255" x 114 162 48)" 16
    about "a small child down" "$(run_of "$WORK/f15.png" "255 255 255" y 24 72 138)" 16
    probe "children of the lasting parent" "$WORK/f3.png" "90 240=255 255 255"
    probe "they live on the parent's seconds left" "$WORK/f24.png" "90 240=255 255 255"
    probe "and end" "$WORK/f39.png" "90 240=0 0 0"
fi

finish_cases "all particle inheritance cases passed"
