#!/usr/bin/env bash
# End-to-end test of the animator recorder (content/RecorderBundle). "Recorded" has an animator
# whose clip moves it along x from 0 to 6 over three seconds (x = 2t). The probe records its
# first 60 frames (StartRecording(60)), then plays the recorded frames 0, 30 and 59 back, one
# a frame, and stops the playback (see managed/testbundle/RecorderProbe.h). Each recorded
# frame's x is the clip's at its recorded time (within 1e-4), and each frame played back
# shows the x it was recorded with, to the logged digit. "Braked" is recorded and played back
# the same way into a cross-fade that another transition interrupts (its probe logs as
# "[RecorderB]"; see its check), into a recorder of no frame limit (StartRecording(0)).
# usage: run_recorder_tests.sh PLAYER BUNDLES_DIR WORKDIR
set -u
PLAYER=$1
APP=$2/RecorderBundle.app
WORK=$3
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked recorder bundle at $APP"; exit 1; }

# field LINE_PREFIX KEY: the value of KEY= on the first line starting with LINE_PREFIX.
field() {
    awk -v p="$1" -v key="$2" 'index($0, p) == 1 {
        for (i = 1; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == key) { print kv[2]; exit } }
    }' "$out"
}

if run recorder 0 --bundle "$APP" --home "$WORK/home" --screen 160x120@1 --frames 70; then
    expect_line "errors=0"
    expect_line "[Recorder] done"
    expect_count "[Recorder] recorded k=" 60
    # The recorded poses follow the clip over its three seconds.
    bad=$(awk '/^\[Recorder\] recorded k=/ {
        for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
        d = f["x"] - 2 * f["t"]; if (d > 1e-4 || d < -1e-4) print f["k"], f["t"], f["x"]
    }' "$out")
    [ -z "$bad" ] || fail "recorded x off the clip (k t x): $bad"
    for k in 0 30 59; do
        recorded=$(field "[Recorder] recorded k=$k " x)
        played=$(field "[Recorder] played k=$k " x)
        [ -n "$played" ] && [ "$played" = "$recorded" ] ||
            fail "frame $k played back at x=$played, recorded at x=$recorded"
    done
    [ "$(field "[Recorder] played k=30 " x)" != "$(field "[Recorder] played k=59 " x)" ] ||
        fail "frames 30 and 59 played back alike"
    # "Braked" is recorded into a cross-fade that another transition interrupts: the recording
    # ends while its interrupted source stands frozen (from about 1.7 s on), so playback
    # starts over a layer that shows the frozen pose. Frames 0 and 30 (before the cross-fade)
    # must show the states they recorded, not that pose. A recording keeps no captured pose, so
    # frame 59 shows the cross-fade from the pose the layer captured last: near where it was
    # recorded (within 0.25), not the frozen pose alone.
    expect_line "[RecorderB] done"
    expect_count "[RecorderB] recorded k=" 60
    for k in 0 30; do
        recorded=$(field "[RecorderB] recorded k=$k " x)
        played=$(field "[RecorderB] played k=$k " x)
        [ -n "$played" ] && [ "$played" = "$recorded" ] ||
            fail "frame $k before the interruption played back at x=$played, recorded at x=$recorded"
    done
    recorded=$(field "[RecorderB] recorded k=59 " x)
    played=$(field "[RecorderB] played k=59 " x)
    awk -v r="$recorded" -v p="$played" 'BEGIN { d = p - r; exit !(p != "" && d < 0.25 && d > -0.25) }' ||
        fail "the interrupted frame 59 played back at x=$played, recorded at x=$recorded"
fi

finish_cases "all recorder cases passed"
