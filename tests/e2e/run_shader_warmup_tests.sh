#!/usr/bin/env bash
# End-to-end test of shader variant warm-up on content/WarmUpBundle (the unlit quads scene,
# whose graphics settings preload one variant collection): before the first frame the
# collection's variants are drawn once, so their programs exist when the scene first draws
# them: two unlit variants (plain, and instanced: drawn once per instancing batch size) and
# three lit ones (base, base with screen-space shadows, add);
# a listed pass type no pass of the shader has draws nothing. The picture is the quads
# scene's own: the invisible triangles leave nothing on screen. A script on the camera then
# reads the collection, warms one of its own and every loaded shader.
# usage: run_shader_warmup_tests.sh PLAYER BUNDLES_DIR WORKDIR
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
source "$(dirname "$0")/player_test_lib.sh"

run quads 0 --bundle "$BUNDLES/QuadsBundle.app" --home "$WORK/home-quads" --screen 320x240@1 --frames 3 \
    --screenshot "2:$WORK/quads.png"

for mode in threaded direct; do
    extra=()
    [ "$mode" = direct ] && extra=(-force-gfx-direct)
    if run "warmup-$mode" 0 --bundle "$BUNDLES/WarmUpBundle.app" --home "$WORK/home-$mode" --screen 320x240@1 \
        --frames 3 --screenshot "2:$WORK/warmup-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        expect_count "Warmed up 5 shader variant passes of preloaded collection 'Preload'" 1
        expect_order "Warmed up 5 shader variant passes of preloaded collection 'Preload'" "host: splash state 3 at frame 1"
        # Scripts see the preloaded collection warmed (its two shaders, six variants listed),
        # a collection of their own warm once, and every loaded shader warm up.
        expect_line "[WarmUp] preloaded warmed=True shaders=2 variants=6"
        expect_line "[WarmUp] new warmed=False shaders=0"
        expect_line "[WarmUp] new after warm-up warmed=True"
        expect_line "[WarmUp] all shaders warmed"
        expect_order "Warmed up 5 shader variant passes of preloaded collection 'Preload'" "[WarmUp] preloaded warmed=True"
        grep -qE "^Warmed up [1-9][0-9]* shader variant passes of the loaded shaders" "$out" ||
            fail "no warm-up of the loaded shaders"
        cmp -s "$WORK/quads.png" "$WORK/warmup-$mode.png" || fail "the picture differs from the quads scene's"
    fi
done
finish_cases "all shader warm-up cases passed"
