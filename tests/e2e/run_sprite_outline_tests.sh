#!/usr/bin/env bash
# End-to-end test of tight sprite meshes: content/SpriteOutlineBundle's probe paints a 64 x 64
# texture transparent but for an opaque L and creates sprites of it by script. The default
# creation traces the L (grown by one pixel: 7..57 on both axes) into a six-vertex,
# four-triangle mesh whose texture rectangle is the outline's bounds; a full-rectangle
# request and a 31-pixel rectangle keep the quad.
# usage: run_sprite_outline_tests.sh PLAYER BUNDLES_DIR WORKDIR
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
source "$(dirname "$0")/player_test_lib.sh"

for mode in direct threaded; do
    extra=()
    [ $mode = threaded ] && extra=(-force-gfx-mt)
    if run "outline-$mode" 0 --bundle "$BUNDLES/SpriteOutlineBundle.app" --home "$WORK/$mode-home" --frames 3 \
        --screen 320x480@1 "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        expect_line "[Sprite] tight vertices=6 triangles=4 rect=7,7,50,50 padding=7,7,7,7"
        expect_line "[Sprite] full vertices=4 triangles=2 rect=0,0,64,64"
        expect_line "[Sprite] small vertices=4 triangles=2"
    fi
done

# Without the triangulator (a stub folder first on the loader's path holds a file of its name
# that does not load): the bundle runs its frames, the tight sprite's triangulation says once
# which library is missing and why, and the rectangle sprites, which need no triangulation,
# keep their quads.
STUB="$WORK/no-triangulator"
mkdir -p "$STUB"
echo "not a library" >"$STUB/libtess2-tulip-5.4.so"
if LD_LIBRARY_PATH="$STUB" run no-triangulator 0 --bundle "$BUNDLES/SpriteOutlineBundle.app" \
    --home "$WORK/no-triangulator-home" --frames 3 --screen 320x480@1; then
    expect_count "the triangulator library could not be loaded: $STUB/libtess2-tulip-5.4.so" 1
    expect_line "[Sprite] full vertices=4 triangles=2 rect=0,0,64,64"
    expect_line "[Sprite] small vertices=4 triangles=2"
    expect_line "host: frames=3 errors=1 exit=0"
fi

finish_cases "sprite outlines: all cases passed"
