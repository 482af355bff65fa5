#!/usr/bin/env bash
# End-to-end test of the shape module's texture on a mesh, on content/ParticleShapeTextureBundle:
# the orthographic camera of the particle render bundle (32 pixels per unit, the origin at pixel
# (90, 160)) over black, and two systems that burst two white particles of size 0.5 (16 pixels)
# at 0 s, one on each vertex of the mesh Pair, (-1, 0) and (1, 0) about the system. The texture
# Halves is red on its left half and blue on its right; Pair's first texture coordinate set puts
# both vertices on the red half, its second puts the right-hand vertex on the blue half:
#   FirstSet   at (0, 2), sampling by set 0: two red particles, at pixels (58, 96) and (122, 96)
#   SecondSet  at (0, -2), sampling by set 1: red at (58, 224), blue at (122, 224)
# usage: run_particle_shape_texture_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/ParticleShapeTextureBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked particle shape texture bundle at $APP"; exit 1; }

if run shape-texture 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 5 \
    --screenshot "5:$WORK/f5.png"; then
    expect_line "host: frames=5 errors=0 exit=0"
    probe "set 0: both vertices red" "$WORK/f5.png" "58 96=255 0 0" "122 96=255 0 0" "90 96=0 0 0"
    probe "set 1: the right-hand vertex blue" "$WORK/f5.png" "58 224=255 0 0" "122 224=0 0 255" "90 224=0 0 0"
fi

finish_cases "all particle shape texture cases passed"
