#!/usr/bin/env bash
# End-to-end test of mesh particles past what 16-bit indices address, on
# content/ParticleWideIndexBundle: an orthographic camera (size 5 on the 320-pixel-high
# screen: 32 pixels per unit, the origin at pixel (90, 160)) over black, and one system that
# bursts 8,200 cyan cube particles of size 0.5 at the origin, drawn from baked vertices
# (GPU instancing off). The cube has 8 vertices and 12 triangles, so the particles need
# 65,600 vertices: past the 65,535 of 16-bit indices, which would leave all but 8,191 of
# them out with a warning. The device takes 32-bit indices, so all of them are drawn in one
# draw: --frame-stats gives 98,400 triangles and 65,600 vertices, and nothing is reported.
set -u
PLAYER=$1
APP=$2/ParticleWideIndexBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked wide-index particle bundle at $APP"; exit 1; }

if run wide 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 3 --frame-stats \
    --screenshot "3:$WORK/wide.png"; then
    expect_line "host: frames=3 errors=0 exit=0"
    expect_line "frame 3: draw calls 1, batches 1, triangles 98400, vertices 65600, instances 1"
    expect_no_line "Mesh particle system has too many vertices"
    expect_no_line "Trying to render a mesh with 32 bit indices"
    # The cubes' square x 82..97, y 152..167, and black one pixel outside it.
    probe "wide mesh particles" "$WORK/wide.png" "90 160=0 255 255" "82 160=0 255 255" "97 160=0 255 255" \
        "90 152=0 255 255" "90 167=0 255 255" "81 160=0 0 0" "98 160=0 0 0" "90 151=0 0 0" "90 168=0 0 0"
fi

finish_cases "all wide-index particle cases passed"
