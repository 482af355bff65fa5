#!/usr/bin/env bash
# End-to-end tests of the studio's video export on a 100-frame project that the tests write
# (kolvi_make_project), at 480 x 270 on a 1920 x 1080 screen: the export panel shows which
# frame it records of how many, the log says "[Export] progress N/M" along the way, and the
# panel's cancel ends an export without a video: no MP4 is left under the export's name, and
# an earlier export of that name stays as it was. Every step waits for the program's own line.
# usage: run_export_tests.sh PLAYER BUNDLES_DIR WORKDIR MAKE_PROJECT MP4_PROBE
set -u
PLAYER=$1
APP=$2/Studio.app
WORK=$3
MAKE_PROJECT=$4
MP4_PROBE=$5
source "$(dirname "$0")/player_test_lib.sh"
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
quit
SCRIPT
if run export 0 --bundle "$APP" --home "$HOME_DIR" --screen 1920x1080@1 --script "$WORK/export.ks"; then
    expect_line "errors=0"
    expect_order "[Export] progress 0/100" "[Export] cancelling" "[Export] cancelled" "[Export] started 480x270" \
        "[Export] progress 0/100" "[Export] progress 100/100" "[Export] finished" "[Picker] exported" \
        "[Export] started 480x270" "[Export] cancelling" "[Export] cancelled"
    expect_count "[Picker] exported" 1
    expect_count "[Export] finished" 1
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
fi

finish_cases "all export cases passed"
