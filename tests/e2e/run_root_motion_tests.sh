#!/usr/bin/env bash
# End-to-end test of generic root motion (content/RootMotionBundle). "Walker" has an animator
# without an avatar asset whose looping clip moves the object itself by 2 along x each second;
# "Strider" has a generic avatar that names its child "Hips" the root-motion bone, and its
# looping clip moves Hips by 3 along x each second. With root motion on, each object advances
# by its clip's move, loop after loop, and Hips stays where the clip starts it (0, 1). The
# probe logs both after every frame's animation (managed/testbundle/RootMotionProbe.h); after
# 30 frames each is within 1e-4 of the table, T being the time the frames' steps add up to.
# "Rider" has Walker's animator on a rigid body with gravity: the body takes the motion as a
# velocity each frame and gravity's share is taken off, so from frame 16 to 31 it goes as far
# as Walker (2 per second, within one physics step's 0.04) and it stays near y 0 instead of
# falling (above -0.1; free fall would take it below -2; what it loses is the pull of a frame's
# second physics step, which the frame's cancelling force does not reach).
# "Platform" is a kinematic body whose animator steps with the physics and slides it by 1 along
# x over the first second; the dynamic "Passenger" resting on it rides along (past half the
# platform's way after 30 frames), because the platform moves as its body's target over each
# step; a platform put at each new place at once would slide out from under it (it stays near 0).
# "Glider" is a humanoid on a rigid body with gravity whose clip glides its body one human scale
# along z each second and keeps the body's height in its pose ("loopPoseY"): the animation leaves
# the fall to gravity, so the body falls freely (below -3 after 30 frames, where a body whose
# animation took the vertical move over stays near 0) while it glides on (at least 0.8 further
# along z after 30 frames, one human scale being 1 here). "Hoverer" is the glider with a clip that
# also keeps its height but has a gravity curve at 0: the curve wins over the height setting, the
# animation takes the vertical move over, and the body stays near y 0 (above -0.1) as it glides.
# usage: run_root_motion_tests.sh PLAYER BUNDLES_DIR WORKDIR
set -u
PLAYER=$1
APP=$2/RootMotionBundle.app
WORK=$3
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked root-motion bundle at $APP"; exit 1; }

if run root-motion 0 --bundle "$APP" --home "$WORK/home" --screen 64x48@1 --frames 31; then
    expect_line "errors=0"
    # The first frame's animation runs at time 0; every later frame adds its step.
    bad=$(awk 'function d(a, b) { return a > b ? a - b : b - a }
        /^\[RootMotion\] frame=/ {
            delete f; for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
            if (seen++) T += f["dt"]
            if (seen == 16) { split(f["rider"], r16, ","); T16 = T }
            if (seen != 31) next
            split(f["hips"], h, ",")
            if (d(f["walker"], 2 * T) > 1e-4 || d(f["strider"], 3 * T) > 1e-4 || d(h[1], 0) > 1e-4 || d(h[2], 1) > 1e-4)
                print "after 30 steps (T " T "): walker " f["walker"] " strider " f["strider"] " hips " f["hips"] \
                      ", expected " 2 * T " " 3 * T " 0,1"
            split(f["rider"], r, ",")
            if (!("rider" in f) || d(r[1] - r16[1], 2 * (T - T16)) > 0.05 || r[2] < -0.1)
                print "the rider body went from " r16[1] "," r16[2] " to " f["rider"] \
                      ", expected " 2 * (T - T16) " further along x and no fall"
            split(f["passenger"], p, ",")
            if (!("platform" in f) || f["platform"] < 0.9 || p[1] < 0.5 * f["platform"] || p[2] < 0.45)
                print "the passenger is at " f["passenger"] " on the platform at " f["platform"] \
                      ", expected past half the way of the platform (at 0.9 or more) and still on top"
            split(f["glider"], g, ",")
            if (!("glider" in f) || g[2] > -3 || g[3] - 3 < 0.8)
                print "the glider is at " f["glider"] ", expected below y -3 (gravity kept) and past z 3.8"
            split(f["hoverer"], v, ",")
            if (!("hoverer" in f) || v[1] < -0.1 || v[2] - 3 < 0.8)
                print "the hoverer is at " f["hoverer"] ", expected above y -0.1 (its gravity curve at 0) and past z 3.8"
            done = 1
        }
        END { if (!done) print "logged " seen " frames" }' "$out")
    [ -z "$bad" ] || fail "root motion: $bad"
fi

finish_cases "all root-motion cases passed"
