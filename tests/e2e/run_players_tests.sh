#!/usr/bin/env bash
# End-to-end test of local players on a baked bundle. content/PlayersBundle has a joining
# manager (a button press on a device no player holds joins, split screen on) and an inactive
# player prefab with a camera and a PlayerInput whose actions have a keyboard and a gamepad
# scheme; PlayersLogger logs joins with each player's scheme, devices and view, and the
# players' actions and lost devices. The keyboard's space joins player 0, the script's test
# controller's south button player 1; each then fires alone, the screenshot shows the two
# views side by side (red left, blue right), and pulling the controller out tells player 1
# its device is lost. Each step waits for the logger's line.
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
quit
SCRIPT
cat >"$WORK/expected.log" <<'LINES'
[Players] ready
[Players] joined player=0 scheme=Keyboard devices=Keyboard
[Players] view player=0 rect=(0.00, 0.00, 1.00, 1.00)
[Players] player=0 Fire
[Players] joined player=1 scheme=Gamepad devices=Gamepad
[Players] view player=0 rect=(0.00, 0.00, 0.50, 1.00)
[Players] view player=1 rect=(0.50, 0.00, 0.50, 1.00)
[Players] player=1 Fire
[Players] player=1 Fire
[Players] player=0 Fire
[Players] player=1 lost
LINES
if run players 0 --bundle "$APP" --home "$WORK/home" --screen 80x40@1 --script "$WORK/players.ks"; then
    expect_line "errors=0 exit=0"
    grep -oE '\[Players\] .*' "$out" | sed -E 's/ PlayersLogger:.*$//' >"$WORK/actual.log"
    diff -u "$WORK/expected.log" "$WORK/actual.log" >"$WORK/diff.txt" || fail "the players' log differs: $(cat "$WORK/diff.txt")"
    [ -s "$WORK/players.png" ] && probe views "$WORK/players.png" "20 20=204 26 26" "60 20=26 51 204" ||
        fail "no screenshot of the two views"
fi
finish_cases "e2e.players: two devices join as two players with their own schemes and views"
