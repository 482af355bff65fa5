#!/usr/bin/env bash
# End-to-end test of the tween behaviour (content/TweenBundle, driven by
# managed/testbundle/TweenProbe.h). At frame 1 the probe sends the red cube from (-2, 0)
# along the path (-2, 0), (-1, 2), (1, 2), (2, 0) with a delay of 0.5 s over 1 s, and sends
# the green "Swing" from (-1, -3) back and forth by 2 along x every 0.5 s; the path's done
# callback lifts the cube by 1 over 0.5 s after a delay of 0.5 s, the lift's grows it to twice its
# size over 0.5 s (an overshooting curve that lands exactly on the end), and the fourth swing
# pass disposes of its tween. "Stray" (at (2, -6), off screen) is sent along an empty path: the
# tween refuses it with the short-path error, disposes of itself and moves nothing. "Sleeper",
# made inactive, gets a tween that never wakes and is destroyed in the launch frame: once the
# lift is done no table is registered, the sleeper's neither. "Snap" (at
# (0, -6)) is sent to x = 1 in no time with an elastic curve: its first step, in the frame it was
# launched, applies the start; the next frame lands it on the end, and it is done. When the path is done the probe fades the
# "Speaker" audio source (volume 1, pitch 1) linearly to volume 0.25 and pitch 2 over 0.5 s, and
# sends a blip without a clip there, which is refused with an error; "Blipper" plays the 0.25 s
# beep at pitch 2, and a blip at pitch 0 on "Quiet" is refused too. "BridgeProbe" runs the
# Android bridge on the player's stubs: everything answers zero, an empty string or nothing, and
# the byte argument it passes logs the deprecation warnings. "Body", a kinematic rigid body, is
# sent to x = 1 over 0.5 s; its tween steps in the fixed physics phase, writes the transform,
# puts it back and hands each step to MovePosition: the body gets there and its transform with
# it (the transform sync before each step must not put the body back).
#
# The frames are those of the player's virtual clock, the same in every run: 1/30 s a frame
# once the scene runs (its first frames are shorter). A pass of n steps (15 for 0.5 s, 30 for
# 1 s) finishes in the frame after its last step, and a repeat begins in the frame its pass
# finished, so the swing's passes end 17 frames apart: at frames 18, 35, 52 and 69, at
# x = 1, -1, 1, -1. The delay (15 frames) ends in frame 18, where
# the path tween begins; its 30 steps take frames 19-48 and it is done in frame 49 at (2, 0);
# the lift launched then waits from frame 50 to 65, steps in frames 66-80 and is done in frame
# 81 at (2, 1); the growth launched then is done in frame 98 at scale (2, 2, 1), and the tint
# launched then turns the cube's material from red to blue over 15 steps, done in frame 115.
#
# The portrait screen of 100 x 160 shows 10 units of height: 16 pixels a unit, the origin at
# pixel (50, 80). The host numbers its screenshots by the frames it presented, a few behind the
# engine's frame count: at host frames 10 (before the path) and 55 (between the path and the
# lift) they show the red cube at (-2, 0) and (2, 0), 16 pixels square; at 105, in the eighth of
# the tint's 15 steps, the grown cube at (2, 1), 32 pixels square, in (119, 0, 136) (8/15 of the
# way from red to blue); at 140 the cube blue and the green swing at rest at (-1, -3): the
# colour one pixel inside each edge, black one pixel outside.
# usage: run_tween_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/TweenBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked tween bundle at $APP"; exit 1; }

# square NAME IMAGE X Y SIDE "R G B": the square of SIDE units and that colour centred at unit
# (X, Y), its edges within a pixel.
square() {
    local cx=$((50 + 16 * $3)) cy=$((80 - 16 * $4)) h=$((8 * $5))
    probe "$1" "$2" "$((cx - h + 1)) $cy=$6" "$((cx + h - 2)) $cy=$6" "$cx $((cy - h + 1))=$6" \
        "$cx $((cy + h - 2))=$6" "$((cx - h - 1)) $cy=0 0 0" "$((cx + h)) $cy=0 0 0" "$cx $((cy - h - 1))=0 0 0" \
        "$cx $((cy + h))=0 0 0"
}

if run tweens 0 --bundle "$APP" --home "$WORK/home" --screen 100x160@1 --frames 140 \
    --screenshot "10:$WORK/f10.png" --screenshot "55:$WORK/f55.png" --screenshot "105:$WORK/f105.png" \
    --screenshot "140:$WORK/f140.png"; then
    # The three errors are the empty path's and the blips' without a clip and at pitch 0.
    expect_line "errors=3"
    expect_count "HashtableTween: a blip's source has a pitch of 0" 1
    # A 0.25 s clip at pitch 2 lasts 0.125 s: 4 steps from frame 50, done in frame 54.
    expect_line "[Tween] blip done frame=54 duration=0.125"
    expect_count "HashtableTween: a path needs at least two points" 1
    expect_count "HashtableTween: a blip needs a soundClip" 1
    # The eighth of 15 steps applies 7/15 of the way.
    expect_line "[Tween] sound step=8 frame=57 volume=0.650 pitch=1.467"
    expect_line "[Tween] sound done frame=66 volume=0.250 pitch=2.000"
    # A tween on a rigid body steps in the fixed phase: 0.5 s in 25 steps of 0.02 s.
    expect_line "[Tween] body done frame=18 steps=25 physics=1"
    expect_line "[Tween] body rests frame=49 at=1.000,-7.000"
    expect_line "[Bridge] object=0 class=0 int=0 text=0 wrapper=null proxy=0 runnable=0 error=none"
    expect_line "AndroidJNIHelper: a byte argument is obsolete"
    expect_line "[Tween] stray frame=81 at=2.000,-6.000 tweens=0"
    expect_line "[Tween] registered frame=81 tweens=0"
    expect_line "[Tween] snap done frame=2 at=1.000,-6.000"
    expect_line "[Tween] launch frame=1 "
    expect_order "[Tween] swing done frame=18 at=1.000,-3.000" "[Tween] swing done frame=35 at=-1.000,-3.000" \
        "[Tween] swing done frame=52 at=1.000,-3.000" "[Tween] swing done frame=69 at=-1.000,-3.000"
    expect_count "[Tween] swing done" 4
    expect_line "[Tween] start frame=18 at=-2.000,0.000"
    expect_order "[Tween] start frame=18" "[Tween] steps=30 " "[Tween] travel done frame=49 at=2.000,0.000" \
        "[Tween] lift done frame=81 at=2.000,1.000" "[Tween] grow done frame=98 scale=2.000,2.000,1.000" \
        "[Tween] tint done frame=115 colour=0.000,0.000,1.000,1.000"
    expect_count "[Tween] start" 1
    square "frame 10" "$WORK/f10.png" -2 0 1 "255 0 0"
    square "frame 55" "$WORK/f55.png" 2 0 1 "255 0 0"
    square "frame 105" "$WORK/f105.png" 2 1 2 "119 0 136"
    square "frame 140" "$WORK/f140.png" 2 1 2 "0 0 255"
    square "swing at rest" "$WORK/f140.png" -1 -3 1 "0 255 0"
fi

# The two sample behaviours (content/TweenSamplesBundle), their keys and names in letter cases of
# their own: "Slide" (from x = -1) goes 2 along x and back, SineInOut, after 0.1 s at each end;
# "Spin" turns a quarter turn about x and back, QuadraticInOut, after 0.4 s. Poses at frames 1,
# 10, 40 and 70 of the scene: the slide moving, resting at x = 1 in its second delay, coming
# back; the spin still in its delay at frame 10, then turned about x alone.
SAMPLES=$2/TweenSamplesBundle.app
if [ ! -f "$SAMPLES/Data/level0" ]; then
    case=samples
    fail "no baked tween samples bundle at $SAMPLES"
elif run samples 0 --bundle "$SAMPLES" --home "$WORK/samples-home" --screen 100x100@1 --frames 80; then
    expect_no_line "HashtableTween: unknown"
    expect_line "[CameraRigs] Slide frame 1 position=(-1.000, 1.000, 0.000) rotation=(0.0000, 0.0000, 0.0000, 1.0000)"
    expect_line "[CameraRigs] Slide frame 40 position=(1.000, 1.000, 0.000)"
    expect_line "[CameraRigs] Spin frame 10 position=(0.000, -1.000, 0.000) rotation=(0.0000, 0.0000, 0.0000, 1.0000)"
    sample_x() { grep -F "[CameraRigs] Slide frame $1 " "$out" | sed -n 's/.*position=(\([^,]*\),.*/\1/p'; }
    for frame in 10 70; do
        awk -v x="$(sample_x $frame)" 'BEGIN { exit !(x != "" && x > -1 && x < 1) }' ||
            fail "the slide is not between its ends at frame $frame: $(sample_x $frame)"
    done
    grep -qE '^\[CameraRigs\] Spin frame 40 position=\(0\.000, -1\.000, 0\.000\) rotation=\(0\.[1-9][0-9]*, 0\.0000, 0\.0000, ' \
        "$out" || fail "the spin has not turned about x alone by frame 40"
fi

finish_cases "all tween cases passed"
