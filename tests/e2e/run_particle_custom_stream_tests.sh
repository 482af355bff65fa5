#!/usr/bin/env bash
# End-to-end test of custom vertex streams on mesh particles, on
# content/ParticleCustomStreamBundle: an orthographic camera (size 5 on the 320-pixel-high
# screen: 32 pixels per unit, the origin at pixel (90, 160)) over black, and two systems that
# each burst one white cube particle of size 1 (drawn from baked vertices), at x -1.5 and
# +1.5. Their material's shader colours each vertex by the first four floats of its stream
# record; the custom-data module gives each particle its first vector as a colour, (1, 0.2,
# 0.6) and (0.2, 1, 0.6). The first renderer lists position and CustomA4, so the record
# follows the position; the second lists the colour too, which comes before the record. Each
# cube shows its particle's vector exactly, edge to edge: drawn as the default vertex, or with
# the record declared where it does not lie, the shader would read the mesh's UVs or the
# colour's bytes instead.
set -u
PLAYER=$1
APP=$2/ParticleCustomStreamBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked custom-stream particle bundle at $APP"; exit 1; }

if run streams 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 3 --frame-stats \
    --screenshot "3:$WORK/streams.png"; then
    expect_line "host: frames=3 errors=0 exit=0"
    # The left cube's square x 26..57, y 144..175, the right one's x 122..153; black one pixel
    # outside each.
    probe "record after the position" "$WORK/streams.png" "42 160=255 51 153" "26 160=255 51 153" \
        "57 160=255 51 153" "42 144=255 51 153" "42 175=255 51 153" "25 160=0 0 0" "58 160=0 0 0" \
        "42 143=0 0 0" "42 176=0 0 0"
    probe "record after the colour" "$WORK/streams.png" "138 160=51 255 153" "122 160=51 255 153" \
        "153 160=51 255 153" "138 144=51 255 153" "138 175=51 255 153" "121 160=0 0 0" "154 160=0 0 0" \
        "138 143=0 0 0" "138 176=0 0 0"
fi

finish_cases "all custom-stream particle cases passed"
