#!/usr/bin/env bash
# End-to-end test of the particle renderer on content/ParticleRenderBundle: an orthographic
# camera (size 5 on the 320-pixel-high screen: 32 pixels per unit, the origin at pixel
# (90, 160)) over black, and six systems that burst once at 0 s, each drawn by its
# ParticleSystemRenderer:
#   Billboard  one opaque red particle of size 1 at (-1.5, 3.5), alpha blended: the square
#              x 26..57, y 32..63
#   Stretched  one opaque green particle of size 0.5 at (1.5, 3.5) moving along +x at
#              0.01 a second, length scale 2: from its head at x 138 back to x 106, rows
#              40..55
#   Sphere, Box, Circle and Rectangle shapes of radius 0.5 (or half-size 0.5) at
#              (-1.5, 0.5), (1.5, 0.5), (-1.5, -2.5) and (1.5, -2.5), 200 particles of size
#              0.1 each, additive: lit only within the footprint plus one particle size
#              (0.6 units, 19.2 pixels) of the centre, and lit at the centre
#   Rocket     one red particle of size 0.5 at (0, 2) living 0.3 s, whose death sub-emitter
#              Ember bursts one blue particle there: red at frame 8 (0.27 s), blue from
#              frame 10 (0.34 s), never both. Ember, stopped and empty until then, keeps its
#              renderer out of the renderer scene, whose last renderer (SpriteFrame1) takes its
#              place; back at the rocket's death, Ember comes after it: both still draw right
#   MeshParticle two yellow cube mesh particles of size 0.5 at (0, -4.25), one over the
#              other, world aligned, its positions stored as half floats, drawn instanced
#              (one draw of the mesh's own buffers with two instance records): the square
#              x 82..97, y 288..303
#   BakedMesh  one cyan cube mesh particle like them at (1.75, -4.25), GPU instancing off (its
#              vertices written by the geometry job): the square x 138..153, y 288..303
#   SheetFrame0..3 one white particle each of size 0.5 at x -2.2, -1.4, 1.4 and 2.2, y 2,
#              drawn with a 2 × 2 texture sheet of red, green (top row), blue and yellow, its
#              frame over time held at frames 0, 1, 2 and 3: each quad shows its tile's colour
#   MeshShape  200 particles of size 0.1 on the triangles of the lit bundle's quad mesh, scaled
#              to 0.5 at (-1.75, -4.25): lit only within 9.6 pixels of (34, 296), lit there
#   Trail      one particle (drawn as nothing) from (-2.5, -1) along +x at 3 a second, its trail
#              of width 0.3 (its size) in magenta: from x 10 to about 42 at frame 10, rows 187..196
#   ParticleLamp one green particle of size 1 at (1, -1, -1) carrying a copy of the disabled
#              point light LampTemplate (range 2, so 2 again after the size): the lit white
#              quad LitQuad (0.9 wide at (1, -1), x 108..135, rows 178..206) takes what a
#              lamp of range 2 one unit in front gives (the lit bundle's lamp), green 35 at
#              its centre, no red or blue (the scene has no ambient light)
#   HiddenLamp a red particle like it at the same place, its renderer disabled: a camera
#              sees no renderer of it, so its light is nobody's to show (a red tint on the
#              lit quad, the lit mesh or the trail, or another light pass in the draw
#              counts, would be its light)
#   LitMesh    one white mesh particle of size 0.3 at (1.8, -0.8) drawn as the lit quad mesh
#              with the project's lit particle shader, instanced (x 143..151, rows 181..189),
#              and
#   LitTrail   one particle from (1.5, -1.3) along +x at 2 a second whose trail (width 0.3,
#              lighting data on, rows 197..205, from x 138 to about 159) takes the lit
#              shader too: both lit by the lamp alone, green of 255 × N·L / (1 + 25 d² / 2²)
#              (17 at the mesh's centre, 16 at x 148 of the trail), no red or blue
#   SpriteFrame0/1 one white particle each of size 0.5 at (-1.5, 4.5) and (1.5, 4.5), drawn with
#              a sprite-list sheet of two sprites of the sheet texture (material ParticleAlpha,
#              whose own texture is white), held at frames 0 and 1: frame 0 is the bottom row
#              (blue, yellow; 2 × 1 texels, so half as high: x 34..49, rows 12..19), frame 1 the
#              red texel (half the first sprite's width, pivot at its bottom edge: x 134..141,
#              rows 8..15)
# --frame-stats counts the triangles: (1 + 1 + 4 × 200 + 1 + 4) × 2 for the quads, 3 × 12 for
# the cubes, 2 for the lit quad, 28 for the trail's strip of 14 points (2 × 14, the joins
# included), 400 for the mesh shape's quads, and 2 + 24 for the lit mesh and trail in each of
# the base and the lamp's pass, and 2 × 2 for the sprite frames, 2136; and the instances: one
# for each of the 23 draws but the instanced cubes', which draws two copies, 24. Instanced mesh
# particles ask for their pass's instancing variant, so they take batches of their own, and the
# sprite-list systems draw with their sprites' texture, so they share no batch with the other
# alpha-blended systems (17).
# Then content/ParticleShapeBundle under the same camera: one system per shape type in a
# 4 × 4 grid (columns at x -2.1875, -0.75, 0.6875, 2.125: pixels 20, 66, 112, 158; rows at
# y 3.75, 1.25, -1.25, -3.75: pixels 40, 120, 200, 280), each bursting 200 additive particles
# of size 0.1 (1.6 pixels either side) at 0 s without speed, radius 0.4 (12.8 pixels), boxes,
# rectangles, meshes and sprites 0.8 wide, in the order Sphere, Hemisphere, Cone, Box / Mesh,
# ConeVolume (angle 0, length 1), Circle, Edge / MeshRenderer, SkinnedMeshRenderer, BoxShell,
# BoxEdge / Donut (radius 0.3, tube 0.1), Rectangle, Sprite, SpriteRenderer. The renderer
# shapes read switched-off renderers of their own child, so only particles draw. Each
# system's ParticleCounter logs its 200 particles (living 5 s) at frames 1, 10 and 30; the
# screenshot is of frame 2.
# Then content/ParticleMaskBundle under the same camera: the quad Mask (MeshRenderer, UI/Default
# with stencil reference 1, comparison always, operation replace and no colour, in the opaque
# queue) writes stencil 1 over the left half of the screen (x -3..0: pixels 0..89) before
# anything transparent, and six alpha-blended systems burst across its edge, their renderers'
# "m_MaskInteraction" VisibleInsideMask (red), VisibleOutsideMask (green) or None (blue):
#   InsideBurst, OutsideBurst, PlainBurst  100 particles of size 0.2 each on a line of radius
#              1.5 (an edge shape) at y 4, 3 and 2: rows 29..34, 61..66 and 93..98, x 42..138
#   InsideSquare, OutsideSquare, PlainSquare  one particle of size 1.5 at x 0 (the mask's
#              edge), y 0.5, -1.5 and -3.5: the squares x 66..113, rows 120..167, 184..231 and
#              248..295
# Red shows only left of the edge, green only right of it, blue on both sides; frame 3 is
# drawn through the device client, and the same on a render thread of its own.
# Then content/ParticleRibbonBundle under the same camera: two parent systems, SplitParent at
# y 2.5 and JoinedParent at y -2.5, each bursting two particles at the ends of an edge of radius
# 1.5 (x -1.5 and 1.5: pixels 42 and 138; rows 80 and 240) that die 0.1 s later into a death
# sub-emitter of 6 particles of size 0.15 on a circle of radius 0.4 around each death point,
# drawn only as a ribbon trail (one ribbon for the whole system). SplitRibbons (cyan) has
# "splitSubEmitterRibbons" on, so its ribbon breaks where the emitting parent changes: one
# piece around each death point and nothing between them. JoinedRibbons (magenta) has it off:
# its one ribbon runs from the first group's particles to the second's across the middle.
# Then content/ParticleSortBundle under the same camera: two pairs of alpha-blended particles of
# size 1, red at (-1.25, y) and green at (-0.75, y) (x 34..65 and 50..81, overlapping in
# 50..65), at one distance from the camera, so that the renderers' sorting fudge alone decides
# which is drawn over the other: at y 2.5 (rows 64..95) red's fudge is -10 and green's 10, so
# red is on top; at y 0.5 (rows 128..159) the fudges are the other way round, so green is. In
# each pair red comes first in the scene, so no order of the scene's alone draws both pairs
# right. StripMesh draws one yellow mesh particle of size 1 at (1.5, -2.5) (x 122..153, rows
# 224..255) from a quad stored as a triangle strip of four indices, GPU instancing off: the
# strip's two triangles, each covering one half of the square.
# usage: run_particle_render_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/ParticleRenderBundle.app
SHAPES=$2/ParticleShapeBundle.app
MASK=$2/ParticleMaskBundle.app
RIBBONS=$2/ParticleRibbonBundle.app
SORT=$2/ParticleSortBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked particle render bundle at $APP"; exit 1; }

# footprint NAME CX CY ROUND [NEAR FAR]: nothing lit in the band NEAR..FAR pixels out on every
# side (20..32 unless given; and, for round shapes, at the diagonals 20 pixels out), the
# centre lit.
footprint() {
    local name=$1 cx=$2 cy=$3 round=$4 n=${5:-20} f=${6:-32} image=$WORK/render.png lit
    for band in "$((cx - f)) $((cy - f)) $((cx + f)) $((cy - n))" \
        "$((cx - f)) $((cy + n)) $((cx + f)) $((cy + f))" \
        "$((cx - f)) $((cy - n)) $((cx - n)) $((cy + n))" \
        "$((cx + n)) $((cy - n)) $((cx + f)) $((cy + n))"; do
        # shellcheck disable=SC2086
        lit=$(ink "$image" $band "0 0 0")
        [ "$lit" -eq 0 ] || fail "$name: $lit lit pixels outside its footprint ($band)"
    done
    if [ "$round" = round ]; then
        probe "$name diagonals" "$image" "$((cx - 15)) $((cy - 15))=0 0 0" "$((cx + 15)) $((cy - 15))=0 0 0" \
            "$((cx - 15)) $((cy + 15))=0 0 0" "$((cx + 15)) $((cy + 15))=0 0 0"
    fi
    lit=$(ink "$image" "$cx" "$cy" "$cx" "$cy" "0 0 0")
    [ "$lit" -eq 1 ] || fail "$name: its centre ($cx, $cy) is not lit"
}

# pool_reused: the run's particle geometry went through the buffer pool, whose buffers served
# more passes than the pool ever held buffers, so they were written again in later frames;
# the pool released them at the player's shutdown.
pool_reused() {
    expect_count "Particles: geometry jobs write into pooled buffers" 1
    local line
    line=$(grep -E '^Particles: buffer pool released [0-9]+ vertex buffers of [0-9]+ bytes and [0-9]+ index buffers of [0-9]+ bytes; [0-9]+ passes wrote into them$' "$out") ||
        {
            fail "the buffer pool was not released"
            return
        }
    # shellcheck disable=SC2046
    set -- $(echo "$line" | tr -cs '0-9' ' ')
    [ "$5" -gt $(($1 + $3)) ] || fail "$5 passes over $1 + $3 pooled buffers: none was used again"
}

if run render 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 10 --frame-stats \
    --screenshot "8:$WORK/before.png" --screenshot "10:$WORK/render.png"; then
    expect_line "host: frames=10 errors=0 exit=0"
    expect_line "frame 10: draw calls 23, batches 17, triangles 2136, vertices 4156, instances 24"
    pool_reused
    probe "sprite frame 0" "$WORK/render.png" "35 16=0 0 255" "41 16=0 0 255" "42 16=255 255 0" "49 16=255 255 0" \
        "42 12=255 255 0" "42 19=255 255 0" "33 16=0 0 0" "50 16=0 0 0" "42 11=0 0 0" "42 20=0 0 0"
    probe "sprite frame 1" "$WORK/render.png" "138 12=255 0 0" "134 12=255 0 0" "141 12=255 0 0" "138 8=255 0 0" \
        "138 15=255 0 0" "133 12=0 0 0" "142 12=0 0 0" "138 7=0 0 0" "138 16=0 0 0"
    probe trail "$WORK/render.png" "10 192=255 0 255" "26 192=255 0 255" "41 192=255 0 255" "26 187=255 0 255" \
        "26 196=255 0 255" "9 192=0 0 0" "45 192=0 0 0" "26 186=0 0 0" "26 197=0 0 0"
    for lit in "122 192 0 35 0" "110 180 0 26 0" "134 204 0 24 0"; do
        # shellcheck disable=SC2086
        near "$WORK/render.png" $lit 4 || fail "particle light on the lit quad"
    done
    for lit in "148 186 0 17 0" "143 186 0 20 0" "148 181 0 16 0" "139 201 0 22 0" "148 201 0 16 0" \
        "157 201 0 11 0"; do
        # shellcheck disable=SC2086
        near "$WORK/render.png" $lit 4 || fail "lit mesh particle and lit trail under the particle light"
    done
    probe "lit mesh particle's edges" "$WORK/render.png" "142 186=0 0 0" "152 186=0 0 0" "148 180=0 0 0" \
        "148 190=0 0 0"
    probe "lit trail's edges" "$WORK/render.png" "137 201=0 0 0" "161 201=0 0 0" "148 196=0 0 0" "148 206=0 0 0"
    probe "particle light's quad" "$WORK/render.png" "107 192=0 0 0" "136 192=0 0 0" "122 176=0 0 0" \
        "122 208=0 0 0"
    probe "sheet frames" "$WORK/render.png" "20 96=255 0 0" "14 90=255 0 0" "26 102=255 0 0" \
        "45 96=0 255 0" "40 90=0 255 0" "51 102=0 255 0" "135 96=0 0 255" "129 90=0 0 255" "141 102=0 0 255" \
        "160 96=255 255 0" "155 90=255 255 0" "166 102=255 255 0"
    probe "rocket before its death" "$WORK/before.png" "90 96=255 0 0" "82 96=255 0 0" "81 96=0 0 0"
    probe "ember after the rocket's death" "$WORK/render.png" "90 96=0 0 255" "82 96=0 0 255" "81 96=0 0 0"
    probe "mesh particle" "$WORK/render.png" "90 296=255 255 0" "82 296=255 255 0" "97 296=255 255 0" \
        "90 288=255 255 0" "90 303=255 255 0" "81 296=0 0 0" "98 296=0 0 0" "90 287=0 0 0" "90 304=0 0 0"
    probe "baked mesh particle" "$WORK/render.png" "146 296=0 255 255" "138 296=0 255 255" "153 296=0 255 255" \
        "146 288=0 255 255" "146 303=0 255 255" "137 296=0 0 0" "154 296=0 0 0" "146 287=0 0 0" "146 304=0 0 0"
    probe billboard "$WORK/render.png" "42 48=255 0 0" "26 48=255 0 0" "57 48=255 0 0" "42 32=255 0 0" \
        "42 63=255 0 0" "25 48=0 0 0" "58 48=0 0 0" "42 31=0 0 0" "42 64=0 0 0"
    probe stretched "$WORK/render.png" "122 48=0 255 0" "106 48=0 255 0" "137 48=0 255 0" "122 40=0 255 0" \
        "122 55=0 255 0" "105 48=0 0 0" "138 48=0 0 0" "122 39=0 0 0" "122 56=0 0 0"
    footprint sphere 42 144 round
    footprint box 138 144 square
    footprint circle 42 240 round
    footprint rectangle 138 240 square
    footprint mesh 34 296 square 12 20
fi

# The same frame on the device itself, without the device client: the pool serves only a
# client, so the geometry goes into the device's per-frame memory, and the frame equals the
# pooled one pixel for pixel.
pixels() {
    # shellcheck disable=SC2046
    "$PNG_PROBE" "$1" $(awk 'BEGIN { for (y = 0; y < 320; ++y) for (x = 0; x < 180; ++x) printf "%d %d ", x, y }')
}
rm -f "$WORK/render.txt"
if [ -f "$WORK/render.png" ] && run direct 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 10 \
    --frame-stats --screenshot "10:$WORK/direct.png" -force-gfx-direct; then
    expect_line "host: frames=10 errors=0 exit=0"
    expect_no_line "GfxDevice: creating device client"
    expect_line "frame 10: draw calls 23, batches 17, triangles 2136, vertices 4156, instances 24"
    expect_no_line "Particles: geometry jobs write into pooled buffers"
    pixels "$WORK/render.png" >"$WORK/render.txt" || fail "the pooled screenshot cannot be read"
    pixels "$WORK/direct.png" >"$WORK/direct.txt" || fail "the direct screenshot cannot be read"
    [ "$(grep -c '=' "$WORK/direct.txt")" -eq 57600 ] || fail "the direct screenshot is not 180 x 320"
    differing=$(diff "$WORK/render.txt" "$WORK/direct.txt" | grep -c '^>')
    [ "$differing" -eq 0 ] || fail "direct: $differing pixels differ from the pooled frame"
fi

# The same scene on an OpenGL ES 3.1 context (boot.config "gles-context-level" 3.1), whose
# vertex programs read storage buffers: the instanced mesh particles (the yellow cubes and the
# lit mesh) take their records from one structured buffer of their renderer's instances, made
# once for each of the two renderers (32 records, the least it holds), and the frame is the
# one drawn through the instance streams of OpenGL ES 3.0, pixel for pixel; with the device
# client on a render thread of its own as well, where the pool's buffers are mapped by the
# render thread's device and written by jobs the main thread starts.
STRUCTURED=$WORK/structured.app
rm -rf "$STRUCTURED"
cp -r "$APP" "$STRUCTURED"
echo "gles-context-level=3.1" >>"$STRUCTURED/Data/boot.config"
for mode in structured structured-threaded; do
    extra=()
    [ $mode = structured-threaded ] && extra=(-force-gfx-mt)
    if [ -f "$WORK/render.png" ] && run $mode 0 --bundle "$STRUCTURED" --home "$WORK/home" --screen 160x90@2 \
        --frames 10 --frame-stats --screenshot "10:$WORK/$mode.png" "${extra[@]}"; then
        expect_line "host: frames=10 errors=0 exit=0"
        expect_line "Context level  <OpenGL ES 3.1>"
        expect_line "frame 10: draw calls 23, batches 17, triangles 2136, vertices 4156, instances 24"
        expect_count "Particles: instance records in one structured buffer of 32" 2
        pool_reused
        [ -f "$WORK/render.txt" ] || pixels "$WORK/render.png" >"$WORK/render.txt" || fail "the 3.0 screenshot cannot be read"
        pixels "$WORK/$mode.png" >"$WORK/$mode.txt" || fail "the $mode screenshot cannot be read"
        [ "$(grep -c '=' "$WORK/$mode.txt")" -eq 57600 ] || fail "the $mode screenshot is not 180 x 320"
        differing=$(diff "$WORK/render.txt" "$WORK/$mode.txt" | grep -c '^>')
        [ "$differing" -eq 0 ] || fail "$mode: $differing pixels differ from the 3.0 frame"
    fi
done

# shape NAME CX CY HX HY [lit|dark X Y]...: within the shape's grid cell (CX ± 22, CY ± 36)
# no pixel is lit outside CX ± HX, CY ± HY (the shape's projection plus one particle size,
# rounded out); each lit point has a lit pixel within 2 pixels, each dark point is black.
# The checks are collected and read in one pass over every pixel of the screenshot.
shape_checks=()
shape() {
    local name=$1 cx=$2 cy=$3 hx=$4 hy=$5
    shift 5
    shape_checks+=("$name outside $cx $cy $hx $hy")
    while [ $# -ge 3 ]; do
        shape_checks+=("$name $1 $2 $3")
        shift 3
    done
}

# The failures among the collected checks, one line each, over the dump of every pixel.
shape_failures() {
    printf '%s\n' "${shape_checks[@]}" | awk -v width=180 '
        NR == FNR {
            if (split($0, f, /[,= ]/) >= 5) lit[f[1], f[2]] = !(f[3] == 0 && f[4] == 0 && f[5] == 0)
            next
        }
        $2 == "outside" {
            n = 0
            for (y = $4 - 36; y <= $4 + 36; ++y)
                for (x = $3 - 22; x <= $3 + 22 && x < width; ++x)
                    if ((x < $3 - $5 || x > $3 + $5 || y < $4 - $6 || y > $4 + $6) && lit[x, y]) ++n
            if (n > 0) print $1 ": " n " lit pixels outside its footprint"
        }
        $2 == "lit" {
            n = 0
            for (y = $4 - 2; y <= $4 + 2; ++y)
                for (x = $3 - 2; x <= $3 + 2; ++x)
                    if (lit[x, y]) ++n
            if (n == 0) print $1 ": nothing lit around (" $3 ", " $4 ")"
        }
        $2 == "dark" && lit[$3, $4] { print $1 ": (" $3 ", " $4 ") is lit" }
    ' "$WORK/shapes.txt" -
}

if run shapes 0 --bundle "$SHAPES" --home "$WORK/home" --screen 160x90@2 --frames 30 \
    --screenshot "2:$WORK/shapes.png"; then
    expect_line "host: frames=30 errors=0 exit=0"
    for name in Sphere Hemisphere Cone Box Mesh ConeVolume Circle Edge MeshRenderer SkinnedMeshRenderer BoxShell \
        BoxEdge Donut Rectangle Sprite SpriteRenderer; do
        for frame in 1 10 30; do
            expect_line "[Particles] ${name}Shape frame=$frame count=200"
        done
    done
    # Round footprints: lit at the centre, black at the diagonals (17 pixels out).
    for round in "sphere 20 40" "hemisphere 66 40" "cone 112 40" "cone-volume 66 120" "circle 112 120"; do
        read -r name cx cy <<<"$round"
        shape "$name" "$cx" "$cy" 15 15 lit "$cx" "$cy" dark $((cx - 12)) $((cy - 12)) \
            dark $((cx + 12)) $((cy + 12)) dark $((cx - 12)) $((cy + 12)) dark $((cx + 12)) $((cy - 12))
    done
    for square in "box 158 40" "mesh 20 120" "mesh-renderer 20 200" "skinned-mesh-renderer 66 200" \
        "box-shell 112 200" "rectangle 66 280" "sprite 112 280" "sprite-renderer 158 280"; do
        read -r name cx cy <<<"$square"
        shape "$name" "$cx" "$cy" 15 15 lit "$cx" "$cy" lit $((cx - 11)) $((cy - 11)) lit $((cx + 11)) $((cy + 11))
    done
    # A line along x; the box's edges (its hollow inside dark); the donut's ring about a hole.
    shape edge 158 120 15 3 lit 158 120 lit 147 120 lit 169 120
    shape box-edge 158 200 15 15 lit 147 200 lit 169 200 lit 158 189 lit 158 211 dark 158 200 dark 153 195 \
        dark 163 205
    shape donut 20 280 15 15 lit 30 280 lit 10 280 lit 20 270 lit 20 290 dark 20 280 dark 22 278
    # shellcheck disable=SC2046
    "$PNG_PROBE" "$WORK/shapes.png" $(awk 'BEGIN { for (y = 0; y < 320; ++y) for (x = 0; x < 180; ++x) printf "%d %d ", x, y }') \
        >"$WORK/shapes.txt" || fail "the shapes' screenshot cannot be read"
    while IFS= read -r failure; do
        fail "$failure"
    done < <(shape_failures)
    [ "$(grep -c '=' "$WORK/shapes.txt")" -eq 57600 ] || fail "the shapes' screenshot is not 180 x 320"
fi

# The mask's edge runs between pixels 89 and 90. Each burst's row: its colour on the side it
# is drawn on, from the first pixel on that side on; nothing lit on the other.
checks_burst=()
for row in "inside 32 255 0 0 mask" "outside 64 0 255 0 open" "plain 96 0 0 255 both"; do
    read -r name y r g b side <<<"$row"
    case $side in
    mask) lit="89 $y=$r $g $b" dark="90 $y=0 0 0" off="90 $((y - 5)) 150 $((y + 5))" ;;
    open) lit="90 $y=$r $g $b" dark="89 $y=0 0 0" off="30 $((y - 5)) 89 $((y + 5))" ;;
    both) lit="89 $y=$r $g $b" dark="90 $y=$r $g $b" off="" ;;
    esac
    checks_burst+=("$name|$lit|$dark|$off")
done
if run mask 0 --bundle "$MASK" --home "$WORK/home" --screen 160x90@2 --frames 3 --frame-stats \
    --screenshot "3:$WORK/mask.png"; then
    expect_line "host: frames=3 errors=0 exit=0"
    expect_line "frame 3: draw calls 7, batches 6, triangles 608, vertices 1216, instances 7"
    for check in "${checks_burst[@]}"; do
        IFS='|' read -r name lit dark off <<<"$check"
        probe "$name burst at the mask's edge" "$WORK/mask.png" "$lit" "$dark"
        if [ -n "$off" ]; then
            # shellcheck disable=SC2086
            n=$(ink "$WORK/mask.png" $off "0 0 0")
            [ "$n" -eq 0 ] || fail "$name burst: $n lit pixels on the side it is not drawn on ($off)"
        fi
    done
    probe "inside square" "$WORK/mask.png" "66 144=255 0 0" "89 144=255 0 0" "89 120=255 0 0" "89 167=255 0 0" \
        "65 144=0 0 0" "90 144=0 0 0" "113 144=0 0 0" "89 119=0 0 0" "89 168=0 0 0"
    probe "outside square" "$WORK/mask.png" "90 208=0 255 0" "113 208=0 255 0" "90 184=0 255 0" "90 231=0 255 0" \
        "66 208=0 0 0" "89 208=0 0 0" "114 208=0 0 0" "90 183=0 0 0" "90 232=0 0 0"
    probe "square without a mask interaction" "$WORK/mask.png" "66 272=0 0 255" "89 272=0 0 255" \
        "90 272=0 0 255" "113 272=0 0 255" "65 272=0 0 0" "114 272=0 0 0" "89 247=0 0 0" "90 296=0 0 0"
fi
# The render thread creates the stencil states through the device client's own commands.
if [ -f "$WORK/mask.png" ] && run mask-threaded 0 --bundle "$MASK" --home "$WORK/home" --screen 160x90@2 \
    --frames 3 --screenshot "3:$WORK/mask-threaded.png" -force-gfx-mt; then
    expect_line "host: frames=3 errors=0 exit=0"
    pixels "$WORK/mask.png" >"$WORK/mask.txt" || fail "the mask screenshot cannot be read"
    pixels "$WORK/mask-threaded.png" >"$WORK/mask-threaded.txt" || fail "the threaded mask screenshot cannot be read"
    differing=$(diff "$WORK/mask.txt" "$WORK/mask-threaded.txt" | grep -c '^>')
    [ "$differing" -eq 0 ] || fail "mask-threaded: $differing pixels differ from the client's frame"
fi

# lit_in IMAGE X0 Y0 X1 Y1 [COLOUR]: how many pixels of the region are neither black nor COLOUR,
# every pixel read (a ribbon's long segment between two tight turns can be one pixel thin).
lit_in() {
    local image=$1 x0=$2 y0=$3 x1=$4 y1=$5 colour=${6:-0 0 0} points=() x y
    for ((y = y0; y <= y1; ++y)); do
        for ((x = x0; x <= x1; ++x)); do
            points+=("$x" "$y")
        done
    done
    "$PNG_PROBE" "$image" "${points[@]}" | grep '=' | grep -v '=0 0 0 255' | grep -vc "=$colour 255"
}

if run ribbons 0 --bundle "$RIBBONS" --home "$WORK/home" --screen 160x90@2 --frames 10 \
    --screenshot "10:$WORK/ribbons.png"; then
    expect_line "host: frames=10 errors=0 exit=0"
    for group in "split left|0 255 255|26 64 58 96" "split right|0 255 255|122 64 154 96" \
        "joined left|255 0 255|26 224 58 256" "joined right|255 0 255|122 224 154 256"; do
        IFS='|' read -r name colour box <<<"$group"
        # shellcheck disable=SC2086
        n=$(lit_in "$WORK/ribbons.png" $box)
        [ "$n" -gt 0 ] || fail "$name ribbon: nothing lit around its death point ($box)"
        # shellcheck disable=SC2086
        n=$(lit_in "$WORK/ribbons.png" $box "$colour")
        [ "$n" -eq 0 ] || fail "$name ribbon: $n lit pixels around its death point are not $colour ($box)"
    done
    n=$(lit_in "$WORK/ribbons.png" 62 40 118 120)
    [ "$n" -eq 0 ] || fail "split ribbons: $n lit pixels between the two groups"
    n=$(lit_in "$WORK/ribbons.png" 62 200 118 280)
    [ "$n" -gt 0 ] || fail "joined ribbon: nothing crosses between the two groups"
fi

if run sort 0 --bundle "$SORT" --home "$WORK/home" --screen 160x90@2 --frames 3 --screenshot "3:$WORK/sort.png"; then
    expect_line "host: frames=3 errors=0 exit=0"
    probe "red fudged in front of green" "$WORK/sort.png" "42 80=255 0 0" "58 80=255 0 0" "74 80=0 255 0" \
        "33 80=0 0 0" "82 80=0 0 0"
    probe "green fudged in front of red" "$WORK/sort.png" "42 144=255 0 0" "58 144=0 255 0" "74 144=0 255 0" \
        "33 144=0 0 0" "82 144=0 0 0"
    probe "strip mesh particle" "$WORK/sort.png" "138 240=255 255 0" "123 254=255 255 0" "152 225=255 255 0" \
        "123 225=255 255 0" "152 254=255 255 0" "121 240=0 0 0" "154 240=0 0 0" "138 223=0 0 0" "138 256=0 0 0"
fi

finish_cases "all particle render cases passed"
