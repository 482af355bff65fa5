#!/usr/bin/env bash
# End-to-end test of the game services on the game-center bundle (content/GameCenterBundle),
# whose behaviour signs the local player in and, when signed in, reports a score. By default
# there is no game service: sign-in answers "GameCenter is not supported". With the fake back
# end (KOLVI_FAKE_GAME_SERVICES naming a sandbox folder) sign-in succeeds as the fake player
# and the score is taken; both answers arrive in frames, from the main thread's queue.
# usage: run_game_services_tests.sh PLAYER BUNDLES_DIR WORKDIR
set -u
PLAYER=$1
APP=$2/GameCenterBundle.app
WORK=$3
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked game-center bundle at $APP"; exit 1; }

printf 'wait log "[Game] signed in" max 20000\nquit\n' >"$WORK/sign-in.txt"
if run absent 0 --bundle "$APP" --home "$WORK/home-absent" --script "$WORK/sign-in.txt"; then
    expect_line "errors=0"
    expect_line "[Game] signed in ok=False error=GameCenter is not supported name= frame="
    expect_no_line "[Game] score"
fi

printf 'wait log "[Game] score" max 20000\nquit\n' >"$WORK/score.txt"
if KOLVI_FAKE_GAME_SERVICES=$WORK/sandbox run fake 0 --bundle "$APP" --home "$WORK/home-fake" --script "$WORK/score.txt"; then
    expect_line "errors=0"
    expect_line "[Game] signed in ok=True error=none name=Kolvi Tester frame="
    expect_line "[Game] score ok=True frame="
    expect_order "[Game] signed in" "[Game] score"
fi

finish_cases "all game services cases passed"
