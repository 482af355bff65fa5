#!/usr/bin/env bash
# End-to-end test of the input package's actions on a baked bundle. content/InputActionsBundle
# bakes Controls.inputactions as a text asset; InputActionsLogger reads it into an actions
# asset, enables it and logs each resolution and every phase change with its value. One
# scripted run holds space past its hold, taps it, double-taps it, drives WASD and the test
# pad's stick (its dead zone, 0.1 to 0.9, comes from the bundle's input settings asset: the
# stick at 0.5 reads 0.5, where the defaults, 0.125 to 0.925, would give 0.469); each step
# waits for the logger's answer, and the logger's lines must be the expected ones line for line (the headless frame clock stamps the events). The run records
# what the input package processed (a tap, the keys, the pad) into a trace file; a second run
# plays the file back frame by frame and its actions must go through the same phases with the
# same values, and so must a run of the file padded past a megabyte of events. The actions'
# binding display texts are logged when enabled; another run rebinds Tap interactively to the
# next key pressed; another runs them in the fixed update.
# usage: run_inputactions_tests.sh PLAYER BUNDLES_DIR WORKDIR
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
source "$(dirname "$0")/player_test_lib.sh"

APP=$BUNDLES/InputActionsBundle.app
[ -f "$APP/Data/level0" ] || { echo "no baked bundle at $APP"; exit 1; }

cat >"$WORK/actions.ks" <<SCRIPT
wait log "[InputActions] enabled" max 60
trace-start $WORK/actions.ievt
key-down space
wait 20
key-up space
wait log "Player/Hold Canceled" max 30
key space
wait log "Player/DoubleTap Canceled" max 60
key space
wait log "Player/Tap Performed" max 30
key space
wait log "Player/DoubleTap Performed" max 30
key-down w
key-down d
wait log "value=(0.707, 0.707)" max 30
key-up w
wait log "value=(1.000, 0.000)" max 30
key-up d
wait log "Player/Move Canceled" max 30
pad connect
wait log "bound Player/Move controls=9" max 30
pad stick left 0.5 0
wait log "Player/Move Performed value=(0.500, 0.000)" max 30
pad stick left 0 0
wait log "Player/Move Canceled" max 30
tap 10 10
wait 2
trace-stop
quit
SCRIPT
cat >"$WORK/expected.log" <<'LINES'
[InputActions] frame=1 bound Player/Hold controls=0
[InputActions] frame=1 bound Player/Tap controls=0
[InputActions] frame=1 bound Player/DoubleTap controls=0
[InputActions] frame=1 bound Player/Move controls=0
[InputActions] enabled Controls maps=1 actions=4
[InputActions] update mode "InDynamicUpdate"
[InputActions] display Player/Hold "Hold: Space"
[InputActions] display Player/Tap "Tap: Space"
[InputActions] display Player/DoubleTap "MultiTap: Space"
[InputActions] display Player/Move "W/A/S/D | LS"
[InputActions] frame=1 bound Player/Hold controls=1
[InputActions] frame=1 bound Player/Tap controls=1
[InputActions] frame=1 bound Player/DoubleTap controls=1
[InputActions] frame=1 bound Player/Move controls=4
[InputActions] frame=1 bound Player/Hold controls=2
[InputActions] frame=1 bound Player/Tap controls=2
[InputActions] frame=1 bound Player/DoubleTap controls=2
[InputActions] frame=1 bound Player/Move controls=8
[InputActions] frame=4 Player/Hold Started value=1.000
[InputActions] frame=4 Player/Tap Started value=1.000
[InputActions] frame=4 Player/DoubleTap Started value=1.000
[InputActions] frame=10 Player/Tap Canceled value=1.000
[InputActions] frame=10 Player/DoubleTap Canceled value=1.000
[InputActions] frame=18 Player/Hold Performed value=1.000
[InputActions] frame=24 Player/Hold Canceled value=0.000
[InputActions] frame=25 Player/Hold Started value=1.000
[InputActions] frame=25 Player/Tap Started value=1.000
[InputActions] frame=25 Player/DoubleTap Started value=1.000
[InputActions] frame=26 Player/Hold Canceled value=0.000
[InputActions] frame=26 Player/Tap Performed value=0.000
[InputActions] frame=38 Player/DoubleTap Canceled value=0.000
[InputActions] frame=39 Player/Hold Started value=1.000
[InputActions] frame=39 Player/Tap Started value=1.000
[InputActions] frame=39 Player/DoubleTap Started value=1.000
[InputActions] frame=40 Player/Hold Canceled value=0.000
[InputActions] frame=40 Player/Tap Performed value=0.000
[InputActions] frame=41 Player/Hold Started value=1.000
[InputActions] frame=41 Player/Tap Started value=1.000
[InputActions] frame=42 Player/Hold Canceled value=0.000
[InputActions] frame=42 Player/Tap Performed value=0.000
[InputActions] frame=42 Player/DoubleTap Performed value=0.000
[InputActions] frame=43 Player/Move Started value=(0.000, 1.000)
[InputActions] frame=43 Player/Move Performed value=(0.000, 1.000)
[InputActions] frame=43 Player/Move Performed value=(0.707, 0.707)
[InputActions] frame=44 Player/Move Performed value=(1.000, 0.000)
[InputActions] frame=45 Player/Move Canceled value=(0.000, 0.000)
[InputActions] frame=46 bound Player/Hold controls=2
[InputActions] frame=46 bound Player/Tap controls=2
[InputActions] frame=46 bound Player/DoubleTap controls=2
[InputActions] frame=46 bound Player/Move controls=9
[InputActions] frame=47 Player/Move Started value=(0.500, 0.000)
[InputActions] frame=47 Player/Move Performed value=(0.500, 0.000)
[InputActions] frame=48 Player/Move Canceled value=(0.000, 0.000)
LINES
if run actions 0 --bundle "$APP" --home "$WORK/home" --screen 64x48@1 --script "$WORK/actions.ks"; then
    expect_line "errors=0 exit=0"
    # Each line without the log's call site behind its last field.
    grep -F '[InputActions] ' "$out" | grep -vF '[InputActions] metrics' |
        sed -E 's/^.*(\[InputActions\] .*(value=\([^)]*\)|value=[-0-9.]+|controls=[0-9]+|actions=[0-9]+|"[^"]*")).*$/\1/' \
            >"$WORK/actual.log"
    diff -u "$WORK/expected.log" "$WORK/actual.log" >"$WORK/diff.txt" || fail "the actions' log differs: $(cat "$WORK/diff.txt")"
    [ -s "$WORK/actions.ievt" ] || fail "no trace written"
    # The file's header says which platform wrote it (bytes 12 to 15): the player's, 8.
    platform=$(od -An -t d4 -j 12 -N 4 "$WORK/actions.ievt" | tr -d ' ')
    [ "$platform" = 8 ] || fail "the trace's platform field reads '$platform', not 8"
    # The manager's statistics at the end: the run's updates (one a frame, about 50), and at
    # least the script's 12 key and 2 stick events, each of at least a header's 20 bytes.
    metrics=$(grep -oE '\[InputActions\] metrics devices=[0-9]+ updates=[0-9]+ events=[0-9]+ bytes=[0-9]+' "$out")
    read -r updates events bytes <<<"$(sed -E 's/.*updates=([0-9]+) events=([0-9]+) bytes=([0-9]+)/\1 \2 \3/' <<<"$metrics")"
    { [ "${updates:-0}" -ge 40 ] && [ "${events:-0}" -ge 14 ] && [ "${bytes:-0}" -ge $((events * 20)) ]; } ||
        fail "the manager's statistics are off: $metrics"
fi

# The phases and values of a run's actions, without their frames.
phases() { grep -oE '\[InputActions\] frame=[0-9]+ Player/[A-Za-z]+ [A-Za-z]+ value=(\([^)]*\)|[-0-9.]+)' "$1" | cut -d' ' -f3-; }
phases "$WORK/actions.log" >"$WORK/recorded.phases"
# play_script NAME TRACE: a script that plays TRACE once the actions are enabled and quits when
# the player says it has played it.
play_script() {
    cat >"$WORK/$1.ks" <<SCRIPT
wait log "[InputActions] enabled" max 60
trace-play $2
wait log "input: trace $2 played" max 600
quit
SCRIPT
}

play_script replay "$WORK/actions.ievt"
if run replay 0 --bundle "$APP" --home "$WORK/home-replay" --screen 64x48@1 --script "$WORK/replay.ks"; then
    expect_line "errors=0 exit=0"
    phases "$out" >"$WORK/replayed.phases"
    [ "$(wc -l <"$WORK/recorded.phases")" -ge 30 ] || fail "the recording's run logged too few phases"
    diff -u "$WORK/recorded.phases" "$WORK/replayed.phases" >"$WORK/replay-diff.txt" ||
        fail "the replay's actions differ: $(cat "$WORK/replay-diff.txt")"
fi

# A trace of more than a megabyte of events plays too: the recording above, its last frame
# followed by 8192 empty IME compositions for its keyboard (152 bytes each, 1,245,184 bytes),
# which move no action. Its count and total in the header grow by as much; the device section
# (its size is the file's last 8 bytes) moves behind them.
le() { # VALUE BYTES: the value's little-endian bytes (written out at once: a substitution drops NULs)
    local value=$1 i
    for ((i = 0; i < $2; i++)); do printf "\\x$(printf %02x $(((value >> (8 * i)) & 255)))"; done
}
read_int() { od -An -t "d$2" -j "$1" -N "$2" "$WORK/actions.ievt" | tr -d ' '; }
size=$(stat -c %s "$WORK/actions.ievt")
section=$(read_int $((size - 8)) 8)
devices=$((size - 8 - section))
keyboard_at=$(LC_ALL=C grep -obUaP '\x08Keyboard' "$WORK/actions.ievt" | tail -1 | cut -d: -f1)
keyboard=$(read_int $((keyboard_at - 4)) 4)
count=$(read_int 16 8)
total=$(read_int 24 8)
pad=8192
{
    printf 'SEMI'; le 152 2; le "$keyboard" 2
    head -c 144 /dev/zero
} >"$WORK/ime.bin"
for ((i = 0; i < 13; i++)); do cat "$WORK/ime.bin" "$WORK/ime.bin" >"$WORK/ime2.bin" && mv "$WORK/ime2.bin" "$WORK/ime.bin"; done
{
    head -c 16 "$WORK/actions.ievt"
    le $((count + pad)) 8
    le $((total + pad * 152)) 8
    tail -c +33 "$WORK/actions.ievt" | head -c $((devices - 32))
    cat "$WORK/ime.bin"
    tail -c +$((devices + 1)) "$WORK/actions.ievt"
} >"$WORK/big.ievt"
play_script big "$WORK/big.ievt"
if run big 0 --bundle "$APP" --home "$WORK/home-big" --screen 64x48@1 --script "$WORK/big.ks"; then
    expect_line "errors=0 exit=0"
    [ "$(stat -c %s "$WORK/big.ievt")" -gt 1048576 ] || fail "the padded trace is not past a megabyte"
    small=$(grep -oE "trace $WORK/actions.ievt played \([0-9]+ events" "$WORK/replay.log" | grep -oE '[0-9]+ events' | cut -d' ' -f1)
    expect_line "input: trace $WORK/big.ievt played ($((small + pad)) events)"
    phases "$out" >"$WORK/big.phases"
    diff -u "$WORK/recorded.phases" "$WORK/big.phases" >"$WORK/big-diff.txt" ||
        fail "the padded trace's actions differ: $(cat "$WORK/big-diff.txt")"
fi

# Interactive rebinding: "r" starts rebinding Tap, the next key (t) takes the place of space,
# its display text follows; then t taps and space no longer does (Hold still takes it; the
# double tap still waiting is canceled when the actions go at quit).
cat >"$WORK/rebind.ks" <<SCRIPT
wait log "[InputActions] enabled" max 60
key r
wait log "rebinding Player/Tap" max 30
key t
wait log "rebound Player/Tap" max 30
key t
wait log "Player/Tap Performed" max 30
key space
wait log "Player/Hold Canceled" max 30
quit
SCRIPT
cat >"$WORK/rebind-expected.phases" <<'LINES'
Player/Tap Started value=1.000
Player/Tap Performed value=0.000
Player/Hold Started value=1.000
Player/DoubleTap Started value=1.000
Player/Hold Canceled value=0.000
Player/DoubleTap Canceled value=0.000
LINES
if run rebind 0 --bundle "$APP" --home "$WORK/home-rebind" --screen 64x48@1 --script "$WORK/rebind.ks"; then
    expect_line "errors=0 exit=0"
    expect_line "rebound Player/Tap to <Keyboard>/t display=Tap: T"
    grep -q 'Player/[A-Za-z]* [A-Za-z]* value=' <(sed -n '/rebinding Player\/Tap/,/rebound Player\/Tap/p' "$out") &&
        fail "an action saw input while Tap was being rebound"
    sed -n '/rebound Player\/Tap/,$p' "$out" >"$WORK/rebind-after.log"
    phases "$WORK/rebind-after.log" >"$WORK/rebind.phases"
    diff -u "$WORK/rebind-expected.phases" "$WORK/rebind.phases" >"$WORK/rebind-diff.txt" ||
        fail "the rebound actions differ: $(cat "$WORK/rebind-diff.txt")"
fi

# The same scene and actions in a bundle whose settings asset asks for the fixed update (and
# keeps the default dead zone): the events reach the actions in the fixed steps.
FIXED=$BUNDLES/InputActionsFixedBundle.app
cat >"$WORK/fixed.ks" <<SCRIPT
wait log "[InputActions] enabled" max 60
key space
wait log "Player/Tap Performed" max 60
pad connect
wait log "bound Player/Move controls=9" max 30
pad stick left 0.5 0
wait log "Player/Move Performed value=(0.469, 0.000)" max 30
quit
SCRIPT
if run fixed 0 --bundle "$FIXED" --home "$WORK/home-fixed" --screen 64x48@1 --script "$WORK/fixed.ks"; then
    expect_line "errors=0 exit=0"
    expect_line '[InputActions] update mode "InFixedUpdate"'
fi

# The input recorder on the scene's object: "1" toggles its capture, the pad's start button its
# replay, each press handled (never reaching the actions or the capture). The replay plays onto the
# same devices, so the play button is on the pad: a key's release in the replay's first frame would
# overwrite the keyboard state the replay sets there. A capture of a tap, a key and the pad,
# replayed in the same run, makes the actions go through the same phases with the same values
# (the pad connects first: its arrival re-resolves the actions, which cancels a tap in progress).
cat >"$WORK/recorder.ks" <<SCRIPT
wait log "[InputActions] enabled" max 60
pad connect
wait log "bound Player/Move controls=9" max 30
key 1
wait log "CaptureStarted" max 30
key space
wait log "Player/Tap Performed" max 30
key-down d
wait log "Player/Move Performed value=(1.000, 0.000)" max 30
key-up d
wait log "Player/Move Canceled" max 30
pad stick left 0.5 0
wait log "Player/Move Performed value=(0.500, 0.000)" max 30
pad stick left 0 0
wait log "Player/Move Canceled" max 30
wait 30
key 1
wait log "CaptureStopped" max 30
pad button start down
wait log "ReplayStarted" max 30
pad button start up
wait log "ReplayStopped" max 600
wait 30
quit
SCRIPT
if run recorder 0 --bundle "$APP" --home "$WORK/home-recorder" --screen 64x48@1 --script "$WORK/recorder.ks"; then
    expect_line "errors=0 exit=0"
    expect_line "[InputRecorder] ready"
    expect_count "CaptureStarted captured=0" 1
    expect_count "ReplayStopped captured=0" 1
    sed -n '/InputRecorder\] frame=[0-9]* CaptureStarted/,/InputRecorder\] frame=[0-9]* CaptureStopped/p' "$out" \
        >"$WORK/captured.log"
    sed -n '/InputRecorder\] frame=[0-9]* ReplayStarted/,/InputRecorder\] frame=[0-9]* ReplayStopped/p' "$out" \
        >"$WORK/played.log"
    phases "$WORK/captured.log" >"$WORK/captured.phases"
    phases "$WORK/played.log" >"$WORK/played.phases"
    [ "$(wc -l <"$WORK/captured.phases")" -ge 8 ] || fail "the capture saw too few phases"
    diff -u "$WORK/captured.phases" "$WORK/played.phases" >"$WORK/recorder-diff.txt" ||
        fail "the recorder's replay differs from its capture: $(cat "$WORK/recorder-diff.txt")"
    # The replay played every captured event but the frame markers, and nothing after the stop.
    captured=$(grep -oE 'CaptureStopped captured=[0-9]+' "$out" | grep -oE '[0-9]+$')
    played=$(grep -oE 'ReplayStopped captured=0 played=[0-9]+' "$out" | grep -oE '[0-9]+$')
    { [ -n "$captured" ] && [ -n "$played" ] && [ "$played" -gt 0 ] && [ "$played" -lt "$captured" ]; } ||
        fail "captured $captured events, played $played"
    grep -E 'Player/[A-Za-z]+ [A-Za-z]+ value=' "$WORK/played.log" | grep -q . || fail "the replay moved no action"
fi

# A file that is no trace is refused with the line and the reason.
printf 'not a trace' >"$WORK/bad.ievt"
cat >"$WORK/bad.ks" <<SCRIPT
wait log "[InputActions] enabled" max 60
trace-play $WORK/bad.ievt
quit
SCRIPT
if run bad 2 --bundle "$APP" --home "$WORK/home-bad" --screen 64x48@1 --script "$WORK/bad.ks"; then
    expect_line "line 2: trace-play: $WORK/bad.ievt:"
fi
finish_cases "e2e.inputactions: the actions log as expected, and again from their trace"
