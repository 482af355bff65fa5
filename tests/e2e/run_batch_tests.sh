#!/usr/bin/env bash
# End-to-end test of batching: one baked scene (content/BatchBundle/Batch.scene.json) of 200
# sprite renderers of one sprite (flips and tints mixed), 200 quads of one mesh, 50 line
# renderers and 10 trails of one material, baked twice: BatchBundle with dynamic batching on
# and the sprite and quad materials' instancing variants enabled, BatchNodesBundle with both
# off (every renderer drawn node by node). The orthographic camera (size 5 on the
# 1280-pixel-high screen: 128 pixels per unit, the origin at pixel (360, 640)) sees the
# sprites in 20 columns of 36 pixels from x = 18 and 10 rows from y = 32 (32 pixels wide,
# one texel a quadrant), the lines every 14 pixels from x = 17 between y = 416 and 608, the
# quads on the sprites' columns in rows from y = 672, and the trails every 72 pixels from
# x = 36, rising from y = 1248 at 1.5 units per second.
#
# Batched: the sprites draw instanced in 2 draws (128 instances, the arrays' length, then
# 72), the quads too, the 50 lines in one draw of one triangle list and the trails in one
# more: 6 draw calls in 6 batches, 402 instances (a draw without instancing counts one);
# node by node 460 draws of one batch each. Both count the same triangles and vertices.
# Both runs give the same picture, pixel for pixel at every probe inside every object and in
# the background (the count of differing pixels elsewhere is reported; they may only lie on
# edges). The Metal device records the same draw and instance counts as OpenGL ES.
# usage: run_batch_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_COMPARE
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
PNG_COMPARE=$4
source "$(dirname "$0")/player_test_lib.sh"

frame_stats() { grep -E '^frame [0-9]+: draw calls' "$1"; }
FRAMES=30
BATCHED_STATS="frame 1: draw calls 6, batches 6, triangles 920, vertices 1840, instances 402"
NODES_STATS="frame 1: draw calls 460, batches 460, triangles 920, vertices 1840, instances 460"

declare -A gles_stats
for bundle in BatchBundle BatchNodesBundle; do
    if run "$bundle-gles" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/$bundle-home" --frames $FRAMES \
        --screen 1280x720@1 --frame-stats --screenshot "$FRAMES:$WORK/$bundle.png"; then
        expect_line "errors=0"
        expect_no_line "Instancing:"
        expect_no_line "Setting to default shader"
        if [ "$bundle" = BatchBundle ]; then
            expect_line "$BATCHED_STATS"
        else
            expect_line "$NODES_STATS"
        fi
        gles_stats[$bundle]=$(frame_stats "$out")
    fi
done

# Probes: four texels of every sprite, the middle of every quad, line and trail, and the
# background between the groups.
points=()
for j in $(seq 0 9); do
    for i in $(seq 0 19); do
        x=$((18 + 36 * i))
        y=$((32 + 36 * j))
        points+=($((x - 9)) $((y - 9)) $((x + 8)) $((y - 9)) $((x - 9)) $((y + 8)) $((x + 8)) $((y + 8)))
        points+=("$x" $((672 + 36 * j)))
    done
done
for k in $(seq 0 49); do points+=($((17 + 14 * k)) 512); done
for t in $(seq 0 9); do points+=($((36 + 72 * t)) 1184); done
points+=(360 390 360 630 10 1270 700 1100 700 640)
probe_count=$((${#points[@]} / 2))

case=batched-picture
if [ -f "$WORK/BatchBundle.png" ] && [ -f "$WORK/BatchNodesBundle.png" ]; then
    result=$("$PNG_COMPARE" "$WORK/BatchBundle.png" "$WORK/BatchNodesBundle.png" "${points[@]}" 2>&1)
    same=$(grep -c '=same$' <<<"$result")
    if [ "$same" -ne "$probe_count" ]; then
        grep '=differs' <<<"$result" | head -5
        fail "$case: $same of $probe_count probes match"
    fi
    summary=$(tail -1 <<<"$result")
    case $summary in
    "differing "*" off-edge 0") echo "$case: $probe_count probes match; $summary" ;;
    *) fail "$case: $summary" ;;
    esac
else
    fail "$case: missing screenshots"
fi

# The Metal device: the same draws and instances in every frame.
for bundle in BatchBundle BatchNodesBundle; do
    if run "$bundle-metal" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/$bundle-metal-home" --frames $FRAMES \
        --screen 1280x720@1 --frame-stats -force-metal; then
        expect_line "GfxDevice: renderer Metal (16)"
        expect_line "errors=0"
        [ -n "${gles_stats[$bundle]:-}" ] && [ "$(frame_stats "$out")" = "${gles_stats[$bundle]}" ] ||
            fail "$bundle: the Metal frame statistics differ from OpenGL ES"
    fi
done

finish_cases "batching: all cases passed"
