#!/usr/bin/env bash
# End-to-end test of sprite-list texture sheets on mesh particles, on
# content/ParticleMeshSheetBundle: an orthographic camera (size 5 on the 320-pixel-high
# screen: 32 pixels per unit, the origin at pixel (90, 160)) over black, and four systems
# that each burst one white quad-mesh particle of size 1 (the mesh's UVs run 0..1 over it),
# drawn with the alpha-blended material (whose own texture is white) and a sprite-list sheet
# of two sprites of the 2 x 2 sheet texture (bottom row blue, yellow; top row red, green),
# held at frame 0 (the bottom row) or 1 (the red texel). The top two (x -1.5 and 1.5, y 1.5)
# are baked into vertices, the bottom two (y -1.5) drawn instanced. Each mesh keeps its own
# square and maps its UVs into its frame's sprite: frame 0 is blue on its left half and
# yellow on its right, frame 1 red throughout; with the mesh's own UVs it would show the
# whole sheet. The same on an OpenGL ES 3.1 context, where the instances' records come from a
# structured buffer.
set -u
PLAYER=$1
APP=$2/ParticleMeshSheetBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked mesh-sheet particle bundle at $APP"; exit 1; }

# The squares: x 26..57 (frame 0) and 122..153 (frame 1), y 96..127 (baked) and 192..223
# (instanced); black one pixel outside each.
sheets() {
    local image=$1 path y top bottom
    for path in baked:112 instanced:208; do
        y=${path#*:}
        top=$((y - 16))
        bottom=$((y + 15))
        probe "${path%%:*} frame 0" "$image" "26 $top=0 0 255" "41 $bottom=0 0 255" "42 $top=255 255 0" \
            "57 $bottom=255 255 0" "34 $y=0 0 255" "50 $y=255 255 0" "25 $y=0 0 0" "58 $y=0 0 0" \
            "34 $((top - 1))=0 0 0" "50 $((bottom + 1))=0 0 0"
        probe "${path%%:*} frame 1" "$image" "122 $top=255 0 0" "153 $top=255 0 0" "122 $bottom=255 0 0" \
            "153 $bottom=255 0 0" "138 $y=255 0 0" "121 $y=0 0 0" "154 $y=0 0 0" "138 $((top - 1))=0 0 0" \
            "138 $((bottom + 1))=0 0 0"
    done
}

if run sheets 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 3 --frame-stats \
    --screenshot "3:$WORK/sheets.png"; then
    expect_line "host: frames=3 errors=0 exit=0"
    sheets "$WORK/sheets.png"
fi

STRUCTURED=$WORK/structured.app
rm -rf "$STRUCTURED"
cp -r "$APP" "$STRUCTURED"
echo "gles-context-level=3.1" >>"$STRUCTURED/Data/boot.config"
if run structured 0 --bundle "$STRUCTURED" --home "$WORK/home" --screen 160x90@2 --frames 3 --frame-stats \
    --screenshot "3:$WORK/structured.png"; then
    expect_line "host: frames=3 errors=0 exit=0"
    expect_line "Context level  <OpenGL ES 3.1>"
    expect_count "Particles: instance records in one structured buffer of 32" 2
    sheets "$WORK/structured.png"
fi

finish_cases "all mesh-sheet particle cases passed"
