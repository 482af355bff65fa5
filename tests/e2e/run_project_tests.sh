#!/usr/bin/env bash
# End-to-end tests of the studio's projects, sound and export on the studio bundle at
# 1920 x 1080 (the canvas covers pixels 320..1600 x 180..900). The first run draws three
# frames, saves with ctrl+s, draws again and closes: the quit guard refuses and shows the
# quit panel, whose save-and-quit saves and quits. The saved file is read by the tests'
# independent reader. The second run, on the same home, opens the project through the file
# picker, imports a WAV sound and exports at the three sizes; each MP4 is opened with
# libavformat. Every step waits for the program's own line ("[Studio] ...", "[Project] ...",
# "[Sound] ...", "[Export] ...").
# usage: run_project_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE PROJECT_PROBE MP4_PROBE WAV_PROBE
set -u
PLAYER=$1
APP=$2/Studio.app
WORK=$3
PNG_PROBE=$4
PROJECT_PROBE=$5
MP4_PROBE=$6
WAV_PROBE=$7
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked studio bundle at $APP"; exit 1; }
SOUND="$(cd "$(dirname "$0")/../.." && pwd)/content/AudioBundle/beep.wav"

WHITE="255 255 255"
RED="255 0 0"
BLUE="0 0 255"
BLUE_ONION="175 175 255"
QUIT_PANEL="51 51 153"
HOME_DIR="$WORK/home"
PROJECT="$HOME_DIR/Documents/Project0.kolvi"

# Frame 1: a red stroke along y = 425; frame 2: a blue stroke along y = 700, undone and
# redone; frame 3: a stroke in the colour the eyedropper sampled (blue) along y = 550. After
# the save, a second stroke on frame 1 along y = 300 is what the quit panel saves.
cat >"$WORK/draw.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
down 1 700 425
move 1 900 425 over 10
up 1
wait log "[Studio] stroke 1 ended"
key return
wait log "[Studio] frame added 2"
tap-object SelectSwatch1
wait log "[Studio] colour 0 0 255"
down 1 700 700
move 1 900 700 over 10
up 1
wait log "[Studio] stroke 1 ended"
tap-object UndoStroke
wait log "[Studio] undo stroke: done"
tap-object RedoStroke
wait log "[Studio] redo stroke: done"
tap-object SelectSwatch0
wait log "[Studio] colour 255 0 0"
tap-object StartEyedropper
wait log "[Studio] eyedropper open"
tap 800 700
wait log "[Studio] sampled 0 0 255"
tap-object EyedropperPicked
wait log "[Studio] eyedropper picked 0 0 255"
key return
wait log "[Studio] frame added 3"
down 1 700 550
move 1 900 550 over 10
up 1
wait log "[Studio] stroke 1 ended"
key up
wait log "[Studio] first frame: done frame=1/3"
key space
wait log "[Studio] playing frame 3"
key space
wait log "[Studio] toggle play: done"
key up
wait log "[Studio] first frame: done frame=1/3"
key ctrl+s
wait log "[Project] saved Project0.kolvi frames=3 new"
screenshot $WORK/01-saved.png
wait 1
down 1 700 300
move 1 900 300 over 10
up 1
wait log "[Studio] stroke 1 ended"
close
wait log "[Project] quit refused: unsaved changes"
screenshot $WORK/02-quit-panel.png
wait 1
tap-object ConfirmSaveAndQuit
wait log "[Project] quitting"
wait 100
SCRIPT
if run draw 0 --bundle "$APP" --home "$HOME_DIR" --screen 1920x1080@1 --script "$WORK/draw.ks"; then
    [ -s "$WORK/01-saved.png" ] && probe saved "$WORK/01-saved.png" "800 425=$RED" "800 700=$BLUE_ONION" \
        "800 300=$WHITE"
    [ -s "$WORK/02-quit-panel.png" ] && probe quit-panel "$WORK/02-quit-panel.png" "960 540=$QUIT_PANEL"
    expect_order "[Project] saved Project0.kolvi frames=3 new" "[Project] quit refused: unsaved changes" \
        "[Project] saved Project0.kolvi frames=3" "[Project] quitting"
    expect_count "[Project] saved Project0.kolvi" 2
    expect_line "host: the application refused to quit"
    expect_line "[Project] ready folder=$HOME_DIR/Documents"
    expect_line "errors=0"
    # The independent reader: frameCount equals the frames listed, pictures are PNGs of the
    # canvas's size, thumbnails 400 x 225.
    if got=$("$PROJECT_PROBE" "$PROJECT" 2>&1); then
        for want in "frameCount=3 framesListed=3 sound=" "image 1=1280x720 png=1" "image 2=1280x720 png=1" \
            "image 3=1280x720 png=1" "thumbnail 1=400x225 png=1" "thumbnail 2=400x225 png=1" \
            "thumbnail 3=400x225 png=1"; do
            grep -qxF -- "$want" <<<"$got" || fail "project file: no '$want' in: $got"
        done
    else
        fail "project probe: $got"
    fi
    # Saves leave no temporary behind.
    leftovers=$(find "$HOME_DIR/Documents" -name '.*.tmp' | wc -l)
    [ "$leftovers" -eq 0 ] || fail "$leftovers temporaries left in Documents"
fi

# Open the saved project through the picker, import a sound and export at the three sizes.
cp "$SOUND" "$WORK/beep.wav"
cat >"$WORK/open.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
answer $PROJECT
tap-object PickProjectFile
wait log "[Project] opened $PROJECT frames=3"
screenshot $WORK/03-opened.png
wait 1
answer $WORK/beep.wav
tap-object PickSound
wait log "[Sound] imported beep.wav channels=1 rate=48000 frames=12000"
tap-object ExportLarge
wait log "[Picker] exported"
tap-object ExportMedium
wait log "[Picker] exported"
tap-object ExportSmall
wait log "[Picker] exported"
screenshot $WORK/04-exported.png
wait 1
quit
SCRIPT
if run open 0 --bundle "$APP" --home "$HOME_DIR" --screen 1920x1080@1 --script "$WORK/open.ks"; then
    # Frame 1 as saved at quit: both of its strokes, frame 2's onion skin.
    [ -s "$WORK/03-opened.png" ] && probe opened "$WORK/03-opened.png" "800 425=$RED" "800 300=$BLUE" \
        "800 700=$BLUE_ONION" "800 550=$WHITE"
    # After the exports the studio shows frame 1 again, with its onion skin.
    [ -s "$WORK/04-exported.png" ] && probe exported "$WORK/04-exported.png" "800 425=$RED" \
        "800 700=$BLUE_ONION"
    expect_line "[Sound] copied as beep.wav"
    expect_line "errors=0"
    [ -f "$HOME_DIR/Documents/beep.wav" ] || fail "the sound was not copied into Documents"
    # 3 frames: ceil(63 x 3 / 25) = 8 video frames, 0.252 s, the sound's one channel at 48 kHz.
    for size in 1920x1080 900x600 480x270; do
        mp4="$HOME_DIR/Documents/Exports/Export-$size.mp4"
        if got=$("$MP4_PROBE" "$mp4" 2>&1); then
            grep -qE "^video=h264 $size frames=8 keys=[0-9]+ duration=[0-9.]+ audio=aac rate=48000 channels=1$" \
                <<<"$got" || fail "$size: $got"
            duration=$(sed -n 's/.*duration=\([0-9.]*\).*/\1/p' <<<"$got")
            awk -v d="$duration" 'BEGIN { exit !(d >= 0.252 - 1 / 30 && d <= 0.252 + 1 / 30) }' ||
                fail "$size: duration $duration, expected 0.252 +- 1/30"
        else
            fail "$size: $got"
        fi
    done
fi

# No drift: the saved 3-frame project loops 1,000 times with a click at the start of its sound;
# every pass is scheduled on its computed sample of the DSP clock, and in the mixed output
# (--audio wav:) each click starts within one 1,024-frame block of its pass's sample.
cp "$(dirname "$0")/click.wav" "$WORK/click.wav"
cat >"$WORK/drift.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
answer $PROJECT
tap-object PickProjectFile
wait log "[Project] opened $PROJECT frames=3"
answer $WORK/click.wav
tap-object PickSound
wait log "[Sound] imported click.wav"
key space
wait log "[Sound] pass 1000 at sample"
key space
wait log "[Studio] toggle play: done"
quit
SCRIPT
if run drift 0 --bundle "$APP" --home "$HOME_DIR" --screen 480x270@1 --audio "wav:$WORK/drift.wav" \
    --script "$WORK/drift.ks"; then
    expect_line "errors=0"
    expect_no_line " late"
    grep -oE '\[Sound\] pass [0-9]+ at sample [0-9]+' "$out" | awk '{print $3, $6}' >"$WORK/passes.txt"
    if got=$("$WAV_PROBE" "$WORK/drift.wav" onsets:0.05:0.1 2>&1); then
        tr ',' '\n' <<<"${got#onsets=}" >"$WORK/onsets.txt"
        # Pass p's sample and the p-th click, side by side, for passes 0..999.
        verdict=$(paste -d ' ' <(head -1000 "$WORK/passes.txt") <(head -1000 "$WORK/onsets.txt") | awk '
            NF != 3 || $1 != NR - 1 { print "pass line " NR ": " $0; bad = 1; exit }
            NR > 1 && $2 - last != 12096 { print "pass " $1 " starts " $2 - last " samples after the one before"; bad = 1; exit }
            { last = $2 }
            $3 < $2 || $3 >= $2 + 1024 { print "pass " $1 " at sample " $2 " clicks at " $3; bad = 1; exit }
            END { if (!bad && NR < 1000) print "only " NR " passes" }')
        [ -z "$verdict" ] || fail "drift: $verdict"
    else
        fail "wav probe: $got"
    fi
    rm -f "$WORK/drift.wav"
fi

finish_cases "all project cases passed"
