#!/usr/bin/env bash
# Baked lightmaps and global illumination, run in kolvi-player.
#
# The lightmap bundle (content/LightmapBundle): an orthographic camera (size 2, 40 pixels per
# unit on a 160x160 screen) kept across scenes by its LightmapSceneLoader. The first scene
# has a 2x2 point-sampled lightmap and a 1.5-unit quad at x = -1 that samples all of it; the
# loader loads the second scene additively (a 4x4 lightmap, a quad at x = +1 with index 0
# and scale-offset (0.5, 0.5, 0.5, 0), so its four quadrants show texels (2,0), (3,0), (2,1)
# and (3,1)), then unloads the first. Both quads are white and unlit but for their lightmaps:
# each quadrant shows its texel exactly. The merge moves the second quad's index to 1 and the
# unload back to 0; a wrong index shows the other scene's texels or black.
# usage: run_gi_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"

LIGHTMAPS=$BUNDLES/LightmapBundle.app
[ -f "$LIGHTMAPS/Data/level1" ] || { echo "no baked lightmap bundle at $LIGHTMAPS"; exit 1; }
cat >"$WORK/lightmaps.ks" <<SCRIPT
wait log "[LightmapSceneLoader] loaded LightmapSecond"
screenshot $WORK/both.png
wait log "[LightmapSceneLoader] unloaded LightmapFirst active=LightmapSecond sceneCount=1"
screenshot $WORK/second.png
wait 2
quit
SCRIPT
second_quad=("105 95=250 180 40" "135 95=40 180 250" "105 65=120 60 200" "135 65=10 120 90")
if run lightmaps 0 --bundle "$LIGHTMAPS" --home "$WORK/home-lightmaps" --screen 160x160@1 \
    --script "$WORK/lightmaps.ks"; then
    expect_line "errors=0 exit=0"
    probe "both scenes" "$WORK/both.png" "25 95=200 30 30" "55 95=30 200 30" "25 65=30 30 200" \
        "55 65=220 220 220" "${second_quad[@]}" "80 20=0 0 128"
    # The first quad is gone (background), the second keeps its colours.
    probe "second scene alone" "$WORK/second.png" "25 95=0 0 128" "55 65=0 0 128" "${second_quad[@]}"
fi

finish_cases "gi tests passed"
