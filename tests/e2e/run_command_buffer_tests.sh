#!/usr/bin/env bash
# End-to-end test of command buffers (content/CommandBufferBundle): a perspective camera
# 10 units from a white quad of 2 x 2 units at the origin, on a 240 x 320 screen (about 27.7
# pixels per unit: the quad covers the middle 56 pixels). Its CommandBufferProbe attaches
# "Probe Mesh" at AfterForwardOpaque, drawing a green unit quad at (-3, 2) (pixels 23..51 x
# 91..119), "Probe Instanced" at AfterForwardOpaque, drawing two yellow instances of it at (3, 2)
# and (3, -3) (centred on pixels 203,105 and 203,243) with one instanced draw, and "Probe Blit"
# at AfterEverything, clearing a temporary render texture to blue and blitting it into the
# 40-pixel square at the bottom left; it removes them on its tenth Update. The screenshot of
# frame 5 shows the three pictures beside the white quad, the one of frame 15 only the quad.
#
# The light command-buffer bundle (content/LightCommandBufferBundle) is the cascade scene
# (see run_lighting_tests.sh; its sun's map has one cascade) with a LightCommandBufferProbe
# on the sun: at the light's AfterShadowMapPass one buffer for cascade 0 and one for the spot
# pass clear the map's depth, and at AfterShadowMap, the end of the whole map, a third one for
# cascade 3 does the same. The first runs, so frame 2 shows no shadow; the spot light's never
# runs on the sun; the third runs although the sun's map has one cascade (the whole map's event
# carries every cascade's bit), so frame 15, after the first is removed (tenth Update), still
# shows none; once the third is removed too (twentieth Update) frame 25 shows the near (rows
# 287..305) and far (rows 45..65) shadows again.
# usage: run_command_buffer_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/CommandBufferBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked command-buffer bundle at $APP"; exit 1; }

# Probes: the white quad, the buffer's mesh, the blit square, the background, and just past
# the blit square's corner (right, top).
POINTS=(120 160 37 105 20 300 200 40 41 299 20 278 203 105 203 243)
picture() {
    local white=$1 green=$2 blue=$3 yellow=$4
    printf '%s\n' "240x320" "120,160=$white" "37,105=$green" "20,300=$blue" "200,40=0 0 0 255" \
        "41,299=0 0 0 255" "20,278=0 0 0 255" "203,105=$yellow" "203,243=$yellow"
}

if run attached-then-removed 0 --bundle "$APP" --home "$WORK/home" --screen 240x320@1 --frames 16 \
    --screenshot "5:$WORK/attached.png" --screenshot "15:$WORK/removed.png"; then
    expect_line "errors=0"
    # A mesh record is 84 bytes, an instanced one 20; the blit buffer's eight records 248.
    expect_line "[CommandBuffer] attached count=3 bytes=84,20,248"
    expect_line "[CommandBuffer] removed count=0"
    expect_no_line "RenderingCommandBuffer"
    attached=$("$PNG_PROBE" "$WORK/attached.png" "${POINTS[@]}" 2>&1)
    [ "$attached" = "$(picture "255 255 255 255" "0 255 0 255" "0 0 255 255" "255 255 0 255")" ] || fail "attached: $attached"
    removed=$("$PNG_PROBE" "$WORK/removed.png" "${POINTS[@]}" 2>&1)
    [ "$removed" = "$(picture "255 255 255 255" "0 0 0 255" "0 0 0 255" "0 0 0 255")" ] || fail "removed: $removed"
fi

# The same on the direct device (no client between the buffers and the device).
if run direct-device 0 --bundle "$APP" --home "$WORK/home-direct" --screen 240x320@1 --frames 8 \
    -force-gfx-direct --screenshot "5:$WORK/direct.png"; then
    expect_line "errors=0"
    direct=$("$PNG_PROBE" "$WORK/direct.png" "${POINTS[@]}" 2>&1)
    [ "$direct" = "$(picture "255 255 255 255" "0 255 0 255" "0 0 255 255" "255 255 0 255")" ] || fail "direct: $direct"
fi

LIGHT_APP=$2/LightCommandBufferBundle.app
light_picture() {
    printf '%s\n' "240x320" "120,295=$1" "120,290=$1" "120,55=$1" "120,50=$1" "120,275=157 157 157 255"
}
for mode in threaded direct; do
    extra=()
    [ "$mode" = direct ] && extra=(-force-gfx-direct)
    if run "light-$mode" 0 --bundle "$LIGHT_APP" --home "$WORK/home-light-$mode" --frames 26 --screen 160x120@2 \
        --screenshot "2:$WORK/light-$mode.png" --screenshot "15:$WORK/light-map-$mode.png" \
        --screenshot "25:$WORK/light-removed-$mode.png" "${extra[@]}"; then
        expect_line "errors=0"
        expect_line "[LightCommandBuffer] attached count=3"
        expect_line "[LightCommandBuffer] removed count=2"
        expect_line "[LightCommandBuffer] map buffer removed count=1"
        cleared=$("$PNG_PROBE" "$WORK/light-$mode.png" 120 295 120 290 120 55 120 50 120 275 2>&1)
        [ "$cleared" = "$(light_picture "157 157 157 255")" ] || fail "light buffer ($mode): $cleared"
        map=$("$PNG_PROBE" "$WORK/light-map-$mode.png" 120 295 120 290 120 55 120 50 120 275 2>&1)
        [ "$map" = "$(light_picture "157 157 157 255")" ] || fail "whole-map buffer ($mode): $map"
        removed=$("$PNG_PROBE" "$WORK/light-removed-$mode.png" 120 295 120 290 120 55 120 50 120 275 2>&1)
        [ "$removed" = "$(light_picture "67 67 67 255")" ] || fail "light buffers removed ($mode): $removed"
    fi
done

finish_cases "all command-buffer cases passed"
