#!/usr/bin/env bash
# End-to-end tests of the application's managed side (content/AppBundle, ProbeBundle and
# LandscapeBundle, baked by kolvi-bake): Application.Quit from a script ends the player
# through the shell's quit sequence, the application's events reach scripts, preferences
# of each kind survive into the next run, and the probe behaviour's questions to the
# engine (clock, input, mouse events, before-render, built-in resources, log text and
# failing log handlers, the screen's orientation) come back answered.
# usage: run_application_tests.sh PLAYER BUNDLES_DIR WORKDIR
set -u
PLAYER=$1
APP=$2/AppBundle.app
PROBE=$2/ProbeBundle.app
LANDSCAPE=$2/LandscapeBundle.app
DIAGNOSTICS=$2/DiagnosticsBundle.app
ENGINE_API=$2/EngineApiBundle.app
FIXED_DENSITY=$2/FixedDensityBundle.app
WORK=$3
source "$(dirname "$0")/player_test_lib.sh"
for bundle in "$APP" "$PROBE" "$LANDSCAPE" "$DIAGNOSTICS" "$ENGINE_API" "$FIXED_DENSITY"; do
    [ -f "$bundle/Data/level0" ] || { echo "no baked bundle at $bundle"; exit 1; }
done
# The whole line, exactly.
expect_exact_line() { grep -qxF -- "$1" "$out" || fail "missing exact line: $1"; }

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
    # Scripts read the identity the shell logs: a bundle without a profile is a store build.
    expect_line 'host: application com.kolvi.appbundle version 1.0 install mode 1 (store) installer "Apple Store"'
    expect_line "[AppEvents] identity id=com.kolvi.appbundle version=1.0 installMode=1 installer=Apple Store"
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

# The probe: the display link paced to the target frame rate of 10 (a tenth of a second
# per frame of the virtual clock), the fixed step set from the script, the before-render
# list run, a tap over the probe's object turned into mouse messages by the per-frame
# mouse-event step (the hit test is the probe's own: cameras cannot pick yet; it fails once
# in frame 12, which is logged) and into the
# "Fire1" button and axis, the engine's own resources named but not in this bundle's
# files, and Application.Quit() ending the run in frame 14.
cat >"$WORK/probe.ks" <<'SCRIPT'
wait 3
down 1 30 40
wait 2
up 1
wait 2
down 1 70 40
wait 1
up 1
wait 40
SCRIPT
if run probe 0 --bundle "$PROBE" --home "$WORK/home-probe" --screen 160x90@1 --script "$WORK/probe.ks"; then
    expect_line "[Probe] before render frame=1"
    expect_count "[Probe] before render" 1
    expect_line "[Probe] fixed step=0.0500"
    expect_line "[Probe] clock frame=8 time=0.5200 unscaled=0.5000 fixedUnscaled=0.4800 delta=0.1000 unscaledDelta=0.1000 smooth=0.0911 scale=1.00 realtime=0.5000"
    expect_order "[Probe] OnMouseDown frame=6" "[Probe] OnMouseEnter frame=6" "[Probe] OnMouseOver frame=6" \
        "[Probe] input frame=6 button=True down=True up=False axis=1.00 raw=1.00" "[Probe] OnMouseDrag frame=7" \
        "[Probe] input frame=7 button=True down=False up=False axis=1.00 raw=1.00" "[Probe] OnMouseUpAsButton frame=8" \
        "[Probe] OnMouseUp frame=8" "[Probe] input frame=8 button=False down=False up=True axis=0.00 raw=0.00" \
        "[Probe] OnMouseExit frame=10" "[Probe] input frame=10 button=True down=True up=False axis=1.00 raw=1.00" \
        "[Probe] quit frame=14" "host: frames=12 errors=4 exit=0"
    # The mouse-event step's own exception (the hit test's, in frame 12) is logged once.
    expect_count "InvalidOperationException: hit test fails on purpose" 1
    # The quit request ends the run after its frame, long before the script's end.
    expect_no_line "applicationWillResignActive"
    # The second press lies outside the probe's object: no second OnMouseDown.
    expect_count "[Probe] OnMouseDown" 1
    expect_no_line "[Probe] screen frame=1"
    # The built-in resource table is live: a name it lists is looked for in the engine's
    # resources file, which this bundle does not have.
    expect_order "The resource Capsule.fbx could not be loaded from the resource file!" "[Probe] builtin Capsule.fbx found=False" \
        "[Probe] builtin empty path: Invalid path"
fi

# What a script logs is printed as it was given: format characters, braces, quotes, a
# tab, text beyond the basic multilingual plane, line breaks, trailing spaces and 6000
# characters in one entry.
if [ -s "$WORK/probe.log" ]; then
    case=probe-log-text
    out=$WORK/probe.log
    expect_exact_line "[Probe] text 100% {0} {braces} %s %d %n \\ \"quoted\" tab$(printf '\t')here"
    expect_exact_line "[Probe] text caf$(printf '\303\251') $(printf '\342\234\223') $(printf '\360\237\230\200')"
    expect_order "[Probe] text first line" "second line" "third line"
    expect_exact_line "[Probe] text first line"
    expect_exact_line "second line"
    expect_exact_line "[Probe] text spaced   "
    expect_exact_line "[Probe] long $(printf '0123456789%.0s' $(seq 600)) end"
fi

# Log handlers that throw: a log-message handler's exception is written once and not
# handed back to it; a replaced log handler that throws when given an exception is not
# asked again: its own exception and the escaped one are both written natively, once.
if [ -s "$WORK/probe.log" ]; then
    case=probe-log-faults
    out=$WORK/probe.log
    expect_order "[Probe] ping" "InvalidOperationException: log handler failed" \
        "InvalidOperationException: exception handler failed" "ArgumentException: probe fault" \
        "[Probe] log faults survived"
    expect_count "log handler failed" 1
    expect_count "exception handler failed" 1
    expect_count "ArgumentException: probe fault" 1
fi

# Under the wall clock, real time since start-up moves on within a frame while the
# frame's time stands still.
if run probe-realtime 0 --bundle "$PROBE" --home "$WORK/home-probe-realtime" --realtime --frames 10; then
    expect_line "realtimeAdvances=True timeStill=True"
fi

# A bundle whose player settings ask for landscape: scripts see portrait while the scene
# wakes, then the shell applies the request and the screen reports landscape left with
# its sides swapped; the probe's Application.Quit() ends the run in frame 6.
if run landscape 0 --bundle "$LANDSCAPE" --home "$WORK/home-landscape" --frames 50; then
    expect_order "[Probe] screen frame=0 orientation=1 size=750x1334" "[Probe] screen frame=1 orientation=3 size=1334x750" \
        "[Probe] quit frame=6" "host: frames=4 errors=0 exit=0"
    expect_count "[Probe] screen" 2
fi

# A screen whose native scale (2.608) is finer than its point scale (3): the splash sizes the
# screen as the engine view does, so the scene wakes with the size that holds after the splash
# and the only later change is the landscape request's swap.
if run landscape-native-scale 0 --bundle "$LANDSCAPE" --home "$WORK/home-landscape-native" --device iPhone10,2 \
    --frames 50; then
    expect_order "[Probe] screen frame=0 orientation=1 size=1079x1919" \
        "[Probe] screen frame=1 orientation=3 size=1919x1079" "host: frames=4 errors=0 exit=0"
    expect_count "[Probe] screen" 2
fi

# The probe scene at a fixed pixel density of 200 on a 401-DPI screen of native scale 2.608:
# the scene wakes under the splash at the reduced size (2.608 x 200 / 401 of each side in
# points) and keeps it once the engine view takes over.
if run fixed-density 0 --bundle "$FIXED_DENSITY" --home "$WORK/home-fixed-density" --device iPhone10,2 --frames 50; then
    expect_order "[Probe] screen frame=0 orientation=1 size=538x957" "host: frames=4 errors=0 exit=0"
    expect_count "[Probe] screen" 1
fi

# The diagnostics bundle: a script's console output lands in the log as written; formatted
# warnings and errors and an assertion message are logged with their types; an exception
# that escapes a thread the script started is logged with its inner exception on that
# thread and the frame goes on; the obsolete level loading replaces the scene, at once and
# then asynchronously. The asynchronous load runs on the loading thread, below normal
# priority, so the number of frames it spans follows the machine's load: the run ends once
# the second level updated.
printf 'wait log "[Level] LevelTwo Update frame="\n' >"$WORK/diagnostics.ks"
if run diagnostics 0 --bundle "$DIAGNOSTICS" --home "$WORK/home-diagnostics" --script "$WORK/diagnostics.ks"; then
    expect_exact_line "[Console] written through the class library"
    expect_order "[Console] written through the class library" "[Diagnostics] warning 3 of 4" \
        "[Diagnostics] error 1 of 2" "[Diagnostics] assert" "[Diagnostics] drawn and sampled"
    # The outer exception's entry names the innermost one and the outer as rethrown; the
    # inner one follows as an entry of its own.
    expect_line "ArgumentException: worker input Rethrow as InvalidOperationException: worker failed"
    expect_order "Rethrow as InvalidOperationException: worker failed" "ArgumentException: worker input" \
        "[Diagnostics] thread joined frame=2"
    expect_count "ArgumentException: worker input" 2
    expect_order "[Diagnostics] loading level frame=4" "[Level] LevelOne Awake scene=LevelOne sceneCount=1" \
        "[Level] LevelOne async isDone=False" "[Level] LevelTwo Awake scene=LevelTwo sceneCount=1" \
        "[Level] LevelTwo Update frame=" " errors=4 exit=0"
    expect_no_line "[Diagnostics] loading level frame=5"
fi

# The engine API bundle: an assertion throws with raiseExceptions on and is logged (the run's
# one error) with it off; the player connection counts two subscriptions to one message,
# drops sends, times out a wait and keeps the other subscription; the snapshot metadata of
# "probe" and "linux" is 2 x 10 + 12 bytes and its finish callback runs once; the null
# playable handle is invalid and its type refused by the engine; two tracked references to
# one address are equal and one to none equals null; the engine's stream callbacks seek,
# read and measure a script's memory stream and refuse a missing stream and result address;
# a playable behaviour's clone is its own object with the original's fields.
printf 'wait log "[EngineApi] destroy light"
quit
' >"$WORK/engine-api.ks"
if run engine-api 0 --bundle "$ENGINE_API" --home "$WORK/home-engine-api" --script "$WORK/engine-api.ks"; then
    expect_order "[EngineApi] assert threw: Assertion failure. Values are expected to be equal." \
        "Expected: 2 == 1" "[EngineApi] assert logged"
    expect_line "[EngineApi] connection subscriptions=2 connected=False trySend=False waited=False after=1"
    expect_line "[EngineApi] metadata bytes=32 finished=1"
    expect_line "[EngineApi] playable null valid=False equal=True type refused=True"
    expect_line "[EngineApi] tracked equal=True null=True"
    expect_line "[EngineApi] stream read=4 text=olvi length=5 refused=2"
    expect_line "[EngineApi] clone count=4 name=walk same=False original=3"
    # A child of a root scaled by two, copied under a holder at x = 10: where the child stands
    # in the world, or its local values relative to the holder; destroying a game object
    # disables its light at once.
    expect_line "[EngineApi] instantiate world=2.0,4.0,6.0 local=11.0,2.0,3.0"
    expect_line "[EngineApi] destroy light enabled before=True after=False"
    expect_line " errors=1 exit=0"
fi

finish_cases "all application cases passed"
