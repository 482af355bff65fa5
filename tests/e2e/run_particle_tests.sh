#!/usr/bin/env bash
# End-to-end test of the particle systems of content/ParticleBundle: every system updates in
# its own job between "PreLateUpdate/ParticleSystemBeginUpdateAll" and
# "PostLateUpdate/ParticleSystemEndUpdateAll", and each system's ParticleCounter logs its
# particleCount after frames 1, 10 and 30 with the frame's time and delta. The systems have
# run 0.04 s at frame 1 (the update after the scene load and frame 1, 0.02 s each), then
# 1/30 s a frame of game time: 0.2933 s at frame 10, 0.96 s at frame 30. The table (lifetime
# 5 s unless given):
#   Rate      46.5 a second                          1  13  44
#   Bursts    20 at 0 s, three cycles 0.2 s apart   20  40  60
#   Limited   300 a second, at most 25 particles    12  25  25
#   Short     a burst of 10 living 0.5 s            10  10   0
#   Scripted  no emission; Emit(12) at frame 5,
#             one particle of its own at frame 7         0  13  13
#   ScriptedRing  the same, Emit(3), into a ring buffer that pauses at
#             2 particles: the newest overwrite the oldest       0   2   2
#   <Type>Shape  one world-space system per shape type (sphere, hemisphere, cone, box, cone
#             volume, circle, edge, box shell, box edge, donut, rectangle, in this order),
#             a burst of 5, 6, ... 15 at 0 s: that count at all three frames
#   Rocket    a burst of 4 living 0.1 s, death sub-emitter Embers    4   0   0
#   Embers    3 for each dying rocket, living 0.5 s, death Sparks    0  12   0
#   Sparks    2 for each dying ember                                 0   0  24
#   Fading    a burst of 1 living 0.1 s whose per-particle trail outlives it: dead, it
#             waits where it died until the trail's last point expires (by 0.2 s); its
#             death sub-emitter Flash fires then, once                 1   0   0
#   Flash     1 for the dying Fading particle, living 5 s              0   1   1
#   Volley    a burst of 4 living 0.1 s, death sub-emitter Ringed    4   0   0
#   Ringed    3 for each dying volley particle into a ring buffer that pauses at 2
#             particles: each new one past 2 overwrites the oldest, whose death
#             sub-emitter Shards fires                               0   2   2
#   Shards    1 for each overwritten Ringed particle (10 of 12)      0  10  10
#   Comet     a burst of 2 living 2 s, birth sub-emitter Tail        2   2   2
#   Tail      30 a second from each comet from its birth on (the
#             comets are born at the end of the first 0.02 s step)  0  16  56
#   CulledSimulated  30 a second living 100 s, drawn in green at (2, -3); moved
#             out of the camera's view on frame 5 and back on frame 15 (AlwaysSimulate)  1   8  28
#   CulledPaused  the same in red at (-2, -3), culling mode Pause: not updated from the
#             frame it was last seen until it is seen again. No camera has seen its
#             renderer at the update after the scene load, so that update culls it and it
#             misses frame 1's; the first render brings it back                         0   4  19
#   Prewarmed  looping and prewarmed, 30 a second living 1 s: its load's Play already
#             simulated a lifetime (a restart, then the update), so it starts full       30  30  30
#   PrewarmedForce  the same without a shape, pushed by a force of 4 along +y (force
#             module): the prewarm makes its particles in closed form, each ½ × 4 × age²
#             up, so at frame 1 the 27 older than 0.1 s (made by the prewarm) are there to
#             0.01; stepping the prewarm leaves them up to 0.04 off                    30  30  30
# The screen is 180x320 pixels, 32 a unit with the origin at (90, 160): the two squares are
# 32 pixels wide about (26, 256) and (154, 256), gone from the frame-10 screenshot and back in
# the frame-30 one (the paused system's bounds followed it back into view).
# usage: run_particle_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/ParticleBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked particle bundle at $APP"; exit 1; }

# counts NAME C1 C10 C30
counts() {
    expect_line "[Particles] $1 frame=1 count=$2"
    expect_line "[Particles] $1 frame=10 count=$3"
    expect_line "[Particles] $1 frame=30 count=$4"
}

if run counts 0 --bundle "$APP" --home "$WORK/home" --frames 32 --list-unwired --screen 160x90@2 \
    --screenshot "10:$WORK/away.png" --screenshot "30:$WORK/back.png"; then
    expect_line "host: frames=32 errors=0 exit=0"
    counts Rate 1 13 44
    counts Bursts 20 40 60
    counts Limited 12 25 25
    counts Short 10 10 0
    counts Scripted 0 13 13
    counts ScriptedRing 0 2 2
    n=5
    for shape in Sphere Hemisphere Cone Box ConeVolume Circle Edge BoxShell BoxEdge Donut Rectangle; do
        counts ${shape}Shape $n $n $n
        n=$((n + 1))
    done
    counts Rocket 4 0 0
    counts Embers 0 12 0
    counts Sparks 0 0 24
    counts Fading 1 0 0
    counts Flash 0 1 1
    counts Volley 4 0 0
    counts Ringed 0 2 2
    counts Shards 0 10 10
    counts Comet 2 2 2
    counts Tail 0 16 56
    counts CulledSimulated 1 8 28
    counts CulledPaused 0 4 19
    counts Prewarmed 30 30 30
    counts PrewarmedForce 30 30 30
    expect_line "[Particles] PrewarmedForce frame=1 old=27 off=0.00"
    probe "both systems away" "$WORK/away.png" "26 256=0 0 0" "154 256=0 0 0"
    probe "both systems back" "$WORK/back.png" "26 256=255 0 0" "10 256=255 0 0" "41 256=255 0 0" \
        "26 240=255 0 0" "9 256=0 0 0" "42 256=0 0 0" "26 239=0 0 0" "154 256=0 255 0"
    expect_no_line "refreshParticles"
    expect_no_line "unwired service ParticlesService"
fi

finish_cases "all particle cases passed"
