#!/usr/bin/env bash
# End-to-end test of the skinned mesh renderer: content/SkinnedBundle draws a red strip
# (x -0.5..0.5, y 0..4 in its rig) skinned to two bones, "Lower" at the rig's origin holding
# the two lower rows and "Upper" at y 2 holding the two upper rows, under an orthographic
# camera (48 pixels a unit, the rig's origin at pixel 160,288). The rig's animator moves
# "Upper" 2 units to the right between 0.25 s and 0.75 s; the probe script sets the blend
# shape "Wide" (the bottom row one unit wider on each side at 100) to 50 at frame 60 and to
# 100 at frame 70. The strip's pixels and the renderer's local bounds follow the bones and
# the blend shape, on the unthreaded device and behind the render thread, and the same again
# when the bundle asks for skinning on the GPU (content/SkinnedGpuBundle: OpenGL ES 3.1 and
# boot.config "gpu-skinning"), where the engine's compute kernels deform the strip.
# usage: run_skinned_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"

RED="255 0 0"
BLACK="0 0 0"
for mode in direct threaded gpu-direct gpu-threaded; do
    extra=()
    bundle=SkinnedBundle
    case $mode in *threaded) extra=(-force-gfx-mt) ;; esac
    case $mode in gpu-*) bundle=SkinnedGpuBundle ;; esac
    if run "skinned-$mode" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/$mode-home" --frames 80 \
        --screen 320x480@1 --screenshot "5:$WORK/$mode-rest.png" --screenshot "55:$WORK/$mode-moved.png" \
        --screenshot "65:$WORK/$mode-half.png" --screenshot "75:$WORK/$mode-full.png" "${extra[@]}"; then
        expect_line "host: frames=80 errors=0 exit=0"
        case $mode in gpu-*) expect_line "Context level  <OpenGL ES 3.1>" ;; esac
        expect_line "[Skin] mesh=Arm bones=2 bone0=Lower bone1=Upper quality=0"
        expect_line "[Skin] frame=5 weight=0 center=0.00,2.00 extents=0.50,2.00"
        expect_line "[Skin] frame=55 weight=0 center=1.00,2.00 extents=1.50,2.00"
        expect_line "[Skin] frame=65 weight=50 center=0.75,2.00 extents=1.75,2.00"
        expect_line "[Skin] frame=75 weight=100 center=0.50,2.00 extents=2.00,2.00"
        # At rest the strip stands straight; the upper bone then carries the top of the strip
        # to the right, and the blend shape widens its foot.
        probe "$mode-rest" "$WORK/$mode-rest.png" "160 170=$RED" "256 170=$BLACK" "160 300=$RED" "200 330=$BLACK"
        probe "$mode-moved" "$WORK/$mode-moved.png" "160 170=$BLACK" "256 170=$RED" "160 300=$RED" \
            "200 330=$BLACK"
        probe "$mode-half" "$WORK/$mode-half.png" "256 170=$RED" "200 330=$RED" "218 330=$BLACK"
        probe "$mode-full" "$WORK/$mode-full.png" "256 170=$RED" "218 330=$RED" "240 330=$BLACK"
    fi
done

finish_cases "skinned mesh renderer: all cases passed"
