#!/usr/bin/env bash
# End-to-end test of the game services on the game-center bundle (content/GameCenterBundle),
# whose behaviour signs the local player in and, when signed in, reports a score. By default
# there is no game service: sign-in answers "GameCenter is not supported". With the fake back
# end (KOLVI_FAKE_GAME_SERVICES naming a sandbox folder) sign-in succeeds as the fake player
# and the score is taken; both answers arrive in frames, from the main thread's queue. The
# application's saved-games bridge saves three bytes, finds the game and loads them back from
# the fake service's sandbox folder; without a service it gets no further than sign-in.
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
    expect_no_line "[Saved] saved"
fi

printf 'wait log "[Game] user image" max 20000\nquit\n' >"$WORK/score.txt"
if KOLVI_FAKE_GAME_SERVICES=$WORK/sandbox run fake 0 --bundle "$APP" --home "$WORK/home-fake" --script "$WORK/score.txt"; then
    expect_line "errors=0"
    expect_line "[Game] signed in ok=True error=none name=Kolvi Tester frame="
    expect_line "[Game] score ok=True frame="
    expect_line "[Game] progress ok=True"
    expect_line "[Game] scores count=1 top=1234 rank=1"
    expect_line "[Game] friends ok=True count=2 Ada Grace"
    expect_line "[Game] achievements count=1 first.drawing percent=50"
    expect_line "[Game] reset ok=True"
    expect_line "[Game] descriptions ok=True count=2 First drawing points=10"
    expect_line "[Game] users ok=True count=1 Ada friend=1"
    expect_line "[Game] leaderboard ok=True title=board.main scores=1 range=1 local=1234 loading=False"
    expect_line "[Game] user image=76x76"
    expect_order "[Game] signed in" "[Game] score" "[Game] progress" "[Game] scores" "[Game] friends" \
        "[Game] achievements" "[Game] reset" "[Game] descriptions" "[Game] users" "[Game] leaderboard"
fi

printf 'wait log "[Saved] round trip" max 20000\nquit\n' >"$WORK/saved.txt"
if KOLVI_FAKE_GAME_SERVICES=$WORK/sandbox run saved-game 0 --bundle "$APP" --home "$WORK/home-saved" --script "$WORK/saved.txt"; then
    expect_line "errors=0"
    expect_line "[Saved] saved probe slot"
    expect_line "[Saved] round trip ok=True"
    [ -f "$WORK/sandbox/probe slot" ] || fail "the saved game is not in the sandbox folder"
fi

finish_cases "all game services cases passed"
