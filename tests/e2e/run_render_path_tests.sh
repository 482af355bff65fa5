#!/usr/bin/env bash
# End-to-end tests of the deferred rendering paths: one scene (content/DeferredBundle/
# LitPerspective.scene.json) seen by a perspective camera 10 units before two white quads
# of 2 x 2 units, one at (-1.2, 2) in an orange directional light (0.8, 0.2, 0), the other
# at (1.2, -2) lit by the same light and a green point light of intensity 0.5 one unit in
# front of it (range 2: it reaches all of that quad and none of the other), attenuated by
# 1 / (1 + 25 d^2 / r^2), faded to nothing from 0.64 of the squared range on: straight under
# it 0.137 (green 51 + 17), near the quad's corner (148,240: 0.66 of the squared range) 0.053
# at cos 0.61 (51 + 4). The camera's
# rendering path comes from the graphics tiers: forward in PerspectiveLitBundle, deferred
# shading in DeferredBundle, legacy deferred lighting in LegacyDeferredBundle. Both deferred
# pictures must match the forward one within 2 per channel at every probe, background
# included, threaded and direct.
#
# The same lit scene in high dynamic range (the tiers' useHDR with 16-bit float targets):
# PerspectiveLitHDRBundle forward, DeferredHDRBundle with the camera's target as its light
# buffer and no final pass, LegacyDeferredHDRBundle with a float light buffer; both deferred
# pictures match the forward one within 2 at every probe.
#
# The shadowed scene (content/DeferredShadowBundle/ShadowPerspective.scene.json) has the
# same camera over a white quad 5 x 4 units wide above the centre with a smaller one 2 units
# before it, both in a grey directional light (0.8, hard shadows) turned 30 degrees about y,
# so that the front quad's shadow falls 1.15 units to its right on the back one; below, a
# quad of 2 x 2 units lit by the same light and by a green point light (0.6, range 2.6, hard
# shadows) 1.5 units before it, with a small quad between them (at 105,225, 1.64 units from
# it: 0.6 x cos 0.92 x attenuation 0.092, green 177 + 13). The light's screen-space
# mask and the point light's depth cube shade forward (PerspectiveShadowBundle), deferred
# (DeferredShadowBundle) and legacy deferred (LegacyDeferredShadowBundle) pictures alike.
#
# MotionVectorBundle: an orthographic camera (size 5, 180 x 320, 5.625 x 10 units) whose
# script (MotionVectorProbe) asks for depth and motion vectors, blits the motion-vector
# texture over the screen at AfterEverything and, every update, moves the camera 1.125 units
# left (a fifth of the view) and one quad 1.125 right and 2 up. The camera's motion moves
# everything still a fifth of the screen right (51 red), the moving quad two fifths right and
# a fifth up (102 51), and a still quad that forces no motion stays (0 0).
#
# DepthNormalsBundle: the lit scene's camera before a white quad facing it at (-1.2, 2) and
# one turned 45 degrees about y at (1.2, -2); its script (BuiltinTextureProbe) asks for the
# depth-normals texture and blits it over the screen. The forward render draws it with the
# built-in depth-normals shader, the deferred paths (DeferredDepthNormalsBundle,
# LegacyDepthNormalsBundle) combine it from their depth and normals: the facing quad is the
# normal (0, 0, 1) projected to (128, 128) and the depth 10 / 1000 packed into (2, 140); the
# turned one's normal is (98, 128) and its depth runs across it; the background keeps the
# cleared (128, 128, 255, 255). A third quad at (1.2, 2), unlit (no deferred pass), is drawn by
# the forward loop in the deferred paths too: it adds itself to their combined texture with
# the depth-normals shader, so it shows the facing quad's (128, 128, 2, 140) there as well.
#
# ReflectionPerspectiveBundle: the baked reflection scene (a mirror quad whose outer thirds
# turn their normals 45 degrees out, in a probe whose cube is red at -X, green at +X and blue
# 200 at +-Z) before a perspective camera (field of view 30): forward, the mirror samples its
# probe; in DeferredReflectionBundle the deferred reflections gather the probe over the
# geometry buffer and add it into the light buffer. Both show the thirds red, blue and green
# alike, within 2 in every channel away from the blends between them.
# ReflectionInsideBundle and DeferredReflectionInsideBundle: the same scene with a probe box of
# 30 units that holds the camera: the deferred reflections draw it as a cube seen from inside
# (front faces culled, depth test greater), and the thirds match forward's as before.
# DeferredReflectionFadeBundle: the same scene with a probe box only 1.2 units wide and a blend
# distance of 0.4: the mirror reflects the probe fully within 0.6 units of its centre and the
# weight falls linearly to nothing 1 unit out (x 0.71: 184 green; x 0.81: 120; x -0.80: 130
# red); beyond, the background of the reflections (no default reflection) adds nothing.
#
# ProbeOcclusionPerspectiveBundle: the probe-occlusion scene of e2e.lighting (probes that saw
# 1, 0, 0.5 and 0.5 of a white directional light baked mixed with the shadow mask, black SH)
# before a perspective camera: the two probe-lit quads show 0.3125 (80) and 0.5625 (143) of
# the light, the quad that does not use probes all of it. DeferredProbeOcclusionBundle draws
# it deferred: the geometry buffer's fifth target holds each object's probe occlusion and
# the light reads its channel there. Its graphics settings have no screen-space shadow
# shader, so the light's realtime shadow is dropped with one warning and the light still
# draws into the light buffer.
#
# ShadowMaskLightmapBundle: the deferred lightmap scene of e2e.gi (a 5-unit quad with the 2x2
# point-sampled lightmap texels red 200, green 200, blue 200 and grey 220 before a perspective
# camera) under a white directional light of intensity 0.1 straight at it, baked as mixed
# with the shadow mask (channel 0); the lightmap's shadow mask holds 1, 0.5, 0 and 1 in that
# channel, so the quadrants gain 25.5, 12.8, nothing and 25.5 of the light over their texels.
# DeferredShadowMaskBundle draws it deferred: the geometry pass writes the lightmap's shadow
# mask into the fifth target, which the light reads.
#
# ForwardSpotCookieBundle (forward), DeferredSpotCookieBundle (deferred shading) and
# LegacySpotCookieBundle (legacy deferred): an 8-unit white quad before the perspective camera,
# in a white directional light of 0.4 with a 2x2 cookie (size 4: 2-unit squares, lit where x
# and y have one sign, dark where they differ) and a white spot light of 0.4 and range 10
# three units before the quad's centre (60 degrees, the scene's round spot cookie: full within
# half the cone's radius, 0.87 units, nothing past 1.73). At (+-0.4, 0.4) the spot gives
# 0.4 x cos 0.98 x attenuation 0.30 (30): where both light the quad shows 102 + 30, where the
# cookie is dark only the spot's 30; outside the cone the cookie's squares alone (102 or 0),
# also in the corner of the cone's pyramid. Both deferred pictures match the forward one
# within 2 over the grid.
#
# ForwardPointCookieBundle and DeferredPointCookieBundle: the 8-unit white quad before the
# perspective camera, lit only by a white point light (range 4) one unit before its centre
# whose 2x2 cube cookie is dark in the +Z face's half towards +x and lit everywhere else. Left
# of the centre (70,80: cos 0.82, attenuation 0.30) 64, right of it nothing; across the +X
# face (100,100: cos 0.43, attenuation 0.106) 12, across -X (60,60) 13. The deferred light
# takes the cube in its cookie slot without an error, and matches forward within 2.
#
# CustomProbeBundle (forward) and DeferredCustomProbeBundle (deferred shading): two white quads
# where the lit scene has them, no light, the scene's ambient a flat (0, 0.4, 0.8). The upper
# quad's renderer provides its own probe values (light-probe usage 4): its animator's clip holds
# kolvi_SHAr, kolvi_SHAg and kolvi_SHAb at (0, 0, 0, 0.8), (0, 0, 0, 0.2) and 0 in the
# renderer's property sheet, so its ambient is (0.8, 0.2, 0): 204 51 0 on both paths (the
# deferred one drew it black: it lit such objects with the zero block). The lower quad uses no
# probes and shows the scene's ambient, linear (0, 0.1329, 0.6038), whole on both: 0 34 154
# (drawn at 0.28 of it, 0 10 43, while the shader constants applied the basis constant twice).
# PipelineBundle bakes the unlit quads scene of QuadsBundle (a red and a blue quad before
# an orthographic camera) with a render pipeline asset in its graphics settings: its
# pipeline script (ProbePipeline) draws every mesh renderer through one command buffer per
# camera, which must give the forward picture exactly; on every render it calls
# Camera.Render from inside the pipeline, which the engine refuses with one error.
# PipelineOffscreenBundle adds a camera drawing into a texture to that scene (depth 5, above
# the screen's camera): the pipeline gets the off-screen camera in a call of its own, then
# the screen's camera in a second, each frame. Its asset names a default 2D material, which a
# sprite renderer added at run time starts with.
# usage: run_render_path_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE PNG_COMPARE
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
PNG_PROBE=$4
COMPARE=$5
source "$(dirname "$0")/player_test_lib.sh"
for name in PerspectiveLitBundle DeferredBundle LegacyDeferredBundle QuadsBundle PipelineBundle \
    PerspectiveShadowBundle DeferredShadowBundle LegacyDeferredShadowBundle MotionVectorBundle \
    DepthNormalsBundle DeferredDepthNormalsBundle LegacyDepthNormalsBundle PerspectiveLitHDRBundle DeferredHDRBundle \
    LegacyDeferredHDRBundle ReflectionPerspectiveBundle DeferredReflectionBundle ProbeOcclusionPerspectiveBundle \
    DeferredProbeOcclusionBundle ShadowMaskLightmapBundle DeferredShadowMaskBundle DeferredSpotCookieBundle \
    LegacySpotCookieBundle ForwardSpotCookieBundle ForwardPointCookieBundle DeferredPointCookieBundle ReflectionInsideBundle DeferredReflectionInsideBundle DeferredReflectionFadeBundle \
    CustomProbeBundle DeferredCustomProbeBundle PipelineOffscreenBundle; do
    [ -f "$BUNDLES/$name.app/Data/level0" ] || { echo "no baked bundle at $BUNDLES/$name.app"; exit 1; }
done

# A grid of probes over both quads (their lit parts and the point light's falloff of
# N.L across the second) and the background around them.
POINTS=()
for x in 5 30 45 60 75 90 100 110 120 130 140 148 175; do
    for y in 5 80 95 110 125 190 200 210 220 235 240 315; do
        POINTS+=("$x" "$y")
    done
done

# And one over the shadowed scene: both quads' shadowed and lit parts, the point light's
# shadow on the lower quad, the small quads themselves and the background.
SHADOW_POINTS=()
for x in 5 30 50 70 88 95 105 112 125 140 155 170; do
    for y in 5 50 70 88 95 105 112 130 150 175 205 215 225 235 250 300; do
        SHADOW_POINTS+=("$x" "$y")
    done
done

# And one over the spot light's wall: inside the cone's full part, across its soft rim, the
# pyramid's corners past it, the cookie's squares and the background.
SPOT_POINTS=()
for x in 5 38 50 62 70 74 80 86 90 98 101 110 122 155; do
    for y in 5 38 50 59 62 70 74 80 86 90 98 110 122 155; do
        SPOT_POINTS+=("$x" "$y")
    done
done

# And one over the mirror's thirds, away from the blends between them, and the background.
REFLECTION_POINTS=(5 5 90 60 175 315)
for x in 40 55 90 125 140; do
    for y in 110 130 160 190 210; do
        REFLECTION_POINTS+=("$x" "$y")
    done
done

# same_within A B TOLERANCE [POINTS...]: every probe of A within TOLERANCE of B in every
# channel (the lit scene's grid unless other points are given; "raw": A and B are probe
# outputs already).
same_within() {
    local a b first=$1 second=$2 tolerance=$3
    shift 3
    local points=("$@")
    [ ${#points[@]} -gt 0 ] || points=("${POINTS[@]}")
    set -- "$first" "$second" "$tolerance"
    if [ "${points[0]:-}" = raw ]; then
        # Probe outputs already made.
        a=$(tail -n +2 "$1")
        b=$(tail -n +2 "$2")
    else
        a=$("$PNG_PROBE" "$1" "${points[@]}" 2>&1 | tail -n +2)
        b=$("$PNG_PROBE" "$2" "${points[@]}" 2>&1 | tail -n +2)
    fi
    paste -d' ' <(echo "$a" | tr '=' ' ') <(echo "$b" | tr '=' ' ') |
        awk -v t="$3" '{ for (i = 2; i <= 5; ++i) { d = $i - $(i + 5); if (d < 0) d = -d;
                         if (d > t) { print $1 " " $2 " " $3 " " $4 " against " $7 " " $8 " " $9; bad = 1 } } }
                       END { exit bad }'
}

for mode in threaded direct; do
    extra=()
    [ "$mode" = direct ] && extra=(-force-gfx-direct)
    if run "forward-$mode" 0 --bundle "$BUNDLES/PerspectiveLitBundle.app" --home "$WORK/home-forward-$mode" \
        --frames 3 --screen 160x90@2 --screenshot "2:$WORK/forward-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        # The references themselves: the first quad in the orange light alone, the second
        # with the green light added at its brightest (straight under the light) and near the
        # edge of its range, and the background.
        probe=$("$PNG_PROBE" "$WORK/forward-$mode.png" 60 100 120 215 148 240 5 5 2>&1)
        [ "$probe" = "180x320
60,100=204 51 0 255
120,215=204 68 0 255
148,240=204 55 0 255
5,5=0 0 0 255" ] || fail "forward picture: $probe"
    fi
    if run "deferred-$mode" 0 --bundle "$BUNDLES/DeferredBundle.app" --home "$WORK/home-deferred-$mode" \
        --frames 3 --screen 160x90@2 --screenshot "2:$WORK/deferred-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        message=$(same_within "$WORK/deferred-$mode.png" "$WORK/forward-$mode.png" 2) ||
            fail "deferred shading against forward: $message"
    fi
    if run "legacy-deferred-$mode" 0 --bundle "$BUNDLES/LegacyDeferredBundle.app" \
        --home "$WORK/home-legacy-$mode" --frames 3 --screen 160x90@2 --screenshot "2:$WORK/legacy-$mode.png" \
        "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        message=$(same_within "$WORK/legacy-$mode.png" "$WORK/forward-$mode.png" 2) ||
            fail "legacy deferred lighting against forward: $message"
    fi
    if run "hdr-forward-$mode" 0 --bundle "$BUNDLES/PerspectiveLitHDRBundle.app" --home "$WORK/home-hdr-forward-$mode" \
        --frames 3 --screen 160x90@2 --screenshot "2:$WORK/hdr-forward-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        probe=$("$PNG_PROBE" "$WORK/hdr-forward-$mode.png" 60 100 120 215 148 240 5 5 2>&1)
        [ "$probe" = "180x320
60,100=204 51 0 255
120,215=204 68 0 255
148,240=204 55 0 255
5,5=0 0 0 255" ] || fail "forward high dynamic range picture: $probe"
    fi
    for path in deferred legacy; do
        bundle=DeferredHDRBundle
        [ "$path" = legacy ] && bundle=LegacyDeferredHDRBundle
        if run "hdr-$path-$mode" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/home-hdr-$path-$mode" \
            --frames 3 --screen 160x90@2 --screenshot "2:$WORK/hdr-$path-$mode.png" "${extra[@]}"; then
            expect_line "host: frames=3 errors=0 exit=0"
            message=$(same_within "$WORK/hdr-$path-$mode.png" "$WORK/hdr-forward-$mode.png" 2) ||
                fail "high dynamic range $path against forward: $message"
        fi
    done
    if run "reflection-forward-$mode" 0 --bundle "$BUNDLES/ReflectionPerspectiveBundle.app" \
        --home "$WORK/home-reflection-forward-$mode" --frames 3 --screen 160x90@2 \
        --screenshot "2:$WORK/reflection-forward-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        probe=$("$PNG_PROBE" "$WORK/reflection-forward-$mode.png" 5 5 55 160 90 160 125 160 2>&1)
        [ "$probe" = "180x320
5,5=0 0 128 255
55,160=255 0 0 255
90,160=0 0 200 255
125,160=0 255 0 255" ] || fail "forward reflections: $probe"
    fi
    if run "reflection-deferred-$mode" 0 --bundle "$BUNDLES/DeferredReflectionBundle.app" \
        --home "$WORK/home-reflection-deferred-$mode" --frames 3 --screen 160x90@2 \
        --screenshot "2:$WORK/reflection-deferred-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        message=$(same_within "$WORK/reflection-deferred-$mode.png" "$WORK/reflection-forward-$mode.png" 2 \
            "${REFLECTION_POINTS[@]}") || fail "deferred reflections against forward: $message"
    fi
    if run "reflection-inside-forward-$mode" 0 --bundle "$BUNDLES/ReflectionInsideBundle.app" \
        --home "$WORK/home-reflection-inside-forward-$mode" --frames 3 --screen 160x90@2 \
        --screenshot "2:$WORK/reflection-inside-forward-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
    fi
    if run "reflection-inside-deferred-$mode" 0 --bundle "$BUNDLES/DeferredReflectionInsideBundle.app" \
        --home "$WORK/home-reflection-inside-deferred-$mode" --frames 3 --screen 160x90@2 \
        --screenshot "2:$WORK/reflection-inside-deferred-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        message=$(same_within "$WORK/reflection-inside-deferred-$mode.png" "$WORK/reflection-inside-forward-$mode.png" \
            2 "${REFLECTION_POINTS[@]}") || fail "deferred reflections from inside the box against forward: $message"
    fi
    if run "reflection-fade-$mode" 0 --bundle "$BUNDLES/DeferredReflectionFadeBundle.app" \
        --home "$WORK/home-reflection-fade-$mode" --frames 3 --screen 160x90@2 \
        --screenshot "2:$WORK/reflection-fade-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        while read -r x y r g b; do
            message=$(near "$WORK/reflection-fade-$mode.png" "$x" "$y" "$r" "$g" "$b" 2) ||
                fail "deferred reflection over its blend distance: $message"
        done <<'CASES'
90 160 0 0 200
114 160 0 255 0
132 160 0 184 0
138 160 0 120 0
42 160 130 0 0
5 5 0 0 128
CASES
    fi
    if run "occlusion-forward-$mode" 0 --bundle "$BUNDLES/ProbeOcclusionPerspectiveBundle.app" \
        --home "$WORK/home-occlusion-forward-$mode" --frames 3 --screen 160x90@2 \
        --screenshot "2:$WORK/occlusion-forward-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        probe=$("$PNG_PROBE" "$WORK/occlusion-forward-$mode.png" 62 120 90 196 142 120 5 5 2>&1)
        [ "$probe" = "180x320
62,120=80 80 80 255
90,196=143 143 143 255
142,120=255 255 255 255
5,5=0 0 128 255" ] || fail "forward probe occlusion: $probe"
    fi
    if run "occlusion-deferred-$mode" 0 --bundle "$BUNDLES/DeferredProbeOcclusionBundle.app" \
        --home "$WORK/home-occlusion-deferred-$mode" --frames 3 --screen 160x90@2 \
        --screenshot "2:$WORK/occlusion-deferred-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        expect_count "Screenspace cascaded shadow map support is disabled in graphics settings" 1
        message=$(same_within "$WORK/occlusion-deferred-$mode.png" "$WORK/occlusion-forward-$mode.png" 2 \
            5 5 55 110 62 120 70 130 85 190 90 196 95 202 135 110 142 120 150 130 90 60 90 300) ||
            fail "deferred probe occlusion against forward: $message"
    fi
    if run "shadow-mask-forward-$mode" 0 --bundle "$BUNDLES/ShadowMaskLightmapBundle.app" \
        --home "$WORK/home-shadow-mask-forward-$mode" --frames 3 --screen 160x160@1 \
        --screenshot "2:$WORK/shadow-mask-forward-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        while read -r x y r g b; do
            message=$(near "$WORK/shadow-mask-forward-$mode.png" "$x" "$y" "$r" "$g" "$b" 1) ||
                fail "forward lightmap shadow mask: $message"
        done <<'CASES'
63 97 226 56 56
97 97 43 213 43
63 63 30 30 200
97 63 246 246 246
80 10 0 0 128
CASES
    fi
    if run "shadow-mask-deferred-$mode" 0 --bundle "$BUNDLES/DeferredShadowMaskBundle.app" \
        --home "$WORK/home-shadow-mask-deferred-$mode" --frames 3 --screen 160x160@1 \
        --screenshot "2:$WORK/shadow-mask-deferred-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        message=$(same_within "$WORK/shadow-mask-deferred-$mode.png" "$WORK/shadow-mask-forward-$mode.png" 2 \
            63 97 97 97 63 63 97 63 80 10 50 50 110 110 50 110 110 50) ||
            fail "deferred lightmap shadow mask against forward: $message"
    fi
    for path in forward deferred legacy; do
        bundle=DeferredSpotCookieBundle
        [ "$path" = forward ] && bundle=ForwardSpotCookieBundle
        [ "$path" = legacy ] && bundle=LegacySpotCookieBundle
        if run "spot-cookie-$path-$mode" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/home-spot-cookie-$path-$mode" \
            --frames 3 --screen 160x160@1 --screenshot "2:$WORK/spot-cookie-$path-$mode.png" "${extra[@]}"; then
            expect_line "host: frames=3 errors=0 exit=0"
            # Both lights; the spot alone; the cookie alone outside the cone (lit, dark, and lit
            # in the pyramid's corner past the round cone); the background.
            while read -r x y r g b; do
                message=$(near "$WORK/spot-cookie-$path-$mode.png" "$x" "$y" "$r" "$g" "$b" 2) ||
                    fail "$path spot cone and cookie: $message"
            done <<'CASES'
86 74 132 132 132
74 74 30 30 30
122 94 102 102 102
38 94 0 0 0
101 59 102 102 102
5 5 0 0 128
CASES
            if [ "$path" != forward ]; then
                message=$(same_within "$WORK/spot-cookie-$path-$mode.png" "$WORK/spot-cookie-forward-$mode.png" 2 \
                    "${SPOT_POINTS[@]}") || fail "$path spot cone and cookie against forward: $message"
            fi
        fi
    done
    for path in forward deferred; do
        bundle=ForwardPointCookieBundle
        [ "$path" = deferred ] && bundle=DeferredPointCookieBundle
        if run "point-cookie-$path-$mode" 0 --bundle "$BUNDLES/$bundle.app" \
            --home "$WORK/home-point-cookie-$path-$mode" --frames 3 --screen 160x160@1 \
            --screenshot "2:$WORK/point-cookie-$path-$mode.png" "${extra[@]}"; then
            expect_line "host: frames=3 errors=0 exit=0"
            while read -r x y r g b; do
                message=$(near "$WORK/point-cookie-$path-$mode.png" "$x" "$y" "$r" "$g" "$b" 2) ||
                    fail "$path point light cookie: $message"
            done <<'CASES'
70 80 64 64 64
90 80 0 0 0
100 100 12 12 12
60 60 13 13 13
5 5 0 0 128
CASES
            if [ "$path" = deferred ]; then
                message=$(same_within "$WORK/point-cookie-deferred-$mode.png" "$WORK/point-cookie-forward-$mode.png" 2 \
                    "${SPOT_POINTS[@]}") || fail "deferred point light cookie against forward: $message"
            fi
        fi
    done
    if run "shadow-forward-$mode" 0 --bundle "$BUNDLES/PerspectiveShadowBundle.app" \
        --home "$WORK/home-shadow-forward-$mode" --frames 3 --screen 160x90@2 \
        --screenshot "2:$WORK/shadow-forward-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        # The references: the back quad lit (0.8 x cos 30) and in the front quad's shadow,
        # the lower quad with the green light added and in the point light's shadow.
        probe=$("$PNG_PROBE" "$WORK/shadow-forward-$mode.png" 50 70 100 100 105 225 130 215 5 5 2>&1)
        [ "$probe" = "180x320
50,70=177 177 177 255
100,100=0 0 0 255
105,225=177 190 177 255
130,215=177 177 177 255
5,5=0 0 0 255" ] || fail "forward shadowed picture: $probe"
    fi
    for path in deferred legacy; do
        bundle=DeferredShadowBundle
        [ "$path" = legacy ] && bundle=LegacyDeferredShadowBundle
        if run "shadow-$path-$mode" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/home-shadow-$path-$mode" \
            --frames 3 --screen 160x90@2 --screenshot "2:$WORK/shadow-$path-$mode.png" "${extra[@]}"; then
            expect_line "host: frames=3 errors=0 exit=0"
            message=$(same_within "$WORK/shadow-$path-$mode.png" "$WORK/shadow-forward-$mode.png" 2 \
                "${SHADOW_POINTS[@]}") || fail "shadowed $path against forward: $message"
        fi
    done
    if run "motion-vectors-$mode" 0 --bundle "$BUNDLES/MotionVectorBundle.app" --home "$WORK/home-motion-$mode" \
        --frames 3 --screen 160x90@2 --screenshot "2:$WORK/motion-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
        expect_line "[MotionVectors] depthTextureMode=5"
        # The background and a still lit quad (its own motion pass), the moving quad (the
        # built-in pass), the quad that forces no motion.
        probe=$("$PNG_PROBE" "$WORK/motion-$mode.png" 5 5 42 240 122 160 138 64 175 315 2>&1)
        [ "$probe" = "180x320
5,5=51 0 0 255
42,240=51 0 0 255
122,160=102 51 0 255
138,64=0 0 0 255
175,315=51 0 0 255" ] || fail "motion vectors: $probe"
    fi
    for path in forward deferred legacy; do
        bundle=DepthNormalsBundle
        [ "$path" = deferred ] && bundle=DeferredDepthNormalsBundle
        [ "$path" = legacy ] && bundle=LegacyDepthNormalsBundle
        if run "depth-normals-$path-$mode" 0 --bundle "$BUNDLES/$bundle.app" \
            --home "$WORK/home-depth-normals-$path-$mode" --frames 3 --screen 160x90@2 \
            --screenshot "2:$WORK/depth-normals-$path-$mode.png" "${extra[@]}"; then
            expect_line "host: frames=3 errors=0 exit=0"
            expect_line "[BuiltinTexture] depthTextureMode=2 texture=4"
            probe=$("$PNG_PROBE" "$WORK/depth-normals-$path-$mode.png" 5 5 60 100 130 95 2>&1)
            [ "$probe" = "180x320
5,5=128 128 255 255
60,100=128 128 2 140
130,95=128 128 2 140" ] || fail "$path depth-normals: $probe"
            # Over the whole grid the normal and the coarse depth match forward's; the fine
            # depth byte wraps across the turned quad and is left out.
            if [ "$path" != forward ]; then
                message=$(same_within <("$PNG_PROBE" "$WORK/depth-normals-$path-$mode.png" "${POINTS[@]}" 2>&1 |
                                       sed 's/ [0-9]*$/ 0/') \
                    <("$PNG_PROBE" "$WORK/depth-normals-forward-$mode.png" "${POINTS[@]}" 2>&1 | sed 's/ [0-9]*$/ 0/') \
                    2 raw) || fail "$path depth-normals against forward: $message"
            fi
        fi
    done
    for path in forward deferred; do
        bundle=CustomProbeBundle
        [ "$path" = deferred ] && bundle=DeferredCustomProbeBundle
        if run "custom-probe-$path-$mode" 0 --bundle "$BUNDLES/$bundle.app" --home "$WORK/home-custom-probe-$path-$mode" \
            --frames 3 --screen 160x90@2 --screenshot "2:$WORK/custom-probe-$path-$mode.png" "${extra[@]}"; then
            expect_line "host: frames=3 errors=0 exit=0"
            message=$(near "$WORK/custom-probe-$path-$mode.png" 60 100 204 51 0 2) || fail "$path custom probe quad: $message"
            message=$(near "$WORK/custom-probe-$path-$mode.png" 123 215 0 34 154 2) || fail "$path ambient quad: $message"
            message=$(near "$WORK/custom-probe-$path-$mode.png" 5 5 0 0 0 0) || fail "$path background: $message"
            if [ "$path" = deferred ]; then
                message=$(same_within "$WORK/custom-probe-deferred-$mode.png" "$WORK/custom-probe-forward-$mode.png" 2) ||
                    fail "deferred custom probes against forward: $message"
            fi
        fi
    done
    if run "quads-$mode" 0 --bundle "$BUNDLES/QuadsBundle.app" --home "$WORK/home-quads-$mode" --frames 3 \
        --screen 160x90@2 --screenshot "2:$WORK/quads-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=0 exit=0"
    fi
    if run "pipeline-$mode" 0 --bundle "$BUNDLES/PipelineBundle.app" --home "$WORK/home-pipeline-$mode" --frames 3 \
        --screen 160x90@2 --screenshot "2:$WORK/pipeline-$mode.png" "${extra[@]}"; then
        # The only error is the refused nested render, logged once for all renders.
        expect_line "host: frames=3 errors=1 exit=0"
        expect_count "[Pipeline] created" 1
        expect_line "[Pipeline] render cameras=1"
        # The orthographic camera's culling parameters: six planes, lighting, probes, occlusion and
        # shadow casters (the pipeline asset wants them), shadows out to the far plane at 990.
        expect_line "[Pipeline] culling planes=6 options=78 shadowDistance=1000.0 thisCamera=True forward=0.00,0.00,1.00 near=0.30 farPlane=990.0"
        expect_count "Recursive rendering is not supported in SRP (are you calling Camera.Render from within a render pipeline?)." 1
        expect_order "[Pipeline] nested render returned render=1" "[Pipeline] nested render returned render=3"
        # The camera's AfterEverything buffer ran when the pipeline was done with it.
        expect_line "[Pipeline] after everything pixel=0,255,0,255"
        expect_no_line "Unable to use Blit"
        compared=$("$COMPARE" "$WORK/pipeline-$mode.png" "$WORK/quads-$mode.png" 90 100 2>&1 | tail -n 1)
        [ "$compared" = "differing 0 off-edge 0" ] || fail "the pipeline's picture against forward: $compared"
        probe=$("$PNG_PROBE" "$WORK/pipeline-$mode.png" 55 95 125 225 5 5 2>&1)
        [ "$probe" = "180x320
55,95=255 0 0 255
125,225=0 0 255 255
5,5=0 0 0 255" ] || fail "the pipeline's quads: $probe"
    fi
    if run "pipeline-offscreen-$mode" 0 --bundle "$BUNDLES/PipelineOffscreenBundle.app" \
        --home "$WORK/home-pipeline-offscreen-$mode" --frames 3 --screen 160x90@2 \
        --screenshot "2:$WORK/pipeline-offscreen-$mode.png" "${extra[@]}"; then
        expect_line "host: frames=3 errors=1 exit=0"
        expect_order "[Pipeline] call=1 cameras=1 first=Offscreen Camera" "[Pipeline] call=2 cameras=1 first=Main Camera"
        expect_line "[Pipeline] nested render returned render=6"
        # Its asset gives the red material as its default 2D one: a new sprite renderer starts with it.
        expect_line "[Pipeline] sprite material=Red"
        compared=$("$COMPARE" "$WORK/pipeline-offscreen-$mode.png" "$WORK/quads-$mode.png" 90 100 2>&1 | tail -n 1)
        [ "$compared" = "differing 0 off-edge 0" ] || fail "the off-screen pipeline's picture against forward: $compared"
    fi
done
finish_cases "all render path cases passed"
