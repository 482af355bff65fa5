#!/usr/bin/env bash
# End-to-end tests of the studio's drawing screen on the studio bundle (content/Studio) at
# 960 x 540: the canvas covers pixels 160..800 x 90..450 (a white frame view, onion skins
# and strokes seen by the main camera), 20 swatches on the left, the operations' buttons on
# the right (each named after the operation it calls); the UI is laid out for 1920 x 1080 and
# scaled by half. The safe-area and window cases run at 1920 x 1080. Every step waits for the
# studio's own line ("[Studio] ...") before its screenshot.
# usage: run_studio_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/Studio.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked studio bundle at $APP"; exit 1; }

WHITE="255 255 255"
RED="255 0 0"
BLUE="0 0 255"
RED_ONION="255 175 175"
BLUE_ONION="175 175 255"
# The selected swatch, the starting red one, shows its own colour: its mark is a ring around it.
MARKED_RED=$RED
# A new project keeps the background picture (clearing all starts the frames again over it): a
# case of a shared run that drew one clears it at its end, discarding the canvas in background
# mode (the white that stays there shows nothing).
CLEAR_BACKGROUND='tap-object ToggleBackgroundMode
wait log "[Studio] background mode on"
tap-object RequestCanvasAction
wait log "[Studio] confirm canvas action"
tap-object ConfirmPending
wait log "[Studio] confirm panels closed"
tap-object ToggleBackgroundMode
wait log "[Studio] background mode off"'

# Stroke 1 (red, the starting colour) runs along y 200..225 through (400, 212); stroke 2
# (blue, swatch 1) along y = 350; stroke 3 (the colour the eyedropper sampled from stroke 2)
# along y = 275. Points are pixels from the top left.
cat >"$WORK/draw.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready canvas=160,90 640x360"
screenshot $WORK/01-blank.png
wait 1
down 1 350 200
move 1 450 225 over 10
up 1
wait log "[Studio] stroke 1 ended"
screenshot $WORK/02-stroke1.png
wait 1
key return
wait log "[Studio] frame added 2"
screenshot $WORK/03-frame2.png
wait 1
tap-object SelectSwatch1
wait log "[Studio] colour 0 0 255"
down 1 350 350
move 1 450 350 over 10
up 1
wait log "[Studio] stroke 1 ended"
screenshot $WORK/04-stroke2.png
wait 1
tap-object UndoStroke
wait log "[Studio] undo stroke: done"
screenshot $WORK/05-undone.png
wait 1
tap-object RedoStroke
wait log "[Studio] redo stroke: done"
screenshot $WORK/06-redone.png
wait 1
tap-object SelectSwatch0
wait log "[Studio] colour 255 0 0"
tap-object StartEyedropper
wait log "[Studio] eyedropper open"
tap 400 350
wait log "[Studio] sampled 0 0 255"
tap-object EyedropperPicked
wait log "[Studio] eyedropper picked 0 0 255"
key return
wait log "[Studio] frame added 3"
down 1 350 275
move 1 450 275 over 10
up 1
wait log "[Studio] stroke 1 ended"
screenshot $WORK/07-stroke3.png
wait 1
key up
wait log "[Studio] first frame: done frame=1/3"
screenshot $WORK/08-frame1.png
wait 1
key space
wait log "[Studio] toggle play: done"
wait log "[Studio] playing frame 1"
screenshot $WORK/09-play1.png
wait log "[Studio] playing frame 2"
screenshot $WORK/10-play2.png
wait log "[Studio] playing frame 3"
screenshot $WORK/11-play3.png
wait 1
quit
SCRIPT
check_draw() {
    shot() { [ -s "$WORK/$1" ] || fail "no screenshot $1"; }
    for f in 01-blank 02-stroke1 03-frame2 04-stroke2 05-undone 06-redone 07-stroke3 08-frame1 09-play1 10-play2 \
        11-play3; do
        shot "$f.png"
    done
    # White before drawing, at the screen centre too.
    probe blank "$WORK/01-blank.png" "480 270=$WHITE" "400 212=$WHITE" "200 100=$WHITE" "795 445=$WHITE"
    # Nothing waits at the centre: its pixel is opaque (the swatch marker once sat there at
    # 0.35 alpha before a colour was chosen), and the starting colour's swatch carries the
    # marker (red lightened by it) from the start.
    centre=$("$PNG_PROBE" "$WORK/01-blank.png" 480 270 2>&1 | tail -1)
    [ "$centre" = "480,270=255 255 255 255" ] || fail "blank: the centre is $centre, expected opaque white"
    probe marked "$WORK/01-blank.png" "40 120=$MARKED_RED"
    # A project without a sound shows no waveform: the screen's background where it would stand,
    # right of the strip (an image without a picture drew a white box there).
    probe no-waveform "$WORK/01-blank.png" "850 517=89 89 97" "950 517=89 89 97"
    probe stroke1 "$WORK/02-stroke1.png" "400 212=$RED" "400 350=$WHITE" "480 270=$WHITE"
    # The new frame is blank where stroke 2 goes; stroke 1 shows only as the previous frame's onion
    # skin (its colour at 80 of 255 over white).
    probe frame2 "$WORK/03-frame2.png" "400 350=$WHITE" "480 270=$WHITE" "400 212=$RED_ONION"
    probe stroke2 "$WORK/04-stroke2.png" "400 350=$BLUE"
    probe undone "$WORK/05-undone.png" "400 350=$WHITE"
    probe redone "$WORK/06-redone.png" "400 350=$BLUE"
    # Frame 3 draws in the sampled colour, not the red swatch picked before the eyedropper.
    probe stroke3 "$WORK/07-stroke3.png" "400 275=$BLUE"
    # Frame 1 with frame 2's onion skin; frame 3 is no neighbour.
    probe frame1 "$WORK/08-frame1.png" "400 212=$RED" "400 350=$BLUE_ONION" "400 275=$WHITE" "845 35=204 255 204"
    # During play each frame shows alone: no onion skins; the studio's actions (the frame panel's
    # button at the top right) are put away.
    probe play1 "$WORK/09-play1.png" "400 212=$RED" "400 350=$WHITE" "400 275=$WHITE" "845 35=89 89 97"
    probe play2 "$WORK/10-play2.png" "400 212=$WHITE" "400 350=$BLUE" "400 275=$WHITE"
    probe play3 "$WORK/11-play3.png" "400 212=$WHITE" "400 350=$WHITE" "400 275=$BLUE"
    expect_order "[Studio] stroke 1 began colour=255 0 0" "[Studio] frame added 2" \
        "[Studio] stroke 1 began colour=0 0 255" "[Studio] undo stroke: done" "[Studio] redo stroke: done" \
        "[Studio] eyedropper picked 0 0 255" "[Studio] frame added 3" "[Studio] stroke 1 began colour=0 0 255" \
        "[Studio] first frame: done frame=1/3" "[Studio] playing frame 1" "[Studio] playing frame 2" \
        "[Studio] playing frame 3"
    # Each frame lasts 0.084 s: 5 or 6 engine frames of 1/60 s (the home screen, which opens the
    # studio, sets 60 frames a second).
    frames=$(grep -oE '\[Studio\] playing frame [0-9]+ at [0-9]+' "$out" | awk '{print $NF}' | head -3 | tr '\n' ' ')
    read -r f1 f2 f3 <<<"$frames"
    for gap in $((f2 - f1)) $((f3 - f2)); do
        [ "$gap" -ge 5 ] && [ "$gap" -le 6 ] || fail "playback frames at engine frames $frames"
    done
    expect_line "errors=0"
}

# The snapshot history: a finished stroke's picture is committed to it, so Control+Z takes it
# back and Control+Shift+Z brings it again; the undo and redo buttons are live exactly while
# they have something to do (greyed otherwise); the second tap of a double tap on the canvas
# undoes, the first tap's dot with it; Return adds no frame and Control+Z undoes nothing while the colour picker covers the
# canvas; a deleted frame, strokes and all, comes back with Control+Z and goes again with
# Control+Shift+Z; a double tap on the strip's free space duplicates the frame. The buttons: undo about (905, 128), redo
# about (905, 168); each screenshot of them waits out their colour fade; the strip's first
# thumbnail (38 by 20 about (210, 492)) follows the undo.
cat >"$WORK/undo.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready canvas=160,90 640x360"
wait 1
wait 10
screenshot $WORK/undo-start.png
wait 1
down 1 350 200
move 1 450 225 over 10
up 1
wait log "[Studio] undo button on"
wait log "[Studio] undo snapshot taken: done frame=1/1"
wait 10
screenshot $WORK/undo-stroke.png
wait 1
key ctrl+z
wait log "[Studio] undo snapshot: done frame=1/1"
wait log "[Studio] redo button on"
wait 10
screenshot $WORK/undo-undone.png
wait 1
key ctrl+z
wait log "[Studio] undo snapshot: nothing to do"
key ctrl+shift+z
wait log "[Studio] redo snapshot: done frame=1/1"
wait log "[Studio] redo button off"
wait 10
screenshot $WORK/undo-redone.png
wait 1
tap 400 350
wait log "[Studio] undo snapshot taken: done"
tap 400 350
wait log "[Studio] double tap undo: done"
screenshot $WORK/undo-double-tap.png
wait 1
tap-object OpenColourPicker
wait log "[Studio] colour picker open"
key return
wait log "[Studio] add frame: another edit is under way frame=1/1"
key ctrl+z
wait log "[Studio] undo snapshot: another edit is under way frame=1/1"
tap-object HideClosablePanel
wait log "[Studio] colour picker closed"
key return
wait log "[Studio] frame added 2"
wait log "[Studio] strip settled"
down 1 350 325
move 1 450 325 over 10
up 1
wait log "[Studio] undo snapshot taken: done frame=2/2"
key delete
wait log "[Studio] frame deleted 2"
wait log "[Studio] strip settled"
screenshot $WORK/undo-deleted.png
wait 1
key ctrl+z
wait log "[Studio] undo snapshot: done frame=2/2"
wait log "[Studio] strip settled"
screenshot $WORK/undo-restored.png
wait 1
key ctrl+shift+z
wait log "[Studio] redo snapshot: done frame=1/1"
wait log "[Studio] strip settled"
screenshot $WORK/undo-deleted-again.png
wait 1
tap 593 494
wait 3
tap 593 494
wait log "[Studio] duplicate: done frame=2/2"
wait log "[Studio] strip settled"
quit
SCRIPT
check_undo() {
    for f in undo-start undo-stroke undo-undone undo-redone undo-double-tap undo-deleted undo-restored \
        undo-deleted-again; do
        [ -s "$WORK/$f.png" ] || fail "no screenshot $f.png"
    done
    local LIVE="216 216 216"
    local GREY="129 129 133"
    probe undo-start "$WORK/undo-start.png" "905 128=$GREY" "905 168=$GREY"
    probe undo-stroke "$WORK/undo-stroke.png" "400 212=$RED" "905 128=$LIVE" "905 168=$GREY"
    probe undo-undone "$WORK/undo-undone.png" "400 212=$WHITE" "905 128=$GREY" "905 168=$LIVE"
    probe undo-redone "$WORK/undo-redone.png" "400 212=$RED" "905 128=$LIVE" "905 168=$GREY"
    # The undo's and the redo's thumbnails are not checked here: thumbnails come from encode
    # jobs that end in their own time, so no frame count says which of the stroke's, the undo's
    # and the redo's is on screen (under the thread sanitizer each was seen late); the queue case
    # checks that a stroke's thumbnail arrives.
    probe undo-double-tap "$WORK/undo-double-tap.png" "400 212=$RED" "400 350=$WHITE"
    probe undo-deleted "$WORK/undo-deleted.png" "400 212=$RED" "400 325=$WHITE" "905 128=$LIVE"
    probe undo-restored "$WORK/undo-restored.png" "400 325=$RED" "400 212=$RED_ONION"
    probe undo-deleted-again "$WORK/undo-deleted-again.png" "400 212=$RED" "400 325=$WHITE"
    # The first tap drew a dot; the second drew nothing.
    expect_order "[Studio] stroke 1 ended" "[Studio] undo snapshot: done" "[Studio] redo snapshot: done" \
        "[Studio] stroke 1 began" "[Studio] double tap undo: done" "[Studio] colour picker open" \
        "[Studio] add frame: another edit is under way" "[Studio] colour picker closed" "[Studio] frame added 2" \
        "[Studio] frame deleted 2" "[Studio] undo snapshot: done frame=2/2" "[Studio] redo snapshot: done frame=1/1" \
        "[Studio] frame duplicated 2"
    expect_count "began colour=" 3
    expect_count "[Studio] frame added" 1
    expect_line "errors=0"
}

# The brush size keys: ] a larger brush, [ a smaller one, clamped at the largest; a stroke
# after two steps up is wider than the default's.
cat >"$WORK/brush.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
key ]
wait log "[Studio] brush size 2 width=0.18"
key ]
wait log "[Studio] brush size 1 width=0.24"
key [
wait log "[Studio] brush size 2 width=0.18"
key ]
key ]
key ]
wait log "[Studio] brush size 0 width=0.30"
down 1 350 200
move 1 450 200 over 10
up 1
wait log "[Studio] stroke 1 ended"
screenshot $WORK/brush.png
wait 1
quit
SCRIPT
check_brush() {
    # The default width, 0.12 units, is 6 pixels; the largest, 0.3, is 15: 6 pixels from the
    # line's centre is red only with the larger brush, 9 is past it.
    [ -s "$WORK/brush.png" ] && probe brush "$WORK/brush.png" "400 200=$RED" "400 206=$RED" "400 194=$RED" \
        "400 209=$WHITE"
    expect_count "[Studio] brush size 0 width=0.30" 2
}

# A fast drag: the move and the lift come in the frame after the press, so the stroke has two
# points, (350, 200) and (550, 200). Its line reaches the lift's point (the smoothing's samples
# alone stopped at 60% of the way, about x = 470).
cat >"$WORK/fast.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
down 1 350 200
wait 1
move 1 550 200
up 1
wait log "[Studio] stroke 1 ended"
screenshot $WORK/fast.png
wait 1
quit
SCRIPT
check_fast() {
    expect_line "[Studio] stroke 1 ended points=2"
    [ -s "$WORK/fast.png" ] && probe fast "$WORK/fast.png" "352 200=$RED" "450 200=$RED" "500 200=$RED" \
        "547 200=$RED" "565 200=$WHITE"
}

# Keys are the studio's shortcuts, not keyboard navigation of its buttons: after a tap on a
# swatch, Return adds a frame and Space plays without pressing the swatch again (a tap selects
# the button it lands on), and the arrows step frames without moving a selection.
cat >"$WORK/keys-after-tap.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
tap-object SelectSwatch1
wait log "[Studio] colour 0 0 255"
key return
wait log "[Studio] frame added 2"
wait log "[Studio] strip settled"
key left
wait log "[Studio] previous frame: done frame=1/2"
key space
wait log "[Studio] toggle play: done"
wait 2
key space
wait log "[Studio] toggle play: done"
tap-object SelectSwatch0
wait log "[Studio] colour 255 0 0"
quit
SCRIPT
check_keys-after-tap() {
    expect_count "[Studio] colour 0 0 255" 1
    expect_count "[Studio] frame added" 1
}

# The tool panel: a chosen option is highlighted (its ring white, the default one's cleared);
# a size button glides the indicator under it (1.5 units of its track a frame, 30 points) and
# scales the brush cursor (white over the red of the colour well), the smallest size to nothing; the eraser draws white at its slider's width (the slider's
# middle: 0.5 + 0.03 units, 26 pixels) through a stroke; the dripping brush drips at most every
# 0.25 s; a hidden size row takes no taps until it is shown again. Top bar at y = 70: the
# options at x 396, 435 and 473 (rings at y 48), the size indicator at y 47 (x 695 under the
# largest size, at the right end, 605 under the scene's size 3), the brush cursor at (40, 50).
BACKGROUND="89 89 97"
INDICATOR="51 51 51"
CURSOR="255 255 255"
cat >"$WORK/tools.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
screenshot $WORK/tools-start.png
wait 1
tap-object OptionSquare
wait log "[Studio] option OptionSquare at 1"
screenshot $WORK/tools-option.png
wait 1
tap-object SelectSize0
wait log "[Studio] size indicator at 0"
screenshot $WORK/tools-size0.png
wait 1
tap-object SelectSize6
wait log "[Studio] brush size 6 width=0.03"
wait 1
screenshot $WORK/tools-size6.png
wait 1
tap-object SelectSize3
wait log "[Studio] brush size 3 width=0.12"
down 1 350 200
move 1 450 200 over 10
up 1
wait log "[Studio] stroke 1 ended"
tap-object SelectToolEraser
wait log "[Studio] tool SelectToolEraser"
tap-object EraserSize
wait 1
down 1 400 160
move 1 400 240 over 10
up 1
wait log "[Studio] stroke 2 ended"
screenshot $WORK/tools-erased.png
wait 1
tap-object SelectToolDripBrush
wait log "[Studio] tool SelectToolDripBrush"
check-controls
down 1 200 125
move 1 600 125 over 40
up 1
wait log "[Studio] stroke 3 ended" max 300
tap-object ToggleGroup
wait log "[Studio] tool group hidden"
tap-object SelectSize1
wait 2
tap-object ToggleGroup
wait log "[Studio] tool group shown"
tap-object SelectSize1
wait log "[Studio] brush size 1 width=0.24"
wait 1
quit
SCRIPT
check_tools() {
    # Every animator the studio opens with has the parameters its callers set (the demo button's
    # animation transition sets its state triggers).
    expect_no_line "does not exist"
    probe tools-start "$WORK/tools-start.png" "396 48=255 255 255" "435 48=127 127 127" "605 47=$INDICATOR" \
        "515 47=$BACKGROUND"
    probe tools-option "$WORK/tools-option.png" "435 48=255 255 255" "396 48=153 153 153"
    probe tools-size0 "$WORK/tools-size0.png" "695 47=$INDICATOR" "605 47=$BACKGROUND" "40 50=$CURSOR"
    probe tools-size6 "$WORK/tools-size6.png" "40 50=$RED"
    probe tools-erased "$WORK/tools-erased.png" "370 200=$RED" "400 200=$WHITE" "412 200=$WHITE" "430 200=$RED"
    expect_order "[Studio] tool SelectToolBrush" "[Studio] stroke 1 began colour=255 0 0 width=0.12 tool=SelectToolBrush" \
        "[Studio] stroke 2 began colour=255 255 255 width=0.53 tool=SelectToolEraser" \
        "[Studio] stroke 3 began colour=255 0 0 width=0.12 tool=SelectToolDripBrush" "[Studio] drip at" \
        "[Studio] stroke 3 ended points=40" "[Studio] tool group hidden" "[Studio] tool group shown" \
        "[Studio] brush size 1 width=0.24"
    # 40 frames of a thirtieth of a second: at most one drip a quarter second.
    drips=$(grep -c '\[Studio\] drip at' "$out")
    [ "$drips" -ge 1 ] && [ "$drips" -le 6 ] || fail "$drips drips in 1.3 s"
    # Selected, the dripping brush keeps its own icon (it is not of the plain brush's kind), and
    # the brush it left shows its released one.
    expect_line "control UI Canvas/Tool Panel/SelectToolDripBrush: sprite Icon water_drop 110x60 at"
    expect_line "control UI Canvas/Tool Panel/SelectToolBrush: sprite Icon brush 110x60 at"
    # The tap on the hidden row chose nothing.
    expect_count "[Studio] brush size 1 width" 1
    # Leaving the eraser brings the option chosen before it back.
    expect_no_line "[Studio] no option selected"
    expect_line "errors=0"
}

# The UI manager's confirmations: a cancelled clear keeps the frames, a confirmed one opens a
# new project; the confirmation's buttons over the canvas never draw; a confirmed canvas action
# drops the strokes; the erase button blanks a stored frame; the canvas panel stops drawing
# until it is closed. The confirmation asks its question over confirm at (425, 285) and cancel at
# (535, 285), each with its words under it.
cat >"$WORK/manager.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
key return
wait log "[Studio] frame added 2"
tap-object RequestClearAll
wait log "[Studio] confirm clear all"
screenshot $WORK/manager-confirm.png
tap-object CancelPending
wait log "[Studio] confirm panels closed"
screenshot $WORK/manager-cancelled.png
wait 1
key ctrl+shift+c
wait log "[Studio] confirm clear all"
screenshot $WORK/manager-confirm-key.png
tap-object ConfirmPending
wait log "[Studio] new project: done frame=1/1"
wait log "[Studio] confirm panels closed"
down 1 350 200
move 1 450 200 over 10
up 1
wait log "[Studio] stroke 1 ended"
tap-object RequestCanvasAction
wait log "[Studio] confirm canvas action"
tap-object ConfirmPending
wait log "[Studio] discard strokes: done"
wait log "[Studio] confirm panels closed"
screenshot $WORK/manager-discarded.png
wait 1
down 1 350 300
move 1 450 300 over 10
up 1
wait log "[Studio] stroke 1 ended"
key return
wait log "[Studio] frame added 2"
wait log "[Studio] strip settled"
key up
wait log "[Studio] first frame: done frame=1/2"
screenshot $WORK/manager-stored.png
wait 1
tap-object EraseFrame
wait log "[Studio] erase frame: done"
screenshot $WORK/manager-erased.png
wait 1
tap-object OpenPanel
wait log "[Studio] canvas panel open"
down 1 350 150
move 1 450 150 over 5
up 1
key ctrl+s
wait log "[Studio] quick save: another edit is under way"
key ctrl+shift+c
wait log "[Studio] clear all: another edit is under way"
wait 2
tap-object ClosePanelKeep
wait log "[Studio] canvas panel: keep"
down 1 350 150
move 1 450 150 over 5
up 1
wait log "[Studio] stroke 1 ended"
screenshot $WORK/manager-after-panel.png
wait 1
quit
SCRIPT
check_manager() {
    # The overlay darkens the screen while the confirmation is up; both leave with the cancel.
    probe manager-confirm "$WORK/manager-confirm.png" "400 285=153 255 153" "370 200=51 56 76" "200 150=192 192 192"
    # Control+Shift+C asks through the same confirmation as the button (its confirm button may
    # still fade from the tint the cancel's tap left).
    probe manager-confirm-key "$WORK/manager-confirm-key.png" "370 200=51 56 76" "200 150=192 192 192"
    [ "$(ink "$WORK/manager-confirm-key.png" 375 210 585 245 "51 56 76")" -ge 20 ] || fail "no question on the key's confirmation"
    [ "$(ink "$WORK/manager-confirm.png" 375 210 585 245 "51 56 76")" -ge 20 ] || fail "no question on the confirmation"
    [ "$(ink "$WORK/manager-confirm.png" 385 312 465 327 "51 56 76")" -ge 20 ] || fail "no words under its confirm button"
    probe manager-cancelled "$WORK/manager-cancelled.png" "400 285=$WHITE" "370 200=$WHITE" "200 150=$WHITE"
    probe manager-discarded "$WORK/manager-discarded.png" "400 200=$WHITE"
    probe manager-stored "$WORK/manager-stored.png" "400 300=$RED"
    probe manager-erased "$WORK/manager-erased.png" "400 300=$WHITE"
    probe manager-after-panel "$WORK/manager-after-panel.png" "400 150=$RED"
    expect_order "[Studio] confirmation cancelled" "[Studio] new project: done frame=1/1" \
        "[Studio] discard strokes: done" "[Studio] erase frame: done" "[Studio] canvas panel open" \
        "[Studio] canvas panel: keep" "[Studio] stroke 1 began"
    # Only the three drags drew: no tap on a confirmation, nothing while the panel was open.
    expect_count "[Studio] stroke 1 began" 3
    # Control+S behind the canvas panel takes nothing from the canvas and saves nothing;
    # Control+Shift+C there asks nothing.
    expect_order "[Studio] canvas panel open" "[Studio] quick save: another edit is under way" \
        "[Studio] clear all: another edit is under way" "[Studio] canvas panel: keep"
    expect_no_line "[Project] quick save"
    expect_count "[Studio] confirm clear all" 2
    expect_line "errors=0"
}

# Clear all asked for by its keys while the animation plays: the new project stops the playback,
# and the studio loses its playback look with it (the playback bar above the canvas goes and the
# frame panel's button at the top right is back).
cat >"$WORK/playclear.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
key return
wait log "[Studio] frame added 2"
wait log "[Studio] strip settled"
key space
wait log "[Studio] playing frame 1"
key ctrl+shift+c
wait log "[Studio] confirm clear all"
tap-object ConfirmPending
wait log "[Studio] new project: done frame=1/1"
wait log "[Studio] confirm panels closed"
screenshot $WORK/playclear-after.png
wait 1
quit
SCRIPT
check_playclear() {
    probe playclear-after "$WORK/playclear-after.png" "480 69=89 89 97" "845 35=204 255 204" "400 212=$WHITE"
    expect_order "[Studio] playing frame 1" "[Studio] confirm clear all" "[Studio] new project: done frame=1/1" \
        "[Studio] confirm panels closed"
    expect_line "errors=0"
}

# The panels' animators: the canvas panel opens through its two-animator toggle (the shade behind it
# grows with it), closes through its closing animation and only then goes inactive; a cancelled
# confirmation and the video panel play their closing animations before they hide. The aux panel
# shows and hides by its two buttons, and the canvas frame takes the canvas's size on screen.
cat >"$WORK/animated.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
tap-object OpenPanel
wait log "[Panels] Canvas Panel opens"
wait 15
screenshot $WORK/animated-open.png
wait 1
tap-object ClosePanelKeep
wait log "[Panels] Canvas Panel closes"
wait 4
screenshot $WORK/animated-closing.png
wait log "[Studio] canvas panel hidden"
tap-object RequestClearAll
wait log "[Studio] confirm clear all"
tap-object CancelPending
wait log "[Studio] confirm panels closed"
tap-object SetAuxPanelActiveTrue
wait log "[Studio] aux panel shown"
screenshot $WORK/animated-aux.png
wait 1
tap-object SetAuxPanelActiveFalse
wait log "[Studio] aux panel hidden"
screenshot $WORK/animated-aux-hidden.png
wait 1
tap-object FitCanvasFrame
wait log "[Studio] canvas frame "
tap-object ToggleOptionsPanel
wait log "[Studio] options panel open"
tap-object ToggleVideoPanel
wait log "[Studio] video panel shown"
wait 10
screenshot $WORK/animated-video.png
wait 1
tap-object CloseVideoPanel
wait log "[Studio] video panel closing"
wait 12
screenshot $WORK/animated-video-closing.png
wait log "[Studio] video panel hidden"
quit
SCRIPT
check_animated() {
    # Open: the keep button in full (its right edge at x 570) over the shade; closing: the panel
    # shrunk about its centre and the shade gone.
    probe animated-open "$WORK/animated-open.png" "560 270=153 255 153"
    shade=$("$PNG_PROBE" "$WORK/animated-open.png" 200 150 | grep '=')
    [ -n "$shade" ] && [ "${shade#*=}" != "255 255 255 255" ] || fail "no shade behind the open canvas panel: $shade"
    probe animated-closing "$WORK/animated-closing.png" "560 270=$WHITE" "200 150=$WHITE"
    probe animated-aux "$WORK/animated-aux.png" "480 345=76 178 76"
    probe animated-aux-hidden "$WORK/animated-aux-hidden.png" "480 345=$WHITE"
    # The video panel (dark, 260 x 210 about (480, 195), over the options' overlay) stands shown,
    # then has shrunk to nothing while it is still active.
    probe animated-video "$WORK/animated-video.png" "360 145=25 25 25"
    probe animated-video-closing "$WORK/animated-video-closing.png" "360 145=192 192 192"
    expect_order "[Panels] Canvas Panel opens" "[Studio] canvas panel open" "[Studio] canvas panel: keep" \
        "[Panels] Canvas Panel closes" "[Studio] canvas panel hidden" "[Studio] confirm panel closing: clear all" \
        "[Studio] confirmation cancelled" "[Studio] confirm panels closed" "[Studio] aux panel shown" \
        "[Studio] aux panel hidden" "[Studio] canvas frame scale 0.500" "[Studio] canvas frame 1280x720" \
        "[Studio] video panel shown" "[Studio] video panel closing" "[Studio] video panel hidden"
    expect_line "errors=0"
}

# The frames model's helpers on their buttons: clearing the canvas drops the stroke and shows the
# blank frame, the first frame's number takes the navigator back to frame 1, and the new project
# after stopping leaves one blank frame.
cat >"$WORK/helpers.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
down 1 350 212
move 1 450 212 over 10
up 1
wait log "[Studio] stroke 1 ended"
tap-object ClearCanvas
wait log "[Studio] canvas cleared"
screenshot $WORK/helpers-cleared.png
wait 1
key return
wait log "[Studio] frame added 2"
wait log "[Studio] strip settled"
tap-object ShowFirstFrameNumber
wait log "[Studio] first frame: done frame=1/2"
tap-object StopAndNewProject
wait log "[Studio] new project: done frame=1/1"
quit
SCRIPT
check_helpers() {
    probe helpers-cleared "$WORK/helpers-cleared.png" "400 212=$WHITE"
    expect_order "[Studio] stroke 1 ended" "[Studio] canvas cleared" "[Studio] frame added 2" \
        "[Studio] first frame: done frame=1/2" "[Studio] new project: done frame=1/1"
    expect_line "errors=0"
}

# The frame strip under the canvas (items 200 units, 100 pixels, apart from x 210, thumbnails
# 88 x 50 at y 491, the tint band of each item at y 525): frame 1's thumbnail shows its stroke once the
# frame is left, the current item is tinted, a tap on an item goes to its frame, the add tile
# adds one; past the view the strip scrolls the tile 700 units in and only items in sight hold
# a texture; a drag scrolls the strip back.
SELECTED="255 204 51"
NORMAL="127 127 127"
cat >"$WORK/strip.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
wait 1
down 1 350 200
move 1 450 200 over 10
up 1
wait log "[Studio] stroke 1 ended"
key return
wait log "[Studio] strip settled"
screenshot $WORK/strip-two.png
wait 1
tap-object SelectFrame1
wait log "[Studio] select frame 1: done frame=1/2"
screenshot $WORK/strip-back.png
wait 1
tap-object AddFrameTile
wait log "[Studio] strip settled"
SCRIPT
for i in 4 5 6 7 8 9 10; do
    printf 'wait 1\ntap-object AddFrameTile\nwait log "[Studio] add frame: done frame=%d/%d"\nwait log "[Studio] strip settled"\n' \
        "$i" "$i" >>"$WORK/strip.ks"
done
cat >>"$WORK/strip.ks" <<SCRIPT
wait 2
screenshot $WORK/strip-ten.png
down 1 200 497
move 1 600 497 over 10
up 1
wait 5
screenshot $WORK/strip-dragged.png
wait 1
quit
SCRIPT
check_strip() {
    # The thumbnail's stroke is a pixel wide, its red filtered a little.
    msg=$(near "$WORK/strip-two.png" 199 481 255 0 0 16) || fail "strip-two: $msg"
    probe strip-two "$WORK/strip-two.png" "210 525=$NORMAL" "310 525=$SELECTED" "310 491=$WHITE"
    msg=$(near "$WORK/strip-back.png" 199 481 255 0 0 16) || fail "strip-back: $msg"
    probe strip-back "$WORK/strip-back.png" "210 525=$SELECTED" "310 525=$NORMAL"
    # Ten frames: once the spacer has gone the scroll view holds the tile at the view's right end
    # (screen x 750), the last frame's item current beside it.
    probe strip-ten "$WORK/strip-ten.png" "735 482=185 222 185" "650 525=$SELECTED" "550 525=$NORMAL"
    # Dragged right by 400: an item (frame 7) stands where the tile was.
    probe strip-dragged "$WORK/strip-dragged.png" "750 525=$NORMAL" "750 497=$WHITE"
    expect_order "[Studio] strip built items=1" "[Studio] select frame 1: done" "[Studio] frame added 3" \
        "[Studio] strip scrolled to -200" "[Studio] strip scrolled to -1400"
    # Textures only for items in sight: never more than eight of the ten.
    most=$(grep -oE '\[Studio\] strip textures [0-9]+ of 10' "$out" | awk '{print $4}' | sort -n | tail -1)
    [ -n "$most" ] && [ "$most" -le 8 ] || fail "at most ${most:-no} textures for ten items"
    expect_line "errors=0"
}

# The colour picker, the labels and background mode. The picker's sliders (hue, saturation,
# value, alpha at y 300, 322, 345, 367, each named on its left) run from x 245 to 385 for 0 to
# 1: the hue slider's middle is cyan, x 301 a value of 0.4. The frame numbers are text-package labels: "1" under
# the first item, the current frame's number at the top (x 225 + 480 - 40 .. + 40, y 62 to
# 82), nothing there in background mode; the message line lays out its escaped line break as
# two lines.
cat >"$WORK/picker.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
wait 1
screenshot $WORK/picker-labels.png
tap-object OpenColourPicker
wait log "[Studio] colour picker open"
tap-object HueSlider
wait 1
tap 301 345
wait 1
tap-object ApplyPickerColour
wait log "[Studio] colour 0 102 102"
wait log "[Studio] colour picker closed"
down 1 350 200
move 1 450 200 over 10
up 1
wait log "[Studio] stroke 1 ended"
screenshot $WORK/picker-stroke.png
wait 1
tap-object SelectSwatch1
wait log "[Studio] colour 0 0 255"
tap-object ShowMessageTextTwoLines
wait log "[Studio] message shown lines=2"
tap-object HideMessage
wait 1
tap-object ToggleBackgroundMode
wait log "[Studio] background mode on"
wait 1
screenshot $WORK/picker-background.png
tap-object ToggleBackgroundMode
wait log "[Studio] background mode off"
wait 1
screenshot $WORK/picker-foreground.png
wait 1
tap-object SelectSwatch0
wait log "[Studio] colour 255 0 0"
quit
SCRIPT
check_picker() {
    probe picker-stroke "$WORK/picker-stroke.png" "400 200=0 102 102" "400 300=$WHITE"
    [ "$(ink "$WORK/picker-labels.png" 181 520 239 534 "$SELECTED")" -ge 5 ] || fail "no frame number under item 1"
    # The frame label's box ends short of the demo button beside it, whose pulse (1.2 s) reaches column 743.
    [ "$(ink "$WORK/picker-labels.png" 666 63 740 82 "$BACKGROUND")" -ge 5 ] || fail "no frame label"
    [ "$(ink "$WORK/picker-background.png" 666 63 740 82 "$BACKGROUND")" -eq 0 ] ||
        fail "a frame label in background mode"
    [ "$(ink "$WORK/picker-foreground.png" 666 63 740 82 "$BACKGROUND")" -ge 5 ] || fail "no frame label after it"
    # Background mode's chrome: the mode button's icon in its full blue (darkened outside it), its hint gone, the
    # studio's actions (the frame panel's button at the top right) hidden, the strip recoloured.
    probe picker-background "$WORK/picker-background.png" "849 313=44 95 254" "845 338=$BACKGROUND" \
        "845 35=$BACKGROUND" "750 497=63 63 114"
    probe picker-foreground "$WORK/picker-foreground.png" "849 313=26 52 132" "845 338=255 153 51" \
        "845 35=204 255 204" "750 497=63 63 71"
    expect_order "[Studio] background chrome: 2 panels hidden" "[Studio] background mode on" \
        "[Studio] background chrome: panels restored" "[Studio] background mode off"
    expect_order "[Studio] colour picker open" "[Studio] colour 0 102 102" \
        "[Studio] stroke 1 began colour=0 102 102" "[Studio] colour 0 0 255" "[Studio] message shown lines=2" \
        "[Studio] background mode on" "[Studio] background mode off"
    expect_line "errors=0"
}

# Playback of more frames than the picture cache holds: eight frames, frame i with a stroke at
# y 110 + 30 i; while one frame shows, the next two decode on the job system, so later frames
# come from pictures decoded ahead, each in turn with its own stroke.
{
    echo "$STUDIO_FROM_HOME"
    echo 'wait log "[Studio] ready"'
    echo 'wait 1'
    for i in 1 2 3 4 5 6 7 8; do
        y=$((110 + 30 * i))
        printf 'down 1 350 %d\nmove 1 450 %d over 5\nup 1\nwait log "[Studio] stroke 1 ended"\n' "$y" "$y"
        if [ "$i" -lt 8 ]; then
            printf 'key return\nwait log "[Studio] frame added %d"\nwait log "[Studio] strip settled"\n' $((i + 1))
        fi
    done
    echo 'key space'
    echo 'wait log "[Studio] toggle play: done"'
    echo 'wait log "[Studio] playing frame 6"'
    echo "screenshot $WORK/play-six.png"
    # The shade takes a tap on a tool while the animation plays.
    echo 'tap-object "UI Canvas/Tool Panel/SelectToolEraser"'
    echo 'wait log "[Studio] playing frame 8"'
    echo "screenshot $WORK/play-eight.png"
    echo 'wait 1'
    echo 'key space'
    echo 'wait log "[Studio] toggle play: done"'
    echo 'wait 1'
    echo "screenshot $WORK/play-stopped.png"
    echo 'wait 1'
    echo 'tap-object "UI Canvas/Tool Panel/SelectToolEraser"'
    echo 'wait log "[Studio] tool SelectToolEraser"'
    echo 'tap-object "UI Canvas/Tool Panel/SelectToolBrush"'
    echo 'wait log "[Studio] tool SelectToolBrush"'
    echo 'quit'
} >"$WORK/play.ks"
check_play() {
    probe play-six "$WORK/play-six.png" "400 290=$RED" "400 320=$WHITE" "400 260=$WHITE"
    probe play-eight "$WORK/play-eight.png" "400 350=$RED" "400 320=$WHITE" "400 140=$WHITE"
    # Stopped, the shade is gone and the tools take taps again: the eraser is chosen only then.
    probe play-stopped "$WORK/play-stopped.png" "600 320=$WHITE"
    expect_count "[Studio] tool SelectToolEraser" 1
    expect_order "[Studio] playing frame 8" "[Studio] toggle play: done" "[Studio] tool SelectToolEraser"
    ahead=$(grep -oE 'playing frame 8 at [0-9]+ decoded ahead=[0-9]+' "$out" | head -1 | sed 's/.*=//')
    [ "${ahead:-0}" -ge 1 ] || fail "no picture decoded ahead by frame 8"
    expect_line "errors=0"
}

# The safe area, at 960 x 540: with 30 points at the top taken (a notch, there before the
# studio opens) the main camera's viewport shrinks to the 960 x 510 pixels left, so the canvas
# shows 604 x 340 pixels at 178..782 x 115..455 from the top, and a stroke lands under its
# drag; the panels fitted to the safe area move down by half the inset (swatch 0, marked, from
# y 107..132 to 122..147).
GREY="89 89 97"
cat >"$WORK/safe.ks" <<SCRIPT
wait log "[Home] ready" max 60s
safe-area 30 0 0 0
tap-object "Home Canvas/Gallery/NewProject"
wait log "[Studio] ready canvas=178,85 604x340"
screenshot $WORK/safe-blank.png
wait 1
down 1 350 200
move 1 450 225 over 10
up 1
wait log "[Studio] stroke 1 ended"
screenshot $WORK/safe-stroke.png
wait 1
quit
SCRIPT
if run safe 0 --bundle "$APP" --home "$WORK/home-safe" --screen 960x540@1 --script "$WORK/safe.ks"; then
    expect_line "[Studio] safe area camera Main Camera 0.0000,0.0000 1.0000,0.9444"
    expect_line "[Studio] safe area panels 5 0.0000,0.0000 960.0000,510.0000"
    expect_line "[Project] panels fitted 1"
    probe safe-blank "$WORK/safe-blank.png" "480 107=$GREY" "480 117=$WHITE" "480 452=$WHITE" "170 270=$GREY" \
        "180 270=$WHITE" "40 146=$MARKED_RED"
    probe safe-stroke "$WORK/safe-stroke.png" "400 212=$RED" "480 270=$WHITE"
fi

# Leaving the studio: SaveAndGoHome saves the project (its file in Documents), plays the
# leaving sequence (the intro's centre grows to 3 and its images fade out, on engine time) and
# then loads the home screen, which flies the studio's picture back into the gallery (now with
# the new project's tile: 12 items).
cat >"$WORK/leave.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
down 1 350 200
move 1 450 225 over 10
up 1
wait log "[Studio] stroke 1 ended"
tap-object SaveAndGoHome
wait log "[Studio] leaving for Home"
wait log "[Studio] left: scale 3.00 alpha 0.00"
wait log "[Home] return done"
wait 1
tap-object "Home Canvas/Gallery/NewProject"
wait log "[Studio] ready"
quit
SCRIPT
check_leave() {
    expect_order "[Studio] stroke 1 ended" "[Project] saved" "[Studio] leaving for Home" \
        "[Studio] left: scale 3.00 alpha 0.00" "[Home] return flight" "[Home] ready items=12" "[Home] return done"
    ls "$WORK"/home-shared-3/Documents/*.* >/dev/null 2>&1 || fail "no project file in Documents"
    # The sequence lasts 0.5 s: 30 engine frames of 1/60 s from its start to its callback.
    frames=$(grep -oE '\[Studio\] left: scale 3.00 alpha 0.00 after [0-9]+ frames' "$out" | awk '{print $(NF-1)}')
    [ "${frames:-0}" -ge 30 ] && [ "${frames:-0}" -le 31 ] || fail "left after '${frames}' frames"
    expect_line "errors=0"
}

# The background layer: what background mode draws shows over every frame outside it (white in
# it transparent), the frames never take it in (frame 1's thumbnail is white where it runs), and
# the eyedropper samples without it while its hint shows, and clearing all keeps it. The
# background stroke (blue) runs along y = 150, frame 1's stroke (red) along y = 300; frame 1's
# thumbnail spans 166..254 x 466..516.
cat >"$WORK/layer.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
tap-object ToggleBackgroundMode
wait log "[Studio] background mode on"
tap-object SelectSwatch1
wait log "[Studio] colour 0 0 255"
down 1 200 150
move 1 750 150 over 10
up 1
wait log "[Studio] stroke 1 ended"
tap-object ToggleBackgroundMode
wait log "[Studio] background shown"
screenshot $WORK/layer-shown.png
wait 1
tap-object SelectSwatch0
wait log "[Studio] colour 255 0 0"
down 1 350 300
move 1 450 300 over 10
up 1
wait log "[Studio] stroke 1 ended"
key return
wait log "[Studio] frame added 2"
wait 10
screenshot $WORK/layer-frame2.png
wait 1
tap-object StartEyedropper
wait log "[Studio] eyedropper open"
screenshot $WORK/layer-eyedropper.png
wait 1
tap-object EyedropperPicked
wait log "[Studio] background shown"
screenshot $WORK/layer-picked.png
wait 1
tap-object RequestClearAll
wait log "[Studio] confirm clear all"
tap-object ConfirmPending
wait log "[Studio] new project: done frame=1/1"
wait log "[Studio] confirm panels closed"
screenshot $WORK/layer-cleared.png
wait 1
$CLEAR_BACKGROUND
quit
SCRIPT
check_layer() {
    probe layer-shown "$WORK/layer-shown.png" "500 150=$BLUE" "480 270=$WHITE"
    probe layer-frame2 "$WORK/layer-frame2.png" "500 150=$BLUE" "400 300=$RED_ONION" "210 475=$WHITE"
    probe layer-eyedropper "$WORK/layer-eyedropper.png" "500 150=$WHITE"
    [ "$(ink "$WORK/layer-eyedropper.png" 320 62 640 82 "$GREY")" -ge 5 ] || fail "no eyedropper hint"
    [ "$(ink "$WORK/layer-picked.png" 320 62 640 82 "$GREY")" -eq 0 ] || fail "the hint stays after the pick"
    probe layer-picked "$WORK/layer-picked.png" "500 150=$BLUE"
    # Clearing all drops frame 1's stroke and frame 2; the background stays.
    probe layer-cleared "$WORK/layer-cleared.png" "500 150=$BLUE" "400 300=$WHITE"
    expect_order "[Studio] background mode on" "[Studio] background mode off" "[Studio] background shown" \
        "[Studio] frame added 2" "[Studio] background hidden" "[Studio] eyedropper open" "[Studio] background shown" \
        "[Studio] eyedropper picked"
    expect_line "errors=0"
}

# The recent-colour row and the eyedropper: a pick of a colour a swatch holds marks that swatch
# and adds nothing (the row's colours are ones the canvas stores exactly, so a stroke drawn in
# swatch 4's orange samples back as it); a colour no swatch holds goes in front and the row
# moves up by one. Swatch 0 sits at (40, 120), 1 at (70, 120), 4 at (40, 180), 5 at (70, 180).
cat >"$WORK/swatches.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
tap-object SelectSwatch4
wait log "[Studio] colour 255 128 0"
down 1 350 200
move 1 450 200 over 10
up 1
wait log "[Studio] stroke 1 ended"
tap-object SelectSwatch0
wait log "[Studio] colour 255 0 0"
tap-object StartEyedropper
wait log "[Studio] eyedropper open"
tap 400 200
wait log "[Studio] sampled 255 128 0"
tap-object EyedropperPicked
wait log "[Studio] eyedropper picked 255 128 0"
wait 1
screenshot $WORK/swatches-same.png
wait 1
tap-object StartEyedropper
wait log "[Studio] eyedropper open"
tap 600 400
wait log "[Studio] sampled 255 255 255"
tap-object EyedropperPicked
wait log "[Studio] eyedropper picked 255 255 255"
wait 1
screenshot $WORK/swatches-new.png
wait 1
quit
SCRIPT
check_swatches() {
    expect_order "[Studio] sampled 255 128 0" "[Studio] swatch 4 marked" "[Studio] eyedropper picked 255 128 0" \
        "[Studio] sampled 255 255 255" "[Studio] swatch row took 255 255 255" "[Studio] eyedropper picked 255 255 255"
    expect_no_line "[Studio] swatch row took 255 128 0"
    for point in "swatches-same 40 120 255 0 0" "swatches-same 40 180 255 128 0" \
        "swatches-new 40 120 255 255 255" "swatches-new 70 120 255 0 0" "swatches-new 70 180 255 128 0"; do
        read -r shot x y r g b <<<"$point"
        near "$WORK/$shot.png" "$x" "$y" "$r" "$g" "$b" 12 >"$WORK/swatches-near.txt" ||
            fail "$shot: $(cat "$WORK/swatches-near.txt")"
    done
    expect_line "errors=0"
}

# A pressed tool button dims. The frame panel's copy and paste: paste does nothing before a copy (its button is not
# interactable); a copy shows "Copied" on the item's feedback label for a second (shrinking away
# over its second half), and the paste on frame 2 puts frame 1's stroke there. The options panel
# opens over the loading overlay, its video panel closes after its wait, and closing the options takes the overlay away. The themed
# bars take the theme's colours; strokes are drawn for the main camera and the end-cap style is
# registered with its two textures.
PANEL="51 51 102"
cat >"$WORK/panels.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
down 1 200 35
wait 2
screenshot $WORK/panels-pressed.png
wait 1
up 1
wait 2
screenshot $WORK/panels-released.png
wait 1
down 1 350 212
move 1 450 212 over 10
up 1
wait log "[Studio] stroke 1 ended"
tap-object OpenFramePanel
wait log "[Studio] frame panel open"
key return
wait log "[Studio] add frame: another edit is under way"
key backspace
wait log "[Studio] delete: another edit is under way"
tap-object PasteCurrent
wait 3
tap-object CopyCurrent
wait log "[Studio] feedback Copied on frame 1"
screenshot $WORK/panels-copied.png
wait log "[Studio] feedback fading"
wait 15
screenshot $WORK/panels-copy-fading.png
wait log "[Studio] feedback hidden"
wait 2
tap-object CopyCurrent
wait log "[Studio] feedback Copied on frame 1"
screenshot $WORK/panels-copied-again.png
wait log "[Studio] feedback hidden"
tap-object CloseFramePanel
wait log "[Studio] confirm panels closed"
key return
wait log "[Studio] frame added 2"
wait 8
screenshot $WORK/panels-label-pop.png
wait log "[Studio] strip settled"
tap-object OpenFramePanel
wait log "[Studio] frame panel open"
tap-object PasteCurrent
wait log "[Studio] feedback Pasted on frame 2"
tap-object CloseFramePanel
wait log "[Studio] confirm panels closed"
screenshot $WORK/panels-pasted.png
wait 1
tap-object ToggleOptionsPanel
wait log "[Studio] options panel open"
screenshot $WORK/panels-options.png
wait 1
down 1 400 300
move 1 500 300 over 5
up 1
key return
wait log "[Studio] add frame: another edit is under way"
key backspace
wait log "[Studio] delete: another edit is under way"
tap-object ShowTutorialVideo
wait log "[Studio] video panel shown"
key return
wait log "[Studio] add frame: another edit is under way"
key delete
wait log "[Studio] delete: another edit is under way"
tap-object CloseVideoPanel
wait log "[Studio] video panel hidden"
tap-object CloseOptionsPanel
wait log "[Studio] confirm panels closed"
screenshot $WORK/panels-closed.png
wait 1
quit
SCRIPT
check_panels() {
    expect_no_line "does not exist"
    expect_no_line "[Studio] paste frame: nothing to do"
    # Behind the frame, options and video panels Return and Backspace (or Delete) refuse, and a
    # stroke behind the options draws nothing: one frame is added in all, none deleted.
    expect_count "[Studio] add frame: another edit is under way" 3
    expect_count "[Studio] delete: another edit is under way" 3
    expect_count "[Studio] frame added" 1
    expect_no_line "[Studio] stroke 2 "
    expect_no_line "[Studio] delete: done"
    expect_order "[Studio] frame panel open" "[Studio] copied 1" "[Studio] feedback Copied on frame 1" \
        "[Studio] copy frame: done" "[Studio] feedback hidden" "[Studio] frame panel closed" \
        "[Studio] frame added 2" "[Studio] feedback Pasted on frame 2" "[Studio] paste frame: done" \
        "[Studio] options panel open" "[Studio] video panel shown" "[Studio] video panel hidden" \
        "[Studio] options panel closed"
    # The feedback label over item 1 (pale yellow behind its dark text).
    [ "$(ink "$WORK/panels-copied.png" 181 491 239 503 "255 255 153")" -ge 5 ] || fail "no copy feedback text"
    probe panels-copied "$WORK/panels-copied.png" "237 502=255 255 153"
    # Halfway through its second the label's animator shrinks it away about its centre (a
    # quarter second in, half size: its ends show the white thumbnail); shown again, it is whole.
    expect_order "[Studio] feedback Copied on frame 1" "[Studio] feedback fading" "[Studio] feedback hidden" \
        "[Studio] feedback Copied on frame 1" "[Studio] feedback fading" "[Studio] feedback hidden"
    probe panels-copy-fading "$WORK/panels-copy-fading.png" "185 497=$WHITE" "237 502=$WHITE" "222 497=255 255 153"
    probe panels-copied-again "$WORK/panels-copied-again.png" "185 497=255 255 153" "237 502=255 255 153"
    probe panels-pasted "$WORK/panels-pasted.png" "400 212=$RED"
    # An added frame's number grows and settles back (0.3 s, at most 1.6 times): 8 frames in,
    # the "2" over the top bar covers about twice the points it covers at rest.
    expect_order "[Studio] frame label plays the add of frame 2" "[Studio] frame added 2"
    popped=$(ink "$WORK/panels-label-pop.png" 620 50 680 88 "89 89 97")
    rested=$(ink "$WORK/panels-pasted.png" 620 50 680 88 "89 89 97")
    [ "$rested" -ge 5 ] && [ "$popped" -ge $((rested * 3 / 2)) ] ||
        fail "the added frame's number covers $popped points as it arrives, $rested at rest"
    probe panels-options "$WORK/panels-options.png" "480 245=$PANEL"
    probe panels-closed "$WORK/panels-closed.png" "480 245=$WHITE" "480 4=51 153 255" "480 539=255 153 51"
    # A tool button dims while it is pressed (its graphic at half opacity over the panel).
    pressed=$("$PNG_PROBE" "$WORK/panels-pressed.png" 200 35 | grep '=')
    released=$("$PNG_PROBE" "$WORK/panels-released.png" 200 35 | grep '=')
    [ -n "$pressed" ] && [ "$pressed" != "$released" ] || fail "the pressed tool button is $pressed, released $released"
    expect_line "[Studio] theme: 2 of 2 items coloured"
    expect_line "[Studio] end caps StudioStrokeCaps StrokeCapFirst StrokeCapSecond"
    expect_line "[Studio] line camera Main Camera"
    expect_line "errors=0"
}

# The strip's toasts: each edit shows its words centred over the canvas's top (dark text on
# the white canvas) for 1.5 s, then the label goes; at both screens (16:9 at a scale of 1, 4:3
# at 2). The label's box is 700 x 60 canvas units 320 above the centre; the canvas scales by
# sqrt(W/1920 x H/1080) in pixels (points times the screen's scale).
for screen in 960x540@1 512x384@2; do
    dir="$WORK/toasts-${screen%@*}"
    mkdir -p "$dir"
    cat >"$dir/toasts.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
key return
wait log "[Studio] toast: Frame added 2"
screenshot $dir/added.png
wait log "[Studio] strip settled"
wait log "[Studio] toast hidden"
screenshot $dir/hidden.png
wait 1
key ctrl+d
wait log "[Studio] toast: Frame duplicated 3"
screenshot $dir/duplicated.png
wait log "[Studio] strip settled"
key ctrl+a
wait log "[Studio] toast: Canvas copied 4"
screenshot $dir/copied.png
wait log "[Studio] strip settled"
key backspace
wait log "[Studio] toast: Frame deleted 4"
screenshot $dir/deleted.png
wait 1
quit
SCRIPT
    if run "toasts-${screen%@*}" 0 --bundle "$APP" --home "$dir/home" --screen "$screen" --script "$dir/toasts.ks"; then
        expect_order "[Studio] frame added 2" "[Studio] toast: Frame added 2" "[Studio] toast hidden" \
            "[Studio] frame duplicated 3" "[Studio] toast: Frame duplicated 3" \
            "[Studio] canvas copied 4" "[Studio] toast: Canvas copied 4" \
            "[Studio] frame deleted 4" "[Studio] toast: Frame deleted 4"
        expect_line "errors=0"
        read -r w h scale <<<"$(tr 'x@' '  ' <<<"$screen")"
        box=$(awk -v w="$((w * scale))" -v h="$((h * scale))" 'BEGIN { s = w / 1920 < h / 1080 ? w / 1920 : h / 1080; cy = h / 2 - 320 * s
            printf "%d %d %d %d", w / 2 - 250 * s, cy - 20 * s, w / 2 + 250 * s, cy + 20 * s }')
        # shellcheck disable=SC2086
        for shot in added duplicated copied deleted; do
            [ "$(ink "$dir/$shot.png" $box "$WHITE")" -ge 20 ] || fail "$screen: no toast text in $shot.png"
        done
        # shellcheck disable=SC2086
        [ "$(ink "$dir/hidden.png" $box "$WHITE")" -eq 0 ] || fail "$screen: the toast stayed after its time"
    fi
done

# The jump panel: typing a frame number and Return goes there and closes the panel, a number
# beyond the frames goes to the last one, text that is no number leaves the frame. The step
# buttons are live only while there is a frame to step to; the eye button hides the background
# picture outside background mode and shows it again.
cat >"$WORK/jump.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
tap-object PreviousFrame
wait 3
key return
wait log "[Studio] frame added 2"
wait log "[Studio] strip settled"
key return
wait log "[Studio] frame added 3"
wait log "[Studio] strip settled"
tap-object OpenJumpPanel
wait log "[Studio] jump panel open"
tap-object JumpEntry
wait 5
type "2"
key return
wait log "[Studio] jump panel closed"
tap-object OpenJumpPanel
wait log "[Studio] jump panel open"
tap-object JumpEntry
wait 5
type "99"
key return
wait log "[Studio] jump panel closed"
tap-object NextFrame
wait 3
tap-object OpenJumpPanel
wait log "[Studio] jump panel open"
tap-object JumpEntry
wait 5
type "x"
key return
wait log "[Studio] jump panel closed"
tap-object ToggleBackgroundMode
wait log "[Studio] background mode on"
down 1 200 150
move 1 750 150 over 10
up 1
wait log "[Studio] stroke 1 ended"
tap-object ToggleBackgroundMode
wait log "[Studio] background shown"
tap-object ToggleBackgroundVisible
wait log "[Studio] background hidden"
screenshot $WORK/jump-off.png
wait 1
tap-object ToggleBackgroundVisible
wait log "[Studio] background shown"
screenshot $WORK/jump-on.png
wait 1
$CLEAR_BACKGROUND
quit
SCRIPT
check_jump() {
    expect_no_line "[Studio] previous frame:"
    expect_no_line "[Studio] next frame:"
    expect_order "[Studio] frame added 3" "[Studio] jump panel open" "[Studio] jump: done frame=2/3" \
        "[Studio] jump panel closed" "[Studio] jump: done frame=3/3" "[Studio] jump panel closed" \
        "[Studio] jump: bad argument frame=3/3" "[Studio] jump panel closed" "[Studio] background turned off" \
        "[Studio] background hidden" "[Studio] background turned on" "[Studio] background shown"
    # The eye button's icon shows the background's state (beside the pupil: the crossed eye's gap
    # when hidden, the open eye's pupil when shown).
    probe jump-off "$WORK/jump-off.png" "500 150=$WHITE" "120 34=154 154 129"
    probe jump-on "$WORK/jump-on.png" "500 150=$RED" "120 34=84 84 73"
    expect_line "errors=0"
}

# A confirmed canvas action clears the frame; jumping away without drawing keeps it cleared (the
# frame left stores the cleared canvas, as a step or a tap on the strip does).
cat >"$WORK/clearjump.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
down 1 350 200
move 1 450 200 over 10
up 1
wait log "[Studio] stroke 1 ended"
key return
wait log "[Studio] frame added 2"
wait log "[Studio] strip settled"
key up
wait log "[Studio] first frame: done frame=1/2"
screenshot $WORK/clearjump-drawn.png
wait 1
tap-object RequestCanvasAction
wait log "[Studio] confirm canvas action"
tap-object ConfirmPending
wait log "[Studio] discard strokes: done"
wait log "[Studio] confirm panels closed"
tap-object OpenJumpPanel
wait log "[Studio] jump panel open"
tap-object JumpEntry
wait 5
key backspace
key backspace
key backspace
type "2"
key return
wait log "[Studio] jump panel closed"
key up
wait log "[Studio] first frame: done frame=1/2"
screenshot $WORK/clearjump-back.png
wait 1
quit
SCRIPT
check_clearjump() {
    expect_order "[Studio] discard strokes: done" "[Studio] jump: done frame=2/2" \
        "[Studio] first frame: done frame=1/2"
    probe clearjump-drawn "$WORK/clearjump-drawn.png" "400 200=$RED"
    probe clearjump-back "$WORK/clearjump-back.png" "400 200=$WHITE"
    expect_line "errors=0"
}

# The same first drag with the mouse in a window (XTest through xdotool): the window sits at
# the virtual screen's origin, so root coordinates are window pixels. Each step waits for the
# studio's own line.
if command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1; then
    case=window
    out="$WORK/window.log"
    seed_studio_home "$WORK/home-window" "$APP"
    cat >"$WORK/window.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] stroke 1 ended" max 100000
screenshot $WORK/window-stroke.png
wait 1
quit
SCRIPT
    {
        echo '#!/usr/bin/env bash'
        echo "E2E_WAIT_SECONDS=$E2E_WAIT_SECONDS"
        cat <<MOUSE
"$PLAYER" --bundle "$APP" --home "$WORK/home-window" --window --screen 1920x1080@1 --script "$WORK/window.ks" &
player=\$!
$(driver_step "$out" mouse)
step "[Studio] ready"
xdotool mousemove 700 400 mousedown 1
step "[Studio] stroke 1 began"
xdotool mousemove 750 412 mousemove 800 425 mousemove 850 437 mousemove 900 450
xdotool mouseup 1
step "[Studio] stroke 1 ended"
wait \$player
MOUSE
    } >"$WORK/mouse.sh"
    chmod +x "$WORK/mouse.sh"
    timeout "$E2E_RUN_SECONDS" xvfb-run -a -s "-screen 0 1920x1080x24" "$WORK/mouse.sh" >"$out" 2>&1
    code=$?
    if [ "$code" -ne 0 ]; then
        fail "exit $code, expected 0"
    else
        [ -s "$WORK/window-stroke.png" ] || fail "no screenshot of the window's stroke"
        probe window "$WORK/window-stroke.png" "800 425=$RED" "960 540=$WHITE" "800 700=$WHITE"
        expect_line "errors=0"
    fi
else
    echo "skipped: window (no xvfb-run or xdotool)"
fi

# The strip's thumbnail of the current frame follows each stroke as it ends; commands pressed
# while an add or a copy animates are queued and run once it has ended, in order.
cat >"$WORK/queue.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
down 1 350 212
move 1 450 212 over 10
up 1
wait log "[Studio] thumbnail of frame 1"
screenshot $WORK/queue-thumbnail.png
wait 1
key return
key return
wait log "[Studio] frame added 3"
wait log "[Studio] strip settled"
key ctrl+c
key left
wait log "[Studio] previous frame: done frame=2/3"
quit
SCRIPT
check_queue() {
    expect_order "[Studio] stroke 1 ended" "[Studio] thumbnail of frame 1" "[Studio] frame added 2"
    expect_order "[Studio] frame added 2" "[Studio] add frame: queued" "[Studio] frame added 3" "[Studio] copied 3" \
        "[Studio] previous frame: queued" "[Studio] previous frame: done frame=2/3"
    expect_no_line "another edit is under way"
    expect_line "errors=0"
}

# The cases above in three shared runs (each case's checks in its check_ function), each
# later case of a run begun with a new project (its frames, strokes and histories gone); what a
# new project keeps (the colour, the background, a playback, a slide under way) each case puts
# back at its end. The tools and panels cases come first in their runs: they check what the
# studio logs as it starts. Leaving for the home screen lets the layer case open a studio of
# its own.
studio_args="--bundle $APP --screen 960x540@1"
new_project='tap-object StopAndNewProject
wait log "[Studio] new project: done frame=1/1"'
run_shared shared-1 0 "$studio_args --home $WORK/home-shared-1" "$new_project" helpers undo manager playclear strip play draw
run_shared shared-2 0 "$studio_args --home $WORK/home-shared-2" "$new_project" \
    panels queue jump clearjump keys-after-tap picker brush fast animated
run_shared shared-3 0 "$studio_args --home $WORK/home-shared-3" "$new_project" tools leave layer swatches

finish_cases "all studio cases passed"
