#!/usr/bin/env bash
# End-to-end test of sprites that differ only in their secondary textures:
# content/SpriteSecondaryBundle shows two sprites of one texture and one material, side by side,
# with dynamic batching on. Each sprite names a secondary texture "_MainTex" (red on the left,
# green on the right), which stands in for the main texture while it draws. Sprites of other
# secondary textures must not share a batch, which would draw both with the first one's: the
# left square is red and the right one green, direct and behind the render thread.
# usage: run_sprite_secondary_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"

for mode in direct threaded; do
    extra=()
    [ $mode = threaded ] && extra=(-force-gfx-mt)
    if run "secondary-$mode" 0 --bundle "$BUNDLES/SpriteSecondaryBundle.app" --home "$WORK/$mode-home" --frames 3 \
        --screen 160x90@2 --frame-stats --screenshot "2:$WORK/$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        probe "$mode" "$WORK/$mode.png" "45 160=255 0 0" "135 160=0 255 0" "90 160=0 0 0" "45 60=0 0 0"
    fi
done

finish_cases "sprite secondary textures: all cases passed"
