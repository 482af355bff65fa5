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

# The same strip under an animator without its transform hierarchy (content/SkinnedFlatBundle:
# "m_HasTransformHierarchy" off, an avatar whose skeleton holds Lower and Lower/Upper, no bone
# transforms): the renderer skins from the animator's skeleton pose, and both pictures equal the
# direct run's within 2 per channel at the probes (the blend shape, set by the other bundle's
# probe script, stays at 0 here, as it is in those frames).
if run skinned-flat 0 --bundle "$BUNDLES/SkinnedFlatBundle.app" --home "$WORK/flat-home" --frames 80 \
    --screen 320x480@1 --screenshot "5:$WORK/flat-rest.png" --screenshot "55:$WORK/flat-moved.png"; then
    expect_line "host: frames=80 errors=0 exit=0"
    points=(160 170 256 170 160 300 200 330 160 150 256 150 185 240 210 232 140 330 180 330 230 200 120 280)
    for shot in rest moved; do
        flat=$("$PNG_PROBE" "$WORK/flat-$shot.png" "${points[@]}" 2>&1)
        direct=$("$PNG_PROBE" "$WORK/direct-$shot.png" "${points[@]}" 2>&1)
        far=$(paste -d' ' <(tail -n +2 <<<"$flat" | tr '=' ' ') <(tail -n +2 <<<"$direct" | tr '=' ' ') |
            awk 'function d(a, b) { return a > b ? a - b : b - a }
                { for (c = 2; c <= 4; ++c) if (d($c, $(c + 5)) > 2) { print $1 ": " $2, $3, $4 " against " $7, $8, $9; break } }')
        [ -z "$far" ] || fail "flat $shot differs from the direct run: $far"
        [ "$(head -1 <<<"$flat")" = "$(head -1 <<<"$direct")" ] || fail "flat $shot size: $(head -1 <<<"$flat")"
    done
    # The top of the strip moved with the skeleton's upper node.
    probe flat-moved "$WORK/flat-moved.png" "160 170=$BLACK" "256 170=$RED" "160 300=$RED"
fi

finish_cases "skinned mesh renderer: all cases passed"
