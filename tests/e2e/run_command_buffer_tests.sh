#!/usr/bin/env bash
# End-to-end test of command buffers (content/CommandBufferBundle): a perspective camera
# 10 units from a white quad of 2 x 2 units at the origin, on a 240 x 320 screen (about 27.7
# pixels per unit: the quad covers the middle 56 pixels). Its CommandBufferProbe attaches
# "Probe Mesh" at AfterForwardOpaque, drawing a green unit quad at (-3, 2) (pixels 23..51 x
# 91..119), and "Probe Blit" at AfterEverything, clearing a temporary render texture to blue
# and blitting it into the 40-pixel square at the bottom left; it removes both on its tenth
# Update. The screenshot of frame 5 shows both pictures beside the white quad, the one of frame
# 15 only the quad.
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
POINTS=(120 160 37 105 20 300 200 40 41 299 20 278)
picture() {
    local white=$1 green=$2 blue=$3
    printf '%s\n' "240x320" "120,160=$white" "37,105=$green" "20,300=$blue" "200,40=0 0 0 255" \
        "41,299=0 0 0 255" "20,278=0 0 0 255"
}

if run attached-then-removed 0 --bundle "$APP" --home "$WORK/home" --screen 240x320@1 --frames 16 \
    --screenshot "5:$WORK/attached.png" --screenshot "15:$WORK/removed.png"; then
    expect_line "errors=0"
    # A mesh record is 84 bytes; the blit buffer's eight records 248.
    expect_line "[CommandBuffer] attached count=2 bytes=84,248"
    expect_line "[CommandBuffer] removed count=0"
    expect_no_line "RenderingCommandBuffer"
    attached=$("$PNG_PROBE" "$WORK/attached.png" "${POINTS[@]}" 2>&1)
    [ "$attached" = "$(picture "255 255 255 255" "0 255 0 255" "0 0 255 255")" ] || fail "attached: $attached"
    removed=$("$PNG_PROBE" "$WORK/removed.png" "${POINTS[@]}" 2>&1)
    [ "$removed" = "$(picture "255 255 255 255" "0 0 0 255" "0 0 0 255")" ] || fail "removed: $removed"
fi

# The same on the direct device (no client between the buffers and the device).
if run direct-device 0 --bundle "$APP" --home "$WORK/home-direct" --screen 240x320@1 --frames 8 \
    -force-gfx-direct --screenshot "5:$WORK/direct.png"; then
    expect_line "errors=0"
    direct=$("$PNG_PROBE" "$WORK/direct.png" "${POINTS[@]}" 2>&1)
    [ "$direct" = "$(picture "255 255 255 255" "0 255 0 255" "0 0 255 255")" ] || fail "direct: $direct"
fi

finish_cases "all command-buffer cases passed"
