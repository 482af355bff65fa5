#!/usr/bin/env bash
# End-to-end test of particles that follow what moves them, on content/ParticleFollowBundle:
# an orthographic camera (32 pixels per unit, the origin at pixel (90, 160)) over black, and
# two local-space systems that burst once at 0 s, without speed, living 100 s:
#   Stepped   one red particle of size 0.5 at (-2, 3) (the square about pixel (26, 64)); its
#             ParticleMover moves it by 3 along x in LateUpdate of frame 5, after the systems'
#             update: frame 5 already draws it about (122, 64), nothing left at (26, 64)
#   Follower  40 blue particles of size 0.25 on the vertices of the quad mesh (half-size 0.5)
#             of the hidden renderer Carrier, which the shape names; the system itself stands
#             at (2, -4). Carrier stands at (-2, -2) and moves by 3 along x in Update of frame
#             5: the particles are on its corners (26 +- 16, 224 +- 16) at frame 4 and on its
#             new ones (122 +- 16, 224 +- 16) at frame 5, none at the system's own place
#   Spawner   no system until its ParticleSpawner adds one from code at its start and emits 3
#             particles: the system comes with a particle renderer (without a material, so it
#             draws in magenta; it stands below the screen, at (0, -8), away from the probes)
# Time.frameCount is 5 in the player's third frame (the scene's first update counts), so the
# screenshots of frames 2 and 3 are the frame before the moves and the frame of them.
# usage: run_particle_follow_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/ParticleFollowBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked particle follow bundle at $APP"; exit 1; }

# square IMAGE NAME CX CY HALF COLOUR: the particle's square of 2 x HALF pixels about
# (CX, CY) has the colour at its centre and corners, black one pixel outside.
square() {
    local image=$1 name=$2 cx=$3 cy=$4 half=$5 colour=$6
    probe "$name" "$image" "$cx $cy=$colour" "$((cx - half)) $((cy - half))=$colour" \
        "$((cx + half - 1)) $((cy + half - 1))=$colour" "$((cx - half - 1)) $cy=0 0 0" "$((cx + half)) $cy=0 0 0" \
        "$cx $((cy - half - 1))=0 0 0" "$cx $((cy + half))=0 0 0"
}

# corners IMAGE NAME CX: the Follower's four particles about Carrier's corners, its centre dark.
corners() {
    local image=$1 name=$2 cx=$3
    for dx in -16 16; do
        for dy in -16 16; do
            probe "$name ($dx, $dy)" "$image" "$((cx + dx)) $((224 + dy))=0 0 255" \
                "$((cx + dx - 4)) $((224 + dy - 4))=0 0 255" "$((cx + dx + 3)) $((224 + dy + 3))=0 0 255"
        done
    done
    probe "$name, the centre" "$image" "$cx 224=0 0 0"
}

if run follow 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 4 \
    --screenshot "2:$WORK/before.png" --screenshot "3:$WORK/moved.png"; then
    expect_line "host: frames=4 errors=0 exit=0"
    expect_line "[ParticleFollow] Stepped frame=5 x=1.00 y=3.00"
    expect_line "[ParticleFollow] Carrier frame=5 x=1.00 y=-2.00"
    expect_line "[ParticleFollow] Spawner spawned renderer=True count=3"
    square "$WORK/before.png" "stepped, before" 26 64 8 "255 0 0"
    probe "stepped, not yet at its new place" "$WORK/before.png" "122 64=0 0 0"
    corners "$WORK/before.png" "follower, before" 26
    square "$WORK/moved.png" "stepped, drawn where it was moved" 122 64 8 "255 0 0"
    probe "stepped, gone from its old place" "$WORK/moved.png" "26 64=0 0 0"
    corners "$WORK/moved.png" "follower, with the carrier" 122
    probe "follower, none left on the old corners" "$WORK/moved.png" "10 208=0 0 0" "42 208=0 0 0" \
        "10 240=0 0 0" "42 240=0 0 0"
    probe "follower, none at the system's own place" "$WORK/moved.png" "154 288=0 0 0"
fi

finish_cases "all particle follow cases passed"
