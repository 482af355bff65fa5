#!/usr/bin/env bash
# End-to-end test of the text package: the text mesh bundle (content/TextMeshBundle) has a
# black camera and a pixel-perfect overlay canvas of canvas text labels on the package's
# default font asset: the bundle's stored settings ("GLR Settings", shared with other
# bundles through content/TextMeshResources) name a dynamic distance-field asset over a
# baked DejaVu Sans font that fills its atlas as characters are first laid out. A label wraps in a 200 x 60
# rectangle (its lines logged), one auto-sizes between 10 and 40 points, one drives a
# content size fitter (its content printed from a number), one shows rich colour (one run
# of it through a named style of the bundle's style sheet), one two highlights of two colours,
# one centres a line with leading spaces on its geometry, one strikes through two sizes, one turns an I a
# quarter round by markup, and one a 60-point
# bold glyph, one draws with a
# second font, a material and a gradient its markup names, one overlaps two inline sprites in
# reversed quad order, one centres a line of monospace cells above a line with a left margin; later the probe
# (TextMeshProbe) sets a label's text with a character no label used yet, logging the
# glyph table before and after; it gives one label (a square) a green face, a red outline and
# an outline width of its own. The screenshots must show the regular glyphs as FreeType
# renders them at the labels' final sizes and nothing else around them, the colours and
# the bold glyph's face colour exactly.
# usage: run_textmesh_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE GLYPH_PROBE
set -u
PLAYER=$1
APP=$2/TextMeshBundle.app
WORK=$3
PNG_PROBE=$4
GLYPH_PROBE=$5
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked text mesh bundle at $APP"; exit 1; }

# pixel IMAGE X Y "R G B": one pixel exactly (alpha ignored).
pixel() {
    local got
    got=$("$PNG_PROBE" "$1" "$2" "$3" 2>&1) || { fail "$got"; return; }
    got=$(grep -E "^$2,$3=" <<<"$got" | head -1)
    got=${got#*=}
    [ "${got% *}" = "$4" ] || fail "pixel $2,$3 is $got, expected $4"
}

# probe_at LABEL INDEX: the centre of a label's INDEX-th logged glyph, as "X Y".
probe_at() {
    grep -F "[TextMesh] probe $1 " "$out" | sed -n "$(($2 + 1))p" | sed -E 's/.* x=([0-9-]+) y=([0-9-]+).*/\1 \2/'
}

glyphs_of() {
    grep -F "[Glyph] $1 " "$out" | sed -E 's/^\[Glyph\] .*(U\+[0-9A-F]+ size=[0-9]+ quad=[-0-9,]+).*$/\1/'
}

cat >"$WORK/textmesh.ks" <<SCRIPT
wait log "[TextMesh] labels ready"
screenshot $WORK/labels.png
wait log "[TextMesh] changed ready"
screenshot $WORK/changed.png
wait log "[TextMesh] sdf after="
screenshot $WORK/animated.png
wait 1
quit
SCRIPT
if run labels 0 --bundle "$APP" --home "$WORK/home" --screen 400x300@1 --script "$WORK/textmesh.ks"; then
    expect_line "[TextMesh] wrap lines=2"
    expect_line "[TextMesh] wrap line=0 text=The quick brown fox "
    expect_line "[TextMesh] wrap line=1 text=jumps over the lazy dog"
    # The preferred width of the wrapped label is the width its text takes unwrapped.
    wrap=$(grep -F "[TextMesh] wrap preferred=" "$out" | head -1)
    awk -v p="$(sed -E 's/.*preferred=([0-9.]+) .*/\1/' <<<"$wrap")" \
        -v u="$(sed -E 's/.*unwrapped=([0-9.]+).*/\1/' <<<"$wrap")" \
        'BEGIN { d = p - u; exit !(p > 0 && d < 0.03 && d > -0.03) }' ||
        fail "the wrapped label's preferred width is not its unwrapped width: $wrap"
    size=$(grep -F "[TextMesh] auto size=" "$out" | head -1 | sed -E 's/.*size=([0-9.]+).*/\1/')
    [ -n "$size" ] && awk -v s="$size" 'BEGIN { exit !(s >= 10 && s <= 40 && s * 20 == int(s * 20)) }' ||
        fail "auto size '$size' is not between 10 and 40 on the 0.05 grid"
    fitted=$(grep -F "[TextMesh] fitted width=" "$out" | head -1)
    width=$(sed -E 's/.*width=([0-9.]+) .*/\1/' <<<"$fitted")
    preferred=$(sed -E 's/.*preferred=([0-9.]+).*/\1/' <<<"$fitted")
    [ -n "$width" ] && [ "$width" = "$preferred" ] && [ "$width" != "50.00" ] ||
        fail "the fitted label's width is not its preferred width: $fitted"
    # The default asset had no glyph for the new character: one more glyph afterwards.
    before=$(grep -F "[TextMesh] glyphs before=" "$out" | sed -E 's/.*before=([0-9]+).*/\1/')
    after=$(grep -F "[TextMesh] glyphs after=" "$out" | sed -E 's/.*after=([0-9]+).*/\1/')
    [ -n "$before" ] && [ -n "$after" ] && [ "$after" -eq $((before + 1)) ] ||
        fail "glyph table before=$before after=$after"
    expect_count "[Glyph] Changing U+0416" 1
    # Doubling a bold label's scale (on a canvas that does not snap to pixels) doubles its distance-field scale (negative:
    # bold) through the per-frame update, without a new layout.
    sdf_before=$(grep -F "[TextMesh] sdf before=" "$out" | sed -E 's/.*before=([-0-9.]+).*/\1/')
    sdf_after=$(grep -F "[TextMesh] sdf after=" "$out" | sed -E 's/.*after=([-0-9.]+) .*/\1/')
    awk -v b="$sdf_before" -v a="$sdf_after" 'BEGIN { exit !(b < 0 && a - 2 * b < 0.001 && 2 * b - a < 0.001) }' ||
        fail "distance-field scale before=$sdf_before after=$sdf_after"
    expect_line "builds=0"
    # Two labels under one mask draw through one shared stencil copy of their font material
    # (stencil 1), counted by both: one disabled keeps it, the second destroys it.
    expect_line "[TextMesh] masked stencil=1 shared=1"
    expect_count "[TextMesh] masked users=" 3
    expect_line "[TextMesh] masked users=2 alive=1"
    expect_line "[TextMesh] masked users=1 alive=1"
    expect_line "[TextMesh] masked users=0 alive=0"
    # The masked label's middle stems show inside the mask, its outer ones are cut off.
    masked_in=0 masked_out=0
    while read -r mx my; do
        [ -n "$mx" ] || continue
        got=$("$PNG_PROBE" "$WORK/labels.png" "$mx" "$my" 2>&1 | grep -E "^$mx,$my=" | head -1)
        got=${got#*=}
        got=${got% *}
        # The mask covers screen columns 2 to 41; stems near its edges are not judged.
        if [ "$mx" -ge 6 ] && [ "$mx" -le 37 ]; then
            [ "$got" = "255 255 255" ] && masked_in=$((masked_in + 1)) || fail "masked stem at $mx,$my is $got"
        elif [ "$mx" -ge 46 ]; then
            [ "$got" = "0 0 0" ] && masked_out=$((masked_out + 1)) || fail "clipped stem at $mx,$my is $got"
        fi
    done <<<"$(grep -F "[TextMesh] probe Masked " "$out" | sed -E 's/.* x=([0-9-]+) y=([0-9-]+).*/\1 \2/')"
    [ "$masked_in" -ge 2 ] && [ "$masked_out" -ge 1 ] || fail "masked stems: $masked_in inside, $masked_out cut off"
    # A fallback material: one per (look, atlas), the atlas and its scale from the target,
    # alive after its release until the next render.
    expect_line "[TextMesh] fallback same=1 atlas=1 scale=10.0"
    expect_line "[TextMesh] fallback released alive=1"
    expect_line "[TextMesh] fallback cleaned alive=0"
    # An animated inline sprite (a sheet of blue, magenta and cyan squares, five frames a
    # second): blue at first, a later sprite by the last screenshot.
    sprite_colour() { case $1 in 0) echo "0 0 255" ;; 1) echo "255 0 255" ;; 2) echo "0 255 255" ;; esac; }
    first=$(grep -F "[TextMesh] sprite at=" "$out" | head -1)
    later=$(grep -F "[TextMesh] sprite at=" "$out" | sed -n 2p)
    read -r sx sy <<<"$(sed -E 's/.*at=([0-9-]+),([0-9-]+) .*/\1 \2/' <<<"$first")"
    shown=$(sed -E 's/.*shown=([0-9-]+).*/\1/' <<<"$later")
    [ "$(sed -E 's/.*shown=([0-9-]+).*/\1/' <<<"$first")" = "0" ] || fail "the animated sprite starts as $first"
    [ -n "$shown" ] && [ "$shown" != "0" ] && [ "$shown" != "-1" ] || fail "the animated sprite did not move: $later"
    pixel "$WORK/labels.png" "$sx" "$sy" "0 0 255"
    got=$("$PNG_PROBE" "$WORK/animated.png" "$sx" "$sy" 2>&1 | grep -E "^$sx,$sy=" | head -1)
    got=${got#*=}
    got=${got% *}
    # The screenshot may come a frame after the log, across a change of sprite.
    [ "$got" = "$(sprite_colour "$shown")" ] || [ "$got" = "$(sprite_colour $(((shown + 1) % 3)))" ] ||
        fail "the animated sprite shows $got, expected sprite $shown"
    # The labels use the bundle's stored settings, default font asset and line-breaking sets.
    expect_line "[TextMesh] settings stored=1 font=DejaVu Sans SDF source=DejaVu Sans leading=29 following=117"
    # The fitted label's content came printed from a number, the rich label's red from a
    # named style of the bundle's style sheet (its markup expanded before the layout).
    expect_line "[TextMesh] formatted text=Fitted 100"
    expect_line "[TextMesh] styles sheet=Default Style Sheet count=1"
    # A dynamic asset with a 256 x 256 atlas takes the letters that fit and reports the others
    # missing: every letter it added owns its glyph's rectangle in the atlas.
    full=$(grep -F "[TextMesh] full atlas added=" "$out") || fail "no full-atlas line"
    read -r added owned missing <<<"$(sed -E 's/.*added=([0-9]+) owned=([0-9]+) missing=([0-9]+).*/\1 \2 \3/' <<<"$full")"
    [ "$added" -gt 0 ] && [ "$missing" -gt 0 ] && [ $((added + missing)) -eq 26 ] ||
        fail "the full atlas: $full"
    [ "$owned" -eq "$added" ] || fail "letters drawn from rectangles they do not own: $full"
    expect_no_line "has no font asset"
    expect_line "errors=0"

    # A label that reverses its quad order draws its sprites (one mesh of the sheet's
    # material) last first: of two overlapping squares the first, blue, covers the second,
    # magenta, which shows only beyond the overlap.
    points=""
    for sx in $(seq 60 140); do points="$points $sx 160"; done
    # shellcheck disable=SC2086
    row=$("$PNG_PROBE" "$WORK/labels.png" $points 2>&1)
    blue=$(grep -cE "^[0-9]+,160=0 0 255( |$)" <<<"$row")
    magenta=$(grep -cE "^[0-9]+,160=255 0 255( |$)" <<<"$row")
    [ "$magenta" -gt 0 ] && [ "$blue" -gt "$magenta" ] ||
        fail "reversed sprites: $blue blue and $magenta magenta pixels across the stacked label"

    # The three regular labels as FreeType renders them, nothing else in the top half.
    probe_out=$(glyphs_of "Wrapped"; glyphs_of "Auto Sized"; glyphs_of "Fitted"; glyphs_of "Aligned")
    probe=$("$GLYPH_PROBE" "$WORK/labels.png" "DejaVu Sans" 0 0 0 0 0 400 140 <<<"$probe_out" 2>&1) ||
        fail "glyph check of the labels: $probe"
    # A centred line of monospace cells whose alignment closes before its line feed: its
    # narrow and wide glyphs sit 14 pixels apart around the label's middle (x 305); the next
    # line starts at its left margin, 40 pixels in from the label's left edge (x 210).
    read -r i_x _ <<<"$(probe_at Aligned 0)"
    read -r l_x _ <<<"$(probe_at Aligned 1)"
    read -r w_x _ <<<"$(probe_at Aligned 2)"
    read -r next_x _ <<<"$(probe_at Aligned 3)"
    if [ -z "$next_x" ]; then
        fail "no glyph centres of the aligned label"
    else
        for gap in $((l_x - i_x)) $((w_x - l_x)); do
            [ "$gap" -ge 13 ] && [ "$gap" -le 15 ] || fail "monospace cells $i_x $l_x $w_x are not 14 pixels apart"
        done
        [ "$l_x" -ge 303 ] && [ "$l_x" -le 307 ] || fail "the centred line's middle glyph is at x $l_x, not 305"
        [ "$next_x" -ge 250 ] && [ "$next_x" -le 258 ] || fail "the line after it starts at x $next_x, not 250"
    fi
    # Red and green stems, and the bold stem's inside in the face colour.
    read -r x y <<<"$(probe_at Rich 0)"
    pixel "$WORK/labels.png" "$x" "$y" "255 0 0"
    read -r x y <<<"$(probe_at Rich 3)"
    pixel "$WORK/labels.png" "$x" "$y" "0 255 0"
    read -r x y <<<"$(probe_at Bold 0)"
    pixel "$WORK/labels.png" "$x" "$y" "255 255 255"
    # Two half-transparent highlights of different colours meet halfway across the space
    # between them: the space's middle is tinted red or blue, never the black behind.
    read -r bx by <<<"$(probe_at Marked 1)"
    read -r cx _ <<<"$(probe_at Marked 2)"
    if [ -z "$cx" ]; then
        fail "no glyph centres of the marked label"
    else
        mid=$(( (bx + cx) / 2 ))
        got=$("$PNG_PROBE" "$WORK/labels.png" "$mid" "$by" 2>&1 | grep -E "^$mid,$by=" | head -1)
        got=${got#*=}
        read -r r g b _ <<<"$got"
        red=$([ "${r:-0}" -gt 0 ] && [ "$g $b" = "0 0" ] && echo 1)
        blue=$([ "${b:-0}" -gt 0 ] && [ "$r $g" = "0 0" ] && echo 1)
        [ -n "$red$blue" ] || fail "between the highlights at $mid,$by: $got, expected red or blue"
    fi
    # Centred on its geometry, a line of three spaces and an I centres the whole of it, the
    # leading spaces too: the I stands right of the label's middle (x 270), by half the spaces.
    read -r gx _ <<<"$(probe_at Geometry 0)"
    if [ -z "$gx" ]; then
        fail "no glyph centre of the geometry-centred label"
    else
        [ "$gx" -ge 276 ] && [ "$gx" -le 284 ] || fail "the geometry-centred I is at x $gx, not 276 to 284"
    fi
    # A red strikethrough over "ab" and a larger "c" breaks at the size change: through the "c"
    # it runs higher than through the "a".
    red_row() {
        local x=$1 pts="" y
        for y in $(seq 170 205); do pts="$pts $x $y"; done
        # shellcheck disable=SC2086
        "$PNG_PROBE" "$WORK/labels.png" $pts 2>&1 | grep -E "^$x,[0-9]+=[1-9][0-9]* 0 0( |$)" | head -1 |
            sed -E 's/^[0-9]+,([0-9]+)=.*/\1/'
    }
    read -r ax _ <<<"$(probe_at Struck 0)"
    read -r cx _ <<<"$(probe_at Struck 2)"
    a_row=$(red_row "${ax:-0}")
    c_row=$(red_row "${cx:-0}")
    if [ -z "$a_row" ] || [ -z "$c_row" ]; then
        fail "no red strikethrough across the struck label (rows '$a_row' and '$c_row')"
    else
        [ "$c_row" -lt "$a_row" ] || fail "the strikethrough runs at row $c_row through the c and $a_row through the a"
    fi
    # A quarter-turned I lies across its centre: lit to its left and right, dark above and
    # below, where an upright I would be the other way round.
    read -r tx ty <<<"$(probe_at Turned 0)"
    if [ -z "$ty" ]; then
        fail "no glyph centre of the turned label"
    else
        pixel "$WORK/labels.png" "$tx" "$ty" "255 255 255"
        pixel "$WORK/labels.png" "$((tx - 6))" "$ty" "255 255 255"
        pixel "$WORK/labels.png" "$((tx + 6))" "$ty" "255 255 255"
        pixel "$WORK/labels.png" "$tx" "$((ty - 6))" "0 0 0"
        pixel "$WORK/labels.png" "$tx" "$((ty + 6))" "0 0 0"
    fi
    # Markup-chosen assets, found by resource path: a second font drawn through a sub-mesh of
    # its own, a material whose face colour is red, a gradient preset that tints blue.
    read -r x y <<<"$(probe_at Tagged 0)"
    pixel "$WORK/labels.png" "$x" "$y" "255 255 255"
    read -r x y <<<"$(probe_at Tagged 1)"
    pixel "$WORK/labels.png" "$x" "$y" "255 0 0"
    read -r x y <<<"$(probe_at Tagged 2)"
    pixel "$WORK/labels.png" "$x" "$y" "0 0 255"
    expect_count "[TextMesh] probe Tagged " 3
    # A label's own look: its face colour, outline colour and width go into a material of its
    # own (the font's, every other label's, stays), which its renderer draws: a green square
    # inside a red outline that straddles the square's edge.
    grep -qE '\[TextMesh\] restyled own=1 face=0 255 0 outline=255 0 0 width=0\.50 font face=' "$out" ||
        fail "the restyled label's material: $(grep -F '[TextMesh] restyled' "$out")"
    grep -F "[TextMesh] restyled own=" "$out" | grep -qF "font face=0 255 0" &&
        fail "the restyled label's colour went into the font's material"
    read -r x y <<<"$(probe_at Restyled 0)"
    pixel "$WORK/labels.png" "$x" "$y" "0 255 0"
    read -r qx qy qw qh <<<"$(glyphs_of Restyled | sed -E 's/.*quad=([-0-9]+),([-0-9]+),([0-9]+),([0-9]+)/\1 \2 \3 \4/')"
    [ -n "$qh" ] || fail "no glyph line of the restyled label"
    pixel "$WORK/labels.png" "$qx" "$((qy + qh / 2))" "255 0 0"
    pixel "$WORK/labels.png" "$((qx + qw - 1))" "$((qy + qh / 2))" "255 0 0"
    # The changed label, its new character included.
    probe=$("$GLYPH_PROBE" "$WORK/changed.png" "DejaVu Sans" 0 0 0 0 250 400 50 <<<"$(glyphs_of Changing)" 2>&1) ||
        fail "glyph check of the changed label: $probe"
fi

finish_cases "all text mesh cases passed"
