#!/usr/bin/env bash
# End-to-end test of scripts reading and writing particles on content/ParticleScriptBundle: the
# orthographic camera of the particle render bundle (32 pixels per unit, the origin at pixel
# (90, 160)) over black, and the system Rewritten bursting six white particles of size 0.5 at
# the origin at 0 s, without speed, living 5 s. Its ParticleRewriter, after the update of
# frame 3, reads them through ParticleSystem.GetParticles (all six; two from offset 4; one
# from offset 5 into room for eight; none from offset 6), is refused a null array
# (ArgumentNullException) and a negative offset (ArgumentOutOfRangeException), and writes
# them back through SetParticles laid out along y 2 (pixel row 96, rows 88..103) at x -2.5,
# -1.5, ... (pixels 10, 42, 74, 106, 138 and 170, each 16 pixels wide: cx - 8 .. cx + 7) in
# red, green, blue, yellow, cyan and magenta; its array holds eight records, yet the count
# stays six. On frame 8 it reads the two from offset 3 and writes them back with no life
# left: from then on the yellow and cyan ones are gone and the others stay where they were
# (the screenshots are of frames 5 and 10). The system Looping does the same in the looping
# ring buffer (loop range 0.2 to 0.8, room for the six) along y -2 (pixel row 224, rows
# 216..231): the ended particles die there too instead of looping on.
# usage: run_particle_script_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/ParticleScriptBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked particle script bundle at $APP"; exit 1; }

# square IMAGE NAME CX COLOUR [CY]: the particle's 16-pixel square about (CX, CY) (row 96 when
# not given) has the colour at its centre and corners, black one pixel outside.
square() {
    local image=$1 name=$2 cx=$3 colour=$4 cy=${5:-96}
    probe "$name" "$image" "$cx $cy=$colour" "$((cx - 8)) $((cy - 8))=$colour" "$((cx + 7)) $((cy + 7))=$colour" \
        "$((cx - 9)) $cy=0 0 0" "$((cx + 8)) $cy=0 0 0" "$cx $((cy - 9))=0 0 0" "$cx $((cy + 8))=0 0 0"
}

if run script 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 12 \
    --screenshot "5:$WORK/arranged.png" --screenshot "10:$WORK/ended.png"; then
    expect_line "host: frames=12 errors=0 exit=0"
    expect_line "[ParticleScript] Rewritten read=6 range=2 tail=1 past=0"
    expect_line "[ParticleScript] Rewritten null=ArgumentNullException negative=ArgumentOutOfRangeException"
    expect_line "[ParticleScript] Rewritten frame=4 count=6 x=-2.50,-1.50,-0.50,0.50,1.50,2.50"
    expect_line "[ParticleScript] Rewritten frame=9 count=4 x=-2.50,-1.50,-0.50,2.50"
    square "$WORK/arranged.png" red 10 "255 0 0"
    square "$WORK/arranged.png" green 42 "0 255 0"
    square "$WORK/arranged.png" blue 74 "0 0 255"
    square "$WORK/arranged.png" yellow 106 "255 255 0"
    square "$WORK/arranged.png" cyan 138 "0 255 255"
    square "$WORK/arranged.png" magenta 170 "255 0 255"
    # Nothing is left at the origin, where the burst put them.
    probe "the burst's place" "$WORK/arranged.png" "90 160=0 0 0"
    square "$WORK/ended.png" "red, after" 10 "255 0 0"
    square "$WORK/ended.png" "green, after" 42 "0 255 0"
    square "$WORK/ended.png" "blue, after" 74 "0 0 255"
    square "$WORK/ended.png" "magenta, after" 170 "255 0 255"
    probe "the ended particles" "$WORK/ended.png" "106 96=0 0 0" "138 96=0 0 0"
    expect_line "[ParticleScript] Looping frame=4 count=6 x=-2.50,-1.50,-0.50,0.50,1.50,2.50"
    expect_line "[ParticleScript] Looping frame=9 count=4 x=-2.50,-1.50,-0.50,2.50"
    square "$WORK/arranged.png" "looping yellow" 106 "255 255 0" 224
    square "$WORK/arranged.png" "looping cyan" 138 "0 255 255" 224
    for left in "red 10 255 0 0" "green 42 0 255 0" "blue 74 0 0 255" "magenta 170 255 0 255"; do
        read -r colour cx r g b <<<"$left"
        square "$WORK/ended.png" "looping $colour, after" "$cx" "$r $g $b" 224
    done
    probe "the looping ring's ended particles" "$WORK/ended.png" "106 224=0 0 0" "138 224=0 0 0"
fi

finish_cases "all particle script cases passed"
