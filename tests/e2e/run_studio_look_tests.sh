#!/usr/bin/env bash
# What a person sees of the studio, at 1920 x 1080 at scale 1 and at 1024 x 768 at scale 2 (4:3,
# a 2048 x 1536 picture): screenshots of the home screen, the drawing screen, the colour picker, the export
# (resolution) panel, a project file that does not open and the quit panel, and the controls probe (`check-controls`): every
# control of the loaded scenes shows an icon or a text, every shown one lies inside the screen at
# both sizes, and its list is in the log.
# usage: run_studio_look_tests.sh PLAYER BUNDLES_DIR WORKDIR
set -u
PLAYER=$1
APP=$2/Studio.app
WORK=$3
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked studio bundle at $APP"; exit 1; }

# Not a project: a file of text.
printf 'not a project\n' >"$WORK/broken.kolvi"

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
        for f in home drawing colour-picker export failed-open quit; do
            [ -s "$shots/$f.png" ] || fail "$name: no screenshot $f.png"
        done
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
        expect_line "errors=0"
    fi
done
finish_cases "all studio look cases passed"
