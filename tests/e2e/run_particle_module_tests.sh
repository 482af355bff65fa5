#!/usr/bin/env bash
# End-to-end test of the particle modules on content/ParticleModuleBundle: the orthographic
# camera of the particle render bundle (32 pixels per unit, the origin at pixel (90, 160))
# over black, and two systems that burst one white particle at 0 s:
#   ColourSteps  at (-1.5, 2), size 1 (x 26..57, y 80..111), living 1 s, its colour over
#                lifetime a fixed gradient of red up to half its life and blue after: red at
#                frame 6, blue at frame 24, exactly
#   Growing      at (1.5, 2), start size 2, living 2 s, its size over lifetime the ramp
#                0 -> 1: 0.5 units (16 pixels) wide at frame 15 and 1 unit (32 pixels) at
#                frame 30, centred on pixel (138, 96)
#   Bouncing     green particles of size 0.5 born at (0, 1) eight a second, falling onto the
#                collision plane of the transform Floor at y -2 (pixel row 224) and bouncing
#                off it: from frame 30 on they reach the plane, and no pixel below it is lit
#   Swirl        yellow particles of size 0.25 born at (0, 4) (pixel (90, 32)) thirty a second,
#                without speed, moved only by a scrolling noise field: by frame 20 they have
#                spread over more than the pixels of a few particles, and a second run of 20
#                frames draws exactly the same picture
#   Blown        cyan particles of size 0.25 born at (1.5, -0.5) (pixel (138, 176)) ten a
#                second, without speed, blown along +x by the wind zone Breeze: at frame 30 they
#                reach the right edge and none lies left of the emitter
#   Lifted       magenta particles born at (-2.3, -1) (pixel (16, 192)), pushed up by the
#                force field Well around them (layer 8, which only this system takes): at
#                frame 30 they stand above the emitter and none below it
#   Gated        orange particles born at (-1.4, -1.5) (pixel (45, 208)) rising at 2 units a
#                second towards the box collider Gate at (-1.4, -0.5) (rows 160 to 192), which
#                their trigger module names and lists as inside: the script there reads them
#                with GetTriggerParticles and ends each through SetTriggerParticles as it
#                touches the box, so at frame 60 they rise below the box and none is inside
#                or above it
#   Resting      white particles of size 0.25 born at (1.8, -2.4) (pixel (147, 237)) four a
#                second, falling onto the box collider Shelf at (1.8, -3.8) (rows 266 to 297)
#                through the collision module's world mode: the first bounces up off the box
#                by frame 20, and from then on they rest on its top (their lowest row 265)
#                with no pixel inside or below it; the system and the box each log their
#                first "OnParticleCollision", naming the other
#   SpeedRising  at (-2.25, 4.25) and SpeedFalling at (2.25, 4.25) (pixels (18, 24) and (162, 24)),
#   SpeedFalling size 0.5, one white particle at rest each, tinted by the colour-by-speed
#                gradient red -> green over the speed ranges (0, 1) and (4, 1): red and green
# usage: run_particle_module_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/ParticleModuleBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked particle module bundle at $APP"; exit 1; }

# lit_run IMAGE AXIS FROM TO FIXED: how many pixels are lit (not black) along a row (AXIS x,
# FIXED the row) or a column (AXIS y, FIXED the column) from FROM to TO.
lit_run() {
    local image=$1 axis=$2 from=$3 to=$4 fixed=$5 points=() i
    for ((i = from; i <= to; ++i)); do
        if [ "$axis" = x ]; then points+=("$i" "$fixed"); else points+=("$fixed" "$i"); fi
    done
    "$PNG_PROBE" "$image" "${points[@]}" | grep '=' | grep -vc "=0 0 0 255"
}

# white_run IMAGE AXIS FROM TO FIXED: as lit_run, counting only white pixels.
white_run() {
    local image=$1 axis=$2 from=$3 to=$4 fixed=$5 points=() i
    for ((i = from; i <= to; ++i)); do
        if [ "$axis" = x ]; then points+=("$i" "$fixed"); else points+=("$fixed" "$i"); fi
    done
    "$PNG_PROBE" "$image" "${points[@]}" | grep -c "=255 255 255 255"
}

# width NAME IMAGE WANT: the growing particle is WANT pixels wide and high, within 1. Only
# its white counts: the noise field can carry a yellow Swirl particle across its column.
width() {
    local name=$1 image=$2 want=$3 w h
    w=$(white_run "$image" x 100 176 96)
    h=$(white_run "$image" y 58 134 138)
    [ $((w - want)) -le 1 ] && [ $((want - w)) -le 1 ] || fail "$name: $w pixels wide, expected $want"
    [ $((h - want)) -le 1 ] && [ $((want - h)) -le 1 ] || fail "$name: $h pixels high, expected $want"
}

if run modules 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 60 \
    --screenshot "6:$WORK/f6.png" --screenshot "15:$WORK/f15.png" --screenshot "24:$WORK/f24.png" \
    --screenshot "20:$WORK/f20.png" --screenshot "30:$WORK/f30.png" --screenshot "45:$WORK/f45.png" \
    --screenshot "60:$WORK/f60.png"; then
    expect_line "host: frames=60 errors=0 exit=0"
    probe "colour step, first key" "$WORK/f6.png" "42 96=255 0 0" "26 80=255 0 0" "57 111=255 0 0" "25 96=0 0 0" \
        "58 96=0 0 0"
    probe "colour step, second key" "$WORK/f24.png" "42 96=0 0 255" "26 80=0 0 255" "57 111=0 0 255" "25 96=0 0 0" \
        "58 96=0 0 0"
    # A white particle at rest takes its colour-by-speed gradient (red at 0, green at 1) at
    # the speed its range maps 0 to: red for (0, 1), and the far end for the falling (4, 1).
    probe "colour by speed, rising range" "$WORK/f6.png" "18 24=255 0 0" "11 17=255 0 0" "24 30=255 0 0"
    probe "colour by speed, falling range" "$WORK/f6.png" "162 24=0 255 0" "155 17=0 255 0" "168 30=0 255 0"
    width "size at frame 15" "$WORK/f15.png" 16
    width "size at frame 30" "$WORK/f30.png" 32
    for f in 30 45 60; do
        below=$(ink "$WORK/f$f.png" 0 224 110 319 "0 0 0")
        [ "$below" -eq 0 ] || fail "frame $f: $below lit pixels below the collision plane"
        near=$(lit_run "$WORK/f$f.png" y 200 223 90)
        [ "$near" -gt 0 ] || fail "frame $f: no particle has reached the collision plane"
    done
    [ "$(lit_run "$WORK/f30.png" x 150 179 176)" -gt 0 ] || fail "wind: no particle blown to the right"
    [ "$(lit_run "$WORK/f30.png" x 100 130 176)" -eq 0 ] || fail "wind: particles left of the emitter"
    [ "$(lit_run "$WORK/f30.png" y 140 180 16)" -gt 0 ] || fail "force field: no particle pushed up"
    [ "$(lit_run "$WORK/f30.png" y 200 222 16)" -eq 0 ] || fail "force field: particles below the emitter"
    [ "$(lit_run "$WORK/f20.png" y 258 265 147)" -gt 0 ] || fail "world collision: no particle near the box at frame 20"
    [ "$(lit_run "$WORK/f20.png" y 263 265 147)" -eq 0 ] || fail "world collision: the first particle did not bounce up"
    for f in 20 30 45 60; do
        inside=$(ink "$WORK/f$f.png" 120 266 179 319 "0 0 0")
        [ "$inside" -eq 0 ] || fail "frame $f: $inside lit pixels inside or below the box collider"
    done
    [ "$(lit_run "$WORK/f60.png" y 264 265 147)" -eq 2 ] || fail "world collision: no particle resting on the box"
    expect_line "[ParticleEvents] Resting OnParticleCollision other=Shelf"
    expect_line "[ParticleEvents] Shelf OnParticleCollision other=Resting"
    expect_line "[ParticleEvents] Gated OnParticleTrigger inside=1"
    [ "$(lit_run "$WORK/f60.png" y 194 215 45)" -gt 0 ] || fail "trigger: no particle rising towards the gate"
    [ "$(lit_run "$WORK/f60.png" y 110 190 45)" -eq 0 ] || fail "trigger: particles inside or past the gate"
fi

# The noise field is the system's seed and time alone: a second run shows the same swirl.
if run noise-again 0 --bundle "$APP" --home "$WORK/home" --screen 160x90@2 --frames 20 \
    --screenshot "20:$WORK/again20.png"; then
    expect_line "host: frames=20 errors=0 exit=0"
    # One particle covers 8 x 8 pixels (16 points of the probe's grid); the swirl many more.
    swirl=$(ink "$WORK/f20.png" 40 0 140 70 "0 0 0")
    [ "$swirl" -gt 64 ] || fail "noise: $swirl lit points of the swirl, the particles did not spread"
    cmp -s "$WORK/f20.png" "$WORK/again20.png" || fail "noise: the second run drew another picture at frame 20"
fi

finish_cases "all particle module cases passed"
