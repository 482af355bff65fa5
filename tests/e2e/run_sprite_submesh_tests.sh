#!/usr/bin/env bash
# End-to-end test of a sprite whose stored mesh is not one indexed sub-mesh:
# content/SpriteSubMeshBundle shows the 2x2 sprite of SpriteBundle above (blue and white below,
# red and green above, 4 x 4 units = 128 x 128 pixels) and, below it, a sprite of the same
# four vertices split into two one-triangle sub-meshes. The split one cannot be drawn: each
# render-node preparation says so, on the main thread, though the nodes are prepared on job
# workers, and every frame draws the whole sprite alone. Direct and behind the render
# thread.
# usage: run_sprite_submesh_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"

WARNING="Incomplete mesh data in Sprite. Please reimport or recreate the Sprite."
for mode in direct threaded; do
    extra=()
    [ $mode = threaded ] && extra=(-force-gfx-mt)
    if run "submesh-$mode" 0 --bundle "$BUNDLES/SpriteSubMeshBundle.app" --home "$WORK/$mode-home" --frames 3 \
        --screen 160x90@2 --frame-stats --screenshot "1:$WORK/$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        # Every frame's preparation says it before the frame is counted.
        expect_order "$WARNING" "frame 1:" "$WARNING" "frame 2:" "$WARNING" "frame 3:"
        expect_line "frame 1: draw calls 1, batches 1, triangles 2, vertices 4"
        probe "$mode" "$WORK/$mode.png" "58 48=255 0 0" "122 48=0 255 0" "58 112=0 0 255" "122 112=255 255 255" \
            "58 208=0 0 0" "122 208=0 0 0" "58 272=0 0 0" "122 272=0 0 0"
    fi
done

finish_cases "sprite sub-meshes: all cases passed"
