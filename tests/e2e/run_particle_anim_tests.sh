#!/usr/bin/env bash
# End-to-end test of clips that animate particle settings, on content/ParticleAnimBundle: an
# orthographic camera (32 pixels per unit, the origin at pixel (90, 160)) over black, and the
# system Tinted at the origin, stored white and one unit in size, emitting short-lived
# particles without speed in place. Its Animator plays the looping clip Tint, baked with the
# bundle, whose curves hold the start colour's red and blue at 0 and the start size at 2: the
# particles come out green and two units (64 pixels, 58..121 by 128..191) across. A clip whose
# particle curves bound to nothing would leave them white and 32 pixels across.
# usage: run_particle_anim_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/ParticleAnimBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked particle animation bundle at $APP"; exit 1; }

if run animated 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 20 \
    --screenshot "10:$WORK/f10.png" --screenshot "20:$WORK/f20.png"; then
    expect_line "host: frames=20 errors=0 exit=0"
    for f in 10 20; do
        probe "frame $f: the animated colour and size" "$WORK/f$f.png" "90 160=0 255 0" "58 128=0 255 0" \
            "121 191=0 255 0" "58 191=0 255 0" "121 128=0 255 0"
        probe "frame $f: nothing past the animated size" "$WORK/f$f.png" "57 160=0 0 0" "122 160=0 0 0" \
            "90 127=0 0 0" "90 192=0 0 0"
    done
fi

finish_cases "all particle animation cases passed"
