#!/usr/bin/env bash
# End-to-end tests of the studio application's boot and home screens on the studio bundle
# (content/Studio) at 1920 x 1080: the boot scene (an orange splash) loads the home screen
# after 2 s; the gallery shows 6 items a page in a 3 x 2 grid (centres at x 440, 960, 1480
# and y 400, 730): the new-project tile, then the user's projects, newest first, then the ten
# built-in samples, each playing a preview of frames 0, 2, 4 of its six (0.168 s a picture).
# Every step waits for the program's own line ("[Home] ...", "[Studio] ...", "host: ...").
# usage: run_home_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/Studio.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked studio bundle at $APP"; exit 1; }

ORANGE="242 140 51"
TILE="229 229 229"
SPARK="255 229 76"
BACKGROUND="41 46 61"
WHITE="255 255 255"
RED_SAMPLE="230 40 40"
POPUP="25 25 36"
KEEP="97 97 97"
DELETE="216 51 51"
RESET_GREEN="51 204 76"
RESET_BLUE="51 76 229"

# red_in_column IMAGE X Y0 Y1: whether a red pixel shows at x X between rows Y0 and Y1 (a
# stroke crossing the column; scaled down in a tile it is a few pixels thick and blended).
red_in_column() {
    local args=() y
    for y in $(seq "$3" "$4"); do args+=("$2" "$y"); done
    "$PNG_PROBE" "$1" "${args[@]}" 2>/dev/null | awk -F'[= ]' '$2 > 200 && $3 < 130 && $4 < 130 { found = 1 } END { exit !found }'
}

# Which of sample 1's three preview pictures a screenshot shows: its circle sits at x 817,
# 931 or 1045 of row 399 (the tile at the top middle).
preview_of() {
    local got
    got=$("$PNG_PROBE" "$1" 817 399 931 399 1045 399 2>&1) || { echo "?"; return; }
    local i=0 line
    while read -r line; do
        case "$line" in
        *"=$RED_SAMPLE "*) echo "$i"; return ;;
        *,*=*) i=$((i + 1)) ;;
        esac
    done <<<"$got"
    echo "none"
}

# Boot, home, a preview that moves on (the home screen runs at 60 frames a second: a picture
# lasts 10 or 11 frames, so shots 5 and 11 frames after one shows straddle the next), a swipe to page 2 and back with the arrow.
cat >"$WORK/home.ks" <<SCRIPT
wait log "[Home] boot data version 29"
screenshot $WORK/01-boot.png
wait log "[Home] StudioSampleNum_1 shows picture 1 of 3" max 60s
wait 4
screenshot $WORK/02-home.png
wait 6
screenshot $WORK/03-home-6-frames-later.png
down 1 1500 560
move 1 600 560 over 8
up 1
wait log "[Home] page 2 shown"
screenshot $WORK/04-page2.png
tap-object "Home Canvas/PreviousPage"
wait log "[Home] page 1 shown"
screenshot $WORK/05-page1.png
wait 1
quit
SCRIPT
if run home 0 --bundle "$APP" --home "$WORK/home-home" --screen 1920x1080@1 --script "$WORK/home.ks"; then
    for f in 01-boot 02-home 03-home-6-frames-later 04-page2 05-page1; do
        [ -s "$WORK/$f.png" ] || fail "no screenshot $f.png"
    done
    probe boot "$WORK/01-boot.png" "960 540=$ORANGE" "100 100=$ORANGE"
    # The new-project tile at the top left, sample 1's tile border beside it.
    probe home "$WORK/02-home.png" "440 330=$ORANGE" "765 400=$TILE" "1285 730=$TILE"
    a=$(preview_of "$WORK/02-home.png")
    b=$(preview_of "$WORK/03-home-6-frames-later.png")
    case "$a$b" in
    *none* | *"?"*) fail "sample 1 shows no preview picture: $a then $b" ;;
    *) [ "$a" != "$b" ] || fail "sample 1's preview did not change in 6 frames (picture $a)" ;;
    esac
    # Page 2 starts with sample 6 where the new-project tile was; its turn played reveal groups
    # 0..2 through their animators (group 0's spark at the top left, hidden on the first page).
    probe page2 "$WORK/04-page2.png" "245 400=$TILE" "60 70=$SPARK"
    probe home-sparks "$WORK/02-home.png" "60 70=$BACKGROUND"
    probe page1 "$WORK/05-page1.png" "245 400=$ORANGE"
    expect_order "[Home] boot data version 29" "[Home] boot loads Home" "[Home] ready items=11 pages=2 visits=1" \
        "[Home] page 2 of 2" "[Home] page 2 shown" "[Home] page 1 of 2" "[Home] page 1 shown"
    expect_line "errors=0"
fi

# At 4:3 (1024 x 768 at scale 2, a 2048 x 1536 picture) the canvas scaler (match 0.5) scales the
# 1920 x 1080 layout by 1.23 into a canvas 1663 units wide: the side controls keep to the
# screen's edges instead of running past them.
BUTTON="76 89 114"
cat >"$WORK/home43.ks" <<SCRIPT
wait log "[Home] StudioSampleNum_1 shows picture 1 of 3" max 60s
wait 4
screenshot $WORK/home-4x3.png
wait 1
quit
SCRIPT
if run home-4x3 0 --bundle "$APP" --home "$WORK/home-4x3" --screen 1024x768@2 --script "$WORK/home43.ks"; then
    if [ -s "$WORK/home-4x3.png" ]; then
        # Each row: a control, a pixel just inside its outer end, the screen's edge pixel on that row.
        while read -r control inside edge; do
            near "$WORK/home-4x3.png" ${inside/,/ } $BUTTON 3 || fail "4:3: $control does not reach $inside"
            probe "4:3 $control" "$WORK/home-4x3.png" "${edge/,/ }=$BACKGROUND"
        done <<'ROWS'
ComposeAttachTwo 90,207 1,207
ComposeWithFile 90,325 1,325
RateApp 102,1328 1,1328
Website 1945,1328 2046,1328
NextPage 2025,798 2046,798
ROWS
    else
        fail "no screenshot home-4x3.png"
    fi
    expect_line "errors=0"
fi

# The new-project tile opens the studio; a stroke is drawn and the studio's home button saves
# the project and, through its scene loader (unused assets unloaded, the home scene loaded in the
# background), brings the gallery back with the edited frame's picture flying into it: the new
# project's tile (Project0, the second item, top middle) carries the stroke. This case, the
# second run and the delete case on its home run at 960 x 540 (a quarter of the pixels; the
# layout, tiles and strokes at half their 1920 x 1080 places).
cat >"$WORK/trip.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
down 1 350 225
move 1 450 225 over 10
up 1
wait log "[Studio] stroke 1 ended"
tap-object "UI Canvas/GoHome"
wait log "[Home] return flight"
screenshot $WORK/06-flight.png
wait log "[Home] project Project0 previews 1 of 1"
wait log "[Home] return done"
wait 2
screenshot $WORK/07-back.png
tap-object "Home Canvas/Gallery/Project0"
wait log "[Home] open project Project0"
wait log "Documents/Project0.kolvi frames=1"
wait log "[Studio] ready"
screenshot $WORK/08-reopened.png
wait 1
quit
SCRIPT
if run trip 0 --bundle "$APP" --home "$WORK/home-trip" --screen 960x540@1 --script "$WORK/trip.ks"; then
    expect_order "[Home] new project" "[Home] opening Studio" "[Intro] done mode=Mode:New" "[Studio] ready" "[Project] saved Project0.kolvi frames=1 new" \
        "[Home] going home" "[Home] loading Home in the background" "[Home] ready items=12 pages=2 visits=2" \
        "[Home] return done"
    # The frame being edited covers the screen as the flight starts: its stroke shows (at the
    # canvas's place scaled to the screen) and none of the studio around the canvas does.
    [ -s "$WORK/06-flight.png" ] && probe flight "$WORK/06-flight.png" "300 202=255 0 0" "400 225=$WHITE" \
        "20 20=$WHITE" "940 20=$WHITE" "480 520=$WHITE"
    # The project's tile took sample 1's place; sample 1 moved right.
    [ -s "$WORK/07-back.png" ] && probe back "$WORK/07-back.png" "220 165=$ORANGE" "642 200=$TILE"
    [ -s "$WORK/07-back.png" ] && { red_in_column "$WORK/07-back.png" 456 183 190 || fail "the new tile does not show the stroke"; }
    [ -s "$WORK/home-trip/Documents/Project0.kolvi" ] || fail "no project file Project0.kolvi"
    # The tile opens the project: its frame, with the stroke, is on the canvas.
    [ -s "$WORK/08-reopened.png" ] && probe reopened "$WORK/08-reopened.png" "400 225=255 0 0" "400 300=$WHITE"
    expect_line "errors=0"
fi

# A second run on the same home lists the project again, its tile showing the stroke.
cat >"$WORK/trip2.ks" <<SCRIPT
wait log "[Home] project Project0 previews 1 of 1" max 60s
wait 4
screenshot $WORK/09-second-run.png
wait 1
quit
SCRIPT
if run trip2 0 --bundle "$APP" --home "$WORK/home-trip" --screen 960x540@1 --script "$WORK/trip2.ks"; then
    expect_order "[Home] ready items=12 pages=2 visits=3" "[Home] project Project0 previews 1 of 1"
    [ -s "$WORK/09-second-run.png" ] && { red_in_column "$WORK/09-second-run.png" 456 183 190 ||
        fail "the project's tile does not show the stroke in the second run"; }
    # The last save's date stands whole above the old-project button, none of it at the
    # screen's bottom edge below the button row.
    expect_line "[Home] legacy last saved "
    [ "$(ink "$WORK/09-second-run.png" 210 458 450 476 "$BACKGROUND")" -ge 20 ] || fail "no last-saved date"
    [ "$(ink "$WORK/09-second-run.png" 210 520 450 539 "$BACKGROUND")" -eq 0 ] ||
        fail "the last-saved date reaches the screen's bottom edge"
    expect_line "errors=0"
fi

# The project tile's delete button asks first: the question grows in place at the pop-up's
# origin (screen centre) after a short pause while the tile wobbles. "Keep it" shrinks the
# question away and stills the tile, which stays with its file; "Delete" shrinks it away too
# and deletes the tile's project (its file goes, the tile leaves the gallery).
rm -rf "$WORK/home-delete"
cp -r "$WORK/home-trip" "$WORK/home-delete"
cat >"$WORK/delete.ks" <<SCRIPT
wait log "[Home] project Project0 previews 1 of 1" max 60s
wait 2
tap-object "Home Canvas/Gallery/Project0/Delete"
wait log "[Home] popup opened Delete Popup" max 200
wait 2
screenshot $WORK/delete-asked.png
tap-object "Home Canvas/Delete Popup/Cancel"
wait log "[Home] popup closed Delete Popup" max 200
wait 2
screenshot $WORK/delete-kept.png
tap-object "Home Canvas/Gallery/Project0/Delete"
wait log "[Home] popup opened Delete Popup" max 200
wait 2
tap-object "Home Canvas/Delete Popup/Confirm"
wait log "[Home] popup closed Delete Popup" max 200
wait log "[Home] deleted Project0" max 300
wait 2
screenshot $WORK/deleted.png
wait 1
quit
SCRIPT
if run delete 0 --bundle "$APP" --home "$WORK/home-delete" --screen 960x540@1 --script "$WORK/delete.ks"; then
    expect_order "[Home] delete requested Project0" "[Home] popup opened Delete Popup" \
        "[Home] popup closed Delete Popup" "[Home] delete requested Project0" "[Home] popup opened Delete Popup" \
        "[Home] popup closed Delete Popup" "[Home] deleted Project0"
    expect_count "[Home] deleted Project0" 1
    [ -s "$WORK/delete-asked.png" ] && probe delete-asked "$WORK/delete-asked.png" "300 280=$POPUP" \
        "325 330=$KEEP" "505 330=$DELETE"
    [ -s "$WORK/delete-kept.png" ] && probe delete-kept "$WORK/delete-kept.png" "300 280=$BACKGROUND"
    [ -s "$WORK/delete-kept.png" ] && { red_in_column "$WORK/delete-kept.png" 456 183 190 ||
        fail "the kept project's tile does not show its stroke"; }
    [ -s "$WORK/deleted.png" ] && probe deleted "$WORK/deleted.png" "300 280=$BACKGROUND"
    [ -s "$WORK/deleted.png" ] && red_in_column "$WORK/deleted.png" 456 183 190 && fail "the deleted project's tile still shows"
    [ ! -e "$WORK/home-delete/Documents/Project0.kolvi" ] || fail "the deleted project's file is still there"
    expect_line "errors=0"
fi

# A delete the file system refuses keeps the project: the tile shrinks, grows back and stays
# with its stroke, the log says why once it is back, and the file is still there. The file is made immutable
# (which stops root too); where that cannot be set, a read-only folder stops anyone else.
chattr -R -i "$WORK/home-undeletable" 2>/dev/null
rm -rf "$WORK/home-undeletable"
cp -r "$WORK/home-trip" "$WORK/home-undeletable"
locked="$WORK/home-undeletable/Documents/Project0.kolvi"
unlock() { chattr -i "$locked" 2>/dev/null; chmod u+w "$WORK/home-undeletable/Documents"; }
if chattr +i "$locked" 2>/dev/null || { [ "$(id -u)" != 0 ] && chmod a-w "$WORK/home-undeletable/Documents"; }; then
    cat >"$WORK/undeletable.ks" <<SCRIPT
wait log "[Home] project Project0 previews 1 of 1" max 60s
wait 2
tap-object "Home Canvas/Gallery/Project0/Delete"
wait log "[Home] popup opened Delete Popup" max 200
wait 2
tap-object "Home Canvas/Delete Popup/Confirm"
wait log "[Home] could not delete Project0" max 300
wait 2
screenshot $WORK/undeletable.png
wait 1
quit
SCRIPT
    if run undeletable 0 --bundle "$APP" --home "$WORK/home-undeletable" --screen 960x540@1 --script "$WORK/undeletable.ks"; then
        expect_line "[Home] could not delete Project0: "
        expect_count "[Home] deleted Project0" 0
        if [ -s "$WORK/undeletable.png" ]; then
            red_in_column "$WORK/undeletable.png" 456 183 190 || fail "the project that could not be deleted left the gallery"
            # Level, as the kept tile of the delete case stands: its edges match that one's (all but
            # its delete button's corner, which shows the button's own press state).
            if [ -s "$WORK/delete-kept.png" ]; then
                edges=()
                for x in $(seq 384 4 576); do edges+=("$x" 254 "$x" 255 "$x" 256); done
                for x in $(seq 408 4 576); do edges+=("$x" 144 "$x" 145 "$x" 146); done
                for y in $(seq 172 4 252); do edges+=(379 "$y" 380 "$y" 381 "$y"); done
                for y in $(seq 148 4 252); do edges+=(578 "$y" 579 "$y" 580 "$y"); done
                tilted=$("$(dirname "$PNG_PROBE")/kolvi_png_compare" "$WORK/delete-kept.png" "$WORK/undeletable.png" \
                    "${edges[@]}" 2>&1 | grep -c differs)
                [ "$tilted" -eq 0 ] || fail "the tile that could not be deleted stands crooked ($tilted edge pixels)"
            fi
        else
            fail "no screenshot of the gallery after the refused delete"
        fi
        [ -e "$locked" ] || fail "the undeletable project's file is gone"
        expect_line "errors=0"
    fi
    unlock
else
    echo "SKIP undeletable: cannot lock a file here"
fi

# A first-time user's first new project plays the demonstration: the pointer draws two strokes,
# adds a frame, duplicates it and plays the three frames; at its end the editor is a blank
# one-frame project again and takes the user's strokes. At 480 x 270 (a sixteenth of the pixels
# to draw over the demonstration's 1,150 frames, and a screen other than the layout's own: the
# canvas covers 80..400 x 45..225) the steps land where they do at 1920 x 1080, quartered.
mkdir -p "$WORK/home-demo/Library/Preferences"
version=$(grep -o '"requiredDataVersion": *[0-9]*' "$(dirname "$0")/../../content/Studio/Boot.scene.json" | grep -o '[0-9]*$')
printf '{"DataVersion":%s}\n' "$version" >"$WORK/home-demo/Library/Preferences/com.kolvi.studio.json"
cat >"$WORK/demo.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Demo] playing frames=3" max 3000
wait log "[Studio] playing frame 3"
screenshot $WORK/10-demo-playing.png
wait log "[Demo] ended" max 3000
wait log "[Demo] editor restored frames=1"
down 1 175 112
move 1 225 112 over 10
up 1
wait log "[Studio] stroke 1 ended"
wait 1
quit
SCRIPT
if run demo 0 --bundle "$APP" --home "$WORK/home-demo" --screen 480x270@1 --script "$WORK/demo.ks"; then
    # Its start makes the strip anew, before the first step.
    expect_order "[Intro] done mode=Mode:New demonstration" "[Demo] started steps=16" "[Studio] strip built items=1" \
        "[Demo] step 2 StrokeStart" \
        "[Studio] stroke 1 began" "[Studio] captured frame 1 live strokes=0" "[Demo] committed frame 1" \
        "[Studio] add frame: done frame=2/2" "[Studio] captured frame 2 live strokes=0" "[Demo] committed frame 2" \
        "[Studio] duplicate: done frame=3/3" "[Studio] previous frame: done frame=2/3" \
        "[Demo] playing frames=3" "[Studio] playing frame 3" "[Demo] ended" "[Demo] editor restored frames=1" \
        "[Studio] stroke 1 began"
    # The pointer's hand is a UI image showing the sprite its animator plays on a hidden renderer.
    expect_line "[Panels] Pointer shows HandSpriteA"
    expect_line "[Panels] Pointer shows HandSpriteB"
    # Frame 3 (a copy of frame 2) plays, in its own colours under the clear shade that takes
    # touches while it plays: the second stroke, near the step at (200, 150), shows and the
    # first one, through (240, 107), does not.
    if [ -s "$WORK/10-demo-playing.png" ]; then
        red_in_column "$WORK/10-demo-playing.png" 200 146 165 || fail "frame 3 does not show the second stroke"
        probe demo "$WORK/10-demo-playing.png" "240 107=255 255 255"
    fi
    grep -q '"NewProjectsOpened": *1' "$WORK/home-demo/Library/Preferences/com.kolvi.studio.json" ||
        fail "the new-project counter was not counted"
    expect_line "errors=0"
fi

# The eyedropper marker: dragged from the screen centre over a blue stroke it shows blue in its
# sampled square, and accepting hands blue to the drawing tools (the next stroke is blue); each
# frame it logs where it samples.
cat >"$WORK/marker.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready"
tap-object SelectSwatch1
wait log "[Studio] colour 0 0 255"
down 1 350 350
move 1 450 350 over 10
up 1
wait log "[Studio] stroke 1 ended"
tap-object SelectSwatch0
wait log "[Studio] colour 255 0 0"
tap-object StartEyedropper
wait log "[Studio] eyedropper open"
wait 2
down 1 480 270
move 1 400 350 over 10
up 1
wait log "[Studio] marker colour 0 0 255"
wait 2
screenshot $WORK/09-marker.png
tap-object "UI Canvas/Eyedropper Panel/AcceptMarker"
wait log "[Studio] eyedropper picked"
down 1 350 200
move 1 450 200 over 10
up 1
wait log "[Studio] stroke 2 ended"
wait 1
quit
SCRIPT
if run marker 0 --bundle "$APP" --home "$WORK/home-marker" --screen 960x540@1 --script "$WORK/marker.ks"; then
    # The sampled square (32 x 32 about the finger at this size; its accept dot at the top right)
    # over white canvas above the stroke.
    [ -s "$WORK/09-marker.png" ] && probe marker "$WORK/09-marker.png" "408 342=0 0 255" "390 360=0 0 255" \
        "400 300=$WHITE"
    expect_order "[Studio] marker colour 0 0 255" "[Studio] marker accepted 0 0 255" \
        "[Studio] eyedropper picked 0 0 255" "[Studio] stroke 2 began colour=0 0 255"
    # Each frame it samples, the marker logs the screen point it samples at: after the drag, the
    # finger's pixel (400, 540 - 350), which the 0.5 canvas scale maps back to itself.
    expect_order "[Studio] eyedropper open" "[Studio] marker samples at 480 270 0" \
        "[Studio] marker samples at 400 190 0" "[Studio] marker accepted 0 0 255"
    expect_line "errors=0"
fi

# Stopped in the middle of its first stroke, the demonstration ends at once: the stroke goes,
# the editor is a blank one-frame project again and takes the user's stroke.
mkdir -p "$WORK/home-stop/Library/Preferences"
printf '{"DataVersion":%s}\n' "$version" >"$WORK/home-stop/Library/Preferences/com.kolvi.studio.json"
cat >"$WORK/stop.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Demo] step 3 Point1" max 3000
tap-object "Demo Canvas/Demo Overlay/StopDemo"
wait log "[Demo] stopped"
wait log "[Demo] editor restored frames=1"
down 1 350 225
move 1 450 225 over 10
up 1
wait log "[Studio] stroke 1 ended"
wait 2
screenshot $WORK/12-after-stop.png
wait 1
quit
SCRIPT
if run stop 0 --bundle "$APP" --home "$WORK/home-stop" --screen 960x540@1 --script "$WORK/stop.ks"; then
    expect_order "[Demo] step 3 Point1" "[Demo] stopped" "[Demo] editor restored frames=1" "[Studio] stroke 1 ended"
    expect_no_line "[Demo] step 4"
    expect_no_line "[Demo] ended"
    # At 960 x 540 (the steps of 1920 x 1080 halved): the user's stroke along y 225 shows; the
    # demonstration's stroke, begun at (270, 210), does not.
    [ -s "$WORK/12-after-stop.png" ] && probe stop "$WORK/12-after-stop.png" "400 225=255 0 0" "270 210=$WHITE"
    expect_line "errors=0"
fi

# The legacy project (the fixed-name plain-JSON file of the first versions, here sample 1's
# record) gets its button on the home screen: the last save's date from the preferences, a
# flip-book of its frames 0, 2 and 4, and a tap opens it in the studio.
mkdir -p "$WORK/home-legacy/Documents" "$WORK/home-legacy/Library/Preferences"
cp "$(dirname "$0")/../../content/Studio/Samples/StudioSampleNum_1.json" "$WORK/home-legacy/Documents/project.json"
printf '{"DataVersion":%s,"NewProjectsOpened":2,"LastSavedTime":"2026-12-19T17:13:25+01:00"}\n' "$version" \
    >"$WORK/home-legacy/Library/Preferences/com.kolvi.studio.json"
cat >"$WORK/legacy.ks" <<SCRIPT
wait log "[Home] ready" max 60s
wait log "[Home] legacy project previews 3 of 6"
wait 4
tap-object "Home Canvas/OpenLegacy"
wait log "[Home] open legacy project"
wait log "[Studio] ready"
screenshot $WORK/11-legacy.png
wait 1
quit
SCRIPT
if run legacy 0 --bundle "$APP" --home "$WORK/home-legacy" --screen 960x540@1 --script "$WORK/legacy.ks"; then
    expect_order "[Home] legacy last saved 19 Dec 2026 17:13" "[Home] legacy project previews 3 of 6" \
        "[Home] open legacy project" "[Project] opened $WORK/home-legacy/Documents/project.json frames=6"
    # Its first frame on the canvas: sample 1's red circle at the left.
    [ -s "$WORK/11-legacy.png" ] && probe legacy "$WORK/11-legacy.png" "240 270=230 40 40"
    expect_line "errors=0"
fi
# Without the file the button stays off and shows its placeholder.
grep -q "\[Home\] legacy project none" "$WORK/home.log" || { out=$WORK/home.log; case=legacy-none; fail "no placeholder line"; }

# A project file picked on the home screen opens in the studio. Closed with nothing chosen, the
# picker leaves the preferences as they were and the home screen's notice says so. A picked
# file's import mode and path are stored before the studio scene loads, which opens the file
# through them. The buttons that pick still answer after a trip to the studio and back (each
# scene's bridge takes over from the one before it).
rm -rf "$WORK/home-import"
cp "$WORK/home-trip/Documents/Project0.kolvi" "$WORK/Picked.kolvi" 2>/dev/null
cat >"$WORK/import-cancel.ks" <<SCRIPT
wait log "[Home] ready" max 60s
answer
tap-object "Home Canvas/ImportProject"
wait log "[Home] notice: No project opened"
screenshot $WORK/import-cancelled.png
wait 1
quit
SCRIPT
if run import-cancel 0 --bundle "$APP" --home "$WORK/home-import" --screen 960x540@1 --script "$WORK/import-cancel.ks"; then
    expect_order "[Picker] pick granted" "[Picker] pick cancelled" "[Home] notice: No project opened"
    [ -s "$WORK/import-cancelled.png" ] && probe import-notice "$WORK/import-cancelled.png" "300 435=$POPUP"
    ! grep -q "ImportPath" "$WORK/home-import/Library/Preferences/com.kolvi.studio.json" ||
        fail "a cancelled pick stored an import path"
    expect_line "errors=0"
fi
cat >"$WORK/import.ks" <<SCRIPT
wait log "[Home] ready" max 60s
answer $WORK/Picked.kolvi
tap-object "Home Canvas/ImportProject"
wait log "[Picker] opening $WORK/Picked.kolvi in the studio"
wait log "[Project] opened $WORK/Picked.kolvi frames=1"
wait log "[Studio] ready"
screenshot $WORK/imported.png
tap-object "UI Canvas/GoHome"
wait log "[Home] return done"
answer
tap-object "Home Canvas/ImportProject"
wait log "[Home] notice: No project opened"
tap-object "Home Canvas/Gallery/NewProject"
wait log "[Studio] ready"
answer
tap-object PickProjectFile
wait log "[Studio] toast: No project opened"
wait 1
quit
SCRIPT
if [ -s "$WORK/Picked.kolvi" ] &&
    run import 0 --bundle "$APP" --home "$WORK/home-import" --screen 960x540@1 --script "$WORK/import.ks"; then
    expect_order "[Picker] picked $WORK/Picked.kolvi" "[Home] opening Studio" "[Project] open mode import" \
        "[Project] opened $WORK/Picked.kolvi frames=1" "[Studio] ready" "[Home] return done" "[Picker] pick cancelled" \
        "[Home] notice: No project opened" "[Studio] ready" "[Picker] pick cancelled" "[Studio] toast: No project opened"
    # The picked file's frame, with its stroke, is on the canvas.
    [ -s "$WORK/imported.png" ] && probe imported "$WORK/imported.png" "400 225=255 0 0" "400 300=$WHITE"
    expect_line "errors=0"
fi

# Mail and links write files of the sandbox home. Feedback: an .eml in the outbox to the
# support address with the device model in its body; the support link: a mailto turned into
# the same kind of file. The store page behind the age gate: an adult's year opens it (a line
# of the link log), a minor's year shows the refusal and opens nothing.
cat >"$WORK/mail.ks" <<SCRIPT
wait log "[Home] StudioSampleNum_1 shows picture 0 of 3" max 60s
tap-object "Home Canvas/Feedback"
wait log "[Home] gate shows GateArrow"
# The arrow is chosen at random: a swipe each way, one of them passes (the others are refused)
# and the mail is written in the frame it passes, so the script gives the four swipes a few
# frames rather than waiting for a line that may already have gone by.
down 1 850 282
move 1 100 282 over 6
up 1
wait 3
down 1 100 282
move 1 850 282 over 6
up 1
wait 3
down 1 480 50
move 1 480 500 over 6
up 1
wait 3
down 1 480 500
move 1 480 50 over 6
up 1
wait 10
tap-object "Home Canvas/SupportMail"
wait log "[Home] support mail"
tap-object "Home Canvas/RateApp"
wait log "[Home] age gate open"
tap-object "Age Gate/Panel/Key2"
tap-object "Age Gate/Panel/Key0"
tap-object "Age Gate/Panel/Key2"
tap-object "Age Gate/Panel/Key0"
wait log "[Home] age gate refused 2020"
screenshot $WORK/08-refused.png
tap-object "Age Gate/Panel/Key1"
tap-object "Age Gate/Panel/Key9"
tap-object "Age Gate/Panel/Key8"
tap-object "Age Gate/Panel/Key0"
wait log "[Home] age gate passed"
wait log "[Home] age gate closed"
tap-object "Home Canvas/RateApp"
wait log "[Home] age gate open"
tap-object "Age Gate/Panel/Key2"
tap-object "Age Gate/Panel/Key0"
tap-object "Age Gate/Panel/Key2"
tap-object "Age Gate/Panel/Key0"
wait log "[Home] age gate refused 2020"
tap-object "Age Gate/Panel/CancelGate"
wait log "[Home] age gate closed"
wait log "[Home] age gate refusal hidden" max 120
tap-object "Home Canvas/RateApp"
wait log "[Home] age gate open"
screenshot $WORK/09-reopened.png
wait 1
quit
SCRIPT
if run mail 0 --bundle "$APP" --home "$WORK/home-mail" --device iPad8,1 --screen 960x540@1 --script "$WORK/mail.ks"; then
    outbox="$WORK/home-mail/Outbox"
    mails=$(ls "$outbox"/*.eml 2>/dev/null | wc -l)
    [ "$mails" -eq 2 ] || fail "expected 2 mails in the outbox, found $mails"
    feedback=$(grep -l "^Subject: Studio feedback" "$outbox"/*.eml 2>/dev/null | head -1)
    support=$(grep -l "^Subject: Studio support" "$outbox"/*.eml 2>/dev/null | head -1)
    if [ -z "$feedback" ] || [ -z "$support" ]; then
        fail "no feedback or support mail"
    else
        for m in "$feedback" "$support"; do
            grep -q $'^To: support@kolvi.example\r$' "$m" || fail "$m is not to the support address"
            grep -q "^Device: iPad8,1" "$m" || fail "$m does not name the device model"
            grep -q "^MIME-Version: 1.0" "$m" || fail "$m has no MIME version"
        done
        grep -q "^App: Studio" "$feedback" || fail "the feedback mail does not name the product"
    fi
    [ "$(cat "$outbox/opened-links.log" 2>/dev/null)" = "https://apps.kolvi.example/studio" ] ||
        fail "the link log holds '$(cat "$outbox/opened-links.log" 2>/dev/null)', expected the store page once"
    # The feedback mail only past the swipe gate: one arrow shown, the swipes the other ways
    # refused, and the gallery's page stayed put while the gate was open.
    expect_order "[Home] gate shows GateArrow" "[Home] gate passed GateArrow" "[Home] mail written"
    expect_no_line "[Home] page 2 of 2"
    expect_order "[Home] age gate refused 2020" "[Home] age gate passed 1980" \
        "host: open url https://apps.kolvi.example/studio: logged"
    expect_count "host: open url https://" 1
    # The refusal message over the keypad while the year is refused. A pass or a cancel within
    # its second still hides it, so the gate opens again without it; the cancelled request
    # opens nothing.
    [ -s "$WORK/08-refused.png" ] || fail "no screenshot of the refusal"
    [ -s "$WORK/09-reopened.png" ] || fail "no screenshot of the reopened gate"
    expect_count "[Home] age gate refusal hidden" 2
    expect_line "errors=0"
fi

# On the sixth visit the home screen asks for a review; a link taken while it asks (the
# website button, through the age gate) records that the review prompt was answered.
REVIEW_HOME="$WORK/home-review"
rm -rf "$REVIEW_HOME"
mkdir -p "$REVIEW_HOME/Library/Preferences"
version=$(grep -o '"requiredDataVersion": *[0-9]*' "$(dirname "$0")/../../content/Studio/Boot.scene.json" | grep -o '[0-9]*$')
printf '{"DataVersion":%s,"NewProjectsOpened":2,"VisitCount":5}\n' "$version" >"$REVIEW_HOME/Library/Preferences/com.kolvi.studio.json"
cat >"$WORK/review.ks" <<SCRIPT
wait log "[Home] rating prompt shown" max 60s
wait 2
tap-object "Home Canvas/Website"
wait log "[Home] review link taken"
wait log "[Home] age gate open"
wait 1
quit
SCRIPT
if run review 0 --bundle "$APP" --home "$REVIEW_HOME" --screen 960x540@1 --script "$WORK/review.ks"; then
    expect_order "[Home] rating prompt shown" "[Home] link https://www.kolvi.example/studio" "[Home] review link taken"
    grep -q '"ReviewLinkOpened": *1' "$REVIEW_HOME/Library/Preferences/com.kolvi.studio.json" ||
        fail "the review link was not recorded in the preferences"
    expect_line "errors=0"
fi

# On the eleventh visit the prompt asks again (the second range); "not now" takes it off at once,
# and the next-page arrow the home screen wires itself turns the page.
NOTNOW_HOME="$WORK/home-notnow"
rm -rf "$NOTNOW_HOME"
mkdir -p "$NOTNOW_HOME/Library/Preferences"
printf '{"DataVersion":%s,"NewProjectsOpened":2,"VisitCount":10}\n' "$version" >"$NOTNOW_HOME/Library/Preferences/com.kolvi.studio.json"
cat >"$WORK/notnow.ks" <<SCRIPT
wait log "[Home] rating prompt shown" max 60s
wait 30
screenshot $WORK/notnow-asked.png
tap-object "Home Canvas/Review Prompt/NotNow"
wait log "[Home] rating prompt hidden" max 60
screenshot $WORK/notnow-hidden.png
tap-object "Home Canvas/NextPage"
wait log "[Home] page 2 shown" max 120
wait 1
quit
SCRIPT
if run notnow 0 --bundle "$APP" --home "$NOTNOW_HOME" --screen 960x540@1 --script "$WORK/notnow.ks"; then
    expect_count "[Home] rating prompt shown" 1
    expect_order "[Home] ready items=11 pages=2 visits=11" "[Home] rating prompt hidden" "[Home] page 2 of 2"
    # The prompt's panel between two tiles, then the background behind it in the very next frame.
    if [ -s "$WORK/notnow-asked.png" ]; then
        near "$WORK/notnow-asked.png" 350 280 25 25 36 6 || fail "the review prompt does not show"
    fi
    if [ -s "$WORK/notnow-hidden.png" ]; then
        near "$WORK/notnow-hidden.png" 350 280 41 46 61 6 || fail "the review prompt still shows after not now"
    fi
    expect_line "errors=0"
fi

# On the twenty-first visit (the third range) "rate it" records the rating, takes the prompt off
# and opens the age gate for the store's rating request.
RATE_HOME="$WORK/home-rate"
rm -rf "$RATE_HOME"
mkdir -p "$RATE_HOME/Library/Preferences"
printf '{"DataVersion":%s,"NewProjectsOpened":2,"VisitCount":20}\n' "$version" >"$RATE_HOME/Library/Preferences/com.kolvi.studio.json"
cat >"$WORK/ratenow.ks" <<SCRIPT
wait log "[Home] rating prompt shown" max 60s
wait 2
tap-object "Home Canvas/Review Prompt/RateNow"
wait log "[Home] age gate open" max 60
wait 1
quit
SCRIPT
if run ratenow 0 --bundle "$APP" --home "$RATE_HOME" --screen 960x540@1 --script "$WORK/ratenow.ks"; then
    expect_order "[Home] ready items=11 pages=2 visits=21" "[Home] rating prompt hidden" "[Home] age gate open"
    grep -q '"Rated"' "$RATE_HOME/Library/Preferences/com.kolvi.studio.json" ||
        fail "rate it did not record the rating in the preferences"
    expect_line "errors=0"
fi

# The attachment forms of the mail: one file, two files (the composer's second file set in the
# scene), and a file named by the caller; bare names are files of Documents. Each .eml carries
# its files whole (base64, their names in the headers) after the text part, and no recipient:
# the user addresses a shared file in the composer.
ATTACH_HOME="$WORK/home-attach"
rm -rf "$ATTACH_HOME"
mkdir -p "$ATTACH_HOME/Documents"
printf 'a story in three frames\n' >"$ATTACH_HOME/Documents/story.txt"
printf 'notes for the studio\n' >"$ATTACH_HOME/Documents/notes.txt"
cat >"$WORK/attach.ks" <<SCRIPT
wait log "[Home] ready" max 60s
tap-object "Home Canvas/SendWithAttachment"
wait log "[Home] mail written"
wait 2
tap-object "Home Canvas/ComposeAttachTwo"
wait log "[Home] mail written"
wait 2
tap-object "Home Canvas/ComposeWithFile"
wait log "[Home] mail written"
wait 1
quit
SCRIPT
# attachment_of MAIL NAME: the base64 body of the attachment NAME in MAIL, decoded.
attachment_of() {
    awk -v name="$2" '
        /^Content-Disposition: attachment; filename="/ { on = index($0, "\"" name "\"") > 0; skip = 1; next }
        on && skip && /^\r?$/ { skip = 0; next }
        on && !skip && /^(--|\r?$)/ { exit }
        on && !skip { sub(/\r$/, ""); print }' "$1" | base64 -d
}
if run attach 0 --bundle "$APP" --home "$ATTACH_HOME" --device iPad8,1 --screen 960x540@1 --script "$WORK/attach.ks"; then
    expect_count "[Home] mail written" 3
    one=$(grep -l "^Subject: My animation$(printf '\r')\$" "$ATTACH_HOME"/Outbox/*.eml 2>/dev/null | head -1)
    two=$(grep -l '^Subject: My animations' "$ATTACH_HOME"/Outbox/*.eml 2>/dev/null | head -1)
    named=$(grep -l '^Subject: A file from the studio' "$ATTACH_HOME"/Outbox/*.eml 2>/dev/null | head -1)
    if [ -n "$one" ] && [ -n "$two" ] && [ -n "$named" ]; then
        for m in "$one" "$two" "$named"; do
            ! grep -q "^To:" "$m" || fail "$m is addressed: a shared file is a draft the user addresses"
        done
        [ "$(grep -c '^Content-Disposition: attachment' "$one")" -eq 1 ] || fail "the one-file mail has not one attachment"
        [ "$(grep -c '^Content-Disposition: attachment' "$two")" -eq 2 ] || fail "the two-file mail has not two attachments"
        [ "$(grep -c '^Content-Disposition: attachment' "$named")" -eq 1 ] || fail "the named-file mail has not one attachment"
        [ "$(attachment_of "$one" story.txt)" = 'a story in three frames' ] || fail "story.txt not attached whole"
        [ "$(attachment_of "$two" story.txt)" = 'a story in three frames' ] || fail "two-file mail: story.txt"
        [ "$(attachment_of "$two" notes.txt)" = 'notes for the studio' ] || fail "two-file mail: notes.txt"
        [ "$(attachment_of "$named" notes.txt)" = 'notes for the studio' ] || fail "named-file mail: notes.txt"
    else
        fail "missing attachment mails: one='$one' two='$two' named='$named'"
    fi
    expect_line "errors=0"
fi

# The two motion demonstrations on the tweening kit: A moves its two objects by (-2, 2, 0) and
# back without end (each pass ends where the last one started), B's sequence plays four passes back
# and forth and ends where it began, while its follower goes to its target (3, -2, 0); a B
# without a target still plays its sequence and stops with the null-reference error.
TWEEN_APP="$2/TweenDemoBundle.app"
printf 'wait log "[Tweens] A driven pass 4"\nwait log "[Tweens] B done" max 300\nquit\n' >"$WORK/tweens.ks"
if run tweens 0 --bundle "$TWEEN_APP" --home "$WORK/tweens-home" --script "$WORK/tweens.ks"; then
    expect_line "[Tweens] A started from 1.00,0.00,0.00 and 0.00,-1.00,0.00"
    expect_order "[Tweens] A moved pass 1 at -1.0,2.0,0.0" "[Tweens] A moved pass 2 at 1.0,0.0,0.0" \
        "[Tweens] A moved pass 3 at -1.0,2.0,0.0" "[Tweens] A moved pass 4 at 1.0,0.0,0.0"
    expect_order "[Tweens] A driven pass 1 at -2.0,1.0,0.0" "[Tweens] A driven pass 2 at -0.0,-1.0,0.0"
    expect_line "[Tweens] follower at 3.00,-2.00,0.00"
    expect_line "[Tweens] B done after 4 passes at -3.00,0.00,0.00 scale 1.00,1.00,1.00"
    expect_line "[Tweens] B done after 4 passes at 0.00,0.00,0.00 scale 1.00,1.00,1.00"
    expect_count "[Tweens] B started from" 2
    expect_line "NullReferenceException"
    expect_line "errors=1"
fi

# While the home has nothing to do it draws, once, what the drawing screen's first frame draws
# (its canvas's picture and an onion skin, each over a decoded picture and over pixels loaded as
# they are, and a label), then those pictures and a stroke's line into a target as the canvas's
# capture target (what a stroke's end draws), one a frame from its fourth frame, so that "+ New"
# and the first strokes' ends do not wait for the rasteriser to make their programs. Those draws
# show nothing: the screen centre, where they stand, looks the same in each of those frames as
# before them. A "+ New" tapped after it opens the studio as before.
{
    echo 'wait log "[Home] ready" max 60s'
    for i in $(seq 0 16); do
        echo "screenshot $WORK/warm-$i.png"
        echo "wait 1"
    done
    echo 'wait log "[Home] studio shaders warmed"'
    echo 'tap-object "Home Canvas/Gallery/NewProject"'
    echo 'wait log "[Studio] ready"'
    echo 'wait 1'
    echo 'quit'
} >"$WORK/warm.ks"
if run warm-up 0 --bundle "$APP" --home "$WORK/home-warm" --screen 1920x1080@1 --script "$WORK/warm.ks"; then
    expect_order "[Home] ready" "[Home] studio shaders warmed" "[Home] opening Studio" "[Studio] ready"
    expect_count "[Home] studio shaders warmed" 1
    for i in $(seq 1 16); do
        [ -s "$WORK/warm-$i.png" ] || { fail "no screenshot warm-$i.png"; continue; }
        n=$(differing "$WORK/warm-0.png" "$WORK/warm-$i.png" 760 470 1160 610)
        [ "$n" -eq 0 ] || fail "the warm-up shows: $n points of the screen centre changed in frame $i"
    done
    expect_line "errors=0"
fi

# "+ New" on a fresh home: the blank canvas flies in over the home's picture, then the studio
# shows a white canvas and a white first tile in its strip. A stroke, a frame added and ctrl+s
# save both frames; the project reopened shows its second, blank frame white again (under the
# first frame's onion skin) with a white tile.
cat >"$WORK/blank.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Intro] playing"
wait 1
screenshot $WORK/blank-1-intro.png
wait log "[Studio] ready"
wait 1
screenshot $WORK/blank-2-ready.png
wait 1
down 1 350 225
move 1 450 225 over 10
up 1
wait log "[Studio] stroke 1 ended"
tap-object AddFrameTile
wait log "[Studio] add frame: done frame=2/2"
wait log "[Studio] strip settled"
key ctrl+s
wait log "[Project] saved Project0.kolvi frames=2 new"
tap-object "UI Canvas/GoHome"
wait log "[Home] return done"
tap-object "Home Canvas/Gallery/Project0"
wait log "Documents/Project0.kolvi frames=2"
wait log "[Studio] ready"
key right
wait log "[Studio] next frame: done"
wait 1
screenshot $WORK/blank-3-reopened.png
wait 1
quit
SCRIPT
if run new-blank 0 --bundle "$APP" --home "$WORK/home-blank" --screen 960x540@1 --script "$WORK/blank.ks"; then
    expect_order "[Home] opening Studio" "[Intro] playing mode=Mode:New" "[Intro] done mode=Mode:New" "[Studio] ready" \
        "[Project] saved Project0.kolvi frames=2 new" "[Project] opened" "[Studio] next frame: done"
    [ -s "$WORK/blank-1-intro.png" ] || fail "no screenshot blank-1-intro.png"
    # The canvas's centre and corners, then the strip's first tile.
    [ -s "$WORK/blank-2-ready.png" ] && probe blank-ready "$WORK/blank-2-ready.png" "480 270=$WHITE" "170 100=$WHITE" \
        "790 440=$WHITE" "210 490=$WHITE"
    [ -s "$WORK/blank-3-reopened.png" ] && probe blank-reopened "$WORK/blank-3-reopened.png" "480 350=$WHITE" \
        "170 100=$WHITE" "790 440=$WHITE" "310 490=$WHITE"
    expect_line "errors=0"
fi

# The home screen's reset (content/HomeResetBundle, 800 x 600: an orange left half, the opening
# panel green on the right, the reset button blue at the bottom left): the persistent app state
# goes, the screen as it stood at the end of the frame becomes a picture in the screenshot image
# (the top right quarter), and the opening panel goes, so the right half below it is the
# camera's background while the picture still shows the panel green.
cat >"$WORK/reset.ks" <<SCRIPT
wait log "[Home] ready"
wait 2
screenshot $WORK/reset-before.png
tap-object "Canvas/Reset"
wait log "[Home] screenshot shown"
wait 2
screenshot $WORK/reset-after.png
wait 1
quit
SCRIPT
if run reset 0 --bundle "$2/HomeResetBundle.app" --home "$WORK/home-reset" --screen 800x600@1 --script "$WORK/reset.ks"; then
    expect_order "[Home] ready" "[Home] app state reset" "[Home] screenshot shown 800x600"
    [ -s "$WORK/reset-before.png" ] && probe reset-before "$WORK/reset-before.png" "100 300=$ORANGE" \
        "600 450=$RESET_GREEN" "600 150=$RESET_GREEN"
    # The picture at half size: its left half orange, its right half the green panel, the blue
    # button at its bottom left.
    [ -s "$WORK/reset-after.png" ] && probe reset-after "$WORK/reset-after.png" "100 300=$ORANGE" \
        "600 450=$BACKGROUND" "500 150=$ORANGE" "700 150=$RESET_GREEN" "450 270=$RESET_BLUE"
    expect_line "errors=0"
fi

finish_cases "home screen tests passed"
