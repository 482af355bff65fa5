#!/usr/bin/env bash
# End-to-end test of the game services on the game-center bundle (content/GameCenterBundle),
# whose behaviour signs the local player in and, when signed in, walks the services (score,
# progress, scores, friends, achievements, descriptions, users, a leaderboard, the service's
# screens). By default there is no game service: sign-in answers "GameCenter is not supported"
# at once. With the fake back end (KOLVI_FAKE_GAME_SERVICES naming a sandbox folder) sign-in
# goes through the service's sign-in view and succeeds as the fake player; the answers arrive
# in frames, from the main thread's queue. The application's saved-games bridge saves three
# bytes, finds the game and loads them back from the fake service's sandbox folder, and
# resolves the conflict with another device's version; without a service it gets no further
# than sign-in.
# usage: run_game_services_tests.sh PLAYER BUNDLES_DIR WORKDIR
set -u
PLAYER=$1
APP=$2/GameCenterBundle.app
WORK=$3
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked game-center bundle at $APP"; exit 1; }

# Without a service the answer comes at once, in the frame of the request.
printf 'wait log "[Game] signed in" max 60s\nquit\n' >"$WORK/sign-in.txt"
if run absent 0 --bundle "$APP" --home "$WORK/home-absent" --script "$WORK/sign-in.txt"; then
    expect_line "errors=0"
    expect_line "[Game] signed in ok=False error=GameCenter is not supported name= frame="
    asked=$(sed -n 's/.*\[Game\] asked frame=\([0-9]*\).*/\1/p' "$out" | head -1)
    expect_line "[Game] signed in ok=False error=GameCenter is not supported name= frame=$asked "
    expect_line "[Game] user image=76x76"
    expect_no_line "[Game] score"
    # No sign-in view: the application keeps its focus until it quits.
    expect_order "[Game] signed in" "applicationWillResignActive" "[Game] focus False"
    [ "$(grep -c -F "[Game] focus False" "$out")" -eq 1 ] || fail "the focus went before the application quit"
    expect_no_line "[Saved] saved"
fi

# The fake service: the sign-in view takes the application's focus until the player has
# signed in; the answer comes after the player's photo. Friends, users and achievement
# descriptions bring their pictures (Grace's photo fails: the placeholder; the second
# achievement has no image). The achievements and leaderboard screens each take the focus
# until they close.
printf 'wait log "[Game] screens closed" max 60s\nquit\n' >"$WORK/score.txt"
if KOLVI_FAKE_GAME_SERVICES=$WORK/sandbox run fake 0 --bundle "$APP" --home "$WORK/home-fake" --script "$WORK/score.txt"; then
    expect_line "errors=0"
    expect_line "[Game] signed in ok=True error=none name=Kolvi Tester frame="
    expect_line "[Game] user image=48x48"
    expect_line "[Game] score ok=True frame="
    expect_line "[Game] progress without a name ok=False"
    expect_line "[Game] progress ok=True"
    # The first report loads the achievements; the same progress again is not sent.
    expect_line "[Game] progress again ok=False"
    expect_line "[Game] scores count=1 top=1234 rank=1"
    expect_line "[Game] friends ok=True count=2 Ada image=32x32 Grace image=76x76"
    # Loaded while the friends load: each list waits for its own photos only.
    expect_line "[Game] users alongside count=1 Ada image=32x32"
    expect_line "[Game] achievements count=1 first.drawing percent=50"
    expect_line "Nr 0: first.drawing - 0 - "
    expect_line "Nr 0: G:1000 - 1234 - "
    # Completed with the banner asked for: the service shows its banner.
    expect_line "[Service] banner first.drawing completed"
    expect_line "[Game] completed ok=True"
    expect_line "[Game] reset ok=True"
    expect_line "[Game] descriptions count=2 First drawing points=10 image=24x24 First film points=20 image=none"
    # Ada is a friend by the local player's friend list; the service's lookup of her does not say.
    expect_line "[Game] users count=1 Ada friend=True image=32x32"
    # The service also holds a stranger's older score (800, G:2000).
    expect_line "[Game] leaderboard ok=True title=Main board scores=2 range=2 local=1234 loading=False"
    # A leaderboard the service lacks: the load fails and says so (it answered true before).
    expect_line "Failed to load scores The requested leaderboard does not exist."
    expect_line "[Game] missing leaderboard ok=False scores=0 loading=False"
    expect_line "[Game] friends board ok=True scores=1 G:1000"
    # A filter of players the service does not know: the load keeps every player's scores.
    expect_line "Failed to init leaderboard with player ids The requested players were not found."
    expect_line "[Game] unknown players board ok=True scores=2 G:1000 G:2000"
    expect_order "[Game] asked" "[Game] focus False" "[Game] focus True" "[Game] signed in" "[Game] score" \
        "[Game] progress without a name" "[Game] progress ok" "[Game] progress again" "[Game] scores" "[Game] friends" "[Game] achievements" "[Service] banner" "[Game] completed" "[Game] reset" \
        "[Game] descriptions" "[Game] users" "[Game] leaderboard" "[Game] missing leaderboard" "[Game] friends board" \
        "Failed to init leaderboard with player ids" "[Game] unknown players board" "[Game] focus False" "[Game] focus True" \
        "[Game] focus False" "[Game] focus True" "[Game] screens closed"
fi

printf 'wait log "[Saved] round trip" max 60s\nquit\n' >"$WORK/saved.txt"
if KOLVI_FAKE_GAME_SERVICES=$WORK/sandbox run saved-game 0 --bundle "$APP" --home "$WORK/home-saved" --script "$WORK/saved.txt"; then
    expect_line "errors=0"
    expect_line "[Saved] saved probe slot"
    expect_line "[Saved] modified probe slot"
    expect_line "[Saved] round trip ok=True"
    expect_no_line "[Saved] conflicts"
    [ -f "$WORK/sandbox/probe slot" ] || fail "the saved game is not in the sandbox folder"
fi

# Another device has saved the same game: saving here makes the two versions conflict, and the
# application resolves them into one (four bytes, 10 to 13).
mkdir -p "$WORK/sandbox-conflict/other-device"
printf 'other' >"$WORK/sandbox-conflict/other-device/probe slot"
printf 'wait log "[Saved] resolved" max 60s\nquit\n' >"$WORK/conflict.txt"
if KOLVI_FAKE_GAME_SERVICES=$WORK/sandbox-conflict run conflict 0 --bundle "$APP" --home "$WORK/home-conflict" \
    --script "$WORK/conflict.txt"; then
    expect_line "errors=0"
    expect_line "[Saved] conflicts count=2 (probe slot on Kolvi Test Device) (probe slot on Kolvi Other Device)"
    expect_line "[Saved] round trip ok=True"
    expect_line "[Saved] resolved ok=True"
    [ ! -e "$WORK/sandbox-conflict/other-device/probe slot" ] || fail "the other device's version is still there"
    [ "$(od -An -tu1 "$WORK/sandbox-conflict/probe slot" | tr -s ' ')" = " 10 11 12 13" ] ||
        fail "the resolved game does not hold the resolved bytes"
fi

finish_cases "all game services cases passed"
