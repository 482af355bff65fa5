#!/usr/bin/env bash
# End-to-end test of custom vertex streams on mesh particles, on
# content/ParticleCustomStreamBundle: an orthographic camera (size 5 on the 320-pixel-high
# screen: 32 pixels per unit, the origin at pixel (90, 160)) over black, and four systems that
# each burst one white cube particle of size 1, at x -1.5 and +1.5, y 1.5 (GPU instancing
# off) and y -1.5 (on). Their material's shader colours each vertex by the first four floats
# of its stream record; the custom-data module gives each particle its first vector as a
# colour, (1, 0.2, 0.6) on the left and (0.2, 1, 0.6) on the right. The left renderers list
# position and CustomA4, so the record follows the position; the right ones list the colour
# too, which comes before the record. Each cube shows its particle's vector exactly, edge to
# edge: drawn as the default vertex, or with the record declared where it does not lie, the
# shader would read the mesh's UVs or the colour's bytes instead. On OpenGL ES 3.0 the
# instance stream has no room for the record, so the instanced renderers are baked too; on
# 3.1 they are drawn instanced, each copy's record following its instance record in the
# structured buffer.
set -u
PLAYER=$1
APP=$2/ParticleCustomStreamBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked custom-stream particle bundle at $APP"; exit 1; }

# The squares: x 26..57 (left) and 122..153 (right), y 96..127 (baked) and 192..223
# (instanced); black one pixel outside each.
streams() {
    local image=$1 path y top bottom
    for path in baked:112 instanced:208; do
        y=${path#*:}
        top=$((y - 16))
        bottom=$((y + 15))
        probe "${path%%:*}: record after the position" "$image" "42 $y=255 51 153" "26 $y=255 51 153" \
            "57 $y=255 51 153" "42 $top=255 51 153" "42 $bottom=255 51 153" "25 $y=0 0 0" "58 $y=0 0 0" \
            "42 $((top - 1))=0 0 0" "42 $((bottom + 1))=0 0 0"
        probe "${path%%:*}: record after the colour" "$image" "138 $y=51 255 153" "122 $y=51 255 153" \
            "153 $y=51 255 153" "138 $top=51 255 153" "138 $bottom=51 255 153" "121 $y=0 0 0" "154 $y=0 0 0" \
            "138 $((top - 1))=0 0 0" "138 $((bottom + 1))=0 0 0"
    done
}

if run streams 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 3 --frame-stats \
    --screenshot "3:$WORK/streams.png"; then
    expect_line "host: frames=3 errors=0 exit=0"
    expect_line "frame 3: draw calls 4, batches 4, triangles 48, vertices 32, instances 4"
    expect_no_line "Particles: instance records in one structured buffer"
    streams "$WORK/streams.png"
fi

STRUCTURED=$WORK/structured.app
rm -rf "$STRUCTURED"
cp -r "$APP" "$STRUCTURED"
echo "gles-context-level=3.1" >>"$STRUCTURED/Data/boot.config"
if run structured 0 --bundle "$STRUCTURED" --home "$WORK/home" --screen 160x90@2 --frames 3 --frame-stats \
    --screenshot "3:$WORK/structured.png"; then
    expect_line "host: frames=3 errors=0 exit=0"
    expect_line "Context level  <OpenGL ES 3.1>"
    expect_line "frame 3: draw calls 4, batches 4, triangles 48, vertices 32, instances 4"
    expect_count "Particles: instance records in one structured buffer of 32" 2
    streams "$WORK/structured.png"
fi

finish_cases "all custom-stream particle cases passed"
