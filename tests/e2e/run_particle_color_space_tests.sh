#!/usr/bin/env bash
# End-to-end test of the particle renderer's colour-space switch, on
# content/ParticleColorSpaceBundle: a project drawn in linear space, the orthographic camera of
# the particle render bundle (32 pixels per unit, the origin at pixel (90, 160)) over black, and
# two systems that burst one mid-grey particle (0.5, 0.5, 0.5) of size 1 at 0 s:
#   Converted  at (-1.5, 0) (pixel (42, 160)), its renderer applying the active colour space:
#              the grey is taken into linear space and drawn as 55
#   AsStored   at (1.5, 0) (pixel (138, 160)), its renderer's "m_ApplyActiveColorSpace" off:
#              the grey is drawn as stored, 128
# usage: run_particle_color_space_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/ParticleColorSpaceBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked particle colour space bundle at $APP"; exit 1; }

if run color-space 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 5 \
    --screenshot "5:$WORK/f5.png"; then
    expect_line "host: frames=5 errors=0 exit=0"
    near "$WORK/f5.png" 42 160 55 55 55 2 || fail "the converted grey"
    near "$WORK/f5.png" 138 160 128 128 128 1 || fail "the grey drawn as stored"
    probe "nothing between them" "$WORK/f5.png" "90 160=0 0 0"
fi

finish_cases "all particle colour space cases passed"
