#!/usr/bin/env bash
# End-to-end test of screen capture: the trail bundle (content/TrailBundle) has a comet that
# moves every frame and, on its camera, a behaviour that waits for the end of engine frame
# 45 and captures the screen with ScreenCapture.CaptureScreenshotAsTexture, logging the
# texture's size and a hash of its red, green and blue bytes. The player's --screenshot of
# that frame (the host numbers its display-link ticks; the engine's first two frames run
# before the first tick, so engine frame 45 is the host's frame 43) holds the same pixels;
# the frames before and after it do not (the comet has moved).
# usage: run_capture_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/TrailBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked trail bundle at $APP"; exit 1; }

if run capture-at-end-of-frame 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 50 \
    --screenshot "42:$WORK/before.png" --screenshot "43:$WORK/frame.png" --screenshot "44:$WORK/after.png"; then
    expect_line "errors=0"
    captured=$(sed -n 's/.*\[Capture\] frame=45 size=180x320 rgb=\([0-9a-f]\{8\}\).*/\1/p' "$out" | head -1)
    if [ -z "$captured" ]; then
        fail "no capture of frame 45 at the screen's size"
    else
        hash_of() { "$PNG_PROBE" "$1" rgb-hash | sed -n 's/^rgb=//p'; }
        [ "$(hash_of "$WORK/frame.png")" = "$captured" ] || fail "the capture differs from the frame's screenshot"
        [ "$(hash_of "$WORK/before.png")" != "$captured" ] || fail "the frame before looks the same: nothing moved"
        [ "$(hash_of "$WORK/after.png")" != "$captured" ] || fail "the frame after looks the same: nothing moved"
    fi
fi

finish_cases "all capture cases passed"
