#!/usr/bin/env bash
# End-to-end tests of the studio's projects, sound and export on the studio bundle at
# 960 x 540 (the canvas covers pixels 160..800 x 90..450). The first run draws three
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
require_tools "$PNG_PROBE" "$PROJECT_PROBE" "$MP4_PROBE" "$WAV_PROBE"
# Most cases begin so: the studio opened from the home screen, one red stroke drawn along
# y = 212 and ended.
RED_STROKE_ENDED="$STUDIO_FROM_HOME
wait log \"[Studio] ready\"
down 1 350 212
move 1 450 212 over 10
up 1
wait log \"[Studio] stroke 1 ended\""

[ -f "$APP/Data/level0" ] || { echo "no baked studio bundle at $APP"; exit 1; }
SOUND="$(cd "$(dirname "$0")/../.." && pwd)/content/AudioBundle/beep.wav"

WHITE="255 255 255"
RED="255 0 0"
BLUE="0 0 255"
BLUE_ONION="175 175 255"
QUIT_PANEL="51 51 153"
PROGRESS_PANEL="38 38 51"
ERROR_PANEL="204 76 0"
LOW_STORAGE_PANEL="153 102 25"
HOME_DIR="$WORK/home"
PROJECT="$HOME_DIR/Documents/Project0.kolvi"

# Frame 1: a red stroke along y = 212; frame 2: a blue stroke along y = 350, undone and
# redone; frame 3: a stroke in the colour the eyedropper sampled (blue) along y = 275. After
# the save, a second stroke on frame 1 along y = 150 is what the quit panel saves.
cat >"$WORK/draw.ks" <<SCRIPT
$RED_STROKE_ENDED
key return
wait log "[Studio] frame added 2"
tap-object SelectSwatch1
wait log "[Studio] colour 0 0 255"
down 1 350 350
move 1 450 350 over 10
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
down 1 350 150
move 1 450 150 over 10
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
if run draw 0 --bundle "$APP" --home "$HOME_DIR" --screen 960x540@1 --script "$WORK/draw.ks"; then
    [ -s "$WORK/01-saved.png" ] && probe saved "$WORK/01-saved.png" "400 212=$RED" "400 350=$BLUE_ONION" \
        "400 150=$WHITE"
    [ -s "$WORK/02-quit-panel.png" ] && probe quit-panel "$WORK/02-quit-panel.png" "480 270=$QUIT_PANEL"
    # The question above the buttons, each button's words under it.
    expect_line "[Project] quit panel: You have unsaved changes. Save them before closing? | Save and quit | Keep working"
    [ "$(ink "$WORK/02-quit-panel.png" 350 200 610 245 "$QUIT_PANEL")" -ge 20 ] || fail "no question on the quit panel"
    [ "$(ink "$WORK/02-quit-panel.png" 375 310 465 325 "$QUIT_PANEL")" -ge 20 ] || fail "no words under save-and-quit"
    [ "$(ink "$WORK/02-quit-panel.png" 495 310 585 325 "$QUIT_PANEL")" -ge 20 ] || fail "no words under keep-working"
    expect_order "[Project] saved Project0.kolvi frames=3 new" "[Project] quit refused: unsaved changes" \
        "[Project] saved Project0.kolvi frames=3" "[Project] quitting"
    expect_count "[Project] saved Project0.kolvi" 2
    # The first save made the project: the toast names it.
    expect_order "[Project] saved Project0.kolvi frames=3 new" "[Studio] toast: Saved as Project 0"
    expect_line "host: the application refused to quit"
    expect_line "[Project] ready folder=$HOME_DIR/Documents"
    expect_line "errors=0"
    # The independent reader: frameCount equals the frames listed, pictures are PNGs of the
    # canvas's size, thumbnails 400 x 225; a new project's frames hold their numbers.
    if got=$("$PROJECT_PROBE" "$PROJECT" 2>&1); then
        for want in "frameCount=3 framesListed=3 sound=" "image 1=640x360 png=1" "image 2=640x360 png=1" \
            "image 3=640x360 png=1" "thumbnail 1=400x225 png=1" "thumbnail 2=400x225 png=1" \
            "thumbnail 3=400x225 png=1" "index 1=1" "index 2=2" "index 3=3"; do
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
screenshot $WORK/03-sound.png
wait 1
tap-object SoundPlay
wait log "[Sound] playing from the start"
tap-object SoundPause
wait log "[Sound] paused"
tap-object SoundPlay
wait log "[Sound] resumed"
tap-object SoundStop
wait log "[Sound] label 'Length 0.25 s'"
tap-object SoundPlay
wait log "[Sound] playing from the start"
tap-object SoundStop
wait log "[Sound] label 'Length 0.25 s'"
tap-object SoundSnippet
wait log "[Sound] snippet stopped"
tap-object ExportLarge
wait log "[Picker] exported"
tap-object ExportMedium
wait log "[Picker] exported"
tap-object ExportSmall
wait log "[Export] started 480x270"
screenshot $WORK/04-small-export.png
wait log "[Picker] exported"
answer
tap-object AskBeforeExport
wait log "[Export] question cancelled"
answer Export
tap-object AskBeforeExport
wait log "[Export] answer Export"
wait log "[Picker] exported"
wait log "[Export] camera size 5.40 restored"
screenshot $WORK/04-exported.png
wait 1
tap-object RemoveSound
wait log "[Sound] label ''"
wait 1
screenshot $WORK/05-no-sound.png
wait 1
quit
SCRIPT
if run open 0 --bundle "$APP" --home "$HOME_DIR" --screen 960x540@1 --script "$WORK/open.ks"; then
    # Frame 1 as saved at quit: both of its strokes, frame 2's onion skin.
    [ -s "$WORK/03-opened.png" ] && probe opened "$WORK/03-opened.png" "400 212=$RED" "400 150=$BLUE" \
        "400 350=$BLUE_ONION" "400 275=$WHITE"
    # After the exports the studio shows frame 1 again, with its onion skin.
    [ -s "$WORK/04-exported.png" ] && probe exported "$WORK/04-exported.png" "400 212=$RED" \
        "400 350=$BLUE_ONION"
    # The small export's notice shows in its own colour over the export's shade while it records
    # (the studio behind is not drawn meanwhile); both go with it.
    [ -s "$WORK/04-small-export.png" ] && probe small-export "$WORK/04-small-export.png" "360 212=229 204 51"
    [ -s "$WORK/04-exported.png" ] && probe export-panels-gone "$WORK/04-exported.png" "480 120=$WHITE"
    expect_order "[Export] started 480x270" "[Export] finished" "[Export] question cancelled" \
        "[Export] answer Export" "[Export] started 1920x1080" "[Export] finished"
    # Each export starts from the camera's own size, even while the last one's size tweens back.
    expect_count "[Export] camera size 5.40 restored" 4
    expect_line "[Sound] copied as beep.wav"
    # The waveform is drawn at its own size only: its picture has no smaller levels to build.
    grep -qE -- '\[Sound\] waveform [0-9]+x[0-9]+ mipmaps=1([^0-9]|$)' "$out" || fail "the waveform's picture has mip maps"
    # The sound's waveform stands right of the strip while the project has the sound, and goes
    # with it: nothing but the screen's background there before the import and after the removal.
    [ "$(ink "$WORK/03-sound.png" 830 512 950 530 "89 89 97")" -ge 20 ] || fail "no waveform after the import"
    [ "$(ink "$WORK/05-no-sound.png" 830 512 950 530 "89 89 97")" -eq 0 ] || fail "a waveform without a sound"
    # The sound's controls and names take places of their own: the left columns (the colours,
    # the word buttons, the export sizes' words) look as they did before the import, but for
    # the two pick buttons' row (the one tapped last is tinted) and the short name beside them.
    [ "$(differing "$WORK/03-opened.png" "$WORK/03-sound.png" 0 0 160 405)" -eq 0 ] &&
        [ "$(differing "$WORK/03-opened.png" "$WORK/03-sound.png" 0 458 160 539)" -eq 0 ] ||
        fail "the sound's controls cover the left columns"
    # The labels show the file's name, then its length; the snippet starts 1/25 of the length in.
    expect_order "[Sound] label 'beep.wav'" "[Sound] imported beep.wav" "[Sound] snippet at 0.040 s" \
        "[Sound] snippet stopped" "[Export] finished" "[Sound] label ''"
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

# The export's panels: the resolution panel opens by its button and closes by its own, the
# notice stands for 3 s, the delayed panel comes 1 s after its button and closes by its own; the
# small export chosen on the resolution panel hides the panel, and once the file is finished the
# drawing camera's size tweens back to where it was. The save-path question goes through the
# native file dialog facade.
cat >"$WORK/panels.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
tap-object ShowResolutionPanel
wait 2
screenshot $WORK/panels-resolution.png
wait 1
tap-object HideResolutionPanel
wait log "[Export] resolution panel hidden"
tap-object ShowNotice
wait log "[Export] notice shown"
screenshot $WORK/panels-notice.png
wait log "[Export] notice hidden"
tap-object ShowDelayed
wait 5
screenshot $WORK/panels-before-delayed.png
wait log "[Export] delayed panel shown"
screenshot $WORK/panels-delayed.png
wait 1
tap-object "Delayed Panel/HideDelayedPanel"
wait log "[Panels] closed Delayed Panel"
wait 2
screenshot $WORK/panels-delayed-hidden.png
wait 1
tap-object LogNotice
wait log "[Export] the video export needs a moment"
tap-object ShowResolutionPanel
wait 2
tap-object ExportAtHeight270
wait log "[Export] started 480x270"
wait log "[Export] camera size 5.40 restored"
screenshot $WORK/panels-restored.png
wait 1
answer
tap-object AskExportPath
wait log "[Export] question cancelled"
answer $WORK/chosen.mp4
tap-object AskExportPath
wait log "[Export] answer $WORK/chosen.mp4"
wait log "[Export] started 1920x1080"
wait log "[Export] camera size 5.40 restored"
quit
SCRIPT
if run panels 0 --bundle "$APP" --home "$WORK/panels-home" --screen 960x540@1 --script "$WORK/panels.ks"; then
    probe panels-resolution "$WORK/panels-resolution.png" "625 270=102 51 102" "447 270=216 216 216"
    # Each panel's colour beside its words (the notice's above them, the delayed panel's over them).
    probe panels-notice "$WORK/panels-notice.png" "575 357=51 153 255"
    probe panels-before-delayed "$WORK/panels-before-delayed.png" "400 155=$WHITE"
    probe panels-delayed "$WORK/panels-delayed.png" "400 155=255 153 255"
    probe panels-delayed-hidden "$WORK/panels-delayed-hidden.png" "400 155=$WHITE"
    expect_line "[Export] notice shown: The video export needs a moment"
    expect_line "[Export] delayed panel shown: Still working on the video"
    # The canvas at its own size again: its corners where they were before the export.
    probe panels-restored "$WORK/panels-restored.png" "161 91=$WHITE" "798 448=$WHITE"
    # The delayed panel closes through the studio's panel actions.
    expect_order "[Export] resolution panel hidden" "[Export] notice shown" "[Export] notice hidden" \
        "[Export] delayed panel shown" "[Panels] closed Delayed Panel" "[Export] the video export needs a moment" "[Export] resolution panel hidden" \
        "[Export] started 480x270" "[Export] finished" "[Export] camera size 5.40 restored"
    # The save-path question through the dialog facade: cancelled, then answered with a path.
    expect_order "[Export] asking for a path" "[Export] question cancelled" "[Export] asking for a path" \
        "[Export] answer $WORK/chosen.mp4" "[Export] started 1920x1080"
    expect_line "errors=0"
fi

# In a window, what no script answers is asked in the player's own dialog window (XTest through
# xdotool types into it): the file pick opens the saved project, the export's save path is
# cancelled with the dialog's Cancel button, then typed; the finished export is saved where the
# export dialog is told. Each step waits for the player's own line.
if command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1; then
    case=window-dialogs
    out="$WORK/window-dialogs.log"
    rm -f "$WORK/window-export.mp4"
    cat >"$WORK/window-dialogs.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready" max 120s
tap-object PickProjectFile
wait log "[Project] opened $PROJECT frames=3" max 120s
tap-object AskExportPath
wait log "[Export] question cancelled" max 100000
tap-object AskExportPath
wait log "[Picker] exported" max 120s
wait log "[Export] camera size 5.40 restored" max 100000
quit
SCRIPT
    {
        echo '#!/usr/bin/env bash'
        echo "E2E_WAIT_SECONDS=$E2E_WAIT_SECONDS"
        cat <<DRIVER
"$PLAYER" --bundle "$APP" --home "$HOME_DIR" --window --screen 960x540@1 --script "$WORK/window-dialogs.ks" &
player=\$!
$(driver_step "$out" driver)
# The dialog starts in Documents: the file's name completes the path.
step 'host: dialog "Open" asks ($HOME_DIR/Documents/)'
xdotool search --sync --onlyvisible --name '^Open\$' windowfocus --sync
xdotool type --delay 5 Project0.kolvi
xdotool key Return
# The dialog stands in the middle of the 1920 x 1080 screen; its Cancel button left of Save.
step 'host: dialog "Save file" asks' 1
xdotool search --sync --onlyvisible --name '^Save file\$' windowfocus --sync
xdotool mousemove 1067 591 click 1
step 'host: dialog "Save file" asks' 2
xdotool search --sync --onlyvisible --name '^Save file\$' windowfocus --sync
xdotool type --delay 5 window.mp4
xdotool key Return
step 'host: dialog "Export" asks'
xdotool search --sync --onlyvisible --name '^Export\$' windowfocus --sync
xdotool key ctrl+u
xdotool type --delay 5 "$WORK/window-export.mp4"
xdotool key Return
wait \$player
DRIVER
    } >"$WORK/window-dialogs.sh"
    chmod +x "$WORK/window-dialogs.sh"
    timeout "$E2E_RUN_SECONDS" xvfb-run -a -s "-screen 0 1920x1080x24" "$WORK/window-dialogs.sh" >"$out" 2>&1
    code=$?
    if [ "$code" -ne 0 ]; then
        fail "exit $code, expected 0"
    else
        expect_order "host: dialog \"Open\" answered $PROJECT" "[Picker] picked $PROJECT" \
            "[Project] opened $PROJECT frames=3" "[Export] asking for a path" "host: dialog \"Save file\" cancelled" \
            "[Export] question cancelled" "host: dialog \"Save file\" answered $HOME_DIR/Documents/window.mp4" \
            "[Export] answer $HOME_DIR/Documents/window.mp4" "[Export] started 1920x1080" \
            "host: dialog \"Export\" asks ($HOME_DIR/Documents/Exports/Export-1920x1080.mp4)" \
            "host: dialog \"Export\" answered $WORK/window-export.mp4" "[Picker] exported"
        if got=$("$MP4_PROBE" "$WORK/window-export.mp4" 2>&1); then
            grep -qE "^video=h264 1920x1080 frames=8 " <<<"$got" || fail "window export: $got"
        else
            fail "window export: $got"
        fi
        expect_line "errors=0"
    fi
else
    echo "skipped: window-dialogs (no xvfb-run or xdotool)"
fi

# No drift: the saved 3-frame project loops 1,000 times with a click at the start of its sound;
# every pass is scheduled on its computed sample of the DSP clock, and in the mixed output
# (--audio wav:) each click starts within one 1,024-frame block of its pass's sample. Under a
# sanitizer (E2E_SHORT_SOAKS) it loops 50 times: still every boundary a pass crosses, at a
# twentieth of the length. The checks are on the sound alone, so the studio draws its 15,000
# frames at 240 x 135 (at 480 x 270 the pixels took three quarters of the run).
drift_passes=1000
[ "${E2E_SHORT_SOAKS:-0}" = 1 ] && drift_passes=50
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
wait log "[Sound] pass $drift_passes at sample"
key space
wait log "[Studio] toggle play: done"
quit
SCRIPT
if run drift 0 --bundle "$APP" --home "$HOME_DIR" --screen 240x135@1 --audio "wav:$WORK/drift.wav" \
    --script "$WORK/drift.ks"; then
    expect_line "errors=0"
    expect_no_line " late"
    grep -oE '\[Sound\] pass [0-9]+ at sample [0-9]+' "$out" | awk '{print $3, $6}' >"$WORK/passes.txt"
    if got=$("$WAV_PROBE" "$WORK/drift.wav" onsets:0.05:0.1 2>&1); then
        tr ',' '\n' <<<"${got#onsets=}" >"$WORK/onsets.txt"
        # Pass p's sample and the p-th click, side by side, for passes 0..drift_passes-1.
        verdict=$(paste -d ' ' <(head -"$drift_passes" "$WORK/passes.txt") <(head -"$drift_passes" "$WORK/onsets.txt") |
            awk -v passes="$drift_passes" '
            NF != 3 || $1 != NR - 1 { print "pass line " NR ": " $0; bad = 1; exit }
            NR > 1 && $2 - last != 12096 { print "pass " $1 " starts " $2 - last " samples after the one before"; bad = 1; exit }
            { last = $2 }
            $3 < $2 || $3 >= $2 + 1024 { print "pass " $1 " at sample " $2 " clicks at " $3; bad = 1; exit }
            END { if (!bad && NR < passes) print "only " NR " passes" }')
        [ -z "$verdict" ] || fail "drift: $verdict"
    else
        fail "wav probe: $got"
    fi
    rm -f "$WORK/drift.wav"
fi

# A built-in sample opens from the gallery in the studio; saved, it is a new project, which the
# save-and-go-home saves again before the gallery shows it; opened from its tile it shows the
# sample's frames with the stroke drawn on it. The authoring sample goes into the bundle's data
# folder (a copy of the bundle); the gated reload shows one arrow and reloads after a swipe its
# way (one of the four swipes below, all outside the canvas: the swipes after the passing one go in
# while the reload runs, or after it, so its end is awaited with `wait logged`); the save-and-reload
# gives the opened project its own number and reloads it behind the overlay.
SAMPLE_RED="230 40 40"
SAMPLE_BLUE="30 60 200"
SAMPLE_APP="$WORK/sample-app/Studio.app"
SAMPLE_HOME="$WORK/sample-home"
rm -rf "$WORK/sample-app" "$SAMPLE_HOME"
mkdir -p "$WORK/sample-app" && cp -r "$APP" "$WORK/sample-app/"
cat >"$WORK/sample.ks" <<SCRIPT
wait log "[Home] ready" max 60s
tap-object "Home Canvas/Gallery/StudioSampleNum_1"
wait log "[Project] opened sample StudioSampleNum_1 frames=6 number=1"
wait log "[Studio] strip unused assets unloaded"
screenshot $WORK/05-sample.png
wait 1
down 1 350 350
move 1 450 350 over 10
up 1
wait log "[Studio] stroke 1 ended"
key ctrl+s
wait log "[Project] saved Project0.kolvi frames=6 new"
tap-object "Project Canvas/SaveAndGoHome"
wait log "[Project] going home after the save"
wait log "[Home] ready items=12" max 60s
tap-object "Home Canvas/Gallery/Project0"
wait log "[Project] opened $SAMPLE_HOME/Documents/Project0.kolvi frames=6 number=0"
screenshot $WORK/06-sample-saved.png
wait 1
tap-object "Project Canvas/ExportSampleJson"
wait log "[Project] sample written $SAMPLE_APP/Data/Authoring/Sample0.json"
tap-object "Project Canvas/ReloadProject"
wait log "[Project] gate shows GateArrow"
screenshot $WORK/07-gate.png
wait 1
tap-object "Project Canvas/Gate Panel/CancelGate"
wait log "[Project] gate cancelled"
wait log "[Project] gate arrow GateArrow"
screenshot $WORK/07-gate-cancelled.png
wait 1
tap-object "Project Canvas/ReloadProject"
wait log "[Project] gate shows GateArrow"
down 1 600 6
move 1 150 6 over 6
up 1
wait 3
down 1 150 6
move 1 600 6 over 6
up 1
wait 3
down 1 810 75
move 1 810 350 over 6
up 1
wait 3
down 1 810 350
move 1 810 75 over 6
up 1
wait 3
wait logged "[Reload] done"
tap-object "Project Canvas/SaveAndReload"
wait log "[Reload] done"
screenshot $WORK/08-reloaded.png
wait 1
quit
SCRIPT
if run sample 0 --bundle "$SAMPLE_APP" --home "$SAMPLE_HOME" --screen 960x540@1 --script "$WORK/sample.ks"; then
    # Sample 1's first frame: a red disc, a blue square and the next frame's disc as onion skin.
    [ -s "$WORK/05-sample.png" ] && probe sample "$WORK/05-sample.png" "240 270=$SAMPLE_RED" \
        "720 185=$SAMPLE_BLUE" "335 270=247 188 188" "400 350=$WHITE"
    # The strip's build ends by unloading the assets nothing uses: the thumbnails of the first and
    # last frames and the play button's icon are still drawn after it.
    [ -s "$WORK/05-sample.png" ] && probe sample-unloaded "$WORK/05-sample.png" "177 491=$SAMPLE_RED" \
        "743 491=$SAMPLE_RED" "241 479=$SAMPLE_BLUE" "920 360=24 24 25"
    expect_order "[Studio] strip built items=6" "[Project] opened sample StudioSampleNum_1" \
        "[Studio] strip unused assets unloaded"
    [ -s "$WORK/06-sample-saved.png" ] && probe sample-saved "$WORK/06-sample-saved.png" "240 270=$SAMPLE_RED" \
        "720 185=$SAMPLE_BLUE" "400 350=$RED"
    # The gate's panel dims the studio; after the reloads the studio shows the project again.
    [ -s "$WORK/07-gate.png" ] && probe gate "$WORK/07-gate.png" "400 150=60 60 60"
    # A cancelled gate closes its arrow (its animator in the closing state when the panel goes)
    # and lets the studio show again; a second reload opens the gate anew.
    [ -s "$WORK/07-gate-cancelled.png" ] && probe gate-cancelled "$WORK/07-gate-cancelled.png" "400 150=$WHITE"
    expect_order "[Project] gate shows GateArrow" "[Project] gate cancelled" "[Project] gate arrow GateArrow" \
        "[Project] gate shows GateArrow" "[Project] gate passed GateArrow"
    grep -q "\[Project\] gate arrow GateArrow[A-Za-z]* closing=yes" "$out" || fail "the cancelled gate's arrow did not close"
    expect_count "[Project] gate arrow GateArrow" 1
    [ -s "$WORK/08-reloaded.png" ] && probe reloaded "$WORK/08-reloaded.png" "400 150=$WHITE" \
        "240 270=$SAMPLE_RED" "400 350=$RED"
    expect_order "[Project] open mode fresh sample" "[Project] saved Project0.kolvi frames=6 new" \
        "[Project] saved Project0.kolvi frames=6" "[Project] going home after the save" "[Studio] leaving for Home" \
        "[Project] open mode project" "[Project] sample written" "[Project] gate shows GateArrow" \
        "[Project] gate passed GateArrow" "[Reload] reloading" "[Reload] done" \
        "[Project] saved Project1.kolvi frames=6 new" "[Project] reload pending" "[Reload] reloading" \
        "[Reload] done"
    expect_count "[Project] gate passed" 1
    expect_line "errors=0"
    grep -q '"LastProjectNumber":0' "$SAMPLE_HOME/Library/Preferences/"*.json ||
        fail "no last project number after save-and-go-home"
    # An opened frame's record holds its 0-based place, and a drawing baked into it keeps it.
    if got=$("$PROJECT_PROBE" "$SAMPLE_HOME/Documents/Project0.kolvi" 2>&1); then
        for want in "frameCount=6 framesListed=6 sound=" "image 1=640x360 png=1" "image 2=640x360 png=1" \
            "thumbnail 1=400x225 png=1" "thumbnail 6=400x225 png=1" "index 1=0" "index 2=1" "index 6=5"; do
            grep -qxF -- "$want" <<<"$got" || fail "sample project: no '$want' in: $got"
        done
    else
        fail "sample project probe: $got"
    fi
    # The authoring sample is plain JSON with plain base64 pictures.
    authoring="$SAMPLE_APP/Data/Authoring/Sample0.json"
    if [ -s "$authoring" ]; then
        head -c 15 "$authoring" | grep -q '^{"frameCount":6' || fail "authoring sample: $(head -c 40 "$authoring")"
        grep -q '"image\\":\\"iVBORw0KGgo' "$authoring" || fail "authoring sample: pictures are not plain PNG base64"
    else
        fail "no authoring sample"
    fi
fi

# Quitting while a commit is encoded: the add frame's encode of frame 1 runs while the close
# asks to quit; the quit panel's save waits for it, and the reopened project holds the stroke.
ENCODE_HOME="$WORK/encode-home"
ENCODE_PROJECT="$ENCODE_HOME/Documents/Project0.kolvi"
cat >"$WORK/encode-quit.ks" <<SCRIPT
$RED_STROKE_ENDED
key return
close
wait log "[Project] quit refused: unsaved changes"
wait 1
tap-object ConfirmSaveAndQuit
wait log "[Project] quitting"
wait 100
SCRIPT
cat >"$WORK/encode-reopen.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
answer $ENCODE_PROJECT
tap-object PickProjectFile
wait log "[Project] opened $ENCODE_PROJECT frames=2"
screenshot $WORK/encode-reopened.png
wait 1
quit
SCRIPT
if run encode-quit 0 --bundle "$APP" --home "$ENCODE_HOME" --screen 960x540@1 --script "$WORK/encode-quit.ks"; then
    expect_order "[Studio] frame added 2" "[Project] quit refused: unsaved changes" \
        "[Project] saved Project0.kolvi frames=2" "[Project] quitting"
    expect_line "errors=0"
    if run encode-reopen 0 --bundle "$APP" --home "$ENCODE_HOME" --screen 960x540@1 \
        --script "$WORK/encode-reopen.ks"; then
        [ -s "$WORK/encode-reopened.png" ] && probe encode-reopened "$WORK/encode-reopened.png" "400 212=$RED" \
            "400 150=$WHITE"
    fi
fi

# How many sampled points (every 4th pixel each way) of the rectangle differ from the colour in
# red, green or blue (alpha ignored: the home screen's pictures carry its canvas's alpha).
not_colour() {
    local image=$1 x0=$2 y0=$3 x1=$4 y1=$5 colour=$6 points=() x y
    for ((y = y0; y <= y1; y += 4)); do
        for ((x = x0; x <= x1; x += 4)); do
            points+=("$x" "$y")
        done
    done
    "$PNG_PROBE" "$image" "${points[@]}" | awk -F'[= ]' -v want="$colour" \
        '/=/ { if ($2 " " $3 " " $4 != want) n++ } END { print n + 0 }'
}
# How many sampled points of the rectangle are reddish (red over green by more than 20): the
# stand-in picture of a frame that does not decode, white with red, spread pink over the canvas.
reddish() {
    local image=$1 x0=$2 y0=$3 x1=$4 y1=$5 points=() x y
    for ((y = y0; y <= y1; y += 4)); do
        for ((x = x0; x <= x1; x += 4)); do
            points+=("$x" "$y")
        done
    done
    "$PNG_PROBE" "$image" "${points[@]}" | awk -F'[= ]' '/=/ { if ($2 - $3 > 20) n++ } END { print n + 0 }'
}

# A project that does not open. Its gallery tile says "Cannot open" over its placeholder, and a
# tap says why instead of opening the studio on it. Opened in the studio through the picker, the
# error panel leads with what that means for the person, then the file and the cause. A second
# failure while the panel is up waits for its close and is read next, never drawn over it. The
# blank project the failed opens leave on screen is nothing to save: ctrl+s says so and writes no
# new gallery item.
DAMAGED_HOME="$WORK/home-damaged"
TILE_PLACEHOLDER="202 207 215"
mkdir -p "$DAMAGED_HOME/Documents"
head -c 200 "$PROJECT" >"$DAMAGED_HOME/Documents/Project0.kolvi"
printf 'not a project\n' >"$WORK/not-a-project.kolvi"
cat >"$WORK/damaged.ks" <<SCRIPT
wait log "[Home] ready" max 60s
wait logged "[Home] project Project0 shows: Cannot open"
wait 2
screenshot $WORK/09-damaged-tile.png
wait 1
tap-object "Home Canvas/Gallery/Project0"
wait log "[Home] project Project0 cannot open: "
wait 2
screenshot $WORK/09-damaged-tile-tapped.png
wait 1
tap-object "Home Canvas/Gallery/NewProject"
wait log "[Studio] ready"
answer $DAMAGED_HOME/Documents/Project0.kolvi
tap-object PickProjectFile
wait log "[Project] error: '$DAMAGED_HOME/Documents/Project0.kolvi' does not open: "
answer $WORK/not-a-project.kolvi
tap-object PickProjectFile
wait log "[Studio] message waits: "
wait 3
screenshot $WORK/09-failed-open.png
wait 1
tap-object HideErrorPanel
wait log "[Studio] error panel shows the next: "
wait 3
screenshot $WORK/09-second-failure.png
wait 1
tap-object HideErrorPanel
wait 3
screenshot $WORK/09-error-hidden.png
wait 1
key ctrl+s
wait log "[Project] nothing to save"
wait 1
screenshot $WORK/09-nothing-to-save.png
wait 1
quit
SCRIPT
if run damaged 0 --bundle "$APP" --home "$DAMAGED_HOME" --screen 960x540@1 --script "$WORK/damaged.ks"; then
    # The tile: its word, then, tapped, why (and no studio opened for it).
    expect_line "[Home] project Project0 cannot open: The project file is damaged and cannot be opened: the file is no project file: gzip stream cut short"
    expect_no_line "[Home] open project Project0"
    [ "$(not_colour "$WORK/09-damaged-tile.png" 400 185 560 215 "$TILE_PLACEHOLDER")" -ge 10 ] ||
        fail "no word on the damaged tile"
    [ "$(not_colour "$WORK/09-damaged-tile-tapped.png" 390 155 570 245 "$TILE_PLACEHOLDER")" -ge \
        "$(($(not_colour "$WORK/09-damaged-tile.png" 390 155 570 245 "$TILE_PLACEHOLDER") * 3))" ] ||
        fail "the tapped tile does not say why it cannot open"
    # The panel: what it means first, then the file by its name and the cause.
    expect_line "[Project] error: '$DAMAGED_HOME/Documents/Project0.kolvi' does not open: the file is no project file: gzip stream cut short"
    expect_line "[Project] error panel: The project file is damaged and cannot be opened. 'Project0.kolvi': the file is no project file: gzip stream cut short"
    # A text file is damage too, not a project too large (its first letters read as a length).
    expect_line "[Project] error panel: The project file is damaged and cannot be opened. 'not-a-project.kolvi': the file is no project file: length beyond the limit"
    expect_order "[Project] error panel: The project file is damaged and cannot be opened. 'Project0.kolvi'" \
        "[Studio] message waits: The project file is damaged and cannot be opened. 'not-a-project.kolvi'" \
        "[Studio] error panel shows the next: The project file is damaged and cannot be opened. 'not-a-project.kolvi'"
    expect_no_line "[Project] opened"
    # The panel's words (white on orange) across its left part; the second failure's words stand
    # where the first's stood; then the panel goes on its close.
    probe failed-open "$WORK/09-failed-open.png" "235 30=$ERROR_PANEL" "400 350=$WHITE"
    [ "$(ink "$WORK/09-failed-open.png" 240 30 660 90 "$ERROR_PANEL")" -ge 40 ] || fail "no words on the error panel"
    [ "$(ink "$WORK/09-second-failure.png" 240 30 660 90 "$ERROR_PANEL")" -ge 40 ] ||
        fail "no words on the second failure's panel"
    [ "$(differing "$WORK/09-failed-open.png" "$WORK/09-second-failure.png" 240 30 660 90)" -ge 10 ] ||
        fail "the second failure shows the first's words"
    [ "$(ink "$WORK/09-error-hidden.png" 240 30 660 90 "$ERROR_PANEL")" -ge 1000 ] || fail "the error panel stayed"
    # Nothing drawn: no save, no new gallery item, and the screen says so.
    expect_line "[Studio] toast: Nothing drawn to save"
    expect_no_line "[Project] saved"
    [ "$(find "$DAMAGED_HOME/Documents" -name 'Project*.kolvi' | wc -l)" -eq 1 ] ||
        fail "the blank project became a project: $(ls "$DAMAGED_HOME/Documents")"
    [ "$(ink "$WORK/09-nothing-to-save.png" 380 100 580 120 "$WHITE")" -ge 20 ] || fail "no words say nothing was saved"
fi

# A project file that holds no text (an empty gzip block, or only white space) holds no project:
# its tile leaves the gallery as one whose file is missing, rather than saying it cannot open.
# The file itself stays where it is.
BLANK_HOME="$WORK/home-blank"
mkdir -p "$BLANK_HOME/Documents"
{
    printf '\x04\x00\x00\x00'
    printf ' \n\t ' | gzip -c
} >"$BLANK_HOME/Documents/Project0.kolvi"
cat >"$WORK/blank.ks" <<SCRIPT
wait log "[Home] ready" max 60s
wait logged "[Home] no project text for Project0"
wait 2
screenshot $WORK/09-blank-project.png
wait 1
quit
SCRIPT
if run blank 0 --bundle "$APP" --home "$BLANK_HOME" --screen 960x540@1 --script "$WORK/blank.ks"; then
    expect_no_line "[Home] project Project0 shows: Cannot open"
    expect_no_line "[Home] project Project0 previews"
    [ -s "$BLANK_HOME/Documents/Project0.kolvi" ] || fail "the blank project's file was removed"
    # Its slot (the damaged tile's above) shows the screen's background: no tile, no word.
    [ "$(not_colour "$WORK/09-blank-project.png" 390 155 570 245 "41 46 61")" -eq 0 ] ||
        fail "the blank project still has a tile"
fi

# What a save, a copy, a paste (also with nothing copied) and a cancelled export say on screen.
# A project opened from the gallery is saved as a new project, and the toast names it ("Saved as
# Project 1"); the next save of it says "Saved". A project whose third frame's picture does not
# decode shows that frame empty under a mark with its words, and no onion skin of its neighbours
# shows the frame's stand-in picture.
SAVED_HOME="$WORK/home-saved"
mkdir -p "$SAVED_HOME/Documents"
cp "$PROJECT" "$SAVED_HOME/Documents/Project0.kolvi"
"$PROJECT_PROBE" --make 5 640x360 "$WORK/damaged-frame.kolvi" 5 3 >/dev/null || fail "the tests' writer made no project"
cat >"$WORK/saved-as.ks" <<SCRIPT
wait log "[Home] ready" max 60s
wait logged "[Home] project Project0 previews"
tap-object "Home Canvas/Gallery/Project0"
wait log "[Studio] ready"
down 1 350 300
move 1 450 300 over 10
up 1
wait log "[Studio] stroke 1 ended"
key ctrl+s
wait log "[Studio] toast: Saved as Project 1"
wait 2
screenshot $WORK/10-saved-as.png
wait 1
wait log "[Studio] toast hidden"
key ctrl+v
wait log "[Studio] toast: Nothing copied to paste"
key ctrl+c
wait log "[Studio] toast: Frame copied 1"
key right
wait log "[Studio] next frame: done"
key ctrl+v
wait log "[Studio] toast: Frame pasted 2"
answer
tap-object AskBeforeExport
wait log "[Studio] toast: Export cancelled"
key ctrl+s
wait log "[Studio] toast: Saved"
answer $WORK/damaged-frame.kolvi
tap-object PickProjectFile
wait log "[Project] opened $WORK/damaged-frame.kolvi frames=5"
key right
wait log "[Studio] next frame: done frame=2/5"
wait 2
screenshot $WORK/11-before-damaged.png
wait 1
key right
wait log "[Studio] frame 3 shown empty: its picture does not decode"
wait 2
screenshot $WORK/11-damaged-frame.png
wait 1
key right
wait log "[Studio] damaged frame mark hidden"
wait 2
screenshot $WORK/11-after-damaged.png
wait 1
quit
SCRIPT
if run saved-as 0 --bundle "$APP" --home "$SAVED_HOME" --screen 960x540@1 --script "$WORK/saved-as.ks"; then
    expect_order "[Project] opened $SAVED_HOME/Documents/Project0.kolvi frames=3 number=0" \
        "[Project] saved Project1.kolvi frames=3 new" "[Studio] toast: Saved as Project 1" \
        "[Studio] toast: Nothing copied to paste" "[Studio] toast: Frame copied 1" "[Studio] toast: Frame pasted 2" "[Export] question cancelled" \
        "[Studio] toast: Export cancelled" "[Project] saved Project1.kolvi frames=3" "[Studio] toast: Saved"
    # The opened project's own file is left as it was.
    cmp -s "$PROJECT" "$SAVED_HOME/Documents/Project0.kolvi" || fail "the opened project's file changed"
    [ "$(ink "$WORK/10-saved-as.png" 400 100 560 120 "$WHITE")" -ge 20 ] || fail "no words say where it was saved"
    # The damaged frame: empty under its mark (dark red with white words near the canvas's foot);
    # its neighbours' onion skins show nothing of it.
    [ "$(reddish "$WORK/11-before-damaged.png" 160 90 799 449)" -eq 0 ] ||
        fail "frame 2's onion skins show the damaged frame's stand-in"
    [ "$(reddish "$WORK/11-after-damaged.png" 160 90 799 449)" -eq 0 ] ||
        fail "frame 4's onion skins show the damaged frame's stand-in"
    [ "$(reddish "$WORK/11-damaged-frame.png" 160 90 799 360)" -eq 0 ] || fail "the damaged frame shows its stand-in"
    [ "$(reddish "$WORK/11-damaged-frame.png" 300 380 660 430)" -ge 200 ] || fail "no mark on the damaged frame"
fi

# A share of a project with a number (here once its first save made it Project 2) writes a copy
# for the share and leaves the project's file as it was: the screen says a copy was saved, not
# that the project was.
cat >"$WORK/share-copy.ks" <<SCRIPT
wait log "[Home] ready" max 60s
wait logged "[Home] project Project1 previews"
tap-object "Home Canvas/Gallery/Project1"
wait log "[Studio] ready"
key ctrl+s
wait log "[Studio] toast: Saved as Project 2"
tap-object "UI Canvas/Studio Actions/ToggleOptionsPanel"
wait log "[Studio] options panel open"
tap-object "UI Canvas/Options Panel/ShareProject"
wait log "[Studio] toast: Copy saved to share"
quit
SCRIPT
if run share-copy 0 --bundle "$APP" --home "$SAVED_HOME" --screen 960x540@1 --script "$WORK/share-copy.ks"; then
    expect_order "[Project] opened $SAVED_HOME/Documents/Project1.kolvi frames=3 number=1" \
        "[Project] saved Project2.kolvi frames=3 new" "[Studio] toast: Saved as Project 2" "[Project] share copy " \
        "[Studio] toast: Copy saved to share"
    expect_count "[Studio] toast: Saved" 1
fi

# A full disk and a nearly full one: Documents on a small volume of its own (a tmpfs in a
# private mount namespace; skipped where user namespaces are not allowed). On a full volume
# the save fails and the error panel says why; on a volume with under a megabyte free the
# save goes through and the low-storage panel stands in for going home.
cat >"$WORK/on-small-volume.sh" <<'WRAP'
#!/bin/sh
# on-small-volume.sh SIZE FILL DOCUMENTS PROGRAM ARGS...: PROGRAM with DOCUMENTS on a tmpfs
# of SIZE, FILL bytes of it taken by a file first (a fill beyond the size fills it).
size=$1 fill=$2 docs=$3
shift 3
exec unshare -r -m sh -c 'mount -t tmpfs -o "size=$0" none "$2" || exit 1
if [ "$1" -gt 0 ]; then head -c "$1" /dev/zero >"$2/filler" 2>/dev/null; fi
shift 2
exec "$@"' "$size" "$fill" "$docs" "$@"
WRAP
chmod +x "$WORK/on-small-volume.sh"
mkdir -p "$WORK/volume-probe"
small_volumes=0
if "$WORK/on-small-volume.sh" 64k 0 "$WORK/volume-probe" true 2>/dev/null; then
    small_volumes=1
    cat >"$WORK/full.ks" <<SCRIPT
$RED_STROKE_ENDED
key ctrl+s
wait log "[Project] error: save failed: not enough free space for "
wait 3
screenshot $WORK/10-disk-full.png
wait 1
tap-object "Project Canvas/SaveAndGoHome"
wait log "[Project] error: save failed: not enough free space for "
quit
SCRIPT
    cat >"$WORK/low.ks" <<SCRIPT
$RED_STROKE_ENDED
tap-object "Project Canvas/SaveAndGoHome"
wait log "[Project] low storage panel: "
wait 3
screenshot $WORK/11-low-storage.png
wait 1
tap-object HideLowStoragePanel
wait 3
quit
SCRIPT
    real_player=$PLAYER
    for volume in full:64k:100000000 low:512k:0; do
        IFS=: read -r name size fill <<<"$volume"
        mkdir -p "$WORK/home-$name/Documents"
        printf '#!/bin/sh\nexec "%s" %s %s "%s" "%s" "$@"\n' "$WORK/on-small-volume.sh" "$size" "$fill" \
            "$WORK/home-$name/Documents" "$real_player" >"$WORK/player-$name.sh"
        chmod +x "$WORK/player-$name.sh"
        PLAYER="$WORK/player-$name.sh"
        if run "disk-$name" 0 --bundle "$APP" --home "$WORK/home-$name" --screen 960x540@1 --script "$WORK/$name.ks"; then
            expect_line "errors=0"
            case $name in
            full)
                expect_count "[Project] error: save failed: not enough free space for $WORK/home-$name/Documents/Project0.kolvi" 2
                expect_no_line "[Project] saved"
                expect_no_line "[Project] going home"
                [ "$(ink "$WORK/10-disk-full.png" 240 30 660 90 "$ERROR_PANEL")" -ge 40 ] ||
                    fail "no words on the error panel"
                ;;
            low)
                expect_order "[Project] saved Project0.kolvi frames=1 new" "[Project] low storage: the project takes " \
                    "[Project] low storage panel: Your project is saved, but the device is almost out of storage space. Free some space, then go home again."
                # Both sizes in the unit that shows them: a project of a few kilobytes on a
                # volume of half a megabyte read "takes 0 MB of 0 MB free".
                grep -qE '\[Project\] low storage: the project takes [0-9]+\.[0-9] KB, and only [1-9][0-9]*\.[0-9] KB is free' "$out" ||
                    fail "the low-storage line does not give both sizes in KB: $(grep -F '[Project] low storage: the project' "$out")"
                expect_no_line "[Project] going home"
                [ "$(ink "$WORK/11-low-storage.png" 350 210 610 280 "$LOW_STORAGE_PANEL")" -ge 40 ] ||
                    fail "no words on the low-storage panel"
                ;;
            esac
        fi
        PLAYER=$real_player
    done
else
    echo "no small volumes here (no user namespaces): the disk cases are skipped"
fi

# The storage probe: the space of the Documents volume before, with and after a 5 MB file it
# writes and deletes, in whole megabytes (free + used = total, each rounded down); the file reads back whole and
# is gone afterwards. The probe asks for free, used and total one after another, so the sum holds only on a
# volume nothing else writes to meanwhile: where small volumes can be made, the probe gets its own; on the
# shared volume (other tests writing) the sum is only held to a tenth of the total.
DISK_APP="$2/DiskSpaceBundle.app"
printf 'wait log "[Disk] done" max 60s\nquit\n' >"$WORK/disk.ks"
mkdir -p "$WORK/disk-home/Documents"
real_player=$PLAYER
disk_slack_percent=0
if [ "$small_volumes" = 1 ]; then
    printf '#!/bin/sh\nexec "%s" 64m 0 "%s" "%s" "$@"\n' "$WORK/on-small-volume.sh" "$WORK/disk-home/Documents" \
        "$real_player" >"$WORK/player-disk.sh"
    chmod +x "$WORK/player-disk.sh"
    PLAYER="$WORK/player-disk.sh"
else
    disk_slack_percent=10
fi
if run disk 0 --bundle "$DISK_APP" --home "$WORK/disk-home" --script "$WORK/disk.ks"; then
    expect_order "[Disk] free" "[Disk] wrote 5242880 characters" "[Disk] read back whole" "[Disk] deleted the file" \
        "[Disk] done"
    expect_count "[Disk] total" 3
    expect_line "errors=0"
    verdict=$(grep -oE '^\[Disk\] [a-z0-9]+' "$out" | awk -v percent="$disk_slack_percent" '
        $2 == "free" || $2 == "used" || $2 == "total" { want = $2; next }
        want != "" && $2 ~ /^[0-9]+$/ { v[want] = $2; want = ""; if ("total" in v && "free" in v && "used" in v) {
            d = v["free"] + v["used"] - v["total"]; s = 1 + percent * v["total"] / 100
            if (d < -s || d > s) { print "free " v["free"] " + used " v["used"] " != total " v["total"]; exit }
            delete v } }')
    [ -z "$verdict" ] || fail "disk: $verdict"
    if [ "$small_volumes" = 1 ]; then
        # The volume went with the player: its free space shows the 5 MB file come and go.
        frees=$(grep -oE '^\[Disk\] [a-z0-9]+' "$out" | awk '$2 == "free" { want = 1; next }
            want && $2 ~ /^[0-9]+$/ { printf "%s ", $2; want = 0 }')
        read -r before with after <<<"$frees"
        [ -n "$after" ] && [ $((before - with)) -ge 4 ] && [ $((after - with)) -ge 4 ] ||
            fail "disk: free space before, with and after the file: $frees"
    else
        [ ! -e "$WORK/disk-home/Documents/DiskProbe/payload.bin" ] || fail "the probe's file was not deleted"
    fi
fi
PLAYER=$real_player

# Long projects, made by the tests' own writer (kolvi_project_probe --make) as line art of the
# canvas's 640 x 360 with stored thumbnails (and 5 frames at 1280 x 720 for the scaled case).
# 1,000 frames open with the strip on the stored thumbnails and only the shown frame and its
# onion skin decoded: the peak resident memory after the open stays under 1 GB (about 270 MB
# here; all 1,000 pictures decoded would add 880 MB) and the open's time is logged. 1,200
# frames save and reopen whole (the frames model's maximum is the scene's 1,500); 1,600 frames
# open their first 1,500 with a notice.
LONG="$WORK/long"
mkdir -p "$LONG"
"$PROJECT_PROBE" --make 1000 640x360 "$LONG/p1000.kolvi" &&
    "$PROJECT_PROBE" --make 1200 640x360 "$LONG/p1200.kolvi" &&
    "$PROJECT_PROBE" --make 1600 640x360 "$LONG/p1600.kolvi" &&
    "$PROJECT_PROBE" --make 5 640x360 "$LONG/p5.kolvi" 3 4 &&
    "$PROJECT_PROBE" --make 5 1280x720 "$LONG/p5-large.kolvi" || fail "the tests' writer made no project files"
cat >"$WORK/long-open.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
answer $LONG/p1000.kolvi
tap-object PickProjectFile
wait log "[Project] open progress"
screenshot $WORK/long-opening.png
wait log "[Project] opened $LONG/p1000.kolvi frames=1000"
rss
screenshot $WORK/long-open.png
wait 120
quit
SCRIPT
# The memory is read once the open has logged its end, at whatever frame that is (under the
# thread sanitizer past frame 300, where a fixed frame read it before the end).
if run long-open 0 --bundle "$APP" --home "$WORK/long-home" --screen 960x540@1 --script "$WORK/long-open.ks"; then
    expect_order "[Project] opened $LONG/p1000.kolvi frames=1000" "host: peak rss at frame"
    expect_no_line "[Project] notice:"
    # The file is read while the screen draws: its progress in tenths of its 1,000 frames, on
    # the loading overlay's panel as "Opening frame N of 1000" (the screenshot taken at the
    # first tenth shows the panel's light letters over the dark box at the screen's middle).
    # Then the strip's 1,000 items are made, a slice of each frame, with lines of their own
    # ("Showing frame N of 1000" on the panel), before the open ends.
    expect_order "[Project] reading '$LONG/p1000.kolvi'" "[Project] open progress" \
        "[Project] open progress 1000/1000" "[Studio] strip built items=1000" \
        "[Project] open showing 1000/1000" "[Project] opened $LONG/p1000.kolvi frames=1000"
    if [ -s "$WORK/long-opening.png" ]; then
        probe long-opening "$WORK/long-opening.png" "480 235=$PROGRESS_PANEL" "480 300=$PROGRESS_PANEL"
        [ "$(ink "$WORK/long-opening.png" 340 257 620 282 "$PROGRESS_PANEL")" -ge 40 ] ||
            fail "no words on the open's progress panel"
    fi
    expect_no_line "[Studio] picture scaled"
    expect_line "errors=0"
    # Frame 1's band crosses x = 200 of the picture at rows 310..315; its onion skin is frame 2's.
    [ -s "$WORK/long-open.png" ] && probe long-open "$WORK/long-open.png" "360 402=0 0 0" "360 250=$WHITE"
    peak=$(sed -n 's/^host: peak rss at frame [0-9]*: \([0-9]*\) KiB$/\1/p' "$out")
    if [ -z "$peak" ]; then
        fail "no peak resident memory reported"
    elif [ -n "${E2E_SANITIZER:-}" ]; then
        # The sanitizer's shadow memory and freed-block quarantine count as resident: the bound
        # is the plain build's.
        echo "the 1 GB bound is not checked under the $E2E_SANITIZER sanitizer"
    elif [ "$peak" -ge 1048576 ]; then
        fail "the open of 1,000 frames peaked at $peak KiB"
    fi
    echo "figure: 1,000-frame open: peak rss $peak KiB; $(grep -o 'open of 1000 frames took.*' "$out")"
fi

# The window closed during that open: the quit waits for the project to be shown (the next
# start opens what the user asked for; a stroke drawn before the open was the open's to drop),
# then goes through with no question, and the file is read only.
cp "$LONG/p1000.kolvi" "$LONG/p1000-before.kolvi"
cat >"$WORK/open-quit.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
down 1 350 250
move 1 550 260 over 12
up 1
wait log "[Studio] stroke 1 ended"
answer $LONG/p1000.kolvi
tap-object PickProjectFile
wait log "[Project] reading '$LONG/p1000.kolvi'"
close
wait logged "[Project] quitting after the open"
wait 100
SCRIPT
if run open-quit 0 --bundle "$APP" --home "$WORK/open-quit-home" --screen 960x540@1 --script "$WORK/open-quit.ks"; then
    expect_order "[Project] reading '$LONG/p1000.kolvi'" "[Project] quit waits for the open" \
        "[Project] opened $LONG/p1000.kolvi frames=1000" "[Project] quitting after the open"
    expect_no_line "[Project] quit panel"
    expect_no_line "[Project] error"
    cmp -s "$LONG/p1000.kolvi" "$LONG/p1000-before.kolvi" || fail "the open changed the file it read"
    prefs="$WORK/open-quit-home/Library/Preferences/com.kolvi.studio.json"
    grep -qF '"OpenMode":"Mode:Import"' "$prefs" && grep -qF "\"ImportPath\":\"$LONG/p1000.kolvi\"" "$prefs" ||
        fail "the next start does not open the project the open read: $(cat "$prefs")"
fi
rm -f "$LONG/p1000-before.kolvi"

cat >"$WORK/long-save.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
answer $LONG/p1200.kolvi
tap-object PickProjectFile
wait log "[Project] opened $LONG/p1200.kolvi frames=1200"
key ctrl+s
wait log "[Project] save progress"
screenshot $WORK/long-saving.png
wait log "[Project] saved Project0.kolvi frames=1200 new"
answer $WORK/long-save-home/Documents/Project0.kolvi
tap-object PickProjectFile
wait log "[Project] opened $WORK/long-save-home/Documents/Project0.kolvi frames=1200"
answer $LONG/p1600.kolvi
tap-object PickProjectFile
wait log "[Project] opened $LONG/p1600.kolvi frames=1500"
screenshot $WORK/long-cut.png
wait 1
answer $LONG/p5.kolvi
tap-object PickProjectFile
wait log "[Project] opened $LONG/p5.kolvi frames=5"
key ctrl+s
wait log "[Project] saved Project1.kolvi frames=5 new"
answer $LONG/p1200.kolvi
tap-object PickProjectFile
wait log "[Project] opened $LONG/p1200.kolvi frames=1200"
tap-object "UI Canvas/Studio Actions/ToggleOptionsPanel"
wait log "[Studio] options panel open"
tap-object "UI Canvas/Options Panel/ShareProject"
wait log "[Project] save progress"
close
screenshot $WORK/long-sharing.png
wait log "[Project] quitting after the save"
wait 100
SCRIPT
if run long-save 0 --bundle "$APP" --home "$WORK/long-save-home" --screen 960x540@1 \
    --script "$WORK/long-save.ks"; then
    expect_line "[Project] notice: '$LONG/p1600.kolvi' opened: only the first 1500 of its 1600 frames opened, the most the studio holds."
    # A record saying fewer frames than it lists opens them all; a damaged frame is named and
    # its stored bytes go back into the next save.
    expect_line "[Project] notice: '$LONG/p5.kolvi' opened: it says 3 frames but lists 5; all listed opened. frame 4 does not open; it is kept as stored."
    # The quick save encodes while the screen draws: its progress in tenths of its 1,202 pieces
    # (the frames, the record's head and tail), on the panel as "Saving frame N of 1200". On a
    # busy machine the whole save can end between two frames, and its last tenth is all it says.
    expect_order "[Project] quick save" "[Project] save progress 1202/1202" \
        "[Project] saved Project0.kolvi frames=1200 new"
    # The share save encodes the same way; the window's close during it waits for the file,
    # and the screen keeps drawing the save's panel meanwhile.
    expect_order "[Project] saved Project1.kolvi frames=5 new" "[Project] save progress" \
        "[Project] quit waits for the save" "[Project] saved Project2.kolvi frames=1200 new" "[Project] quitting after the save"
    if [ -s "$WORK/long-sharing.png" ]; then
        probe long-sharing "$WORK/long-sharing.png" "480 235=$PROGRESS_PANEL" "480 300=$PROGRESS_PANEL"
        [ "$(ink "$WORK/long-sharing.png" 340 257 620 282 "$PROGRESS_PANEL")" -ge 40 ] ||
            fail "no words on the share save's progress panel"
    fi
    if [ -s "$WORK/long-saving.png" ]; then
        probe long-saving "$WORK/long-saving.png" "480 235=$PROGRESS_PANEL" "480 300=$PROGRESS_PANEL"
        [ "$(ink "$WORK/long-saving.png" 340 257 620 282 "$PROGRESS_PANEL")" -ge 40 ] ||
            fail "no words on the save's progress panel"
    fi
    expect_line "errors=0"
    for want in "$LONG/p1600.kolvi:frameCount=1600 framesListed=1600 sound=" \
        "$WORK/long-save-home/Documents/Project0.kolvi:frameCount=1200 framesListed=1200 sound=" \
        "$WORK/long-save-home/Documents/Project0.kolvi:image 1200=640x360 png=1" \
        "$WORK/long-save-home/Documents/Project0.kolvi:thumbnail 1200=400x225 png=1" \
        "$WORK/long-save-home/Documents/Project1.kolvi:frameCount=5 framesListed=5 sound=" \
        "$WORK/long-save-home/Documents/Project1.kolvi:image 4=0x0 png=0" \
        "$WORK/long-save-home/Documents/Project1.kolvi:image 5=640x360 png=1" \
        "$WORK/long-save-home/Documents/Project2.kolvi:frameCount=1200 framesListed=1200 sound=" \
        "$WORK/long-save-home/Documents/Project2.kolvi:thumbnail 1200=400x225 png=1"; do
        file=${want%%:*}
        got=$("$PROJECT_PROBE" "$file" 2>&1)
        grep -qxF -- "${want#*:}" <<<"$got" || fail "$file: no '${want#*:}' in: $(head -c 300 <<<"$got")"
    done
fi

# On a smaller screen the canvas is 640 x 360: the 1280 x 720 pictures are scaled once, when
# shown (frame 1 and its onion skin), and frame 1's band is where it was, at half the scale.
cat >"$WORK/scaled.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
answer $LONG/p5-large.kolvi
tap-object PickProjectFile
wait log "[Project] opened $LONG/p5-large.kolvi frames=5"
screenshot $WORK/scaled.png
wait 1
quit
SCRIPT
if run scaled 0 --bundle "$APP" --home "$WORK/scaled-home" --screen 960x540@1 --script "$WORK/scaled.ks"; then
    expect_count "[Studio] picture scaled from 1280x720 to 640x360 by point sampling" 2
    expect_line "errors=0"
    # Picture x = 400, rows 620..625 at 1280 x 720: half of it on the canvas at 160..800 x 90..450.
    if [ -s "$WORK/scaled.png" ]; then
        msg=$(near "$WORK/scaled.png" 360 401 0 0 0 80) || fail "scaled band: $msg"
        probe scaled "$WORK/scaled.png" "360 250=$WHITE"
    else
        fail "no screenshot of the scaled frame"
    fi
fi

# A picture whose chunks and checks are sound but whose image data does not inflate passes
# the open's checks (the open inflates no picture's pixels: the shown frame's are decoded when
# it shows). The canvas's decode names it once, in the notice a frame that does not read at
# the open gets, instead of showing the unreadable-texture mark without a word; the frame
# keeps its stored bytes. A frame the open named already (a picture that is no PNG) is not
# named again when it shows. Frame 1 is the one shown after the open.
while read -r name damaged uninflating; do
    file="$LONG/p3-$name.kolvi"
    "$PROJECT_PROBE" --make 3 640x360 "$file" 3 "$damaged" "$uninflating" || fail "the tests' writer made no $file"
    cat >"$WORK/$name.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
answer $file
tap-object PickProjectFile
wait log "[Project] notice: '$file' opened: frame 1 does not open; it is kept as stored." max 60s
wait log "[Project] opened $file frames=3"
wait 1
quit
SCRIPT
    if run "$name" 0 --bundle "$APP" --home "$WORK/$name-home" --screen 960x540@1 --script "$WORK/$name.ks"; then
        expect_count "[Project] frame 1 does not open; it is kept as stored" 1
        expect_count "[Project] notice: " 1
    fi
done <<'CASES'
uninflating 0 1
no-png 1 0
CASES

# A save and a quit in the frame after a stroke's end keep the stroke: the canvas holds its
# strokes on the device, their pixels still on their way back, and the save waits for them.
# The first run draws a red stroke along y = 212 and saves at once; the second opens that file
# (the stroke must be in it), draws a blue stroke along y = 350 and closes at once, which the
# quit panel saves (as a project of its own: the picked file was opened from the new one); the
# third opens that file and shows both.
JUST_HOME="$WORK/just-ended-home"
JUST="$JUST_HOME/Documents/Project0.kolvi"
JUST_QUIT="$JUST_HOME/Documents/Project1.kolvi"
cat >"$WORK/just-ended.ks" <<SCRIPT
$RED_STROKE_ENDED
key ctrl+s
wait log "[Project] saved Project0.kolvi frames=1 new"
quit
SCRIPT
# Opens project FILE and screenshots it as NAME; more lines of script may follow.
just_open() {
    cat <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
answer $1
tap-object PickProjectFile
wait log "[Project] opened $1 frames=1"
screenshot $WORK/$2.png
wait 1
SCRIPT
}
{
    just_open "$JUST" just-ended-saved
    cat <<SCRIPT
tap-object SelectSwatch1
wait log "[Studio] colour 0 0 255"
down 1 350 350
move 1 450 350 over 10
up 1
wait log "[Studio] stroke 1 ended"
close
wait log "[Project] quit refused: unsaved changes"
wait 1
tap-object ConfirmSaveAndQuit
wait log "[Project] quitting"
wait 100
SCRIPT
} >"$WORK/just-ended-quit.ks"
{
    just_open "$JUST_QUIT" just-ended-quit-saved
    echo quit
} >"$WORK/just-ended-open.ks"
if run just-ended 0 --bundle "$APP" --home "$JUST_HOME" --screen 960x540@1 --script "$WORK/just-ended.ks" &&
    run just-ended-quit 0 --bundle "$APP" --home "$JUST_HOME" --screen 960x540@1 \
        --script "$WORK/just-ended-quit.ks"; then
    [ -s "$WORK/just-ended-saved.png" ] && probe just-ended-saved "$WORK/just-ended-saved.png" "400 212=$RED" \
        "400 350=$WHITE"
    expect_count "[Project] saved Project1.kolvi frames=1 new" 1
    expect_line "errors=0"
    if run just-ended-open 0 --bundle "$APP" --home "$JUST_HOME" --screen 960x540@1 \
        --script "$WORK/just-ended-open.ks"; then
        [ -s "$WORK/just-ended-quit-saved.png" ] && probe just-ended-quit-saved "$WORK/just-ended-quit-saved.png" \
            "400 212=$RED" "400 350=$BLUE" "400 150=$WHITE"
    fi
fi

# A key pressed while a stroke is drawn ends the stroke first, with its points, in the undo
# history and in what the key's command takes: ctrl+s in the frame the touch lifts (the stroke
# has its last point) and ctrl+s while the touch still moves (the rest of that touch draws
# nothing). Each save is opened again and must show the red stroke along y = 212, and nothing
# along the held touch's way on to y = 300.
while read -r name lines; do
    home="$WORK/$name-home"
    {
        printf '%s\nwait log "[Studio] ready"\ndown 1 350 212\nmove 1 450 212 over 10\n' "$STUDIO_FROM_HOME"
        printf '%b\n' "$lines"
        echo 'wait log "[Project] saved Project0.kolvi frames=1 new"'
        echo quit
    } >"$WORK/$name.ks"
    {
        just_open "$home/Documents/Project0.kolvi" "$name-saved"
        echo quit
    } >"$WORK/$name-open.ks"
    if run "$name" 0 --bundle "$APP" --home "$home" --screen 960x540@1 --script "$WORK/$name.ks"; then
        expect_count "[Studio] stroke 1 ended points=" 1
        expect_order "[Studio] stroke 1 ended points=" "[Studio] undo snapshot taken: done" "[Project] quick save" \
            "[Project] saved Project0.kolvi frames=1 new"
        expect_line "errors=0"
        if run "$name-open" 0 --bundle "$APP" --home "$home" --screen 960x540@1 --script "$WORK/$name-open.ks"; then
            [ -s "$WORK/$name-saved.png" ] && probe "$name-saved" "$WORK/$name-saved.png" "400 212=$RED" \
                "450 290=$WHITE" "400 150=$WHITE"
        fi
    fi
done <<'CASES'
key-as-touch-lifts up 1\nkey ctrl+s
key-while-drawing key ctrl+s\nmove 1 450 300 over 10\nup 1
CASES

# A tap where the quit panel appears, in the frame it appears (before the canvas has drawn it
# and its buttons take raycasts), is the panel's: it draws no stroke on the canvas under it.
QUIT_TAP_HOME="$WORK/quit-tap-home"
cat >"$WORK/quit-tap.ks" <<SCRIPT
$RED_STROKE_ENDED
close
tap 480 300
wait logged "[Project] quit panel: "
wait 3
screenshot $WORK/quit-tap.png
wait 1
tap-object ConfirmSaveAndQuit
wait log "[Project] quitting"
wait 100
SCRIPT
if run quit-tap 0 --bundle "$APP" --home "$QUIT_TAP_HOME" --screen 960x540@1 --script "$WORK/quit-tap.ks"; then
    expect_count "[Studio] stroke 1 ended" 1
    expect_no_line "[Studio] stroke 2 began"
    expect_line "[Project] saved Project0.kolvi frames=1 new"
    [ -s "$WORK/quit-tap.png" ] && probe quit-tap "$WORK/quit-tap.png" "340 300=$QUIT_PANEL"
fi

# A save whose canvas read-backs never come back (a test hook fails every one) reads the canvas
# directly, within the device's bounded wait, and the file holds the stroke.
FAILED_HOME="$WORK/failed-readback-home"
cat >"$WORK/failed-readback.ks" <<SCRIPT
$RED_STROKE_ENDED
key ctrl+s
wait log "[Project] saved Project0.kolvi frames=1 new"
quit
SCRIPT
{
    just_open "$FAILED_HOME/Documents/Project0.kolvi" failed-readback-saved
    echo quit
} >"$WORK/failed-readback-open.ks"
if KOLVI_STUDIO_FAIL_READBACKS=1 run failed-readback 0 --bundle "$APP" --home "$FAILED_HOME" --screen 960x540@1 \
    --script "$WORK/failed-readback.ks"; then
    expect_line "[Studio] test hook on: canvas read-backs fail"
    expect_order "[Project] quick save" "[Studio] a canvas read-back did not come back: read directly" \
        "[Project] saved Project0.kolvi frames=1 new"
    expect_no_line "[Studio] the device did not finish the canvas's direct read in time"
    if run failed-readback-open 0 --bundle "$APP" --home "$FAILED_HOME" --screen 960x540@1 \
        --script "$WORK/failed-readback-open.ks"; then
        expect_no_line "[Studio] test hook on"
        [ -s "$WORK/failed-readback-saved.png" ] &&
            probe failed-readback-saved "$WORK/failed-readback-saved.png" "400 212=$RED" "400 150=$WHITE"
    fi
fi

# Background mode's strokes, a save between them, and back out, six times over: the canvas
# lets each texture it shows go when the next one takes its place, so once the picture cache is
# full (by the fourth pass) the count of live textures (a test hook logs it) stays where it is.
# The canvas's base picture used to be overwritten, alive, at each pass.
LEAK_HOME="$WORK/texture-count-home"
{
    printf '%s\nwait log "[Studio] ready"\ntap-object SelectToolDripBrush\nwait 3\n' "$STUDIO_FROM_HOME"
    for pass in 1 2 3 4 5 6; do
        cat <<SCRIPT
tap-object ToggleBackgroundMode
wait log "[Studio] background mode on"
wait 3
down 1 350 $((200 + pass * 10))
move 1 450 $((200 + pass * 10)) over 5
up 1
wait log "[Studio] stroke 1 ended"
key ctrl+s
wait log "[Project] saved Project0.kolvi"
wait 3
down 1 350 $((300 + pass * 10))
move 1 450 $((300 + pass * 10)) over 5
up 1
wait log "[Studio] stroke 1 ended"
tap-object ToggleBackgroundMode
wait log "[Studio] background mode off"
wait 5
SCRIPT
    done
    echo quit
} >"$WORK/texture-count.ks"
if KOLVI_STUDIO_COUNT_TEXTURES=1 run texture-count 0 --bundle "$APP" --home "$LEAK_HOME" --screen 960x540@1 \
    --script "$WORK/texture-count.ks"; then
    expect_line "[Studio] test hook on: live textures counted"
    expect_line "errors=0"
    # The count as each pass begins, and at the end.
    counts=$(awk '/\[Studio\] live textures / { n = $4 } /\[Studio\] background mode on/ { printf "%s ", n }
        END { print n }' "$out")
    read -r -a count <<<"$counts"
    [ "${#count[@]}" -eq 7 ] || fail "live texture counts: $counts"
    [ "${count[3]}" = "${count[4]}" ] && [ "${count[4]}" = "${count[5]}" ] && [ "${count[5]}" = "${count[6]}" ] ||
        fail "the live textures grow pass by pass: $counts"
fi

# The studio opened from home and left again, four times over: each visit's drawing screen lets
# its textures go with it (the working texture among them), so the count of live textures each
# visit's screen logs last stays where the second visit left it.
VISITS_HOME="$WORK/studio-visits-home"
{
    echo 'wait log "[Home] ready" max 60s'
    for visit in 1 2 3 4; do
        cat <<SCRIPT
tap-object "Home Canvas/Gallery/NewProject"
wait log "[Studio] ready"
wait 3
tap-object "UI Canvas/GoHome"
wait log "[Home] ready" max 60s
wait 3
SCRIPT
    done
    echo quit
} >"$WORK/studio-visits.ks"
if KOLVI_STUDIO_COUNT_TEXTURES=1 run studio-visits 0 --bundle "$APP" --home "$VISITS_HOME" --screen 960x540@1 \
    --script "$WORK/studio-visits.ks"; then
    expect_line "errors=0"
    expect_count "[Home] ready" 5
    # The count each visit's screen last logged, as home is ready again.
    counts=$(awk '/\[Studio\] live textures / { n = $4 } /\[Home\] ready/ && n != "" { printf "%s ", n }' "$out")
    read -r -a count <<<"$counts"
    [ "${#count[@]}" -eq 4 ] || fail "live texture counts: $counts"
    [ "${count[1]}" = "${count[2]}" ] && [ "${count[2]}" = "${count[3]}" ] ||
        fail "the live textures grow visit by visit: $counts"
fi

# A sound whose name is fifteen accented letters long (more bytes than letters) is shortened on
# the sound panel by its letters: the first five, "...", the last six.
ACCENT_HOME="$WORK/home-accent"
ACCENT_SOUND="$WORK/ééééééééééé.wav"
cp "$SOUND" "$ACCENT_SOUND"
cat >"$WORK/accent.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
answer $ACCENT_SOUND
tap-object PickSound
wait log "[Sound] imported ééééééééééé.wav"
wait 1
screenshot $WORK/14-accented-sound.png
wait 1
quit
SCRIPT
if run accent 0 --bundle "$APP" --home "$ACCENT_HOME" --screen 960x540@1 --script "$WORK/accent.ks"; then
    expect_line "[Sound] label 'ééééé...éé.wav'"
    expect_line "errors=0"
fi

finish_cases "all project cases passed"
