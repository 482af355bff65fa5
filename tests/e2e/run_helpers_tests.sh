#!/usr/bin/env bash
# End-to-end test of the studio's small scene helpers on content/HelpersBundle (a 400 x 400
# screen, an orthographic camera of size 5: 40 pixels a unit, the origin in the middle):
# the spline through three handles 1.0 apart (13 positions, drawn), one zoom step towards a
# point and one of no amount, the quadratic smoothing pass, an object facing the camera, and
# one finger drag that moves both the touch mover and the grabbed image. Then the logo intro
# of content/LogoIntroBundle on a 400 x 300 screen (the headless clock advances 1/30 s a
# frame): a red logo square (110, 60, 180, 180) over black for 2 s, a green full-screen
# picture for 1 s, then its Boot scene (a camera clearing to blue) replaces the scene.
# usage: run_helpers_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"

cat >"$WORK/helpers.ks" <<SCRIPT
wait log "[Helpers] ready"
screenshot $WORK/helpers.png
wait 2
down 1 200 200
wait 1
move 1 260 140 over 6
wait 1
up 1
wait log "[Helpers] dragged on screen"
quit
SCRIPT
if run helpers 0 --bundle "$BUNDLES/HelpersBundle.app" --home "$WORK/home" --screen 400x400@1 \
    --script "$WORK/helpers.ks"; then
    expect_line "errors=0"
    expect_line "[Helpers] spline positions=13"
    expect_line "[Helpers] zoom by 0: size 5.000 at (1.000, 1.000)"
    expect_line "[Helpers] zoom by 1: size 4.000 at (2.000, 1.000)"
    expect_line "[Helpers] smoothed middle (0.6667, 0.4444, 0.0000) of 3"
    # From (3, 0, 0) towards the camera at (0, 0, -10).
    expect_line "[Helpers] facing (-0.287, 0.000, -0.958)"
    # 60 pixels right and 60 up in all: 60 x 0.1 (speed) x 1/30 s a frame = 0.2 units.
    expect_line "[Helpers] mover at (0.200, -2.800)"
    # The image follows the finger at its own depth.
    expect_line "[Helpers] dragged on screen (260.0, 260.0) depth 5.000"
    # The spline's first segment, between handles A (-4, 3) and B (-3, 3), is drawn.
    probe helpers-background "$WORK/helpers.png" "60 120=0 0 0"
    probe helpers-line "$WORK/helpers.png" "60 80=255 255 255"
fi

if run intro 0 --bundle "$BUNDLES/LogoIntroBundle.app" --home "$WORK/intro-home" --screen 400x300@1 --frames 120 \
    --screenshot "30:$WORK/intro-logo.png" --screenshot "75:$WORK/intro-full.png" \
    --screenshot "115:$WORK/intro-boot.png"; then
    expect_line "host: frames=120 errors=0 exit=0"
    expect_order "[Intro] full picture" "[Intro] loading Boot"
    probe intro-logo "$WORK/intro-logo.png" "200 150=255 0 0" "112 62=255 0 0" "287 237=255 0 0" "20 20=0 0 0" \
        "107 150=0 0 0" "200 245=0 0 0"
    probe intro-full "$WORK/intro-full.png" "0 0=0 255 0" "399 299=0 255 0" "200 150=0 255 0"
    probe intro-boot "$WORK/intro-boot.png" "0 0=0 0 255" "200 150=0 0 255"
fi

# The message box of content/PopupBundle (a 400 x 400 overlay canvas): hidden once it wakes; the orange button shows it with
# its text (the blue box, its label and its close button over the black screen); its close
# button hides it; shown and closed again, one click still closes it (one listener).
cat >"$WORK/popup.ks" <<SCRIPT
wait 3
screenshot $WORK/popup-hidden.png
tap-object "Canvas/Show"
wait log "[Panels] message Saved as Project 3"
wait 2
screenshot $WORK/popup-shown.png
tap-object "Canvas/Message Box/Close"
wait 2
screenshot $WORK/popup-closed.png
tap-object "Canvas/Show"
wait 2
tap-object "Canvas/Message Box/Close"
wait 2
screenshot $WORK/popup-closed-again.png
wait 1
quit
SCRIPT
if run popup 0 --bundle "$BUNDLES/PopupBundle.app" --home "$WORK/popup-home" --screen 400x400@1 \
    --script "$WORK/popup.ks"; then
    expect_line "errors=0"
    expect_count "[Panels] message Saved as Project 3" 2
    for shot in hidden closed closed-again; do
        probe "popup-$shot" "$WORK/popup-$shot.png" "100 100=0 0 0" "200 120=0 0 0" "200 205=0 0 0"
    done
    # The box, the white text of its label and the close button's light face.
    probe popup-shown "$WORK/popup-shown.png" "100 100=51 76 127" "75 225=51 76 127"
    [ "$(ink "$WORK/popup-shown.png" 80 95 320 175 "51 76 127")" -ge 200 ] || fail "the message box shows no text"
    [ "$(ink "$WORK/popup-shown.png" 150 190 250 220 "51 76 127")" -ge 600 ] || fail "the message box shows no close button"
fi

# Who the application is and how it was installed: the helpers bundle has no provisioning
# profile (a store build); a copy with a development profile (devices listed, task debugging
# allowed) inside signature bytes, and one whose profile is damaged (a store build again).
if run identity-store 0 --bundle "$BUNDLES/HelpersBundle.app" --home "$WORK/id-home" --frames 2; then
    expect_line 'host: application com.kolvi.helpers version 1.0 install mode 1 (store) installer "Apple Store"'
    # The bundle's Info asks for the loading indicator: shown over the splash screen while the
    # engine starts, hidden when the game's view shows.
    expect_order "activity indicator shown (style 1)" "activity indicator hidden" "host: application"
fi
cp -r "$BUNDLES/HelpersBundle.app" "$WORK/Dev.app"
{
    printf '\x30\x82\x1f\x0a'
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>'
    printf '<key>ProvisionedDevices</key><array><string>00008030-001A</string></array>'
    printf '<key>Entitlements</key><dict><key>get-task-allow</key><true/></dict></dict></plist>'
    printf '\xa0\x82\x00'
} >"$WORK/Dev.app/embedded.mobileprovision"
if run identity-dev 0 --bundle "$WORK/Dev.app" --home "$WORK/id-home" --frames 2; then
    expect_line 'host: application com.kolvi.helpers version 1.0 install mode 2 (dev_release) installer ""'
fi
printf '<plist><dict><key>ProvisionsAllDevices</key><true/>' >"$WORK/Dev.app/embedded.mobileprovision"
if run identity-damaged 0 --bundle "$WORK/Dev.app" --home "$WORK/id-home" --frames 2; then
    expect_line 'install mode 1 (store) installer "Apple Store"'
fi

finish_cases "all helper cases passed"
