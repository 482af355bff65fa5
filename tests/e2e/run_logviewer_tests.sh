#!/usr/bin/env bash
# End-to-end test of the in-app log viewer on the LogViewer bundle (content/LogViewerBundle):
# the demo floods the log from the main thread and from a worker thread (warnings and errors
# among them), one finger draws a circle that opens the viewer, and a tap on a row selects it
# and shows its stack panel. The screenshots show the toolbar's counts, the rows with their
# type's icon colour (message, warning, error) on alternating row backgrounds, the selected row
# and its message in the stack panel. The screen is 1024 x 1280 (portrait) at scale 1, where the
# viewer's hooks choose a unit size of 48 and no stored size replaces it: the toolbar is y 0-96,
# rows are 48 high from y 96, the stack panel is y 960-1232.
# The home's preferences hide the toolbar's eight optional buttons, as the information page
# would, so the filter groups with their counts fit across the screen.
# A copy of the bundle whose viewer stores a memory cap of 0 MB, which cannot hold one entry:
# the viewer refuses it with one warning and keeps its own cap of 20 MB.
# usage: run_logviewer_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE DAMAGE_FILE
set -u
PLAYER=$1
APP=$2/LogViewerBundle.app
WORK=$3
PNG_PROBE=$4
DAMAGE=$5
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked LogViewer bundle at $APP"; exit 1; }

mkdir -p "$WORK/home/Library/Preferences"
printf '{"viewerToolbarClearOnSceneLoad":0,"viewerToolbarTime":0,"viewerToolbarScene":0,"viewerToolbarMemory":0,%s}\n' \
    '"viewerToolbarFps":0,"viewerToolbarSearch":0,"viewerToolbarCopy":0,"viewerToolbarSave":0' \
    >"$WORK/home/Library/Preferences/com.kolvi.logviewer.json"

# A circle of radius 150 around the screen's centre, drawn in 24 moves of two frames each.
circle=$(awk 'BEGIN { for (i = 1; i <= 24; i++) { a = 6.2831853 * i / 24;
    printf "move 1 %d %d over 2\n", 512 + 150 * cos(a), 640 + 150 * sin(a) } }')
cat >"$WORK/viewer.ks" <<SCRIPT
wait log "[LogViewer] arrived" max 60s
down 1 662 640
$circle
wait log "[LogViewer] opened" max 300
up 1
wait 2
screenshot $WORK/open.png
wait 1
tap 400 168
wait log "[LogViewer] selected" max 300
wait 2
screenshot $WORK/selected.png
wait 1
quit
SCRIPT
if run viewer 0 --bundle "$APP" --home "$WORK/home" --screen 1024x1280@1 --script "$WORK/viewer.ks"; then
    # Every warning and error of the start (20 each), the update (100 each) and the worker
    # thread (100 each) reached the viewer; the plain messages add the scene's own lines.
    grep -qE '^\[LogViewer\] arrived messages=2[0-9][0-9] warnings=220 errors=220' "$out" ||
        fail "the viewer's counts on arrival are not 220 warnings and 220 errors"
    expect_count "[LogViewer] opened" 1
    # Row 1 (y 144-192) is the scene loader's line.
    expect_line "[LogViewer] selected [SceneLoader] after first scene"
    expect_no_line "Exception"
    if [ -s "$WORK/open.png" ]; then
        # Rows 3, 4 and 5 are the demo's first message, warning and error: each row's icon in its
        # type's colour, the row's own background left of it (odd rows lighter than even ones).
        probe open "$WORK/open.png" \
            "24 264=235 235 235" "24 312=255 200 0" "24 360=230 40 40" \
            "3 264=40 43 52" "3 312=28 30 36" "3 360=40 43 52"
        # The toolbar's filter groups show their counts as text on their backgrounds.
        [ "$(ink "$WORK/open.png" 360 16 920 80 "70 100 160")" -ge 40 ] ||
            fail "open: no count text in the toolbar's filter groups"
        # Nothing is selected yet: the stack panel is an empty panel.
        [ "$(ink "$WORK/open.png" 0 966 920 1226 "28 30 36")" -eq 0 ] || fail "open: the stack panel is not empty"
    else
        fail "no screenshot of the open viewer"
    fi
    if [ -s "$WORK/selected.png" ]; then
        # The selected row takes the selection colour; the stack panel shows its message.
        probe selected "$WORK/selected.png" "3 168=36 84 160" "3 216=28 30 36"
        [ "$(ink "$WORK/selected.png" 0 966 920 1226 "28 30 36")" -ge 40 ] ||
            fail "selected: the stack panel shows no text"
    else
        fail "no screenshot of the selected row"
    fi
fi

# Under the cap of 0 every record cleared the store and logged that it did, and that notice,
# stored in turn, cleared it again: hundreds of times a frame, and the counts never arrived.
capped="$WORK/capped.app"
cp -r "$APP" "$capped"
if "$DAMAGE" "$capped/Data/level0" field "Log Viewer" MonoBehaviour memoryCapMB 0 >"$WORK/capped.damage" 2>&1; then
    cat >"$WORK/capped.ks" <<SCRIPT
wait log "[LogViewer] arrived" max 60s
quit
SCRIPT
    if run capped 0 --bundle "$capped" --home "$WORK/capped-home" --screen 1024x1280@1 --script "$WORK/capped.ks"; then
        grep -qE '^\[LogViewer\] arrived messages=2[0-9][0-9] warnings=220 errors=220' "$out" ||
            fail "the viewer's counts on arrival are not 220 warnings and 220 errors"
        expect_count "Log viewer: a memory cap of 0 MB cannot hold one entry; the cap stays at 20.0 MB." 1
        expect_no_line "passed its memory cap"
    fi
else
    case=capped
    out="$WORK/capped.damage"
    fail "cannot store a memory cap of 0 in the bundle's viewer"
fi
rm -rf "$capped"

finish_cases "all log viewer cases passed"
