#!/usr/bin/env bash
# End-to-end test of a ribbon tied to its system's transform, on
# content/ParticleRibbonAttachBundle: an orthographic camera (32 pixels per unit, the origin at
# pixel (90, 160)) over black, and the world-space system Tied at (2, 0) (pixel (154, 160))
# emitting yellow particles of size 0.25 eight a second that rise at one unit a second. They are
# drawn only as one ribbon with "attachRibbonsToTransform": at frame 30 it is an upright bar 8
# pixels wide from the system up to about row 130, and its last point is the system's own
# position, so nothing joins it to the world's origin along row 160.
# usage: run_particle_ribbon_attach_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/ParticleRibbonAttachBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked ribbon attachment bundle at $APP"; exit 1; }

if run tied 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 30 \
    --screenshot "30:$WORK/f30.png"; then
    expect_line "host: frames=30 errors=0 exit=0"
    probe "the ribbon rises from the system" "$WORK/f30.png" "154 158=255 255 0" "154 150=255 255 0" \
        "154 135=255 255 0" "149 150=0 0 0" "158 150=0 0 0" "154 125=0 0 0"
    probe "nothing towards the world's origin" "$WORK/f30.png" "138 160=0 0 0" "122 160=0 0 0" "106 160=0 0 0" \
        "90 160=0 0 0"
fi

finish_cases "all ribbon attachment cases passed"
