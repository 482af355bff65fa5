#!/usr/bin/env bash
# End-to-end tests of the threaded graphics device: each bundle runs once with the device
# called directly (-force-gfx-direct) and once behind the device client whose render
# thread "KolviGfxDeviceWorker" replays every call (-force-gfx-mt). The pictures must be
# byte-identical (animated bundles on every one of 60 frames, in 10 repeated runs) and every
# frame's draw counts the same; the stroke scene's read-back of its render texture must give its line unchanged.
# The Metal device (over the GPU layer, which carries out clears and blits) runs the same way.
# usage: run_threaded_tests.sh PLAYER BUNDLES_DIR WORKDIR
# CLIENT_MODE=st makes a case compare the unthreaded client (-force-gfx-st) with the direct run.
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
source "$(dirname "$0")/player_test_lib.sh"

# Frame statistics only: the lines the two runs must share.
frame_stats() { grep -E '^frame [0-9]+: draw calls' "$1"; }

# The frames a case screenshots: the first and the last, or every one when the case sets
# EVERY_FRAME=1 (animated bundles, where a frame gone wrong in the middle must show).
shot_frames() {
    if [ "${EVERY_FRAME:-0}" = 1 ]; then seq 1 "$1"; else printf '1\n%s\n' "$1"; fi
}

# compare NAME BUNDLE FRAMES ARGS...: the direct run, then the threaded one (the unthreaded
# client with CLIENT_MODE=st).
compare() {
    local name=$1 bundle=$2 frames=$3 mode f
    shift 3
    local -a shots
    for mode in direct mt; do
        shots=()
        for f in $(shot_frames "$frames"); do shots+=(--screenshot "$f:$WORK/$name-$f-$mode.png"); done
        if [ $mode = direct ]; then
            run "$name-direct" 0 --bundle "$BUNDLES/$bundle" --home "$WORK/$name-home-direct" --frames "$frames" \
                --frame-stats "${shots[@]}" "$@" -force-gfx-direct || return
            expect_line ", threading mode 0"
            expect_line "errors=0"
            local direct=$out
        elif [ "${CLIENT_MODE:-mt}" = st ]; then
            run "$name-unthreaded" 0 --bundle "$BUNDLES/$bundle" --home "$WORK/$name-home-st" --frames "$frames" \
                --frame-stats "${shots[@]}" "$@" -force-gfx-st || return
        else
            run "$name-threaded" 0 --bundle "$BUNDLES/$bundle" --home "$WORK/$name-home-mt" --frames "$frames" \
                --frame-stats "${shots[@]}" "$@" -force-gfx-mt || return
        fi
    done
    if [ "${CLIENT_MODE:-mt}" = st ]; then
        expect_line "GfxDevice: creating device client; threaded=0"
        expect_line ", threading mode 1"
    else
        expect_line "GfxDevice: creating device client; threaded=1"
        expect_line ", threading mode 2"
    fi
    expect_line "errors=0"
    [ -n "$(frame_stats "$out")" ] || fail "no frame statistics"
    [ "$(frame_stats "$direct")" = "$(frame_stats "$out")" ] ||
        fail "frame statistics differ from the direct run: $(diff <(frame_stats "$direct") <(frame_stats "$out") | grep '^>' | head -3)"
    local differing=()
    for f in $(shot_frames "$frames"); do
        cmp -s "$WORK/$name-$f-direct.png" "$WORK/$name-$f-mt.png" || differing+=("$f")
    done
    [ ${#differing[@]} = 0 ] || fail "screenshots of frames ${differing[*]} differ from the direct run"
    # An animated case proves nothing if nothing moves.
    if [ "${EVERY_FRAME:-0}" = 1 ]; then
        [ "$(frame_stats "$direct" | wc -l)" = "$frames" ] || fail "the direct run lacks statistics of some frames"
        cmp -s "$WORK/$name-1-direct.png" "$WORK/$name-$frames-direct.png" && fail "the first and the last frame are the same"
    fi
}

compare two-quads QuadsBundle.app 3 --screen 160x90@2
compare lit LitBundle.app 3 --screen 160x90@2
compare shadowed-quads ShadowBundle.app 3 --screen 160x90@2
compare canvas-overlay CanvasBundle.app 5 --screen 160x90@2
compare sprites SpriteBundle.app 3 --screen 160x90@2
compare stroke StrokeBundle.app 5 --screen 160x90@2
expect_line "[LineProbe] under=255,0,0,255 away=0,0,255,255 corner=0,0,255,255 checked=3220 wrong=0 png=same 64x64"
# Instanced sprites and quads, dynamic batches and batched strips through the render thread.
compare batched BatchBundle.app 3 --screen 1280x720@1
# Animated bundles, every frame of 60, in THREADED_REPEATS runs each (10 by default, 3 in a
# sanitizer's short form): the animator's sprite and the panel following its clip (both drawn
# from geometry jobs the main thread and the render thread schedule under the same fence
# numbers), a skinned mesh playing its clip, and a trail following its mover. A fault that
# shows in some runs only (a race between the two threads) must not hide behind a lucky run.
[ "${E2E_SHORT_SOAKS:-0}" = 1 ] && repeats=3 || repeats=10
for run in $(seq 1 "${THREADED_REPEATS:-$repeats}"); do
    EVERY_FRAME=1 compare "animator-$run" AnimatorBundle.app 60 --screen 160x90@2
    EVERY_FRAME=1 compare "skinned-$run" SkinnedBundle.app 60 --screen 160x90@2
    EVERY_FRAME=1 compare "trail-$run" TrailBundle.app 60 --screen 160x90@2
    # Each run's pictures are compared at once; the logs stay.
    rm -f "$WORK"/animator-"$run"-*.png "$WORK"/skinned-"$run"-*.png "$WORK"/trail-"$run"-*.png
done
# The client that calls the device at once (no render thread) draws the same frames: its
# dynamic geometry goes straight to the device's own buffer.
for bundle in CanvasBundle BatchBundle; do
    CLIENT_MODE=st compare "$bundle-unthreaded" "$bundle.app" 3 --screen 160x90@2
done
CLIENT_MODE=st compare stroke-unthreaded StrokeBundle.app 5 --screen 160x90@2
expect_line "[LineProbe] under=255,0,0,255 away=0,0,255,255 corner=0,0,255,255 checked=3220 wrong=0 png=same 64x64"
# The Metal device records the same frames on its render thread as when called directly.
compare two-quads-metal QuadsBundle.app 3 --screen 160x90@2 -force-metal

# The render thread exists while the player runs: its name (the platform keeps 15
# characters of it) is among the process's threads once the device is up.
case=render-thread
out="$WORK/$case.log"
timeout "$E2E_RUN_SECONDS" "$PLAYER" --bundle "$BUNDLES/QuadsBundle.app" --home "$WORK/$case-home" --realtime \
    --frames 100000 --screen 160x90@2 -force-gfx-mt >"$out" 2>&1 &
pid=$!
if wait_for_line "$out" ", threading mode 2" "$pid"; then
    # The player is the child of the time limit.
    player=$(pgrep -P "$pid" | head -1)
    [ -n "$player" ] && grep -qx "KolviGfxDeviceW" /proc/"$player"/task/*/comm 2>/dev/null ||
        fail "no thread KolviGfxDeviceWorker"
else
    fail "the player did not come up"
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

finish_cases "threaded device: all cases passed"
