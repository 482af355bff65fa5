#!/usr/bin/env bash
# End-to-end test of compute shaders (content/ComputeBundle): the bundle asks for OpenGL ES
# 3.1 (boot.config "gles-context-level"); its ComputeShader asset holds one GLSL ES 3.10
# kernel, "FillGradient", that writes (x / 15, y / 15, 1, 1) into each texel of its "Result"
# image. The ComputeProbe finds the kernel (index 0; an unknown name raises an
# ArgumentException naming it, after the engine's "Kernel ... not found" error) and attaches a command
# buffer at BeforeForwardOpaque that binds a 16 x 16 random-write render texture and
# dispatches the left half in 1 x 2 groups of 8 x 8 and, from an indirect-arguments compute
# buffer holding (1, 2, 1), a second kernel that writes 8 texels further right. An orthographic camera (size 5, 100 x 100 pixels: 10 per
# unit) shows the texture point-filtered on an 8 x 8 quad: 5 pixels per texel from pixel 10,
# texel row 0 at the bottom. Every probed texel has its exact value. The probe also finds the
# last kernels of the built-in "Internal-Skinning.compute" (15) and
# "Internal-BlendShape.compute" (2) among the engine's resources.
# usage: run_compute_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
PNG_PROBE=$4
APP=$BUNDLES/ComputeBundle.app
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked compute bundle at $APP"; exit 1; }

# Texel (tx, ty) at pixel (12 + 5 tx, 87 - 5 ty).
probe_args=()
expected="100x100"
for texel in "0 0" "15 0" "0 15" "15 15" "7 3" "3 11"; do
    read -r tx ty <<<"$texel"
    x=$((12 + 5 * tx))
    y=$((87 - 5 * ty))
    probe_args+=("$x" "$y")
    expected+=$'\n'"$x,$y=$((17 * tx)) $((17 * ty)) 255 255"
done
probe_args+=(5 5 94 50)
expected+=$'\n'"5,5=0 0 0 255"$'\n'"94,50=0 0 0 255"

for mode in threaded direct; do
    extra=()
    [ "$mode" = direct ] && extra=(-force-gfx-direct)
    if run "dispatch-$mode" 0 --bundle "$APP" --home "$WORK/home-$mode" --screen 100x100@1 --frames 4 \
        --screenshot "3:$WORK/$mode.png" "${extra[@]}"; then
        expect_line "Context level  <OpenGL ES 3.1>"
        expect_line "[Compute] kernel=0"
        expect_line "Kernel 'NoSuchKernel' not found"
        expect_line "[Compute] unknown kernel: ArgumentException Kernel 'NoSuchKernel' not found."
        # The engine's skinning and blend-shape kernels load from its resource file.
        expect_line "[Compute] skinning kernel=15"
        expect_line "[Compute] blend shape kernel=2"
        # The counting kernel's atomic counter is the append buffer's hidden counter: three
        # invocations of the first frame appended three items.
        expect_line "[Compute] appended=3 items=5,5,5,0"
        # The one error is the unknown kernel's.
        expect_line "errors=1"
        picture=$("$PNG_PROBE" "$WORK/$mode.png" "${probe_args[@]}" 2>&1)
        [ "$picture" = "$expected" ] || fail "picture: $picture"
    fi
done

# The Metal device: the bundle's Metal kernels dispatch the same groups, direct and from the
# arguments buffer (at the buffer's counter word offset), as the layer's command log shows;
# the engine's skinning and blend-shape kernels have Metal forms too.
metal_log=$WORK/metal-commands.log
rm -f "$metal_log"
export KOLVI_METAL_COMMAND_LOG=$metal_log
if run dispatch-metal 0 --bundle "$APP" --home "$WORK/home-metal" --screen 100x100@1 --frames 4 -force-metal; then
    expect_line "GfxDevice: renderer Metal (16)"
    expect_line "[Compute] kernel=0"
    expect_line "[Compute] skinning kernel=15"
    expect_line "[Compute] blend shape kernel=2"
    # The counter copies around the random-write binding that resets the counter (the OpenGL ES
    # device keeps a counter only for a buffer a kernel's counter binding has held, so there the
    # copies leave the words as they were).
    expect_line "[Compute] counters copied=7,0 untouched=-1"
    expect_line "errors=1"
    grep -q "^dispatchThreadgroups:threadsPerThreadgroup: groups=1,2,1 threads=8,8,1 indirect=0" "$metal_log" ||
        fail "no direct dispatch in the Metal command log"
    grep -q "^dispatchThreadgroupsWithIndirectBuffer:.* threads=8,8,1 indirect=1" "$metal_log" ||
        fail "no indirect dispatch in the Metal command log"
fi
# A skinned mesh of a bundle that asks for skinning on the GPU (boot.config "gpu-skinning") is
# skinned by the engine's two-bone kernel on the Metal device: one group of 64 vertices a frame.
# (The layer records dispatches without running them, so only the log is looked at.)
rm -f "$metal_log"
if run skinning-metal 0 --bundle "$BUNDLES/SkinnedGpuBundle.app" --home "$WORK/home-skinning-metal" --frames 4 \
    --screen 320x480@1 -force-metal; then
    expect_line "GfxDevice: renderer Metal (16)"
    expect_line "errors=0"
    grep -q "^dispatchThreadgroups:threadsPerThreadgroup: groups=1,1,1 threads=64,1,1 indirect=0" "$metal_log" ||
        fail "no skinning dispatch in the Metal command log"
fi
unset KOLVI_METAL_COMMAND_LOG

# A bundle that does not ask keeps OpenGL ES 3.0.
if run default-level 0 --bundle "$BUNDLES/CommandBufferBundle.app" --home "$WORK/home-default" --frames 1; then
    expect_line "Context level  <OpenGL ES 3.0>"
fi

finish_cases "all compute cases passed"
