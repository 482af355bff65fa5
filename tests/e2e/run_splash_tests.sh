#!/usr/bin/env bash
# End-to-end test of the splash screen: content/SplashBundle switches it on with one
# 2-second logo (a 2 x 2 point-sampled sprite: red, green / blue, white) on a (0.2, 0.4, 0.6)
# background without overlay; its scene's camera clears to green. On the 320 x 480 screen
# the logo shows in the middle with the background exact around it, the background then
# fades over the scene for half a second, and the scene shows alone once the splash is over,
# on the unthreaded device and behind the render thread. The host logs every splash state
# with its frame (the headless clock advances 1/30 s a frame). content/SplashOffBundle is
# the same bundle with the splash off: its scene shows on the first frame.
# usage: run_splash_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"

BACKGROUND="51 102 153"
SCENE="0 255 0"
# The frame a state began, from the host's log of the current case.
state_frame() { sed -n "s/^host: splash state $1 at frame \([0-9]*\)$/\1/p" "$out" | head -1; }

for mode in direct threaded; do
    args=()
    [ "$mode" = threaded ] && args=(-force-gfx-mt)
    if run "splash-$mode" 0 --bundle "$BUNDLES/SplashBundle.app" --home "$WORK/$mode-home" --frames 85 \
        --screen 320x480@1 --screenshot "30:$WORK/$mode-logo.png" --screenshot "69:$WORK/$mode-fade.png" \
        --screenshot "80:$WORK/$mode-scene.png" "${args[@]}"; then
        expect_line "host: frames=85 errors=0 exit=0"
        expect_order "host: splash state 1 at frame 1" "host: splash state 2 at frame" "host: splash state 3 at frame"
        f2=$(state_frame 2)
        f3=$(state_frame 3)
        # Two seconds of logo, then half a second of fade (one frame more where the clock's
        # nanoseconds round under the limit).
        { [ "${f2:-0}" -ge 61 ] && [ "${f2:-0}" -le 62 ]; } || fail "the logo phase ended at frame ${f2:-none}"
        { [ -n "$f3" ] && [ $((f3 - f2)) -ge 15 ] && [ $((f3 - f2)) -le 16 ]; } ||
            fail "the fade ended at frame ${f3:-none}"
        # The logo's four texels around the middle (the picture's top row is the texture's
        # last), the background at the corners and above and below the logo.
        probe "$mode-logo" "$WORK/$mode-logo.png" "100 180=0 0 255" "220 180=255 255 255" "100 300=255 0 0" \
            "220 300=0 255 0" "5 5=$BACKGROUND" "314 474=$BACKGROUND" "160 60=$BACKGROUND" "160 420=$BACKGROUND"
        # During the fade the background lies partly over the scene.
        got=$("$PNG_PROBE" "$WORK/$mode-fade.png" 160 240 5 5 2>&1)
        while read -r point r g b _; do
            [ "$point" = 320x480 ] && continue
            if ! { [ "$r" -gt 0 ] && [ "$r" -lt 51 ] && [ "$g" -gt 102 ] && [ "$g" -lt 255 ] && [ "$b" -gt 0 ] &&
                [ "$b" -lt 153 ]; }; then
                fail "fade: pixel ${point%=*} is $r $g $b, not between the background and the scene"
            fi
        done < <(sed 's/=/= /' <<<"$got")
        probe "$mode-scene" "$WORK/$mode-scene.png" "160 240=$SCENE" "5 5=$SCENE" "100 180=$SCENE"
    fi
done

if run splash-off 0 --bundle "$BUNDLES/SplashOffBundle.app" --home "$WORK/off-home" --frames 3 --screen 320x480@1 \
    --screenshot "1:$WORK/off.png"; then
    expect_line "host: frames=3 errors=0 exit=0"
    expect_line "host: splash state 3 at frame 1"
    expect_no_line "host: splash state 1 at"
    probe off "$WORK/off.png" "160 240=$SCENE" "5 5=$SCENE" "100 180=$SCENE"
fi

finish_cases "splash screen: all cases passed"
