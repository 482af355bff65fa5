#!/usr/bin/env bash
# End-to-end test of the file dialog test screen, its samples and the link window on the
# FileDialogs bundle (content/FileDialogsBundle), in one run on an 800 x 600 landscape screen:
# scripted dialog answers ("answer PATH", "answer" alone cancels) go to the screen's buttons
# (a file, a file through the callback, a cancel that leaves the answer shown, a folder, save
# paths), then to the UI samples: the text sample saves its text, the text and texts samples
# read it back (a path with a space, read as a file URI), the PNG sample saves its red image
# twice with the same bytes and the image sample shows it; a save into a missing folder raises
# the IO error out of its click handler, which the engine logs, and the screen goes on. The N key opens the link window, whose button opens its link
# (the host writes it to the sandbox's link log and prints it, a frame or two after the tap's
# release reaches the GUI; nothing goes out).
# usage: run_filedialogs_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/FileDialogsBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked FileDialogs bundle at $APP"; exit 1; }
rm -rf "$WORK/files" && mkdir -p "$WORK/files"
FILES=$WORK/files
TEXT="$FILES/notes one.txt"
SAMPLE_TEXT="Saved by the Kolvi file dialog sample."

# The test screen's buttons (x 134) and the sample row (y 570), from the top left.
cat >"$WORK/dialogs.ks" <<SCRIPT
wait log "[FileDialogs] ready" max 300
answer $FILES/picked.txt
tap 134 32
wait log "[FileDialogs] result: $FILES/picked.txt" max 300
wait 2
answer $FILES/async.txt
tap 134 66
wait log "[FileDialogs] result: $FILES/async.txt" max 300
wait 2
answer
tap 134 32
wait 3
answer $FILES
tap 134 246
wait log "[FileDialogs] result: $FILES" max 300
wait 2
answer $FILES/saved.txt
tap 134 392
wait log "[FileDialogs] result: $FILES/saved.txt" max 300
wait 2
answer "$TEXT"
tap 710 570
wait 3
answer "$TEXT"
tap 245 570
wait log "[FileDialogs] Text Display text=$SAMPLE_TEXT" max 30s
wait 2
answer "$TEXT"
tap 400 570
wait log "[FileDialogs] Texts Display text=$SAMPLE_TEXT" max 30s
wait 2
answer $FILES/red.png
tap 555 570
wait 3
answer $FILES/red-again.png
tap 555 570
wait 3
answer $FILES/red.png
tap 90 570
wait log "[FileDialogs] Image Display image=100x100" max 30s
wait 2
answer /nonexistent-folder/sample.txt
tap 710 570
wait log "IOException: cannot write /nonexistent-folder/sample.txt" max 300
wait 3
screenshot $WORK/dialogs.png
wait 1
key n
wait log "[FileDialogs] ready" max 300
wait 2
screenshot $WORK/link.png
tap 250 30
wait 4
quit
SCRIPT
if run dialogs 0 --bundle "$APP" --home "$WORK/home" --screen 800x600@1 --script "$WORK/dialogs.ks"; then
    # The cancel changed nothing: four answers shown, none empty.
    [ "$(grep -c '^\[FileDialogs\] result: ' "$out")" -eq 4 ] || fail "expected exactly four shown answers"
    [ "$(grep -cE '^\[FileDialogs\] result: *( \(Filename.*)?$' "$out")" -eq 0 ] || fail "an empty answer was shown"
    [ "$(cat "$TEXT" 2>/dev/null)" = "$SAMPLE_TEXT" ] || fail "the text sample did not write its text"
    [ "$(wc -c <"$TEXT" 2>/dev/null)" -eq ${#SAMPLE_TEXT} ] || fail "the saved text is not the text alone"
    if [ -s "$FILES/red.png" ]; then
        [ "$("$PNG_PROBE" "$FILES/red.png" | head -1)" = "100x100" ] || fail "the saved PNG is not 100 x 100"
        probe saved-png "$FILES/red.png" "0 0=255 0 0" "99 99=255 0 0" "50 50=255 0 0"
        cmp -s "$FILES/red.png" "$FILES/red-again.png" || fail "two saves of the PNG differ"
    else
        fail "the PNG sample wrote nothing"
    fi
    [ ! -e /nonexistent-folder/sample.txt ] || fail "a save into a missing folder made a file"
    expect_line "host: open url https://kolvi.example/file-dialogs: logged"
    if [ -s "$WORK/dialogs.png" ]; then
        # The raw image (450..550, 380..480) shows the opened PNG, the background around it.
        probe opened-image "$WORK/dialogs.png" "500 430=255 0 0" "451 381=255 0 0" "440 430=51 51 64"
        # The answer label beside the buttons and the read text are drawn.
        [ "$(ink "$WORK/dialogs.png" 270 22 500 42 "51 51 64")" -gt 20 ] || fail "no answer shown beside the buttons"
        [ "$(ink "$WORK/dialogs.png" 320 250 600 270 "51 51 64")" -gt 20 ] || fail "no read text shown"
    else
        fail "no screenshot of the samples"
    fi
    [ -s "$WORK/link.png" ] || fail "no screenshot of the link window"
fi

# The test screen lays itself out for 800 x 600: on a 1600 x 1200 screen everything is drawn at
# twice its size, so the first button (20..247 x 20..44 at 800 x 600) spans 40..494 x 40..88.
cat >"$WORK/large.ks" <<SCRIPT
wait log "[FileDialogs] ready" max 300
wait 2
screenshot $WORK/large.png
wait 1
quit
SCRIPT
if run large 0 --bundle "$APP" --home "$WORK/large-home" --screen 1600x1200@1 --script "$WORK/large.ks"; then
    if [ -s "$WORK/large.png" ]; then
        probe doubled-button "$WORK/large.png" "268 64=100 100 100" "480 64=100 100 100" "44 84=100 100 100" \
            "30 64=51 51 64" "268 92=51 51 64"
    else
        fail "no screenshot of the test screen at 1600 x 1200"
    fi
fi

finish_cases "all file dialog cases passed"
