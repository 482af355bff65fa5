#!/usr/bin/env bash
# End-to-end tests of the immediate-mode GUI on the IMGUI bundle (content/IMGUIBundle): an
# OnGUI probe draws a box with a label, a button, a toggle, a slider, a scroll view, a
# window dragged by its title, a GUILayout area, a baked 2 x 2 picture through
# GUI.DrawTexture and Graphics.DrawTexture and through a group that cuts it at its edge;
# a second behaviour's OnGUI throws on every event, a third leaves through GUIUtility.ExitGUI
# on every event. Scripted touches click, flip, slide
# and drag; screenshots check the texels, the default skin's button colours (normal and
# held), the toggle's check box beside its readable label and the clip. The screen is
# 400 x 300 at scale 1: script points are pixels.
# The white label's glyphs are checked against FreeType's rendering of the same glyphs.
# usage: run_imgui_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE GLYPH_PROBE
set -u
PLAYER=$1
APP=$2/IMGUIBundle.app
WORK=$3
PNG_PROBE=$4
GLYPH_PROBE=$5
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked IMGUI bundle at $APP"; exit 1; }

cat >"$WORK/touch.ks" <<SCRIPT
wait log "[IMGUI] ready"
screenshot $WORK/normal.png
wait 1
down 1 70 100
wait 2
screenshot $WORK/held.png
wait 1
up 1
wait log "[IMGUI] click Button"
tap 190 100
wait log "[IMGUI] toggle on=True"
down 2 105 140
wait log "[IMGUI] slider value=47.4"
move 2 162 140 over 5
wait log "[IMGUI] slider value=77.4"
wait 1
up 2
wait 1
down 3 50 230
wait 1
move 3 90 250 over 5
wait 1
up 3
wait 1
wait log "[IMGUI] window x=50 y=240"
tap 295 172
wait log "[IMGUI] click Layout"
wait 2
screenshot $WORK/after.png
wait 1
quit
SCRIPT
if run touches 0 --bundle "$APP" --home "$WORK/home" --screen 400x300@1 --script "$WORK/touch.ks"; then
    # One press and release inside: one click; the toggle flips once.
    expect_count "[IMGUI] click Button" 1
    expect_count "[IMGUI] toggle on=" 1
    expect_count "[IMGUI] click Layout" 1
    # The slider jumps its thumb's centre to the press (95 of 190 track pixels past half
    # the 10-pixel thumb: 47.4 of 100) and follows the drag by 57 pixels (30 units).
    expect_order "[IMGUI] slider value=47.4" "[IMGUI] slider value=77.4"
    expect_no_line "[IMGUI] slider value=77.[5-9]"
    expect_count "[IMGUI] window x=" 1
    # The default skin is the one the resource file stores (object 11000).
    expect_line "[IMGUI] skin GameSkin stored=True"
    # The throwing behaviour is logged, each exception once, and the probe keeps working
    # after it.
    expect_line "[IMGUI] throwing"
    expect_line "InvalidOperationException: OnGUI fails on purpose"
    expect_count "OnGUI fails on purpose (first)" 1
    # Leaving OnGUI through GUIUtility.ExitGUI is no error.
    expect_line "[IMGUI] exiting"
    expect_no_line "GUIExitException"
    expect_no_line "pushing more GUIClips than you are popping"
    if [ -s "$WORK/normal.png" ]; then
        # The picture's texels (blue, yellow over red, green) by GUI.DrawTexture and by
        # Graphics.DrawTexture; the group shows its left half and nothing right of it; the
        # button in its normal colour, the box's frame and fill; the rounded picture keeps its
        # edges' middles and loses its corners.
        probe normal "$WORK/normal.png" \
            "20 180=0 0 255" "40 180=255 255 0" "20 200=255 0 0" "40 200=0 255 0" \
            "70 180=0 0 255" "90 180=255 255 0" "70 200=255 0 0" "90 200=0 255 0" \
            "135 180=0 0 255" "135 200=255 0 0" "145 185=0 0 255" "155 180=0 0 0" "165 200=0 0 0" \
            "16 114=100 100 100" "11 100=20 20 20" "180 60=70 70 70" \
            "182 178=0 0 255" "198 192=0 255 0" "176 171=0 0 0" "204 199=0 0 0" "185 170=0 0 255"
        glyphs=$(grep -F "[Glyph] " "$out" | sed -E 's/^\[Glyph\] (U\+[0-9A-F]+ size=[0-9]+ quad=[-0-9,]+).*$/\1/')
        [ "$(grep -cF "[Glyph] U+" "$out")" -eq 6 ] || fail "the white label's glyphs: not 6"
        glyph=$("$GLYPH_PROBE" "$WORK/normal.png" "DejaVu Sans" 0 0 0 215 245 185 50 <<<"$glyphs" 2>&1) ||
            fail "glyph check: $glyph"
    else
        fail "no screenshot before the touches"
    fi
    # The toggle (140, 80, 100 x 40), off: its check box at the top left, empty.
    [ -s "$WORK/normal.png" ] && probe toggle-off "$WORK/normal.png" "147 87=100 100 100" "141 81=20 20 20" "200 115=0 0 0"
    # Held, the button shows its active picture.
    [ -s "$WORK/held.png" ] && probe held "$WORK/held.png" "16 114=40 90 170" "11 100=20 20 20"
    if [ -s "$WORK/after.png" ]; then
        # The window moved by the drag (40, 20): its frame now starts at (50, 240).
        probe after "$WORK/after.png" "16 114=100 100 100" "51 260=15 15 15" "100 262=55 55 65" "20 262=0 0 0"
        # On, the toggle's mark fills the middle of its 15 x 15 box, and only there: right of the
        # box the control shows what lies under it, and its label in the text colour stands on it.
        probe toggle-on "$WORK/after.png" "147 87=240 240 240" "141 81=20 20 20" "145 83=100 100 100" \
            "157 87=0 0 0" "200 81=0 0 0" "200 115=0 0 0" "235 110=0 0 0"
        label_points=()
        for y in $(seq 80 100); do for x in $(seq 158 215); do label_points+=("$x" "$y"); done; done
        lit=$("$PNG_PROBE" "$WORK/after.png" "${label_points[@]}" | awk -F'[=, ]' 'NR > 1 && $3 >= 200 && $3 == $4 && $4 == $5 { n++ } END { print n + 0 }')
        [ "$lit" -ge 40 ] || fail "the toggle's label shows $lit light pixels beside its box, expected at least 40"
    else
        fail "no screenshot after the touches"
    fi
fi

# Keys of the script reach OnGUI as key events: the key code, its character (0 outside
# 1-127) and the modifier keys held with it.
cat >"$WORK/keys.ks" <<SCRIPT
wait log "[IMGUI] ready"
key a
wait log "[IMGUI] key down code=97 char=97 modifiers=0"
key ctrl+a
wait log "[IMGUI] key down code=97 char=97 modifiers=2"
key shift+up
wait log "[IMGUI] key down code=273 char=0 modifiers=1"
key return
wait log "[IMGUI] key down code=13 char=13 modifiers=0"
wait 1
quit
SCRIPT
if run keys 0 --bundle "$APP" --home "$WORK/home-keys" --screen 400x300@1 --script "$WORK/keys.ks"; then
    expect_count "[IMGUI] key down code=97 " 2
    expect_order "[IMGUI] key down code=97 char=97 modifiers=0" "[IMGUI] key down code=306 char=0 modifiers=2" \
        "[IMGUI] key down code=97 char=97 modifiers=2" "[IMGUI] key down code=304 char=0 modifiers=1" \
        "[IMGUI] key down code=273 char=0 modifiers=1"
fi

finish_cases "all IMGUI cases passed"
