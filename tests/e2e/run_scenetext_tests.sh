#!/usr/bin/env bash
# End-to-end tests of text in the 3-D scene on the scene-text bundle (content/SceneTextBundle):
# a perspective camera looking at a text mesh component (yellow "Text Mesh", drawn by its
# mesh renderer with the built-in font's material) and the text package's 3-D text
# component (green "Scene Text" over the default distance-field font asset) on a dark blue
# background, and a right-to-left 3-D text whose second word, in another font chosen by
# markup and inside a link, draws through a sub-mesh object (its characters volumetric). A probe logs what both hold ("[SceneText] ...") and gives the text mesh a new
# text through its script property, adds a mesh renderer to a second text mesh that had none,
# and sets the mixed text to one font; it also makes a 3-D text at run time (magenta "Runtime"),
# which takes the settings' 3-D container of 20 x 5 units and so shows at that box's top-left
# corner, at the screen's top-left (a 200 x 50 box would put it far outside the view), and a
# second one ("HHHH" of which three show, bottom right) coloured by a red-to-blue corner
# gradient with its face colour halved in a material instance of its own. Then the 3-D text under an orthographic camera.
# usage: run_scenetext_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/SceneTextBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked scene-text bundle at $APP"; exit 1; }

cat >"$WORK/scene.ks" <<SCRIPT
wait log "[SceneText] ready"
screenshot $WORK/first.png
wait log "[SceneText] one font"
wait 1
screenshot $WORK/changed.png
wait 1
quit
SCRIPT

# count_near IMAGE Y X0 X1 R G B: how many pixels of row Y (X0..X1) lie within 48 of the colour.
count_near() {
    local image=$1 y=$2 x0=$3 x1=$4 r=$5 g=$6 b=$7 x args=()
    for ((x = x0; x <= x1; x++)); do args+=("$x" "$y"); done
    "$PNG_PROBE" "$image" "${args[@]}" | tail -n +2 | awk -v r="$r" -v g="$g" -v b="$b" '{
        split($0, p, "="); split(p[2], c, " ");
        if ((c[1] - r)^2 < 2304 && (c[2] - g)^2 < 2304 && (c[3] - b)^2 < 2304) n++ } END { print n + 0 }'
}
# max_channel IMAGE Y X0 X1 CHANNEL: the largest value of channel 1 (red), 2 or 3 along row Y.
max_channel() {
    local image=$1 y=$2 x0=$3 x1=$4 ch=$5 x args=()
    for ((x = x0; x <= x1; x++)); do args+=("$x" "$y"); done
    "$PNG_PROBE" "$image" "${args[@]}" | tail -n +2 | awk -v ch="$ch" '{
        split($0, p, "="); split(p[2], c, " "); if (c[ch] > m) m = c[ch] } END { print m + 0 }'
}
row_hash() {
    local image=$1 y0=$2 y1=$3 x y args=()
    for ((y = y0; y <= y1; y += 2)); do for ((x = 200; x <= 600; x += 2)); do args+=("$x" "$y"); done; done
    "$PNG_PROBE" "$image" "${args[@]}" | tail -n +2 | md5sum | cut -c1-12
}

if run scene 0 --bundle "$APP" --home "$WORK/home" --screen 400x300@2 --script "$WORK/scene.ks"; then
    # Both components hold their texts; the 3-D text laid out ten characters, nine of them
    # visible (four vertices each in mesh 0).
    expect_line '[SceneText] ready text mesh="Text Mesh" scene text="Scene Text" characters=10 vertices=36'
    expect_line '[SceneText] changed text mesh="Changed"'
    # A text of two fonts (the second one by markup) draws the second through one sub-mesh
    # object; its link is recorded; right to left, its first character is placed right of
    # its last.
    # It is volumetric: eight vertices for each of the four visible characters of mesh 0. Its
    # shared materials are one per mesh: the main font's, then the sub-mesh's serif one.
    expect_line '[SceneText] mixed materials=2 vertices=32 submeshes=1 link="serif":"Serif" shared=DejaVu Sans SDF Material|DejaVu Serif SDF Material'
    # A mesh renderer added to a text mesh later draws its mesh with the font's material; the
    # mixed text set to one font keeps its sub-mesh object with an empty mesh.
    expect_line '[SceneText] late renderer material=Font Material'
    expect_line '[SceneText] one font materials=1 submeshes=1 submesh vertices=0'
    expect_line '[SceneText] runtime size=20x5 characters=7 left=-10.00 top=2.50'
    # A second text made at run time takes a material instance of its own for its halved
    # face colour; the font's shared material keeps its white face.
    expect_line '[SceneText] gradient material=DejaVu Sans SDF Material (Instance) face=128,128,128,255 shared face=255,255,255,255'
    # Its "HHHH" shows three characters: the visible-only text bounds span three of the four
    # equal advances that the bounds of every character span.
    line=$(grep -F "[SceneText] gradient" "$out" | head -1)
    all=$(sed -E 's/.* all width=([-0-9.]+).*/\1/' <<<"$line")
    visible=$(sed -E 's/.* visible width=([-0-9.]+).*/\1/' <<<"$line")
    awk -v a="$all" -v v="$visible" 'BEGIN { d = v * 4 - a * 3; exit !(a > 0 && d < 0.01 && d > -0.01) }' ||
        fail "gradient text bounds: all $all, visible $visible (not three of four advances)"
    line=$(grep -F "[SceneText] mixed" "$out" | head -1)
    first=$(sed -E 's/.* first x=([-0-9.]+).*/\1/' <<<"$line")
    last=$(sed -E 's/.* last x=([-0-9.]+).*/\1/' <<<"$line")
    awk -v a="$first" -v b="$last" 'BEGIN { exit !(a > b) }' || fail "right to left: first x $first, last x $last"
    expect_line "errors=0"
    expect_no_line "Exception"
    if [ -s "$WORK/first.png" ] && [ -s "$WORK/changed.png" ]; then
        # Away from the texts the background is exact.
        probe first "$WORK/first.png" "10 10=0 0 64" "790 590=0 0 64" "400 450=0 0 64"
        # Pixels under the glyphs differ from the background: the text mesh's yellow across
        # its middle (y 195), the scene text's green across its (y 378).
        yellow=$(count_near "$WORK/first.png" 195 250 550 255 255 0)
        [ "$yellow" -ge 25 ] || fail "text mesh: $yellow yellow pixels across its glyphs"
        green=$(count_near "$WORK/first.png" 378 200 600 0 255 0)
        [ "$green" -ge 40 ] || fail "scene text: $green green pixels across its glyphs"
        # The right-to-left text of two fonts: its serif word draws through the sub-mesh object;
        # the volumetric characters' back faces (pale yellow) show over their fronts.
        pale=$(count_near "$WORK/first.png" 484 280 520 255 255 128)
        [ "$pale" -ge 15 ] || fail "mixed text: $pale pale yellow pixels across its glyphs"
        runtime=$(count_near "$WORK/first.png" 45 5 240 255 0 255)
        [ "$runtime" -ge 20 ] || fail "the text made at run time: $runtime magenta pixels at the top left"
        # Its "HHH" at the bottom right: the corner gradient makes the tops of the stems red
        # and their feet blue, both at about half strength (the face colour).
        red=$(count_near "$WORK/first.png" 520 550 720 110 0 20)
        [ "$red" -ge 8 ] || fail "the gradient text: $red red pixels across its tops"
        blue=$(count_near "$WORK/first.png" 548 550 720 10 0 128)
        [ "$blue" -ge 8 ] || fail "the gradient text: $blue blue pixels across its feet"
        topRed=$(max_channel "$WORK/first.png" 520 550 720 1)
        [ "$topRed" -le 160 ] || fail "the gradient text's face is not halved: red reaches $topRed"
        # The fourth H, past the visibility limit, leaves its place to the background.
        hidden=$(max_channel "$WORK/first.png" 530 675 720 1)
        [ "$hidden" -eq 0 ] || fail "the gradient text's hidden fourth character shows (red $hidden)"
        late=$(count_near "$WORK/changed.png" 92 330 470 255 255 255)
        [ "$late" -ge 10 ] || fail "the late renderer's text: $late white pixels"
        # Sharp edges: the glyph interiors reach the full colour, not a blur of it.
        full=$(count_near "$WORK/first.png" 378 200 600 0 240 0)
        [ "$full" -ge 20 ] || fail "scene text: only $full pixels at full green"
        # The new text shows in the next frames; the 3-D text stays as it was.
        [ "$(row_hash "$WORK/first.png" 170 220)" != "$(row_hash "$WORK/changed.png" 170 220)" ] ||
            fail "the text mesh's pixels did not change with its text"
        [ "$(row_hash "$WORK/first.png" 350 410)" = "$(row_hash "$WORK/changed.png" 350 410)" ] ||
            fail "the scene text changed though its text did not"
    else
        fail "missing screenshots"
    fi
fi

# The same green 3-D text under an orthographic camera (content/SceneTextOrthoBundle, size 5:
# 60 pixels a unit): the field's scale is turned into screen pixels there too, so the glyphs
# are sharp (full green inside them) and the gaps between and inside them keep the
# background, instead of each character's quad drawn as a blur.
if run ortho 0 --bundle "$2/SceneTextOrthoBundle.app" --home "$WORK/home-ortho" --screen 400x300@2 --frames 5 \
    --screenshot "4:$WORK/ortho.png"; then
    expect_line "errors=0"
    if [ -s "$WORK/ortho.png" ]; then
        full=$(count_near "$WORK/ortho.png" 300 200 600 0 255 0)
        [ "$full" -ge 60 ] || fail "orthographic scene text: only $full pixels at full green"
        gaps=$(count_near "$WORK/ortho.png" 300 200 600 0 0 64)
        [ "$gaps" -ge 200 ] || fail "orthographic scene text: only $gaps background pixels across its line"
    else
        fail "missing orthographic screenshot"
    fi
fi

# The same scene under a scriptable render pipeline (content/SceneTextPipelineBundle, the
# render-path tests' probe pipeline, which draws every mesh renderer through a command
# buffer): no camera raises its pre-cull callback there, so the pipeline manager's frame
# event drains the 3-D texts' rebuilds; they are laid out and their meshes drawn. The pipeline
# gives its camera's screen size as a pipeline's camera set-up does, so the distance fields
# draw as sharp as on the engine's own path.
if run pipeline 0 --bundle "$2/SceneTextPipelineBundle.app" --home "$WORK/home-pipeline" --screen 400x300@2 \
    --frames 6 --screenshot "5:$WORK/pipeline.png"; then
    expect_line '[Pipeline] render cameras=1'
    expect_line '[SceneText] ready text mesh="Text Mesh" scene text="Scene Text" characters=10 vertices=36'
    expect_line '[SceneText] runtime size=20x5 characters=7 left=-10.00 top=2.50'
    if [ -s "$WORK/pipeline.png" ]; then
        # The scene text's glyphs: full green inside them, the background between and inside
        # them, and pixel for pixel what the engine's own path drew.
        full=$(count_near "$WORK/pipeline.png" 378 200 600 0 240 0)
        [ "$full" -ge 40 ] || fail "scene text under the pipeline: only $full pixels at full green"
        gaps=$(count_near "$WORK/pipeline.png" 378 200 600 0 0 64)
        [ "$gaps" -ge 200 ] || fail "scene text under the pipeline: only $gaps background pixels across its line"
        [ "$(row_hash "$WORK/first.png" 350 410)" = "$(row_hash "$WORK/pipeline.png" 350 410)" ] ||
            fail "scene text under the pipeline differs from the engine's own path"
    else
        fail "missing pipeline screenshot"
    fi
fi

finish_cases "scene text e2e ok"
