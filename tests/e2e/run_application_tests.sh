#!/usr/bin/env bash
# End-to-end tests of the application's managed side (content/AppBundle, baked by
# kolvi-bake): Application.Quit from a script ends the player through the shell's quit
# sequence, the application's events reach scripts, and preferences of each kind
# survive into the next run.
# usage: run_application_tests.sh PLAYER BUNDLES_DIR WORKDIR
set -u
PLAYER=$1
APP=$2/AppBundle.app
WORK=$3
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked application bundle at $APP"; exit 1; }

# Script log entries lose the stack text the engine adds (on the entry's line or on
# lines of their own).
player_output_filter() {
    grep -v '^(Filename: \|^[A-Za-z.]*:[A-Za-z_]*(' |
        sed 's/^\(\[[A-Za-z]*\] .*\) [A-Za-z.]*:[A-Za-z_]*([^)]*)$/\1/'
}

# The behaviour asks to quit in frame 8 of 100 and its wantsToQuit handler refuses: the
# shell's shutdown is forced, so the frame ends, OnApplicationQuit reaches the scene,
# the handler is asked (and overruled), quitting is raised, the preferences are written
# and the scene goes, long before frame 100.
if run quit 0 --bundle "$APP" --home "$WORK/home-quit" --frames 100; then
    expect_order "[Lifecycle] Start frame=1" "[AppEvents] quit code=3" "[Lifecycle] Update frame=8 " \
        "[Lifecycle] OnApplicationQuit" "[AppEvents] OnApplicationQuit" "[AppEvents] wantsToQuit -> False" \
        "[AppEvents] quitting" "[Lifecycle] OnDisable" "[Lifecycle] OnDestroy" "errors=0 exit=0"
    expect_no_line "[Lifecycle] Update frame=9 "
    expect_no_line "applicationWillResignActive"
    expect_count "[AppEvents] quitting" 1
    grep -q '"kinds.int": *1' "$WORK/home-quit/Library/Preferences/com.kolvi.appbundle.json" 2>/dev/null ||
        fail "preferences not written on quit"
fi

# The events that reach scripts: work posted to the main thread's synchronization context
# runs in the first frame's pass, the scripts' own log message comes back through
# logMessageReceived, the memory warning and focus changes arrive (all before the
# behaviour's quit in frame 8).
printf 'wait 2\nmemory-warning\nresign\nwait 1\nactivate\nwait 1\n' >"$WORK/events.ks"
if run events 0 --bundle "$APP" --home "$WORK/home-events" --script "$WORK/events.ks"; then
    expect_order "[AppEvents] awake platform=8 product=App Bundle context=True" "[Echo] hello" \
        "[AppEvents] log Log [Echo] hello" "[Lifecycle] Start frame=1" "[AppEvents] posted work ran frame=1"
    expect_count "[AppEvents] posted work ran" 1
    expect_order "applicationDidReceiveMemoryWarning" "[AppEvents] low memory" "[AppEvents] focus False" \
        "[Lifecycle] OnApplicationFocus focused=False" "[AppEvents] focus True" \
        "[Lifecycle] OnApplicationFocus focused=True"
fi

# A preference of each kind written in one run is read in the next.
for run_index in 1 2 3; do
    if run "prefs-$run_index" 0 --bundle "$APP" --home "$WORK/home-prefs" --frames 2; then
        case $run_index in
        1) expect_line "[PrefsKinds] int=-1 float=-1.00 string=none" ;;
        2) expect_line "[PrefsKinds] int=1 float=1.25 string=run 1" ;;
        3) expect_line "[PrefsKinds] int=2 float=2.50 string=run 2" ;;
        esac
    fi
done

finish_cases "all application cases passed"
