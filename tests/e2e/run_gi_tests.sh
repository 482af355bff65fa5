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
#
# The realtime GI bundle (content/RealtimeGIBundle): one GI system of 8x8 texels, the left
# half an emissive quad (albedo 0.4, emission (0.4, 0.2, 0.6)), the right half a diffuse quad
# (albedo (0.8, 0.6, 0.4)), both drawn with their realtime lightmap; a white quad below lit
# from the GI probe set (the four probes of the light-probe bundle); flat ambient 0.2 (linear
# 0.0331), no lights. The stand-in solve gives every texel emission + albedo x (0.0331 + the
# system's mean emission, half the emissive colour) and every probe 0.0331 + that mean: 255 x
# (0.4933, 0.2532, 0.7332), (0.1865, 0.0799, 0.1332) and (0.2331, 0.1331, 0.3331). GIProbe
# waits until the GI converged, sets the emission to (0.2, 0.6, 0.4) and counts the frames to
# convergence again (the synchronous solve waits only for the albedo's asynchronous read-back);
# the colours follow with the channels turned. Then
# it turns the solve asynchronous (the worker solving while frames go on) and sets the first
# colour back: the changed material is drawn again through its meta pass and read back
# asynchronously (a pixel-pack buffer and a fence), and the first colours return.
#
# The sky bundle (content/RealtimeGISkyBundle): the same scene with skybox ambient, its sky an
# Unlit/Color material of (0.6, 0.4, 0.2) (linear (0.3185, 0.1329, 0.0331)): the runtime draws
# the sky into each face of an 8x8 half-float cube and reads it back, so the environment is
# the sky's linear colour in place of the flat 0.0331, and the three quads show 255 x
# (0.6074, 0.2932, 0.7332), (0.4148, 0.1397, 0.1332) and (0.5185, 0.2329, 0.3331) (an 8-bit
# cube, where no half-float one renders, gives its texels (81, 34, 8)/255: within 1 of these).
#
# The HDR sky bundle (content/RealtimeGIHDRSkyBundle): the sky bundle with a sky of
# (2.0, 0.4, 0.2), brighter than 1 in red (linear 4.5948), and ambient intensity 0.25. The sky
# is drawn into a half-float cube, so its red survives the read-back: the environment is
# linear(0.25 x 2.0) = 0.2140 red, 0.0100 green, 0.0039 blue, and the quads show 255 x
# (0.5656, 0.2440, 0.7215), (0.3312, 0.0660, 0.1215) and (0.4140, 0.1100, 0.3039). An 8-bit
# cube would clip the red to 1 first (0.0508: 128, 51 and 64 red).
#
# The deferred lightmap bundle (content/LightmapDeferredBundle): the first lightmap scene's
# 2x2 point-sampled lightmap on a 5-unit quad before a perspective camera (60 degrees, 10
# units away) drawn by the deferred shading path: the geometry pass starts the light buffer
# with the lightmap, so each quadrant shows its texel (within 2: the light buffer's 8-bit
# encoding).
# The light bundle (content/RealtimeGILightBundle): the realtime GI scene with a directional
# light (white, intensity 0.5, culling mask 0 so that it lights nothing directly) shining along
# +z onto the quads. The runtime's scene lights have the scripts' conversion
# (Lightmapping.RequestLights) describe it: its bounce colour is linear 0.2140, so the texels
# gain albedo x 0.2140 x n.l and the probes 0.2140: 255 x (0.5788, 0.3388, 0.8188), (0.3577,
# 0.2083, 0.2189) and (0.4471, 0.3471, 0.5471). GILightsProbe turns the light 60 degrees about
# the vertical (n.l = 0.5: the texels gain half as much, the probes keep theirs), then replaces
# the conversion with one that marks the light baked and nudges the light: realtime GI drops it
# and the quads show the light-less values of the GI bundle.
# The bright bundle (content/RealtimeGIBrightBundle): the realtime GI scene whose GIProbe sets
# an emission brighter than 1, (1.6, 0.8, 0.4): the meta pass renders emission into half floats,
# so the system's mean emission is (0.8, 0.4, 0.2) (an 8-bit render would clamp red to 1): the
# diffuse quad shows 255 x 0.8 x (0.8331), 0.6 x 0.4331, 0.4 x 0.2331 = (170, 66, 24) and the
# probe-lit quad 255 x (0.8331, 0.4331, 0.2331) = (212, 110, 59); the emissive quad saturates.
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

GI=$BUNDLES/RealtimeGIBundle.app
[ -d "$GI/Data/Assets/Scenes/GI/RealtimeGI" ] || { echo "no baked realtime GI data in $GI"; exit 1; }
cat >"$WORK/gi.ks" <<SCRIPT
wait log "[GIProbe] converged frame="
screenshot $WORK/gi-before.png
wait log "[GIProbe] converged again after"
screenshot $WORK/gi-after.png
wait log "[GIProbe] converged asynchronously after"
screenshot $WORK/gi-async.png
wait 2
quit
SCRIPT
if run realtime-gi 0 --bundle "$GI" --home "$WORK/home-gi" --screen 160x160@1 --script "$WORK/gi.ks"; then
    expect_line "errors=0 exit=0"
    while read -r png x y r g b; do
        message=$(near "$WORK/$png" "$x" "$y" "$r" "$g" "$b" 2) || fail "realtime GI: $png: $message"
    done <<'CASES'
gi-before.png 40 48 126 65 187
gi-before.png 120 48 48 20 34
gi-before.png 80 120 59 34 85
gi-after.png 40 48 65 187 126
gi-after.png 120 48 27 51 24
gi-after.png 80 120 34 85 59
gi-async.png 40 48 126 65 187
gi-async.png 120 48 48 20 34
gi-async.png 80 120 59 34 85
CASES
fi

if run lightmaps-deferred 0 --bundle "$BUNDLES/LightmapDeferredBundle.app" --home "$WORK/home-lightmaps-deferred" \
    --screen 160x160@1 --frames 3 --screenshot "2:$WORK/deferred.png"; then
    expect_line "host: frames=3 errors=0 exit=0"
    while read -r x y r g b; do
        message=$(near "$WORK/deferred.png" "$x" "$y" "$r" "$g" "$b" 2) || fail "deferred lightmaps: $message"
    done <<'CASES'
63 97 200 30 30
97 97 30 200 30
63 63 30 30 200
97 63 220 220 220
80 10 0 0 128
CASES
fi

LIT=$BUNDLES/RealtimeGILightBundle.app
[ -d "$LIT/Data/Assets/Scenes/GI/RealtimeGILight" ] || { echo "no baked realtime GI data in $LIT"; exit 1; }
cat >"$WORK/gi-light.ks" <<SCRIPT
wait log "[GILights] converged frame="
screenshot $WORK/gi-light.png
wait log "[GILights] converged after turning"
screenshot $WORK/gi-light-turned.png
wait log "[GILights] converged without the light"
screenshot $WORK/gi-light-baked.png
wait 2
quit
SCRIPT
if run realtime-gi-light 0 --bundle "$LIT" --home "$WORK/home-gi-light" --screen 160x160@1 --script "$WORK/gi-light.ks"; then
    expect_line "errors=0 exit=0"
    expect_line "[GILights] converged without the light conversions=1"
    while read -r png x y r g b; do
        message=$(near "$WORK/$png" "$x" "$y" "$r" "$g" "$b" 2) || fail "realtime GI light: $png: $message"
    done <<'CASES'
gi-light.png 40 48 148 86 209
gi-light.png 120 48 91 53 56
gi-light.png 80 120 114 89 140
gi-light-turned.png 40 48 137 76 198
gi-light-turned.png 120 48 69 37 45
gi-light-turned.png 80 120 114 89 140
gi-light-baked.png 40 48 126 65 187
gi-light-baked.png 120 48 48 20 34
gi-light-baked.png 80 120 59 34 85
CASES
fi

BRIGHT=$BUNDLES/RealtimeGIBrightBundle.app
[ -d "$BRIGHT/Data/Assets/Scenes/GI/RealtimeGIBright" ] || { echo "no baked realtime GI data in $BRIGHT"; exit 1; }
cat >"$WORK/gi-bright.ks" <<SCRIPT
wait log "[GIProbe] converged again after"
screenshot $WORK/gi-bright.png
wait log "[GIProbe] converged asynchronously after"
screenshot $WORK/gi-bright-back.png
wait 2
quit
SCRIPT
if run realtime-gi-bright 0 --bundle "$BRIGHT" --home "$WORK/home-gi-bright" --screen 160x160@1 \
    --script "$WORK/gi-bright.ks"; then
    expect_line "errors=0 exit=0"
    while read -r png x y r g b; do
        message=$(near "$WORK/$png" "$x" "$y" "$r" "$g" "$b" 2) || fail "realtime GI bright: $png: $message"
    done <<'CASES'
gi-bright.png 40 48 255 248 126
gi-bright.png 120 48 170 66 24
gi-bright.png 80 120 212 110 59
gi-bright-back.png 40 48 126 65 187
gi-bright-back.png 120 48 48 20 34
gi-bright-back.png 80 120 59 34 85
CASES
fi

SKY=$BUNDLES/RealtimeGISkyBundle.app
[ -d "$SKY/Data/Assets/Scenes/GI/RealtimeGISky" ] || { echo "no baked realtime GI data in $SKY"; exit 1; }
cat >"$WORK/gi-sky.ks" <<SCRIPT
wait log "[GIProbe] converged frame="
screenshot $WORK/gi-sky.png
wait 2
quit
SCRIPT
if run realtime-gi-sky 0 --bundle "$SKY" --home "$WORK/home-gi-sky" --screen 160x160@1 --script "$WORK/gi-sky.ks"; then
    expect_line "errors=0 exit=0"
    while read -r x y r g b; do
        message=$(near "$WORK/gi-sky.png" "$x" "$y" "$r" "$g" "$b" 2) || fail "realtime GI sky: $message"
    done <<'CASES'
40 48 155 75 187
120 48 106 36 34
80 120 132 60 85
CASES
fi

HDR_SKY=$BUNDLES/RealtimeGIHDRSkyBundle.app
[ -d "$HDR_SKY/Data/Assets/Scenes/GI/RealtimeGIHDRSky" ] || { echo "no baked realtime GI data in $HDR_SKY"; exit 1; }
cat >"$WORK/gi-hdr-sky.ks" <<SCRIPT
wait log "[GIProbe] converged frame="
screenshot $WORK/gi-hdr-sky.png
wait 2
quit
SCRIPT
if run realtime-gi-hdr-sky 0 --bundle "$HDR_SKY" --home "$WORK/home-gi-hdr-sky" --screen 160x160@1 \
    --script "$WORK/gi-hdr-sky.ks"; then
    expect_line "errors=0 exit=0"
    while read -r x y r g b; do
        message=$(near "$WORK/gi-hdr-sky.png" "$x" "$y" "$r" "$g" "$b" 2) || fail "realtime GI HDR sky: $message"
    done <<'CASES'
40 48 144 62 184
120 48 84 17 31
80 120 106 28 78
CASES
fi

finish_cases "gi tests passed"
