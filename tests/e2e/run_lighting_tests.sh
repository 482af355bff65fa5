#!/usr/bin/env bash
# End-to-end tests of shadows and probe lighting, read back from screenshots.
#
# The cascade bundle (content/CascadeBundle): an orthographic camera (size 8, 20 pixels per
# unit on the 240 x 320 screen) 30 degrees down over a ground quad 60 units long; a
# directional light of intensity 0.5 falling 45 degrees towards the camera, four cascades
# split by view depth at 32, 38 and 45 (close fit, shadow distance 100), collected into the
# screen-space mask. Ground row y shows the ground at z = 14.64 - (y - 160) / 10 and view
# depth 40 - 0.0866 (y - 160), so the splits are the rows 252, 183 and 102. Three floating
# quads shade the ground: one 1 unit up near the camera (shadow rows 287..305, cascade 0),
# one 1 unit up far away (rows 45..65, cascade 3) and one 3 units up whose shadow (rows
# 156..205, columns 0..39) crosses the split at row 183. The flat ambient 0.55 is 0.2633 in
# linear terms and lights the white ground with just that (67); lit ground adds 0.5 x cos 45
# (90): 157.
#
# The local-shadow bundle (content/LocalShadowBundle): an orthographic camera (size 6, 320 x
# 160) 20 degrees down; on the left a point light in an open box with a quad before its back
# wall and one over its floor, on the right a spot light before a wall with a quad between.
# The casters sit off the light's axis so that a mirrored or flipped cube face or spot map
# would move the shadow: each shadowed pixel has lit partners across the light's axis. Lit
# values are 255 x cos of the light's angle at the pixel's point x the attenuation at its
# share of the range, 1 / (1 + 25 d^2 / r^2) (no ambient): on the point light's back wall
# (46,56) 207 x 0.213, 44; on the spot light's wall (238,58) 237 x 0.221, 52, well inside
# the round cone's full part.
#
# The light-probe bundle (content/LightProbeBundle): four probes at (4,0,0), (0,4,0), (0,0,4)
# and the origin, red, green, blue and grey 0.4 (constant SH), one tetrahedron with its four
# outer cells, no lights and a black ambient. An orthographic camera (size 3, 53.3 pixels per
# unit) faces three small quads: at (1, 0.5, 1.5) the weights are 0.25, 0.125, 0.375 and 0.25
# (0.35, 0.225, 0.475: 89 57 121), at (0.5, 2, 0.5) 0.125, 0.5, 0.125 and 0.25 (57 153 57);
# the third does not use probes and stays black. A fourth at (2, 0.5, 0.5) takes its light from
# the proxy volume on its object (the tiers enable volumes), which the OpenGL ES device does not
# have: it blends the probes instead, 0.5, 0.125, 0.125 and 0.25 (153 57 57).
#
# The probe-occlusion bundle (content/ProbeOcclusionBundle): the same probes, camera and quads
# with black SH, and a white directional light of intensity 1 straight at the quads, baked as
# mixed with the shadow mask (channel 0) and casting realtime shadows (the quads lie inside the
# shadow distance and shade nothing). The probes saw 1, 0, 0.5 and 0.5 of it, so the probe-lit
# quads show 0.25 + 0.1875 + 0.125 = 0.5625 (143) and 0.125 + 0.0625 + 0.125 = 0.3125 (80) of
# the light: the realtime shadow (1 here) and the baked one join as the darker. A red
# directional light of intensity 0.5, mixed on channel 1, draws in the additional pass; the
# probes saw 0, 1, 1 and 0 of it, so it adds 0.5 x 0.5 (red 207) and 0.5 x 0.625 (red 159);
# the quad that does not use probes takes all of both lights (255).
#
# The reflection bundles (content/ReflectionBundle, content/ReflectionBakedBundle): a mirror
# quad two units wide at the origin facing an orthographic camera (size 2, 80 pixels per
# unit), its normals turned 45 degrees out at its left and right edges, so that its outer
# thirds reflect the view along -x and +x and its middle back towards the camera; a
# reflection probe at the origin; an unlit red wall at x = -5 and a green one at x = +5. The
# realtime probe renders every frame (the red and green walls, the grey 0.2 background
# behind the camera); the baked one holds a cube of red -X, green +X and blue (200) +-Z faces.
# Below the mirror in the realtime bundle a rough copy (roughness 0.5) reads level 3 of the
# probe's 16-texel cube, two texels a face, which the probe's filtering blurred: its thirds
# keep their wall's colour but no longer pure, and its middle, between the walls and the
# grey, mixes red and green alike.
#
# The blend bundle (content/ReflectionBlendBundle): two baked probes of one colour each, red
# (its box over y -3..1) and blue (y 0..3), equal importance, and small mirror quads facing an
# orthographic camera (size 2, 80 pixels per unit): one in both boxes takes the two probes
# blended by their (equal, flat) overlaps, half each; one in each box alone its probe's
# colour; one outside both the scene's default reflection, a green custom cube.
# The intensity bundle (content/ReflectionIntensityBundle) is that scene in a linear project
# with the red probe's intensity at 0.5: a linear project takes the intensity from gamma
# first, 0.214 (55 in the picture, which is written linear; the intensity used as it stood
# gave 128), and the blend halves it beside the blue probe's 128.
#
# The halo bundle (content/HaloBundle): three point lights of range 0.5 with halos (strength
# 1, so each halo is 0.5 units, 40 pixels, around its light) before an orthographic camera
# (size 2, 80 pixels per unit) over black: a red one at y 1.2 whose centre is the light's
# colour and whose falloff is 0.75 a quarter unit out; a green one on a layer the camera
# leaves out, not drawn; a blue one 0.75 units before the camera, between its size and twice
# its size, faded to 129/256. A grey quad of the transparent queue lies behind the red halo's
# left edge (x 54-70, y 56-72): the loop draws halos before the transparent geometry, so the
# quad covers the halo there and stays plain grey.
#
# The projector bundle (content/ProjectorBundle): an orthographic projector (size 2, aspect
# 0.25: x -0.5..0.5, y -2..2) 5 units before a grey wall (x and y -1..1) throws a red colour
# onto it; a blue quad below the wall inside the projector's frustum is on a layer the
# projector ignores. The camera (size 2, 80 pixels per unit) sees red where the frustum meets
# the wall (columns 50..130), grey beside it, the blue quad untouched and nothing above.
#
# The flare bundle (content/FlareBundle): a perspective camera (60 degrees, 160x160) with a
# flare layer, over black, and two point lights with the Glint flare (a white 2x2 image): one
# 10 units ahead at (2, 1), whose elements are a square of colour (0.8, 0.4, 0.2) at the
# light (half size 0.2 x depth, 28 pixels) and a light-coloured (green) one at 1.5 of the way
# to the screen centre and beyond; one just outside the view at x 6.5, whose flare is faded
# out, so its second element (which would fall at x 35) is not drawn. After half a second
# the first flare is at full brightness.
#
# The soft-shadow bundles (content/SoftShadowBundle, content/SoftCascadeBundle): the
# local-shadow and cascade scenes with soft shadows (shadow type 2, quality shadows 2) and
# low-resolution maps, so that the filtered edge spans several pixels: deep shadow and open
# light keep the hard scenes' values, and the edges fall through values between them.
#
# The culling-group bundle (content/CullingGroupBundle): a script on a perspective camera at
# z = -10 (60 degrees, far plane 100) makes a culling group of three spheres of radius 0.5,
# at the origin (10 units ahead: band 1 of the bands 5 and 20 from the camera), at x = 30
# (out of view, band 2) and at z = 30 (visible beyond the last band), and logs each state
# change. At its fourth update it moves the camera to z = 15, past the first sphere, and the
# second sphere into the array 5 units ahead of it (band 0); then it reads the states back,
# has a fourth sphere and 128 bands refused, and disposes the group.
#
# The reflection-events bundle (content/ReflectionEventsBundle): a script listens to the
# reflection-probe manager's events; at its start it renders a disabled camera at the origin,
# between a red wall at x = -5, a green one at x = +5 and a blue one at z = +5 over a grey
# 0.2 background, into a readable cubemap and reads back the centre of every face, and has a
# flat render texture refused; over a yellow background it renders the +Y face alone, which
# alone changes, and no face at all; then it disables, enables and destroys the scene's probe and
# loads a second scene whose probe is added and whose render settings set a green custom
# default reflection.
# usage: run_lighting_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
CASCADE=$BUNDLES/CascadeBundle.app
[ -f "$CASCADE/Data/level0" ] || { echo "no baked cascade bundle at $CASCADE"; exit 1; }

# probe_rows PNG X Y0 Y1: the colours of column X from row Y0 to Y1, one distinct run a line.
probe_rows() {
    local png=$1 x=$2 args=() y
    for ((y = $3; y <= $4; ++y)); do args+=("$x" "$y"); done
    "$PNG_PROBE" "$png" "${args[@]}" 2>&1 | tail -n +2 | cut -d= -f2 | uniq
}

if run cascades 0 --bundle "$CASCADE" --home "$WORK/home-cascade" --frames 2 --screen 160x120@2 \
    --screenshot "1:$WORK/cascade.png"; then
    expect_line "host: frames=2 errors=0 exit=0"
    expect_no_line "Screenspace cascaded shadow map support is disabled"
    png=$WORK/cascade.png
    # Shadowed ground in the first cascade and in the last is the ambient exactly, the lit
    # ground beside them the ambient and the light.
    probe=$("$PNG_PROBE" "$png" 120 295 120 290 120 55 120 50 120 275 120 40 200 295 200 55 2>&1)
    expected="240x320
120,295=67 67 67 255
120,290=67 67 67 255
120,55=67 67 67 255
120,50=67 67 67 255
120,275=157 157 157 255
120,40=157 157 157 255
200,295=157 157 157 255
200,55=157 157 157 255"
    [ "$probe" = "$expected" ] || fail "cascade shadows: $probe"
    # Lit ground across each split is one colour: no seam, no band of a wrong cascade.
    for rows in "95 110" "175 190" "245 260"; do
        set -- $rows
        runs=$(probe_rows "$png" 200 "$1" "$2")
        [ "$runs" = "157 157 157 255" ] || fail "lit ground across rows $1..$2: $runs"
    done
    # The shadow that crosses the split at row 183 is shadowed all along, lit past its ends.
    runs=$(probe_rows "$png" 20 158 204)
    [ "$runs" = "67 67 67 255" ] || fail "shadow across the split: $runs"
    probe=$("$PNG_PROBE" "$png" 20 150 20 210 60 183 2>&1)
    [ "$probe" = "240x320
20,150=157 157 157 255
20,210=157 157 157 255
60,183=157 157 157 255" ] || fail "around the split shadow: $probe"
fi

# The same scene with the screen-space shadow shader switched off in the graphics settings:
# one warning, and the main light draws unshadowed.
if run cascade-mask-off 0 --bundle "$BUNDLES/CascadeMaskOffBundle.app" --home "$WORK/home-off" --frames 3 \
    --screen 160x120@2 --screenshot "2:$WORK/off.png"; then
    expect_count "Screenspace cascaded shadow map support is disabled in graphics settings" 1
    probe=$("$PNG_PROBE" "$WORK/off.png" 120 295 120 55 20 180 2>&1)
    [ "$probe" = "240x320
120,295=157 157 157 255
120,55=157 157 157 255
20,180=157 157 157 255" ] || fail "unshadowed ground: $probe"
fi

if run local-shadows 0 --bundle "$BUNDLES/LocalShadowBundle.app" --home "$WORK/home-local" --frames 2 \
    --screen 80x160@2 --screenshot "1:$WORK/local.png"; then
    expect_line "host: frames=2 errors=0 exit=0"
    png=$WORK/local.png
    # x y r g b: the point light's back wall (cube face +Z), its floor (face -Y) and the spot
    # light's wall; a shadowed pixel first, then its partners mirrored across the light's
    # axis in x and in the other direction, which are lit.
    while read -r x y r g b; do
        message=$(near "$png" "$x" "$y" "$r" "$g" "$b" 2) || fail "local light shadows: $message"
    done <<'CASES'
86 56 0 0 0
46 56 44 44 44
86 81 44 44 44
86 106 0 0 0
46 106 43 43 43
86 115 45 45 45
268 58 0 0 0
238 58 52 52 52
268 78 52 52 52
CASES
fi

if run light-probes 0 --bundle "$BUNDLES/LightProbeBundle.app" --home "$WORK/home-probes" --frames 2 \
    --screen 90x160@2 --screenshot "1:$WORK/probes.png"; then
    expect_line "host: frames=2 errors=0 exit=0"
    while read -r x y r g b; do
        message=$(near "$WORK/probes.png" "$x" "$y" "$r" "$g" "$b" 2) || fail "probe-lit quads: $message"
    done <<'CASES'
90 200 89 57 121
63 120 57 153 57
143 120 0 0 0
143 200 153 57 57
CASES
fi

# The same scene with the first quad's probe anchor at the second quad's place
# (content/LightProbeAnchorBundle): the first quad is lit by the probes around its anchor, green
# as the second, not by those around itself.
if run light-probe-anchor 0 --bundle "$BUNDLES/LightProbeAnchorBundle.app" --home "$WORK/home-probe-anchor" \
    --frames 2 --screen 90x160@2 --screenshot "1:$WORK/probe-anchor.png"; then
    expect_line "host: frames=2 errors=0 exit=0"
    while read -r x y r g b; do
        message=$(near "$WORK/probe-anchor.png" "$x" "$y" "$r" "$g" "$b" 2) || fail "anchored probe-lit quad: $message"
    done <<'CASES'
90 200 57 153 57
63 120 57 153 57
143 200 153 57 57
CASES
fi

if run probe-occlusion 0 --bundle "$BUNDLES/ProbeOcclusionBundle.app" --home "$WORK/home-occlusion" --frames 2 \
    --screen 90x160@2 --screenshot "1:$WORK/occlusion.png"; then
    expect_line "host: frames=2 errors=0 exit=0"
    while read -r x y r g b; do
        message=$(near "$WORK/occlusion.png" "$x" "$y" "$r" "$g" "$b" 2) || fail "probe occlusion: $message"
    done <<'CASES'
90 200 207 143 143
63 120 159 80 80
143 120 255 255 255
CASES
fi

for bundle in ReflectionBundle:4:51 ReflectionBakedBundle:0:0; do
    IFS=: read -r name tolerance middle <<<"$bundle"
    if run "$name" 0 --bundle "$BUNDLES/$name.app" --home "$WORK/home-$name" --frames 3 --screen 90x160@2 \
        --screenshot "2:$WORK/$name.png"; then
        expect_line "host: frames=3 errors=0 exit=0"
        # The left and right thirds reflect the red and green walls, the middle what lies
        # behind the camera.
        middleColour="$middle $middle $middle"
        [ "$name" = ReflectionBakedBundle ] && middleColour="0 0 200"
        while read -r x y r g b; do
            message=$(near "$WORK/$name.png" "$x" "$y" "$r" "$g" "$b" "$tolerance") || fail "mirror: $message"
        done <<CASES
25 160 255 0 0
25 100 255 0 0
155 160 0 255 0
155 220 0 255 0
90 160 $middleColour
CASES
        [ "$name" = ReflectionBundle ] || continue
        rough=$("$PNG_PROBE" "$WORK/$name.png" 25 280 155 280 90 280 2>&1 | tail -n +2 | cut -d= -f2)
        { read -r lr lg lb _; read -r rr rg rb _; read -r mr mg mb _; } <<<"$rough"
        [ "$lr" -ge 230 ] && [ "$lr" -lt 255 ] && [ "$lg" -gt 0 ] && [ "$lg" -lt 20 ] &&
            [ "$rg" -ge 230 ] && [ "$rg" -lt 255 ] && [ "$rr" -gt 0 ] && [ "$rr" -lt 20 ] &&
            [ "$mr" -gt 51 ] && [ "$mg" -gt 51 ] && [ $((mr - mg)) -le 8 ] && [ $((mg - mr)) -le 8 ] &&
            [ "$mb" -lt 51 ] || fail "rough mirror: $rough"
    fi
done

# The card bundle (content/ReflectionCardBundle): the realtime bundle with its probe a card
# (type 1), refreshed every frame, looking at the red wall with a green square before it. Its
# capture is one orthographic view into a flat texture, which the cube capture refused with an
# error at every refresh; the probe's own texture, which the capture is blended into, stayed
# black. A script shows that texture on the quad above the mirrors: green in a red frame. The
# probe is HDR (its texture half floats, format 48): the script reads it back into an 8-bit
# texture with ReadPixels, converted.
if run reflection-card 0 --bundle "$BUNDLES/ReflectionCardBundle.app" --home "$WORK/home-card" --frames 4 \
    --screen 90x160@2 --screenshot "3:$WORK/card.png"; then
    expect_line "host: frames=4 errors=0 exit=0"
    expect_no_line "Render texture must be a cubemap"
    expect_line "[Card] textures=3 format=48 shown centre=0,255,0"
    while read -r x y r g b; do
        message=$(near "$WORK/card.png" "$x" "$y" "$r" "$g" "$b" 4) || fail "card probe's texture: $message"
    done <<'CASES'
90 40 0 255 0
90 12 255 0 0
62 40 255 0 0
CASES
fi

if run reflection-blend 0 --bundle "$BUNDLES/ReflectionBlendBundle.app" --home "$WORK/home-blend" --frames 3 \
    --screen 90x160@2 --screenshot "2:$WORK/blend.png"; then
    expect_line "host: frames=3 errors=0 exit=0"
    while read -r x y r g b; do
        message=$(near "$WORK/blend.png" "$x" "$y" "$r" "$g" "$b" 1) || fail "probe blend: $message"
    done <<'CASES'
90 120 128 0 128
90 280 255 0 0
90 40 0 0 255
154 160 0 255 0
CASES
fi
if run reflection-intensity 0 --bundle "$BUNDLES/ReflectionIntensityBundle.app" --home "$WORK/home-intensity" \
    --frames 3 --screen 90x160@2 --screenshot "2:$WORK/intensity.png"; then
    expect_line "host: frames=3 errors=0 exit=0"
    while read -r x y r g b; do
        message=$(near "$WORK/intensity.png" "$x" "$y" "$r" "$g" "$b" 1) || fail "probe intensity: $message"
    done <<'CASES'
90 120 27 0 128
90 280 55 0 0
90 40 0 0 255
154 160 0 255 0
CASES
fi

# The same scene with two quads anchored elsewhere (content/ReflectionProbeAnchorBundle): the one
# in both boxes has the blue probe itself as its anchor and samples that probe alone, blue; the
# one outside both boxes has its anchor where the red-only quad stands and takes the red probe.
if run reflection-probe-anchor 0 --bundle "$BUNDLES/ReflectionProbeAnchorBundle.app" --home "$WORK/home-probe-anchor-r" \
    --frames 3 --screen 90x160@2 --screenshot "2:$WORK/reflection-anchor.png"; then
    expect_line "host: frames=3 errors=0 exit=0"
    while read -r x y r g b; do
        message=$(near "$WORK/reflection-anchor.png" "$x" "$y" "$r" "$g" "$b" 1) || fail "anchored reflections: $message"
    done <<'CASES'
90 120 0 0 255
90 280 255 0 0
90 40 0 0 255
154 160 255 0 0
CASES
fi

if run halos 0 --bundle "$BUNDLES/HaloBundle.app" --home "$WORK/home-halo" --frames 3 --screen 90x160@2 \
    --screenshot "2:$WORK/halo.png"; then
    expect_line "host: frames=3 errors=0 exit=0"
    while read -r x y r g b tolerance; do
        message=$(near "$WORK/halo.png" "$x" "$y" "$r" "$g" "$b" "$tolerance") || fail "halos: $message"
    done <<'CASES'
90 64 255 0 0 1
110 64 191 0 0 4
140 64 0 0 0 0
90 160 0 0 0 0
90 256 0 0 128 1
62 64 128 128 128 1
CASES
fi

if run projector 0 --bundle "$BUNDLES/ProjectorBundle.app" --home "$WORK/home-projector" --frames 3 \
    --screen 90x160@2 --screenshot "2:$WORK/projector.png"; then
    expect_line "host: frames=3 errors=0 exit=0"
    while read -r x y r g b; do
        message=$(near "$WORK/projector.png" "$x" "$y" "$r" "$g" "$b" 1) || fail "projector: $message"
    done <<'CASES'
90 160 255 0 0
55 100 255 0 0
125 220 255 0 0
45 160 128 128 128
135 160 128 128 128
90 280 0 0 255
90 40 0 0 0
CASES
fi

if run flares 0 --bundle "$BUNDLES/FlareBundle.app" --home "$WORK/home-flare" --frames 40 --screen 160x160@1 \
    --screenshot "30:$WORK/flare.png"; then
    expect_line "host: frames=40 errors=0 exit=0"
    while read -r x y r g b; do
        message=$(near "$WORK/flare.png" "$x" "$y" "$r" "$g" "$b" 1) || fail "flares: $message"
    done <<'CASES'
108 66 204 102 51
130 45 204 102 51
108 100 0 0 0
60 88 0 255 0
35 80 0 0 0
20 20 0 0 0
CASES
fi

# The same scene with a 2D collider (a unit square at (1, 0.5), halfway to the first light) on
# the line from the camera to the first light (content/FlareBehind2DBundle): no 3D collider
# is hit, the 2D one is, so that flare stays out too and the view stays black.
if run flares-behind-2d 0 --bundle "$BUNDLES/FlareBehind2DBundle.app" --home "$WORK/home-flare-2d" --frames 40 \
    --screen 160x160@1 --screenshot "30:$WORK/flare-2d.png"; then
    expect_line "host: frames=40 errors=0 exit=0"
    while read -r x y r g b; do
        message=$(near "$WORK/flare-2d.png" "$x" "$y" "$r" "$g" "$b" 1) || fail "flares behind 2D: $message"
    done <<'CASES'
108 66 0 0 0
130 45 0 0 0
60 88 0 0 0
CASES
fi

# in_between PNG LOW HIGH X,Y...: how many of the pixels' red values lie strictly between LOW
# and HIGH.
in_between() {
    local png=$1 low=$2 high=$3 args=() point
    shift 3
    for point in "$@"; do args+=("${point%,*}" "${point#*,}"); done
    "$PNG_PROBE" "$png" "${args[@]}" 2>&1 | tail -n +2 | cut -d= -f2 | cut -d' ' -f1 |
        awk -v low="$low" -v high="$high" '$1 > low && $1 < high { n++ } END { print n + 0 }'
}

if run soft-local-shadows 0 --bundle "$BUNDLES/SoftShadowBundle.app" --home "$WORK/home-soft" --frames 2 \
    --screen 80x160@2 --screenshot "1:$WORK/soft.png"; then
    expect_line "host: frames=2 errors=0 exit=0"
    while read -r x y r g b; do
        message=$(near "$WORK/soft.png" "$x" "$y" "$r" "$g" "$b" 2) || fail "soft local shadows: $message"
    done <<'CASES'
86 56 0 0 0
46 56 44 44 44
86 106 0 0 0
268 58 0 0 0
238 58 52 52 52
CASES
    # Across the left edge of the point light's shadow and of the spot light's (lit 57..60
    # and 54..56 there): soft here, a step in the hard scene.
    [ "$(in_between "$WORK/soft.png" 5 50 60,55 61,55 62,55 63,55 64,55 65,55 66,55)" -ge 1 ] ||
        fail "the point light's shadow edge is not soft"
    [ "$(in_between "$WORK/soft.png" 5 50 245,55 246,55 247,55 248,55 249,55 250,55)" -ge 1 ] ||
        fail "the spot light's shadow edge is not soft"
    [ "$(in_between "$WORK/local.png" 5 50 245,55 246,55 247,55 248,55 249,55 250,55)" -eq 0 ] ||
        fail "the hard spot light's shadow edge is soft"
fi

if run soft-cascades 0 --bundle "$BUNDLES/SoftCascadeBundle.app" --home "$WORK/home-soft-cascade" --frames 2 \
    --screen 160x120@2 --screenshot "1:$WORK/soft-cascade.png"; then
    expect_line "host: frames=2 errors=0 exit=0"
    probe=$("$PNG_PROBE" "$WORK/soft-cascade.png" 120 295 120 55 120 275 120 40 200 295 2>&1)
    [ "$probe" = "240x320
120,295=67 67 67 255
120,55=67 67 67 255
120,275=157 157 157 255
120,40=157 157 157 255
200,295=157 157 157 255" ] || fail "soft cascade shadows: $probe"
    # The near shadow's upper edge in cascade 0 and the far one's in cascade 3 each fall over
    # several rows.
    [ "$(in_between "$WORK/soft-cascade.png" 67 157 120,281 120,282 120,283 120,284 120,285 120,286 120,287)" -ge 3 ] ||
        fail "the near cascade's shadow edge is not soft"
    [ "$(in_between "$WORK/soft-cascade.png" 67 157 120,42 120,43 120,44 120,45 120,46 120,47 120,48)" -ge 3 ] ||
        fail "the far cascade's shadow edge is not soft"
fi

# Visible spheres' changes come in the first batch, the rest in the second; after the move the
# group reads the camera's new position and the sphere changed in place.
if run culling-group 0 --bundle "$BUNDLES/CullingGroupBundle.app" --home "$WORK/home-culling" --frames 12 \
    --screen 80x60@1; then
    expect_line "host: frames=12 errors=0 exit=0"
    expect_order "[CullingGroup] sphere=0 visible=True band=1 was=False,0" \
        "[CullingGroup] sphere=2 visible=True band=2 was=False,0" \
        "[CullingGroup] sphere=1 visible=False band=2 was=False,0" \
        "[CullingGroup] moved" \
        "[CullingGroup] sphere=1 visible=True band=0 was=False,2" \
        "[CullingGroup] sphere=2 visible=True band=1 was=True,2" \
        "[CullingGroup] sphere=0 visible=False band=1 was=True,1" \
        "[CullingGroup] states=False,1 True,0 True,1 count=ArgumentOutOfRangeException bands=ArgumentOutOfRangeException" \
        "[CullingGroup] disposed call=ArgumentNullException"
    expect_count "[CullingGroup] sphere=" 6
fi

if run reflection-events 0 --bundle "$BUNDLES/ReflectionEventsBundle.app" --home "$WORK/home-events" \
    --frames 10 --screen 80x60@1; then
    # The one error is the flat texture's refusal.
    expect_line "host: frames=10 errors=1 exit=0"
    expect_count "Render texture must be a cubemap for camera with name 'Capture Camera'" 1
    expect_line "[Cube] rendered=True +X=0,255,0 -X=255,0,0 +Y=51,51,51 -Y=51,51,51 +Z=0,0,255 -Z=51,51,51 flat=False"
    expect_line "[Cube] masked=True none=True +X=0,255,0 -X=255,0,0 +Y=255,255,0 -Y=51,51,51 +Z=0,0,255 -Z=51,51,51"
    expect_order "[ProbeEvents] Removed Probe" "[ProbeEvents] Added Probe" "[ProbeEvents] Removed Probe" \
        "[ProbeEvents] Added Second Probe" "[ProbeEvents] default=GreenCube"
    expect_count "[ProbeEvents] Added Probe" 1
fi

# The dimension bundle (content/TextureDimensionBundle): a quad whose Unlit/Texture material
# names a cubemap for its 2D "_MainTex". The assignment is reported once, by both dimensions'
# names, and the player runs on.
if run texture-dimension 0 --bundle "$BUNDLES/TextureDimensionBundle.app" --home "$WORK/home-dimension" \
    --frames 3 --screen 90x90@1; then
    expect_line "host: frames=3 errors=1 exit=0"
    expect_count "Error assigning CUBE texture to 2D texture property '_MainTex': Dimensions must match" 1
fi

finish_cases "lighting tests passed"
