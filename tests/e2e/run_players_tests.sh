#!/usr/bin/env bash
# End-to-end test of local players, on-screen controls and touches on a baked bundle.
# content/PlayersBundle has a joining manager (a button press on a device no player holds joins,
# split screen on), an inactive player prefab with a camera and a PlayerInput whose actions have
# a keyboard and a gamepad scheme (it tells by engine events: stored calls of its action and
# device events to the logger of each clone), and a canvas with an on-screen button and stick
# that feed a virtual gamepad; PlayersLogger logs joins with each player's scheme, devices and
# view, the players' actions and device notifications, and (enhanced touch, with touch
# simulation on) every finger that goes down or up on the package's touchscreen and on the
# simulated one the mouse drives. The keyboard's space joins player 0, the script's test controller player 1; each
# fires alone, the screenshot shows the two views side by side (red left, blue right); pulling
# the controller out tells player 1 its device is lost, plugging it in again that it is back. A
# tap on the on-screen button joins player 2 with the virtual gamepad, and dragging the stick 10
# points right moves it by its whole range. Each step waits for the logger's line.
# usage: run_players_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/PlayersBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked bundle at $APP"; exit 1; }

cat >"$WORK/players.ks" <<SCRIPT
wait log "[Players] ready" max 60
key space
wait log "[Players] joined player=0" max 30
wait 2
pad connect
pad button south down
wait log "[Players] joined player=1" max 30
pad button south up
wait 2
pad button south down
wait log "[Players] player=1 Fire" max 30
pad button south up
key space
wait log "[Players] player=0 Fire" max 30
wait 2
screenshot $WORK/players.png
wait 2
pad disconnect
wait log "[Players] player=1 lost" max 30
pad connect
wait log "[Players] player=1 regained" max 30
tap 20 65
wait log "[Players] joined player=2" max 30
wait 2
down 1 140 65
move 1 150 65 over 2
wait log "[Players] player=2 Move" max 30
up 1
wait log "Move value=(0.00, 0.00)" max 30
wait 2
quit
SCRIPT
cat >"$WORK/expected.log" <<'LINES'
[Players] ready
[Players] joined player=0 scheme=Keyboard devices=Keyboard
[Players] view player=0 rect=(0.00, 0.00, 1.00, 1.00)
[Players] player=0 Fire
[Players] joined player=1 scheme=Gamepad devices=iOSGameController
[Players] view player=0 rect=(0.00, 0.00, 0.50, 1.00)
[Players] view player=1 rect=(0.50, 0.00, 0.50, 1.00)
[Players] player=1 Fire
[Players] player=1 Fire
[Players] player=0 Fire
[Players] player=1 lost
[Players] player=1 regained
[Players] finger down screen=SimulatedTouchscreen index=0 at (20, 15) taps=0
[Players] finger down screen=Touchscreen index=0 at (20, 15) taps=0
[Players] finger up screen=SimulatedTouchscreen index=0 at (20, 15) taps=1
[Players] finger up screen=Touchscreen index=0 at (20, 15) taps=1
[Players] joined player=2 scheme=Gamepad devices=Gamepad
[Players] view player=0 rect=(0.00, 0.50, 0.50, 0.50)
[Players] view player=1 rect=(0.50, 0.50, 0.50, 0.50)
[Players] view player=2 rect=(0.00, 0.00, 0.50, 0.50)
[Players] player=2 Fire
[Players] finger down screen=SimulatedTouchscreen index=0 at (140, 15) taps=1
[Players] finger down screen=Touchscreen index=0 at (140, 15) taps=1
[Players] player=2 Move value=(1.00, 0.00)
[Players] finger up screen=SimulatedTouchscreen index=0 at (150, 15) taps=1
[Players] finger up screen=Touchscreen index=0 at (150, 15) taps=1
[Players] player=2 Move value=(0.00, 0.00)
LINES
if run players 0 --bundle "$APP" --home "$WORK/home" --screen 160x80@1 --script "$WORK/players.ks"; then
    expect_line "errors=0 exit=0"
    # Up to the stick's release: what the scene's teardown tells the players after quit is not compared.
    grep -oE '\[Players\] .*' "$out" | sed -E 's/ [A-Za-z.]+:[A-Za-z]+\(.*$//' |
        sed '/player=2 Move value=(0.00, 0.00)/q' >"$WORK/actual.log"
    diff -u "$WORK/expected.log" "$WORK/actual.log" >"$WORK/diff.txt" || fail "the players' log differs: $(cat "$WORK/diff.txt")"
    [ -s "$WORK/players.png" ] && probe views "$WORK/players.png" "40 20=204 26 26" "120 20=26 51 204" ||
        fail "no screenshot of the two views"
fi
# content/PlayersFixedBundle: the same scene with a fixed split-screen count of 1. Player 1 fits
# no cell: it is told so, and its view goes below the grid, off the screen, so player 0's red view
# fills the whole screen.
FIXED=$2/PlayersFixedBundle.app
[ -f "$FIXED/Data/level0" ] || { echo "no baked bundle at $FIXED"; exit 1; }
cat >"$WORK/fixed.ks" <<SCRIPT
wait log "[Players] ready" max 60
key space
wait log "[Players] joined player=0" max 30
pad connect
pad button south down
wait log "[Players] joined player=1" max 30
pad button south up
wait 2
screenshot $WORK/fixed.png
wait 2
quit
SCRIPT
if run fixed 0 --bundle "$FIXED" --home "$WORK/fixed-home" --screen 160x80@1 --script "$WORK/fixed.ks"; then
    expect_line "exit=0"
    expect_line "Highest player index of 2 exceeds fixed number of split-screen areas 1"
    expect_line "Split-screen index 1 on player is out of range (have 1 screens)"
    expect_line "[Players] view player=0 rect=(0.00, 0.00, 1.00, 1.00)"
    expect_line "[Players] view player=1 rect=(0.00, -1.00, 1.00, 1.00)"
    [ -s "$WORK/fixed.png" ] && probe "player 0 alone" "$WORK/fixed.png" "40 20=204 26 26" "120 20=204 26 26" \
        "40 60=204 26 26" "120 60=204 26 26" || fail "no screenshot of player 0's view"
fi
finish_cases "e2e.players: devices join as players with their own schemes and views; on-screen controls and fingers; a player past a fixed grid is off the screen"
