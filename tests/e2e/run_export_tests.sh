#!/usr/bin/env bash
# End-to-end tests of the studio's video export on a 100-frame project that the tests write
# (kolvi_make_project), at 480 x 270 on a 960 x 540 screen: the export panel shows which
# frame it records of how many over the shade alone (the studio behind it is not drawn while
# it records), the log says "[Export] progress N/M" along the way, and the panel's cancel ends
# an export without a video: no MP4 is left under the export's name, and an earlier export of
# that name stays as it was. In playback, a click at the start of the
# project's sound is heard when the first frame is seen, pass after pass (--audio wav:). Every
# step waits for the program's own line. Without the video libraries a bundle without video
# still runs and the export fails with one message.
# usage: run_export_tests.sh PLAYER BUNDLES_DIR WORKDIR MAKE_PROJECT MP4_PROBE WAV_PROBE PNG_PROBE
set -u
PLAYER=$1
APP=$2/Studio.app
SMOKE=$2/Smoke.app
WORK=$3
MAKE_PROJECT=$4
MP4_PROBE=$5
WAV_PROBE=$6
PNG_PROBE=$7
source "$(dirname "$0")/player_test_lib.sh"
require_tools "$MAKE_PROJECT" "$MP4_PROBE" "$WAV_PROBE" "$PNG_PROBE"
[ -f "$APP/Data/level0" ] || { echo "no baked studio bundle at $APP"; exit 1; }

HOME_DIR="$WORK/home"
PROJECT="$WORK/Long.kolvi"
EXPORT="$HOME_DIR/Documents/Exports/Export-480x270.mp4"
CACHED="$HOME_DIR/Library/Caches/Export-480x270.mp4"
CANCEL="Project Canvas/Export Overlay/Export Progress/CancelExport"
case=make-project
out="$WORK/make-project.log"
"$MAKE_PROJECT" "$PROJECT" 100 >"$out" 2>&1 || fail "the project was not written"

# Cancelled before any export, then a whole export, then cancelled again over it.
cat >"$WORK/export.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
answer $PROJECT
tap-object PickProjectFile
wait log "[Project] opened $PROJECT frames=100"
tap-object ExportSmall
wait log "[Export] progress 20/100"
tap-object "$CANCEL"
wait log "[Export] cancelled"
tap-object ExportSmall
wait log "[Export] progress 50/100"
screenshot $WORK/01-progress.png
wait log "[Picker] exported"
tap-object ExportSmall
wait log "[Export] progress 30/100"
tap-object "$CANCEL"
wait log "[Export] cancelled"
wait log "[Export] camera size 5.40 restored"
screenshot $WORK/02-cancelled.png
wait 1
quit
SCRIPT
if run export 0 --bundle "$APP" --home "$HOME_DIR" --screen 960x540@1 --script "$WORK/export.ks"; then
    expect_line "errors=0"
    expect_order "[Export] progress 0/100" "[Export] cancelling" "[Export] cancelled" "[Export] started 480x270" \
        "[Export] progress 0/100" "[Export] progress 100/100" "[Export] finished" "[Picker] exported" \
        "[Export] started 480x270" "[Export] cancelling" "[Export] cancelled"
    expect_count "[Picker] exported" 1
    expect_count "[Export] finished" 1
    # Each cancel is said on screen, not only in the log.
    expect_count "[Studio] toast: Export cancelled" 2
    # The whole export's lines: from 0 to 100 in steps of at most a tenth, never back.
    verdict=$(awk '/\[Export\] started/ { run++ } run == 2 && match($0, /\[Export\] progress [0-9]+\/100/) {
            s = substr($0, RSTART, RLENGTH); sub(/.*progress /, "", s); split(s, n, "/"); d = n[1] + 0
            if (d < last || d - last > 10) { print "progress " last " then " d; exit }
            last = d; lines++ }
        END { if (last != 100 || lines < 11) print lines " lines, last " last }' "$out")
    [ -z "$verdict" ] || fail "progress: $verdict"
    # 100 frames: ceil(63 x 100 / 25) = 252 video frames; the second cancel left it as it was.
    if got=$("$MP4_PROBE" "$EXPORT" 2>&1); then
        grep -qE "^video=h264 480x270 frames=252 " <<<"$got" || fail "export: $got"
    else
        fail "export: $got"
    fi
    [ ! -e "$CACHED" ] || fail "the cancelled export left $CACHED"
    leftovers=$(find "$HOME_DIR" -name '*.mp4' ! -path "$EXPORT" | wc -l)
    [ "$leftovers" -eq 0 ] || fail "$leftovers MP4 files left besides the export"
    [ -s "$WORK/01-progress.png" ] || fail "no screenshot of the progress"
    # While it records only the panel is drawn (with the small export's notice): the studio
    # behind it is not, the shade's colour stands for it.
    for region in "0 0 280 538" "680 150 958 538" "300 360 660 538"; do
        # shellcheck disable=SC2086
        n=$(ink "$WORK/01-progress.png" $region "62 62 68")
        [ "$n" -eq 0 ] || fail "$n points of the studio drawn behind the export's panel in $region"
    done
    # The demonstration's button is put away with the studio: nothing stands over the panel.
    n=$(ink "$WORK/01-progress.png" 744 56 796 84 "62 62 68")
    [ "$n" -eq 0 ] || fail "$n points of the demonstration's button drawn over the export's panel"
    # The small export's notice shows between the toasts' line and the panel, not under the
    # toast of the cancel before it ("Export cancelled"): none of its yellow in the toasts' line.
    [ -s "$WORK/01-progress.png" ] && probe small-notice "$WORK/01-progress.png" "360 212=229 204 51"
    points=$(((654 - 306) / 2 + 1))
    points=$((points * ((124 - 96) / 2 + 1)))
    n=$(ink "$WORK/01-progress.png" 306 96 654 124 "229 204 51")
    [ "$n" -eq "$points" ] || fail "$((points - n)) points of the small export's notice in the toasts' line"
    # After the cancel the studio is back: the panel and the dimming are gone from the canvas.
    [ -s "$WORK/02-cancelled.png" ] && probe cancelled "$WORK/02-cancelled.png" "480 280=255 255 255" \
        "350 300=255 255 255"
fi

# The same project exported at 1920 x 1080 by the screen's export button: every drawing is in
# its place in the video, the right way up (the bar of drawing k lies 1.5 times as far down as
# on the 1280 x 720 canvas), and the export holds a few pictures and the encoder's frames, no
# more: the resident memory sampled every 10 frames while it records stays within 320 MB of what
# it was before (it went 230 -> 640 MB on this machine's 15 cores before the export made its
# pictures off the graphics device and the encoder kept fewer threads' frames; 230 -> 500 MB
# now). The memory bound holds for the plain build only: a sanitizer keeps freed blocks.
# The canvas's and the strip's textures are put away while it records and come back with the
# studio: the frame and the strip show as they did before, a stroke draws over the frame and its
# undo leaves the frame as it was.
case=export-large
cat >"$WORK/large.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
answer $PROJECT
tap-object PickProjectFile
wait log "[Project] opened $PROJECT frames=100"
wait 1
screenshot $WORK/11-before-export.png
wait 1
answer Export
tap-object AskBeforeExport
wait log "[Picker] exported"
wait log "[Export] camera size 5.40 restored"
wait 1
screenshot $WORK/12-after-export.png
wait 1
down 1 350 300
move 1 450 300 over 10
up 1
wait log "[Studio] stroke 1 ended"
screenshot $WORK/13-stroke.png
wait 1
tap-object UndoStroke
wait log "[Studio] undo stroke: done"
screenshot $WORK/14-undone.png
wait 1
quit
SCRIPT
rss_args=()
for frame in $(seq 10 10 20000); do
    rss_args+=(--rss-at "$frame")
done
LARGE="$WORK/large-home/Documents/Exports/Export-1920x1080.mp4"
if run export-large 0 --bundle "$APP" --home "$WORK/large-home" --screen 960x540@1 "${rss_args[@]}" \
    --script "$WORK/large.ks"; then
    expect_line "errors=0"
    expect_order "[Export] started 1920x1080 frames=100" "[Export] progress 100/100" "[Export] finished"
    if got=$("$MP4_PROBE" "$LARGE" 2>&1); then
        grep -qE "^video=h264 1920x1080 frames=252 " <<<"$got" || fail "large export: $got"
    else
        fail "large export: $got"
    fi
    # Drawing k (from 1) is the video from frame ceil(63 (k - 1) / 25); its bar starts at canvas
    # row 90 + (540 (k - 1) / 99) mod 540 and is 8 rows high.
    for k in 1 25 75 100; do
        frame=$(((63 * (k - 1) + 24) / 25 + 1))
        top=$((90 + (540 * (k - 1) / 99) % 540))
        want="$((top * 3 / 2))-$(((top + 8) * 3 / 2 - 1))"
        got=$("$MP4_PROBE" "$LARGE" "dark:$frame:960" 2>&1)
        verdict=$(awk -v want="$want" -v got="$got" 'BEGIN {
            split(want, w, "-"); n = split(substr(got, index(got, "rows=") + 5), runs, ",")
            split(runs[1], r, "-")
            if (n != 1 || r[1] < w[1] - 1 || r[1] > w[1] + 1 || r[2] < w[2] - 1 || r[2] > w[2] + 1)
                print "dark rows " runs[1] " (" n " runs), expected " want }')
        [ -z "$verdict" ] || fail "drawing $k in video frame $frame: $verdict ($got)"
    done
    n=$(grep -oE '\[Export\] canvas textures put away: [0-9]+' "$out" | grep -oE '[0-9]+$')
    [ "${n:-0}" -ge 1 ] || fail "the export kept the canvas's textures (${n:-no line})"
    # The strip's thumbnails go with them and the items in sight have theirs again after.
    n=$(grep -oE '\[Export\] strip textures put away: [0-9]+' "$out" | grep -oE '[0-9]+$')
    [ "${n:-0}" -ge 1 ] || fail "the export kept the strip's textures (${n:-no line})"
    n=$(awk '/\[Export\] finished/ { on = 1 } on && match($0, /\[Studio\] strip textures [0-9]+ of 100/) {
            s = substr($0, RSTART, RLENGTH); split(s, w, " "); n = w[4] } END { print n + 0 }' "$out")
    [ "$n" -ge 1 ] || fail "the strip shows no thumbnails after the export"
    d=$(differing "$WORK/11-before-export.png" "$WORK/12-after-export.png" 160 462 799 535)
    [ "$d" -eq 0 ] || fail "$d points of the frame strip differ from before the export"
    # The canvas below the toasts' line: the frame's picture, then the stroke, then the picture.
    for shot in 12-after-export 14-undone; do
        d=$(differing "$WORK/11-before-export.png" "$WORK/$shot.png" 160 130 799 449)
        [ "$d" -eq 0 ] || fail "$d points of the canvas in $shot differ from before the export"
    done
    d=$(differing "$WORK/11-before-export.png" "$WORK/13-stroke.png" 340 290 460 310)
    [ "$d" -gt 0 ] || fail "the stroke drawn after the export is not on the canvas"
    if [ -z "${E2E_SANITIZER:-}" ]; then
        verdict=$(awk '/\[Export\] started/ { on = 1 } /\[Export\] finished/ { on = 0 }
            match($0, /host: rss at frame [0-9]+: [0-9]+ KiB/) {
                s = substr($0, RSTART, RLENGTH); sub(/.*: /, "", s); kib = s + 0
                if (!on && !seen) before = kib
                if (on) { seen = 1; if (kib > most) most = kib } }
            END { if (!seen) print "no memory samples while it recorded"
                  else if (most - before > 320 * 1024) print "resident " int(before / 1024) " MiB before, " int(most / 1024) " MiB while recording" }' "$out")
        [ -z "$verdict" ] || fail "memory: $verdict"
    fi
fi

# The sound and the first frame start on the same tick. The picture a frame chooses is seen
# when that frame is presented, once the mixer has mixed the frame's sound: "[Studio] playing
# frame 1 ... dsp D" says the DSP clock D as the frame began, so the frame is seen at D plus
# one frame of samples (1/60 s). The first pass's click starts there (the probe's onset may
# come a few samples into the click); a later pass starts on its computed sample, which falls
# inside the frame whose present first shows it, so its click comes less than a frame before.
SHORT="$WORK/Short.kolvi"
cp "$(dirname "$0")/click.wav" "$WORK/click.wav"
case=make-short
out="$WORK/make-short.log"
"$MAKE_PROJECT" "$SHORT" 3 >"$out" 2>&1 || fail "the project was not written"
cat >"$WORK/sync.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
answer $SHORT
tap-object PickProjectFile
wait log "[Project] opened $SHORT frames=3"
answer $WORK/click.wav
tap-object PickSound
wait log "[Sound] imported click.wav"
key space
wait log "[Sound] pass 6 at sample"
key space
wait log "[Studio] toggle play: done"
tap-object ExportSmall
wait log "[Picker] exported"
quit
SCRIPT
if run sync 0 --bundle "$APP" --home "$WORK/sync-home" --screen 480x270@1 --audio "wav:$WORK/sync.wav" \
    --script "$WORK/sync.ks"; then
    expect_line "errors=0"
    rate=$("$WAV_PROBE" "$WORK/sync.wav" info 2>&1 | sed -n 's/.* rate=\([0-9]*\).*/\1/p')
    if got=$("$WAV_PROBE" "$WORK/sync.wav" onsets:0.05:0.1 2>&1) && [ -n "$rate" ]; then
        verdict=$(paste -d ' ' <(grep -oE '\[Studio\] playing frame 1 at .* dsp [0-9]+' "$out" | awk '{print $NF}' | head -5) \
            <(tr ',' '\n' <<<"${got#onsets=}" | head -5) | awk -v frame=$((rate / 60)) '
            NF != 2 { print "pass " NR ": " $0; bad = 1; exit }
            { seen = $1 + frame; early = NR == 1 ? 0 : frame - 1 }
            $2 < seen - early || $2 >= seen + 64 { print "pass " NR - 1 ": frame 1 seen at sample " seen ", click at " $2; bad = 1; exit }
            END { if (!bad && NR < 5) print "only " NR " passes" }')
        [ -z "$verdict" ] || fail "sync: $verdict"
    else
        fail "wav probe: $got"
    fi
    rm -f "$WORK/sync.wav"
    # In the export the sound and the first frame both start the file.
    if got=$("$MP4_PROBE" "$WORK/sync-home/Documents/Exports/Export-480x270.mp4" 2>&1); then
        grep -qE "^video=h264 480x270 frames=8 .* audio=aac rate=48000 " <<<"$got" || fail "sync export: $got"
        grep -qxF "start video=0.0000 audio=0.0000" <<<"$got" || fail "sync export starts: $got"
    else
        fail "sync export: $got"
    fi
fi

# A sound longer than the animation is cut to it: a 2-frame project (0.168 s) with the
# quarter-second beep keeps ceil(0.168 x 48000) = 8064 of its 12000 samples, and the export says
# both sides of the cut. A pick closed with nothing chosen says the studio stays as it was; a
# finished export says so over the canvas.
CUT="$WORK/Cut.kolvi"
cp "$(cd "$(dirname "$0")/../.." && pwd)/content/AudioBundle/beep.wav" "$WORK/beep.wav"
case=make-cut
out="$WORK/make-cut.log"
"$MAKE_PROJECT" "$CUT" 2 >"$out" 2>&1 || fail "the project was not written"
cat >"$WORK/sound-cut.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
answer
tap-object PickProjectFile
wait log "[Studio] toast: No project opened"
screenshot $WORK/cut-nothing-picked.png
wait 1
answer $CUT
tap-object PickProjectFile
wait log "[Project] opened $CUT frames=2"
answer $WORK/beep.wav
tap-object PickSound
wait log "[Sound] imported beep.wav"
tap-object ExportSmall
wait log "[Studio] toast: Video exported"
screenshot $WORK/cut-exported.png
wait 1
quit
SCRIPT
if run sound-cut 0 --bundle "$APP" --home "$WORK/cut-home" --screen 480x270@1 --script "$WORK/sound-cut.ks"; then
    expect_order "[Sound] imported beep.wav" "[Export] animation 0.168 s against a sound of 0.250 s" \
        "[Export] sound of 12000 samples cut to 8064" "[Picker] exported" "[Studio] toast: Video exported"
    expect_order "[Picker] pick cancelled" "[Studio] toast: No project opened" "[Project] opened $CUT frames=2"
    # Each toast shows over the canvas (dark letters at the canvas's top, 240 x 45 at this size).
    for shot in cut-nothing-picked cut-exported; do
        [ "$(ink "$WORK/$shot.png" 180 48 300 62 "255 255 255")" -ge 10 ] || fail "$shot: no words over the canvas"
    done
    expect_line "errors=0"
fi

# Without the video libraries (a stub folder first on the loader's path holds files of their
# names that do not load): a bundle without video runs as before, since nothing opens them
# at start, and the studio's export fails at its start with one message naming the missing
# library, leaving no MP4 behind. A project that then fails to open is said on the error panel,
# which the message line gives way to and comes back after: neither is drawn over the other.
case=no-libraries
STUB="$WORK/no-video-libraries"
mkdir -p "$STUB"
libraries=$(/sbin/ldconfig -p | grep -oE 'lib(avformat|avcodec|avutil|swscale|swresample)\.so\.[0-9]+' | sort -u)
names=$(cut -d. -f1 <<<"$libraries" | sort -u | wc -l)
[ "$names" -eq 5 ] || fail "the loader's cache lists $names of the five video libraries"
for library in $libraries; do
    echo "not a library" >"$STUB/$library"
done
if LD_LIBRARY_PATH="$STUB" run no-libraries-smoke 0 --bundle "$SMOKE" --home "$WORK/no-libraries-smoke" --frames 30; then
    expect_line "errors=0"
fi
cat >"$WORK/no-libraries.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
answer $SHORT
tap-object PickProjectFile
wait log "[Project] opened $SHORT frames=3"
tap-object ExportSmall
wait log "[Export] error"
wait log "[Studio] message shown"
wait 2
screenshot $WORK/no-libraries-message.png
wait 1
answer $WORK/not-a-project.kolvi
tap-object PickProjectFile
wait log "[Studio] message waits: The video was not saved: "
wait 2
screenshot $WORK/no-libraries-then-error.png
wait 1
tap-object HideErrorPanel
wait log "[Studio] message shown"
wait 2
screenshot $WORK/no-libraries-message-again.png
wait 1
quit
SCRIPT
printf 'not a project\n' >"$WORK/not-a-project.kolvi"
if LD_LIBRARY_PATH="$STUB" run no-libraries-export 0 --bundle "$APP" --home "$WORK/no-libraries-home" \
    --screen 960x540@1 --script "$WORK/no-libraries.ks"; then
    expect_count "[Export] error" 1
    expect_line "[Export] error: the recording did not start: the video libraries could not be loaded: $STUB/lib"
    expect_no_line "[Export] started"
    # The user is told on screen, not only in the log.
    # (On as many lines as the message line's box wraps it to.)
    grep -qE "^\[Studio\] message shown lines=[0-9]+: The video was not saved: the video libraries could not be loaded: 'libavutil\.so\." "$out" ||
        fail "the message line does not say the video was not saved"
    # The error panel takes the screen and says a message waits behind it; the line waits and
    # shows again once the panel is closed.
    expect_order "[Studio] message shown lines=" \
        "[Project] error: '$WORK/not-a-project.kolvi' does not open" "[Studio] error panel says 1 more waiting" \
        "[Studio] message waits: The video was not saved" "[Studio] message shown lines="
    [ "$(ink "$WORK/no-libraries-then-error.png" 240 30 660 90 "204 76 0")" -ge 40 ] || fail "no words on the error panel"
    # Its last line, under the three of the failure, says that the line waits.
    [ "$(ink "$WORK/no-libraries-then-error.png" 240 76 660 90 "204 76 0")" -ge 20 ] ||
        fail "the error panel does not say a message waits behind it"
    [ "$(differing "$WORK/no-libraries-message.png" "$WORK/no-libraries-message-again.png" 200 55 460 90)" -eq 0 ] ||
        fail "the message line did not come back as it was"
    leftovers=$(find "$WORK/no-libraries-home" -name '*.mp4' | wc -l)
    [ "$leftovers" -eq 0 ] || fail "$leftovers MP4 files left by the failed export"
fi

finish_cases "all export cases passed"
