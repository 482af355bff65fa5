#!/usr/bin/env bash
# End-to-end tests of the dropdowns, mesh effects, event trigger and toggle group on the
# widget bundle (content/WidgetBundle): an overlay canvas scaled to 800 x 600 units (one unit
# per pixel on the 400 x 300 @2 screen) with the UI library's dropdown (left) and the text
# package's (right), each with the options Red, Green and Blue; a full-block glyph with a
# blue shadow and one with a red outline; a green event-trigger square whose pointer-down
# and click entries call a listener; along the bottom a group of three check boxes, Small,
# Medium (on at the start) and Large, of which one is always on. The listener logs
# "[Widget] ..." lines (values, captions, the pop-up lists appearing and going, the toggles'
# changes).
# usage: run_widget_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/WidgetBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked widget bundle at $APP"; exit 1; }

# Pixels from the top left: the dropdowns are 240 x 40 at (200,150) and (600,150); their
# lists open below them, one 40-high row per option from y 172 (Red 172..212, Green
# 212..252, Blue 252..292). Script points are half pixels.
cat >"$WORK/widgets.ks" <<SCRIPT
wait log "[Widget] ready"
screenshot $WORK/normal.png
wait 1
tap-object "Canvas/Dropdown"
wait log "[Widget] list shown Dropdown"
screenshot $WORK/open.png
wait 1
tap 100 136
wait log "[Widget] list gone Dropdown"
tap-object "Canvas/Text Dropdown"
wait log "[Widget] list shown Text Dropdown"
screenshot $WORK/open-text.png
wait 1
tap 300 10
wait log "[Widget] list gone Text Dropdown"
tap-object "Canvas/Text Dropdown"
wait log "[Widget] list shown Text Dropdown"
tap 300 116
wait log "[Widget] value Text Dropdown"
wait log "[Widget] list gone Text Dropdown"
tap-object "Canvas/Trigger"
wait log "[Widget] trigger click"
screenshot $WORK/after.png
wait 1
tap-object "Canvas/Sizes/Large"
wait log "[Widget] sizes on: Large"
screenshot $WORK/sizes.png
wait 1
tap-object "Canvas/Sizes/Large"
wait log "[Widget] toggle Large on"
tap-object "Canvas/Sizes/Small"
wait log "[Widget] sizes on: Small"
quit
SCRIPT

# The colour classes along a row or column of pixels: K black, R red, B blue, W white,
# anything else (anti-aliased edges) dropped; runs of one class folded into one letter.
classes() {
    "$PNG_PROBE" "$@" | tail -n +2 | awk '{
        split($0, p, "="); split(p[2], c, " ");
        if (c[1] < 8 && c[2] < 8 && c[3] < 8) k = "K";
        else if (c[1] > 247 && c[2] > 247 && c[3] > 247) k = "W";
        else if (c[1] > 247 && c[2] < 8 && c[3] < 8) k = "R";
        else if (c[1] < 8 && c[2] < 8 && c[3] > 247) k = "B";
        else next;
        if (k != last) printf "%s", k; last = k } END { print "" }'
}
row() { local y=$1 x0=$2 x1=$3 x args=(); for ((x = x0; x <= x1; x++)); do args+=("$x" "$y"); done; echo "${args[@]}"; }
column() { local x=$1 y0=$2 y1=$3 y args=(); for ((y = y0; y <= y1; y++)); do args+=("$x" "$y"); done; echo "${args[@]}"; }
# count CLASS IMAGE POINTS...: how many of the pixels are of the class.
count() {
    local want=$1
    shift
    "$PNG_PROBE" "$@" | tail -n +2 | awk -v want="$want" '{
        split($0, p, "="); split(p[2], c, " ");
        if (want == "R" && c[1] > 247 && c[2] < 8 && c[3] < 8) n++;
        if (want == "B" && c[1] < 8 && c[2] < 8 && c[3] > 247) n++ } END { print n + 0 }'
}

if run widgets 0 --bundle "$APP" --home "$WORK/home" --screen 400x300@2 --script "$WORK/widgets.ks"; then
    # The second tap on the UI library's list picks option 2: one value event with the new
    # caption, and the list goes after its fade out.
    expect_order "[Widget] list shown Dropdown" "[Widget] value Dropdown value=2 caption=Blue" \
        "[Widget] list gone Dropdown"
    expect_count "[Widget] value Dropdown " 1
    # The text package's list: a tap outside it hits the blocker and closes it without a
    # value; opened again, a tap on its second row picks option 1.
    expect_order "[Widget] list shown Text Dropdown" "[Widget] list gone Text Dropdown" \
        "[Widget] list shown Text Dropdown" "[Widget] value Text Dropdown value=1 caption=Green" \
        "[Widget] list gone Text Dropdown"
    expect_count "[Widget] value Text Dropdown " 1
    # The trigger's entries fire at the press and at the release.
    expect_order "[Widget] trigger down" "[Widget] trigger click"
    expect_count "[Widget] trigger click" 1
    # The size group keeps one toggle on: Large switches Medium off, a tap on Large (on, and
    # switching off not allowed) leaves it on and tells so again, Small switches Large off.
    # The sequence of the toggles that are on, obtained once at the start, is read anew at
    # each change.
    expect_order "[Widget] toggle Medium off" "[Widget] sizes on: Large" "[Widget] toggle Large on" \
        "[Widget] sizes on: Large" "[Widget] toggle Large on" "[Widget] sizes on: Large" \
        "[Widget] toggle Large off" "[Widget] sizes on: Small" "[Widget] toggle Small on" "[Widget] sizes on: Small"
    expect_count "[Widget] toggle Medium on" 0
    expect_count "[Widget] toggle " 5
    expect_line "errors=0"
    expect_no_line "Exception"
    if [ -s "$WORK/normal.png" ] && [ -s "$WORK/open.png" ] && [ -s "$WORK/open-text.png" ]; then
        # Closed, nothing below the dropdowns; open, the rows (light blue item backgrounds)
        # cover 172..292 below the one that was tapped.
        probe normal "$WORK/normal.png" "300 232=0 0 0" "700 232=0 0 0" "300 150=255 255 255"
        probe open "$WORK/open.png" "300 232=204 204 255" "300 272=204 204 255" "300 300=0 0 0" "700 232=0 0 0"
        probe open-text "$WORK/open-text.png" "700 232=204 204 255" "700 300=0 0 0" "300 232=0 0 0"
    else
        fail "missing screenshots"
    fi
    if [ -s "$WORK/after.png" ]; then
        # The outline's red lies outside the white glyph on all four sides (four copies
        # offset by 4 units), the shadow's blue only right of and below its glyph.
        # shellcheck disable=SC2046
        got=$(classes "$WORK/after.png" $(row 450 560 640))
        [ "$got" = KRWRK ] || fail "outline across the glyph: $got, expected KRWRK"
        # shellcheck disable=SC2046
        got=$(classes "$WORK/after.png" $(column 600 400 500))
        [ "$got" = KRWRK ] || fail "outline down the glyph: $got, expected KRWRK"
        # shellcheck disable=SC2046
        [ "$(count R "$WORK/after.png" $(row 450 560 640))" -ge 6 ] || fail "the outline is thinner than 3 pixels"
        # shellcheck disable=SC2046
        got=$(classes "$WORK/after.png" $(row 455 160 240))
        [ "$got" = KWBK ] || fail "shadow across its glyph: $got, expected KWBK"
        # shellcheck disable=SC2046
        got=$(classes "$WORK/after.png" $(column 200 400 500))
        [ "$got" = KWBK ] || fail "shadow down its glyph: $got, expected KWBK"
    else
        fail "no screenshot after the taps"
    fi
    if [ -s "$WORK/normal.png" ] && [ -s "$WORK/sizes.png" ]; then
        # The check marks (green, 20 units in the middle of each 32-unit white box at 20 units
        # from each toggle's left edge): Medium's at first, Large's after its tap.
        probe sizes-start "$WORK/normal.png" "130 560=255 255 255" "330 560=0 153 0" "530 560=255 255 255"
        probe sizes-large "$WORK/sizes.png" "130 560=255 255 255" "330 560=255 255 255" "530 560=0 153 0"
    else
        fail "missing screenshots of the size group"
    fi
fi

finish_cases "widget e2e ok"
