#!/usr/bin/env bash
# End-to-end test of the disk-space demonstration on its bundle (content/DiskSpaceDemoBundle):
# the demo doubles its text buffer every frame up to three million characters, then writes it
# to a test file under the persistent data path (the home's Documents folder), prints the free,
# used and total space before, with and after the file into its 3-D text label and the log, and
# deletes the file again. A file left from an earlier run is there before it starts and is gone
# after; the screenshot shows the label's lines. Then a run whose write fails.
# usage: run_diskspacedemo_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/DiskSpaceDemoBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked disk-space demo bundle at $APP"; exit 1; }

cat >"$WORK/disk.ks" <<SCRIPT
wait log "DiskSpaceDemo finished" max 60s
wait 1
screenshot $WORK/figures.png
wait 1
quit
SCRIPT

# A test file an earlier run left behind.
rm -rf "$WORK/home"
mkdir -p "$WORK/home/Documents/DiskSpaceDemo"
echo "left over" >"$WORK/home/Documents/DiskSpaceDemo/test-file.bin"

if run disk 0 --bundle "$APP" --home "$WORK/home" --screen 320x320@1 --script "$WORK/disk.ks"; then
    expect_line "errors=0 exit=0"
    # The figures before the file, the write, the figures with it, the file deleted, the
    # figures after it; then the sequence ends a frame later.
    expect_order "Free space: " "Used space: " "Total space: " "Wrote 5242880 characters to the test file" \
        "Total space: " "Deleted the test file" "Total space: " "DiskSpaceDemo finished"
    expect_count "Free space: " 3
    expect_count "Used space: " 3
    expect_count "Total space: " 3
    expect_no_line "The test file is not there"
    expect_no_line "Total space: -1 MB"
    [ -e "$WORK/home/Documents/DiskSpaceDemo/test-file.bin" ] && fail "the test file is still there"
    if [ -s "$WORK/figures.png" ]; then
        # The label's white lines down the top left of the dark screen, none on the right half's bottom.
        [ "$(ink "$WORK/figures.png" 0 0 200 140 "26 26 38")" -gt 40 ] || fail "no figures on the label"
        [ "$(ink "$WORK/figures.png" 240 240 318 318 "26 26 38")" -eq 0 ] || fail "the label spills to the bottom right"
    else
        fail "no screenshot of the figures"
    fi
fi

# Where the test folder should be lies a plain file: the write fails, is told as an error, and
# the sequence goes on to say the file is not there before its last figures.
rm -rf "$WORK/blocked-home"
mkdir -p "$WORK/blocked-home/Documents"
echo "not a folder" >"$WORK/blocked-home/Documents/DiskSpaceDemo"
if run blocked 0 --bundle "$APP" --home "$WORK/blocked-home" --screen 320x320@1 --script "$WORK/disk.ks"; then
    expect_order "Total space: " "DiskSpaceDemo: the test file was not written" "Wrote 5242880 characters" \
        "Total space: " "The test file is not there" "Total space: " "DiskSpaceDemo finished"
    expect_count "Total space: " 3
    expect_no_line "Deleted the test file"
    [ "$(cat "$WORK/blocked-home/Documents/DiskSpaceDemo")" = "not a folder" ] || fail "the file in the way changed"
fi

finish_cases "all disk-space demonstration cases passed"
