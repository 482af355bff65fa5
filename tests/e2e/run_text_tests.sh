#!/usr/bin/env bash
# End-to-end test of text: the text bundle (content/TextBundle) has a black camera and a
# pixel-perfect overlay canvas with two labels whose behaviour (TextLabel) lays its text out
# with a TextGenerator, hands the vertices to its canvas renderer with the font's atlas and
# logs the generator's line, character and advance figures and every glyph's quad. One
# label uses a font baked from the installed DejaVu Sans at 32 pixels, with rich text (a
# size tag) and the kerned pair "AV"; the other the built-in "Arial.ttf" (DejaVu Sans too).
# A third label's font names the installed DejaVu Serif and holds no file of its own, so its
# glyphs come from the installed fonts through the system font look-up.
# The screenshot must show each glyph as FreeType renders it and nothing else. A probe
# (GlyphAtlasProbe) drives the low-level font engine on the baked font: a face loaded, six
# glyphs added to an Alpha8 atlas as distance fields and read back, the pair table of "AV".
# Then both bundles run without the font libraries.
# usage: run_text_tests.sh PLAYER BUNDLES_DIR WORKDIR GLYPH_PROBE
set -u
PLAYER=$1
APP=$2/TextBundle.app
WORK=$3
GLYPH_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked text bundle at $APP"; exit 1; }

# The pair's width (kerned) is less than the two advances.
check_pair() {
    local label=$1 line
    line=$(grep -F "[Text] $label AV=" "$out" | head -1)
    [ -n "$line" ] || { fail "$label: no AV figures"; return; }
    local av a v
    av=$(sed -E 's/.* AV=([0-9-]+) .*/\1/' <<<"$line")
    a=$(sed -E 's/.* A=([0-9-]+) .*/\1/' <<<"$line")
    v=$(sed -E 's/.* V=([0-9-]+).*/\1/' <<<"$line")
    [ "$av" -lt $((a + v)) ] || fail "$label: AV=$av is not narrower than A=$a plus V=$v"
}

# Both labels log their glyphs in the same frame, the second after the canvas placed them.
cat >"$WORK/text.ks" <<SCRIPT
wait log "Label ready"
wait 1
screenshot $WORK/text.png
wait 1
quit
SCRIPT
if run labels 0 --bundle "$APP" --home "$WORK/home" --screen 240x360@1 --script "$WORK/text.ks"; then
    expect_line "[Text] Label font=Label Font lines=1 characters=30 visible=29"
    expect_line "[Text] Default Label font=Arial lines=1 characters=12 visible=11"
    check_pair "Label"
    check_pair "Default Label"
    expect_count "[Glyph] Label U+" 11
    expect_count "[Glyph] Label U+0057 size=20" 1
    expect_count "[Glyph] Default Label U+" 10
    expect_line "[FontEngine] init=0 null=4 load=0 family=DejaVu Sans size=48"
    expect_line "[FontEngine] added=True glyphs=6 used=5 inside=5 outside=5 AV=closer"
    expect_no_line "Failed to update dynamic font"
    expect_line "errors=0"
    expect_line "[Text] Installed Label font=Installed Serif lines=1 characters=9 visible=8"
    expect_count "[Glyph] Installed Label U+" 7
    check_pair "Installed Label"
    # The embedded and built-in labels above row 275, the installed serif below it: each
    # glyph as the face it must come from renders it (a sans glyph fails the serif check).
    glyphs_of() {
        grep -F "[Glyph] $1 U+" "$out" | sed -E 's/^\[Glyph\] .*(U\+[0-9A-F]+ size=[0-9]+ quad=[-0-9,]+).*$/\1/'
    }
    probe=$("$GLYPH_PROBE" "$WORK/text.png" "DejaVu Sans" 0 0 0 0 0 240 275 \
        <<<"$(glyphs_of "Label"; glyphs_of "Default Label")" 2>&1) || fail "glyph check: $probe"
    probe=$("$GLYPH_PROBE" "$WORK/text.png" "DejaVu Serif" 0 0 0 0 275 240 85 <<<"$(glyphs_of "Installed Label")" 2>&1) ||
        fail "installed font glyph check: $probe"
fi

# Without FreeType and fontconfig (a stub folder first on the loader's path holds files of
# their names that do not load): nothing opens them at start, so a bundle without text runs
# as before; the text bundle runs its frames, each text user saying once which library is
# missing and why, and its labels lay out with empty glyphs.
STUB="$WORK/no-font-libraries"
mkdir -p "$STUB"
for library in libfreetype.so.6 libfontconfig.so.1; do
    echo "not a library" >"$STUB/$library"
done
if LD_LIBRARY_PATH="$STUB" run no-font-libraries-smoke 0 --bundle "$2/Smoke.app" --home "$WORK/no-fonts-smoke" \
    --frames 10; then
    expect_line "frames=10 errors=0"
fi
if LD_LIBRARY_PATH="$STUB" run no-font-libraries 0 --bundle "$APP" --home "$WORK/no-fonts-home" --screen 240x360@1 \
    --frames 10; then
    expect_count "Could not initialize FreeType: FreeType could not be loaded: $STUB/libfreetype.so.6" 1
    expect_count "The font engine cannot run: FreeType could not be loaded: $STUB/libfreetype.so.6" 1
    expect_line "[FontEngine] init=33 null=33 load=33"
    expect_line "[Text] Label font=Label Font lines=1 characters=30 visible=29"
    # No glyph has an advance.
    expect_line " A=0 V=0 TextLabel:Start()"
    expect_line "frames=10 errors=2"
fi

finish_cases "all text cases passed"
