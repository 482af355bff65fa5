#!/usr/bin/env bash
# End-to-end test of streamed uploads: one scene (content/StreamBundle/Stream.scene.json) of a
# 2 x 2 RGBA sprite, a 4 x 4 ETC2 sprite, an 8 x 8 PVRTC sprite (all point-filtered, 96
# pixels wide on the 320 x 480 screen: 48 pixels per unit; the device cannot sample PVRTC, so
# it is decoded at upload; the RGBA sprite's texture has the always-padded usage, so its streamed
# pixels are converted on the CPU after the read, as the inline upload pads them) and a blue
# quad, baked twice: StreamBundle keeps
# both textures' pixels and the quad's vertices in the bundle's resource file (the player
# reads them through the asynchronous upload manager; the textures upload in its time
# slices), StreamInlineBundle keeps them in the shared assets. Both give the same picture at every texel and in the
# background, on the unthreaded device and behind the render thread; a resource file cut
# short logs which texture's record does not fit and the player runs on.
# Mip streaming: StreamMipsBundle and StreamMipsFarBundle show one streamed 1024 x 1024 ETC2
# texture of 8 mips (each mip one solid colour: red, green, blue, yellow, ...) on a 10-unit
# quad, seen from 4 and from 40 units, under a budget of 0.25 MB for every texture. Near,
# the cameras ask for mip 0 but only mip 1 fits (the quad shows green everywhere); far, they
# ask for mip 3, which fits (a yellow quad on black); StreamMipsSkinnedBundle is the far scene
# with the quad drawn by a skinned mesh renderer. The frame statistics say each level and the
# textures' memory, which stays within the budget. The near scene at its second quality level
# (texture quality 2, chosen by the player's preference) starts at mip 2 (blue).
# A streamed cube: StreamCubeBundle is ReflectionBakedBundle with its baked reflection cube
# (six 4 x 4 faces: red, green and blue walls) kept in the resource file; the mirror shows
# the same picture as with the cube in the shared assets, direct and behind the render thread.
# Volumes and arrays: StreamVolumeBundle keeps a 2 x 2 x 2 volume, a two-layer texture array
# and a one-cube cube-map array in its resource file; a probe references them, and they load
# and upload without a word, direct and behind the render thread.
# The player data archive: a copy of StreamBundle whose data files (managers, scene, shared
# assets, resource file, built-in resources) are packed into "data.kolvi3d" starts from it,
# saying so once, and streams the same picture out of it, direct and behind the render thread.
# usage: run_stream_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_COMPARE PNG_PROBE PACK_DATA
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
PNG_COMPARE=$4
PNG_PROBE=$5
PACK_DATA=$6
source "$(dirname "$0")/player_test_lib.sh"

FRAMES=3
shot() { # NAME BUNDLE ARGS...
    local name=$1 bundle=$2
    shift 2
    if run "$name" 0 --bundle "$bundle" --home "$WORK/$name-home" --frames $FRAMES --screen 320x480@1 \
        --screenshot "$FRAMES:$WORK/$name.png" "$@"; then
        expect_line "host: frames=$FRAMES errors=0 exit=0"
        expect_count "WARNING: RGBA Compressed PVRTC 4BPP UNorm format is not supported, decompressing texture" 1
        expect_no_line "async texture load"
        expect_no_line "AsyncResourceUpload failed."
    fi
}
shot inline "$BUNDLES/StreamInlineBundle.app"
shot streamed "$BUNDLES/StreamBundle.app"
shot streamed-threaded "$BUNDLES/StreamBundle.app" -force-gfx-mt
rm -rf "$WORK/Archived.app"
cp -r "$BUNDLES/StreamBundle.app" "$WORK/Archived.app"
"$PACK_DATA" "$WORK/Archived.app/Data" >/dev/null || fail "pack_data failed"
[ ! -e "$WORK/Archived.app/Data/level0" ] && [ -f "$WORK/Archived.app/Data/data.kolvi3d" ] ||
    fail "the archived copy still has its plain files"
for mode in direct threaded; do
    extra=()
    [ $mode = threaded ] && extra=(-force-gfx-mt)
    shot "archived-$mode" "$WORK/Archived.app" "${extra[@]}"
    expect_count "Loading player data from $WORK/Archived.app/Data/data.kolvi3d" 1
    expect_no_line "Failed to install Player data archive"
    expect_no_line "first scene cannot be loaded"
done

# Four texels of the RGBA sprite around (88, 120), sixteen of the ETC2 sprite around (232, 120),
# the 64 of the PVRTC sprite around (88, 240), the quad's middle and the background.
points=(64 96 112 96 64 144 112 144)
for y in 84 108 132 156; do
    for x in 196 220 244 268; do points+=("$x" "$y"); done
done
for y in $(seq 198 12 282); do
    for x in $(seq 46 12 130); do points+=("$x" "$y"); done
done
points+=(160 360 160 240 10 10 310 470)
probe_count=$((${#points[@]} / 2))
for name in streamed streamed-threaded archived-direct archived-threaded; do
    case=$name-picture
    if [ -f "$WORK/inline.png" ] && [ -f "$WORK/$name.png" ]; then
        result=$("$PNG_COMPARE" "$WORK/inline.png" "$WORK/$name.png" "${points[@]}" 2>&1)
        same=$(grep -c '=same$' <<<"$result")
        summary=$(tail -1 <<<"$result")
        if [ "$same" -ne "$probe_count" ] || [ "$summary" != "differing 0 off-edge 0" ]; then
            grep '=differs' <<<"$result" | head -5
            out=/dev/null
            fail "$same of $probe_count probes match; $summary"
        fi
    else
        out=/dev/null
        fail "missing screenshots"
    fi
done

# The resource file cut short: each of the three textures and the mesh say their record does not fit,
# once, each texture then that it has no data, and the player goes on without their images and vertices.
rm -rf "$WORK/damaged.app"
cp -r "$BUNDLES/StreamBundle.app" "$WORK/damaged.app"
truncate -s 10 "$WORK/damaged.app/Data/sharedassets0.resource"
if run damaged 0 --bundle "$WORK/damaged.app" --home "$WORK/damaged-home" --frames $FRAMES --screen 320x480@1; then
    expect_count "async texture load: texture 'Pixels' has stream data (offset 0, size 16 in " 1
    expect_count "async texture load: texture 'EtcPixels' has stream data (offset 16, size 8 in " 1
    expect_line "with a range past the end of the file; it has no device image"
    expect_count "async texture load: texture 'PvrtcPixels' has stream data (offset 24, size 32 in " 1
    expect_count "Mesh 'Quad' has stream data (offset 56, size 48 in " 1
    expect_count "No texture data available. Please mark the texture readable or don't instantiate it." 3
    expect_line "host: frames=$FRAMES errors=7 exit=0"
fi

for mode in direct threaded; do
    extra=()
    [ $mode = threaded ] && extra=(-force-gfx-mt)
    if run "volume-$mode" 0 --bundle "$BUNDLES/StreamVolumeBundle.app" --home "$WORK/volume-$mode-home" --frames 3 \
        --screen 320x480@1 "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        expect_line "[Assets] texture=Volume sprite=Layers"
        expect_line "[Assets] texture=Cubes sprite=none"
        expect_no_line "async texture load"
        expect_no_line "does not match its header"
    fi
done

for mode in inline streamed streamed-threaded; do
    bundle=StreamCubeBundle
    extra=()
    [ $mode = inline ] && bundle=ReflectionBakedBundle
    [ $mode = streamed-threaded ] && extra=(-force-gfx-mt)
    if run "cube-$mode" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/cube-$mode-home" --frames 3 \
        --screen 90x160@2 --screenshot "2:$WORK/cube-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        expect_no_line "async texture load"
        expect_no_line "AsyncResourceUpload failed."
    fi
done
for mode in streamed streamed-threaded; do
    case=cube-$mode-picture
    if [ -f "$WORK/cube-inline.png" ] && [ -f "$WORK/cube-$mode.png" ]; then
        result=$("$PNG_COMPARE" "$WORK/cube-inline.png" "$WORK/cube-$mode.png" 25 160 155 160 90 160 2>&1)
        summary=$(tail -1 <<<"$result")
        if [ "$(grep -c '=same$' <<<"$result")" -ne 3 ] || [ "$summary" != "differing 0 off-edge 0" ]; then
            out=/dev/null
            fail "the streamed cube's mirror differs: $result"
        fi
    else
        out=/dev/null
        fail "missing screenshots"
    fi
done

# within_budget: every statistics line of the case has its textures' bytes within the budget.
within_budget() {
    local over
    over=$(sed -n 's/.*; textures \([0-9]*\) bytes, budget \([0-9]*\) bytes$/\1 \2/p' "$out" | awk '$1 > $2' | head -1)
    [ -z "$over" ] || fail "textures over the budget: $over"
    grep -q "; textures [0-9]* bytes, budget 262144 bytes$" "$out" || fail "no streaming statistics"
}
GREEN="2 255 2"
YELLOW="255 255 2"
BLACK="0 0 0"
# mip_script NAME MIP: waits for the streamed texture's level MIP (its reads and uploads run
# beside the frames, so on a busy machine it may land many frames late), lets ten frames more
# pass (a level streamed past the budget would show up in them) and takes the screenshot.
mip_script() {
    printf '%s\n' "wait log \"streamed texture 'MipPixels' at mip $2 (\"" "wait 10" "screenshot $WORK/$1.png" "wait 1" \
        "quit" >"$WORK/$1.ks"
}
for mode in direct threaded; do
    extra=()
    [ $mode = threaded ] && extra=(-force-gfx-mt)
    mip_script "mips-near-$mode" 1
    if run "mips-near-$mode" 0 --bundle "$BUNDLES/StreamMipsBundle.app" --home "$WORK/mips-near-$mode-home" \
        --screen 320x480@1 --frame-stats --script "$WORK/mips-near-$mode.ks" "${extra[@]}"; then
        expect_line "errors=0 exit=0"
        expect_line "streamed texture 'MipPixels' at mip 1 (requested 1, desired 0, budgeted 1)"
        expect_no_line "streamed texture 'MipPixels' at mip 0"
        within_budget
        probe "mips-near-$mode" "$WORK/mips-near-$mode.png" "160 240=$GREEN" "5 5=$GREEN" "315 475=$GREEN"
    fi
    mip_script "mips-far-$mode" 3
    if run "mips-far-$mode" 0 --bundle "$BUNDLES/StreamMipsFarBundle.app" --home "$WORK/mips-far-$mode-home" \
        --screen 320x480@1 --frame-stats --script "$WORK/mips-far-$mode.ks" "${extra[@]}"; then
        expect_line "errors=0 exit=0"
        expect_line "streamed texture 'MipPixels' at mip 3 (requested 3, desired 3, budgeted 3)"
        within_budget
        probe "mips-far-$mode" "$WORK/mips-far-$mode.png" "160 240=$YELLOW" "200 280=$YELLOW" "5 5=$BLACK"
    fi
    # The same quad drawn by a skinned mesh renderer: streaming reads the renderer's own mesh.
    mip_script "mips-skinned-$mode" 3
    if run "mips-skinned-$mode" 0 --bundle "$BUNDLES/StreamMipsSkinnedBundle.app" \
        --home "$WORK/mips-skinned-$mode-home" --screen 320x480@1 --frame-stats \
        --script "$WORK/mips-skinned-$mode.ks" "${extra[@]}"; then
        expect_line "errors=0 exit=0"
        expect_line "streamed texture 'MipPixels' at mip 3 (requested 3, desired 3, budgeted 3)"
        within_budget
        probe "mips-skinned-$mode" "$WORK/mips-skinned-$mode.png" "160 240=$YELLOW" "200 280=$YELLOW" "5 5=$BLACK"
    fi
done

# The Metal device streams mips too: far, the quad's texture comes down to mip 3 as on the
# OpenGL ES device (the Metal layer records draws without rasterising them, so only the
# streaming statistics are checked).
mip_script mips-far-metal 3
if run mips-far-metal 0 --bundle "$BUNDLES/StreamMipsFarBundle.app" --home "$WORK/mips-far-metal-home" \
    --screen 320x480@1 --frame-stats --script "$WORK/mips-far-metal.ks" -force-metal; then
    expect_line "errors=0 exit=0"
    expect_line "streamed texture 'MipPixels' at mip 3 (requested 3, desired 3, budgeted 3)"
    within_budget
fi

# The quality level a player chose (the "KolviGraphicsQuality" preference) sets the master texture
# limit: StreamMipsBundle's second level, "Quarter textures", skips the two largest mips, so the near
# quad that showed mip 1 shows mip 2 (blue) everywhere.
BLUE="2 2 255"
mkdir -p "$WORK/mips-quarter-home/Library/Preferences"
printf '{"KolviGraphicsQuality":1}\n' >"$WORK/mips-quarter-home/Library/Preferences/com.kolvi.streammips.json"
mip_script mips-quarter 2
if run mips-quarter 0 --bundle "$BUNDLES/StreamMipsBundle.app" --home "$WORK/mips-quarter-home" --screen 320x480@1 \
    --frame-stats --script "$WORK/mips-quarter.ks"; then
    expect_line "errors=0 exit=0"
    expect_line "streamed texture 'MipPixels' at mip 2 (requested 2, desired 2, budgeted 2)"
    expect_no_line "streamed texture 'MipPixels' at mip 1"
    expect_no_line "streamed texture 'MipPixels' at mip 0"
    within_budget
    probe mips-quarter "$WORK/mips-quarter.png" "160 240=$BLUE" "5 5=$BLUE" "315 475=$BLUE"
fi

finish_cases "streamed uploads: all cases passed"
