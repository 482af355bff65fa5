#!/usr/bin/env bash
# End-to-end test of view-aligned mesh particles under views set apart from the camera's
# transform, on content/ParticleCubeBundle: the disabled perspective camera Capture Camera at
# the origin (looking along +z, background grey 0.2) and three systems that each burst one
# flat quad-mesh particle of size 2 (the quad lies in its mesh's x-y plane), aligned to the
# view: red RightQuad at (3, 0, 0) and green FrontQuad at (0, 0, 3) drawn instanced, blue
# UpperQuad at (0, 3, 0) baked into vertices. After frame 3's update ParticleCubeProbe
# renders Capture Camera into a 16-texel cubemap, each face through a view matrix of its own
# while the camera's transform still looks along +z, and logs every face's centre texel.
# Each quad faces the face that sees it, so the +X face shows red, +Y blue and +Z green, the
# other faces the background; a quad turned as the camera's transform is (facing z) would
# lie edge-on in the +X and +Y faces and leave their centres grey. The main camera
# (orthographic, size 8 on the 320-pixel-high screen: 20 pixels per unit, the origin at pixel
# (90, 160)) shows the three quads from the front in the screenshot of frame 4: green about
# (90, 160), red about (150, 160), blue about (90, 100), each 40 pixels wide.
# usage: run_particle_cube_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/ParticleCubeBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked particle cube bundle at $APP"; exit 1; }

if run cube 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 6 \
    --screenshot "4:$WORK/front.png"; then
    expect_line "host: frames=6 errors=0 exit=0"
    expect_line "[ParticleCube] rendered=True +X=255,0,0 -X=51,51,51 +Y=0,0,255 -Y=51,51,51 +Z=0,255,0 -Z=51,51,51"
    probe "the quads from the front" "$WORK/front.png" "90 160=0 255 0" "150 160=255 0 0" "90 100=0 0 255" \
        "90 60=0 0 0" "30 160=0 0 0"
fi

finish_cases "all particle cube cases passed"
