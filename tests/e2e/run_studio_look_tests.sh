#!/usr/bin/env bash
# What a person sees of the studio, at 1920 x 1080 at scale 1 and at 1024 x 768 at scale 2 (4:3,
# a 2048 x 1536 picture): screenshots of the home screen, the drawing screen, the colour picker, the export
# (resolution) panel, a project file that does not open and the quit panel, and the controls probe (`check-controls`): every
# control of the loaded scenes shows an icon or a text, every shown one lies inside the screen at
# both sizes and none under the canvas' edge, and its list is in the log. Then, at 1920 x 1080,
# the tools' own look: each size's dot beside the line it draws and the underline under it, the
# selected swatch and the current-colour well, a stroke drawn while a toast shows, onion skins
# under the frame's strokes, the hue track, the picker's tick, the eyedropper's pick going back
# to the brush, and the demonstration's button and pointer.
#
# The notice of an open that did not take everything (a project longer than the studio holds,
# with a frame whose picture is no PNG) shows whole, wrapped, at both sizes.
# usage: run_studio_look_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE PROJECT_PROBE
set -u
PLAYER=$1
APP=$2/Studio.app
WORK=$3
PNG_PROBE=$4
PROJECT_PROBE=$5
source "$(dirname "$0")/player_test_lib.sh"
require_tools "$PNG_PROBE" "$PROJECT_PROBE"
[ -f "$APP/Data/level0" ] || { echo "no baked studio bundle at $APP"; exit 1; }

# Not a project: a file of text.
printf 'not a project\n' >"$WORK/broken.kolvi"
# Longer than the studio holds (1,500 frames), frame 4 damaged.
"$PROJECT_PROBE" --make 1600 640x360 "$WORK/long.kolvi" 1600 4 || fail "the tests' writer made no long project"
LONG_NOTICE="only the first 1500 of its 1600 frames opened, the most the studio holds"

failed_open() {
    cat <<STEPS
answer $WORK/broken.kolvi
tap-object PickProjectFile
wait log "[Project] error: '$WORK/broken.kolvi' does not open"
wait 2
screenshot $1/failed-open.png
wait 1
tap-object HideErrorPanel
wait 2
STEPS
}

for screen in 1920x1080@1 1024x768@2; do
    name=${screen//[x@]/-}
    shots=$WORK/$name
    mkdir -p "$shots"
    cat >"$WORK/$name.ks" <<SCRIPT
wait log "[Home] ready" max 60s
screenshot $shots/home.png
wait 1
tap-object "Home Canvas/Gallery/NewProject"
wait log "[Studio] ready"
check-controls
screenshot $shots/drawing.png
wait 1
tap-object OpenColourPicker
wait log "[Studio] colour picker open"
screenshot $shots/colour-picker.png
wait 1
tap-object HideClosablePanel
wait 2
tap-object ShowResolutionPanel
wait 2
screenshot $shots/export.png
wait 1
tap-object HideResolutionPanel
wait log "[Export] resolution panel hidden"
answer $WORK/long.kolvi
tap-object PickProjectFile
wait log "[Studio] message shown lines=" max 120s
wait log "[Project] opened $WORK/long.kolvi frames=1500" max 120s
screenshot $shots/notice.png
wait 1
$(failed_open "$shots")
down 1 700 400
move 1 900 450 over 10
up 1
wait log "[Studio] stroke 1 ended"
close
wait log "[Project] quit refused: unsaved changes"
wait 2
screenshot $shots/quit.png
wait 1
quit
SCRIPT
    if run "look-$name" 0 --bundle "$APP" --home "$WORK/home-$name" --screen "$screen" --script "$WORK/$name.ks"; then
        for f in home drawing colour-picker export notice failed-open quit; do
            [ -s "$shots/$f.png" ] || fail "$name: no screenshot $f.png"
        done
        # The notice names the file and both things the open did not take, each sentence on
        # a line of its own and the long one wrapped: three lines at least, none cut off.
        expect_line "[Project] notice: '$WORK/long.kolvi' opened: $LONG_NOTICE. frame 4 does not open; it is kept as stored."
        lines=$(sed -n 's/^\[Studio\] message shown lines=\([0-9]*\): .long\.kolvi. opened.*/\1/p' "$out" | tail -1)
        [ "${lines:-0}" -ge 3 ] || fail "$name: the notice was laid out on ${lines:-no} lines"
        grep -q "^\[Studio\] message fits" "$out" || fail "$name: the notice runs out of its box"
        grep -q '^control UI Canvas/Tools/UndoStroke: sprite Icon undo' "$out" ||
            fail "$name: the controls probe does not list the undo button's icon"
        grep -q '^control [0-9]* controls$' "$out" || fail "$name: the controls probe printed no count"
        # The small action buttons carry a word beside their icon.
        grep -q '^control Project Canvas/SaveAndGoHome: icon Icon sprite Icon save 18x18 bare and text "Save+home"' "$out" ||
            fail "$name: the controls probe does not list the save-and-home button's word"
        # The coloured column's buttons, four of them about deleting, say which they are.
        grep -q '^control UI Canvas/Manager Actions/RequestClearAll: sprite Icon delete_sweep 100x60 and text "Clear all"' "$out" &&
            grep -q '^control UI Canvas/Manager Actions/EraseFrame: .* and text "Erase frame"' "$out" ||
            fail "$name: the controls probe does not list the coloured column's words"
        # The left column stands whole beside the canvas: no shown control runs under its left edge
        # (a gap of 4 pixels at least), where the canvas hid the end of "More", "Frame 1", "Save as".
        read -r cl cb cw ch <<<"$(sed -n 's/^\[Studio\] ready canvas=\([0-9]*\),\([0-9]*\) \([0-9]*\)x\([0-9]*\).*/\1 \2 \3 \4/p' "$out" | head -1)"
        under=$(sed -n 's/^control \(.*\): .* at \(-\?[0-9]*\),\(-\?[0-9]*\)-\(-\?[0-9]*\),\(-\?[0-9]*\)$/\2 \3 \4 \5 \1/p' "$out" |
            awk -v l="${cl:-0}" -v b="${cb:-0}" -v h="${ch:-0}" '$1 < l && $3 > l - 4 && $4 > b && $2 < b + h')
        [ -n "$cl" ] || fail "$name: no canvas rectangle in the ready line"
        [ -z "$under" ] || fail "$name: controls run under the canvas' left edge at x=$cl: $under"
        expect_line "errors=0"
    fi
done
# What the drawing screen's controls say about the tools, at 1920 x 1080 (points are pixels from
# the top left): the seven sizes each draw a short line below their button, the blue swatch is
# picked, a frame is added and, while its toast shows, a blue line crosses the first frame's
# lines (now onion skins); then the colour picker opens and closes with its tick.
shots=$WORK/details
mkdir -p "$shots"
{
    echo "$STUDIO_FROM_HOME"
    echo 'wait log "[Studio] ready canvas=320,180 1280x720"'
    echo 'check-controls'
    echo "screenshot $shots/start.png"
    echo 'wait 1'
    for i in 0 1 2 3 4 5 6; do
        echo "tap-object \"UI Canvas/Size Buttons/SelectSize$i\""
        echo "wait log \"[Studio] brush size $i width=\""
        # The underline reaches the chosen size in a glide of a few frames.
        echo "wait logged \"[Studio] size indicator at $i\" max 20"
        echo "screenshot $shots/size-$i.png"
        echo 'wait 1'
    done
    # A line per size: each below the button of the size it was drawn with.
    for i in 0 1 2 3 4 5 6; do
        echo "tap-object \"UI Canvas/Size Buttons/SelectSize$i\""
        echo "wait log \"[Studio] brush size $i width=\""
        echo "down 1 BUTTON_X_$i 220"
        echo "move 1 BUTTON_X_$i 330 over 8"
        echo 'up 1'
        echo "wait log \"[Studio] stroke $((i + 1)) ended\""
        echo 'wait log "[Studio] undo snapshot taken"'
    done
    echo "screenshot $shots/sizes.png"
    echo 'wait 1'
    echo 'tap-object "UI Canvas/Size Buttons/SelectSize4"'
    echo 'wait log "[Studio] brush size 4 width="'
    echo 'tap-object "UI Canvas/Swatches/SelectSwatch1"'
    echo 'wait log "[Studio] colour 0 0 255"'
    echo "screenshot $shots/swatch.png"
    echo 'wait 1'
    # A stroke begun while the toast shows lands, begun inside the toast's rectangle too (it
    # runs from 190 to 250 points down, the words in its middle).
    echo 'key return'
    echo 'wait log "[Studio] toast: Frame added 2"'
    echo 'down 1 1000 245'
    echo 'move 1 1000 275 over 3'
    echo 'move 1 1420 275 over 10'
    echo 'up 1'
    echo 'wait log "[Studio] stroke 1 ended" max 200'
    echo 'wait log "[Studio] undo snapshot taken"'
    echo "screenshot $shots/toast-stroke.png"
    echo 'wait logged "[Studio] toast hidden"'
    echo 'tap-object OpenColourPicker'
    echo 'wait log "[Studio] colour picker open"'
    echo 'wait 2'
    echo "screenshot $shots/hue-track.png"
    echo 'wait 1'
    echo 'tap-object ApplyPickerColour'
    echo 'wait log "[Studio] colour picker closed" max 60'
    # The eyedropper's pick, with the eraser chosen, chooses the brush to draw in the colour.
    echo 'tap-object "UI Canvas/Tool Panel/SelectToolEraser"'
    echo 'wait log "[Studio] tool SelectToolEraser"'
    echo 'tap-object StartEyedropper'
    echo 'wait log "[Studio] eyedropper open"'
    echo 'tap 1300 275'
    echo 'wait log "[Studio] sampled 0 0 255"'
    echo 'tap-object EyedropperPicked'
    echo 'wait log "[Studio] tool SelectToolBrush" max 30'
    # The demonstration's pointer, moving to its first step.
    echo 'tap-object StartDemo'
    echo 'wait log "[Demo] step 2"'
    echo "screenshot $shots/demo.png"
    echo 'wait 1'
    echo 'quit'
} >"$WORK/details.ks"
# The size buttons' places come from the controls list of the first run at this screen (a fresh
# home, the studio just opened from it, as here), so the lines follow the layout.
for i in 0 1 2 3 4 5 6; do
    x=$(sed -n "s|^control UI Canvas/Size Buttons/SelectSize$i: .* at \([0-9]*\),[0-9]*-\([0-9]*\),.*|\1 \2|p" "$WORK/look-1920-1080-1.log" |
        awk '{ print int(($1 + $2) / 2) }')
    sed -i "s/BUTTON_X_$i /${x:-0} /" "$WORK/details.ks"
done
if run look-details 0 --bundle "$APP" --home "$WORK/home-details" --screen 1920x1080@1 --script "$WORK/details.ks"; then
    # Each size's dot (its icon's share of the button) and the line drawn with it: the larger the
    # dot, the thicker the line. Line widths count the red pixels across it at y = 275.
    centres=()
    for i in 0 1 2 3 4 5 6; do
        line=$(grep "^control UI Canvas/Size Buttons/SelectSize$i: " "$out")
        dot=$(sed -n 's/.*sprite Icon circle 50x50 at \([0-9.]*\).*/\1/p' <<<"$line")
        x=$(sed -n 's/.* at \([0-9]*\),[0-9]*-\([0-9]*\),\([0-9]*\)$/\1 \2 \3/p' <<<"$line")
        read -r left right top <<<"$x"
        centre=$(((left + right) / 2))
        centres[i]=$centre
        points=()
        for ((px = centre - 28; px <= centre + 28; px++)); do points+=("$px" 275); done
        width=$("$PNG_PROBE" "$shots/sizes.png" "${points[@]}" | grep -c '=255 0 0 ')
        echo "$dot $width" >>"$WORK/sizes.txt"
        # The underline lies under the size just chosen (35 points below the button's middle).
        near "$shots/size-$i.png" "$centre" $((1080 - top + 25 + 35)) 51 51 51 12 >>"$WORK/underline.txt" ||
            fail "size $i: the underline is not under the chosen size ($(tail -1 "$WORK/underline.txt"))"
    done
    sort -n "$WORK/sizes.txt" | awk 'NR > 1 && $2 <= last { bad = 1 } { last = $2 } END { exit bad }' ||
        fail "a larger size dot draws a thinner line (dot share, line width): $(sort -n "$WORK/sizes.txt" | tr '\n' ';')"
    # The selected swatch shows its own colour inside a white mark; the well beside the home
    # button shows the current colour around the brush cursor (white over the dark blue).
    swatch=$(sed -n 's/^control UI Canvas\/Swatches\/SelectSwatch1: .* at \([0-9]*\),\([0-9]*\)-.*/\1 \2/p' "$out")
    read -r sl sb <<<"$swatch"
    # (The swatch's press tint may still be fading out: it was 0.96 of the colour while the
    # swatch stayed selected, and 0.35 white over it under the old mark.)
    near "$shots/swatch.png" $((sl + 25)) $((1080 - sb - 25)) 0 0 255 6 >"$WORK/swatch.txt" ||
        fail "the selected swatch is not its own colour: $(cat "$WORK/swatch.txt")"
    probe swatch "$shots/swatch.png" "$((sl + 25 + 30)) $((1080 - sb - 25))=255 255 255" "100 100=0 0 255" \
        "80 100=255 255 255"
    # At the start the well shows the starting red (around the cursor, which is at its full size
    # until a size is chosen), and the underline lies under the middle size.
    probe start "$shots/start.png" "100 74=255 0 0"
    near "$shots/start.png" "${centres[3]}" 95 51 51 51 12 >"$WORK/start.txt" ||
        fail "at the start the underline is not under the chosen size: $(cat "$WORK/start.txt")"
    # The line drawn under the toast crosses the first frame's lines, which show as onion skins
    # beside it and not over it.
    expect_order "[Studio] toast: Frame added 2" "[Studio] stroke 1 began colour=0 0 255" "[Studio] toast hidden"
    probe toast-stroke "$shots/toast-stroke.png" "${centres[0]} 275=0 0 255" "${centres[2]} 275=0 0 255" \
        "${centres[0]} 250=255 175 175"
    expect_line "[Studio] eyedropper picked 0 0 255"
    # The demonstration's button reads as "show me how": a lesson to play.
    grep -q '^control Demo Canvas/StartDemo: sprite Icon play_lesson 100x50' "$out" ||
        fail "the demonstration's button does not show the lesson icon"
    # The hue track shows the hues it picks: red at its left end, then green, blue, and red again.
    # (The handle stands at the blue picked before, about 677.)
    for at in "482 255 0 0" "530 255 255 0" "580 0 255 0" "630 0 255 255" "730 255 0 255"; do
        read -r hx hr hg hb <<<"$at"
        near "$shots/hue-track.png" "$hx" 600 "$hr" "$hg" "$hb" 40 >/dev/null ||
            fail "hue track at $hx: $("$PNG_PROBE" "$shots/hue-track.png" "$hx" 600 | tail -1), expected about $hr $hg $hb"
    done
fi

finish_cases "all studio look cases passed"
