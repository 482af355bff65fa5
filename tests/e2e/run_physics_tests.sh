#!/usr/bin/env bash
# End-to-end tests of 3D physics in the player, read back from screenshots.
#
# The physics bundle (content/PhysicsBundle): a perspective camera (60 degrees, 160x160) at
# (0, 1.5, -8) looking along +z over black; a grey 10 x 1 x 10 ground box (box collider) with
# its top at y 0; a red 1 m cube (box collider and rigid body) dropped from y 5.5; a green
# point lamp with a flare at (0, 0.5, 3), behind where the cube comes to rest. Colours are
# unlit. While the cube falls (frame 14) it is high in the view and nothing is between the
# camera and the lamp, so the flare's element shows green above the ground; at rest (frame
# 180) the cube sits on the ground at y 0.5 (rows 88..107, columns 71..88: a 5 mm error
# moves an edge by a tenth of a pixel) and hides the lamp, so the flare has faded out. A blue
# half-size "Grip", a child with its own box collider, sticks out of the cube's left side
# (columns 62..70) and falls with it: the cube's body carries both colliders.
#
# The cube's PhysicsProbe logs its one OnCollisionEnter with the ground and its height at
# frame 90; then a tap on the resting cube reaches it twice: the camera's pick (OnMouseDown)
# and the event system's PhysicsRaycaster on the camera (a pointer-down handler). A tap on
# the grip reaches the cube the same two ways: the pick gives the body's game object for a
# collider the body carries, and the pointer-down goes up from the grip to the cube's handler.
#
# Out of view at x = 20, "Crate" (a convex mesh collider and a rigid body, from y 2) falls
# onto "Ledge" (a triangle mesh collider, 4 x 1 x 4, top at y 0). Both use "LedgeMesh", a
# cube mesh that is not readable and asks for both collision meshes: they are cooked at its
# upload, before its vertices leave the CPU (else both colliders would be refused with the
# non-accessible error and the crate would fall through). The crate rests at 0.5 within 5 mm.
#
# Out of view at x = -20, two 0.2 m boxes without gravity are thrown by their ShotProbe
# scripts at 300 m/s along -x at a 0.2 m wall at x = -30: "Swift", whose script leaves the
# collision detection discrete, passes through the wall between two steps; "Sure", whose
# script sets continuous dynamic detection, stops at the wall's face (x -29.8; the contact
# pushes it back off the wall at well under 1 m/s, so by frame 60 it is less than a metre
# off; how fast depends on the order the bodies entered the world in).
#
# Out of view at x = 80, "Pebble" (a body without gravity, the child of "Pause") is thrown at
# 2 m/s along +x by its parent's PauseProbe, switched off at frame 20 and on again at frame 21:
# at frame 60 it still moves at 2 m/s, on from where it was switched off.
#
# Out of view at x = 40, "Mirror" (a box collider under the scale (-1, 1, 1)) gets its box
# forced positive; the first fixed step says so once, naming it by its path.
#
# Out of view at x = 60, "Rhombus" (a triangle mesh collider of the readable cube "SkewMesh")
# is turned 45 degrees about z under "Stretch", scaled (2, 1, 1): a shear, which the collider
# bakes into a mesh of its own, so its shape is the rhombus reaching 1.414 along x and 0.707
# along y. The probe on "Sounder", at x 61, casts down from y 3 at frame 30 and meets the
# rhombus' slope at y 0.207 (distance 2.79; a box of the scale along its axes only would be
# met at 2.94).
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
PNG_PROBE=$4
DAMAGE=$5
source "$(dirname "$0")/player_test_lib.sh"
BUNDLE=$BUNDLES/PhysicsBundle.app
[ -f "$BUNDLE/Data/level0" ] || { echo "no baked physics bundle at $BUNDLE"; exit 1; }

cat >"$WORK/tap.ks" <<'SCRIPT'
wait log "[Physics] Cube frame=90 "
tap 80 97
wait log "[Physics] pointer down Cube"
wait 5
tap 66 97
wait log "[Physics] pointer down Cube"
wait 200
SCRIPT
if run fall 0 --bundle "$BUNDLE" --home "$WORK/home-fall" --frames 200 --screen 160x160@1 \
    --screenshot "14:$WORK/falling.png" --screenshot "180:$WORK/rest.png" --script "$WORK/tap.ks"; then
    expect_line "host: frames=200 errors=0 exit=0"
    expect_count "[Physics] OnCollisionEnter Cube" 1
    expect_line "[Physics] OnCollisionEnter Cube other=Ground contacts="
    expect_count "[Physics] OnCollisionEnter Crate" 1
    expect_line "[Physics] OnCollisionEnter Crate other=Ledge contacts="
    crate=$(grep -o '\[Physics\] Crate frame=90 y=[-0-9.]*' "$out" | head -1 | sed 's/.*y=//')
    awk -v y="${crate:-nan}" 'BEGIN { exit !(y >= 0.495 && y <= 0.505) }' ||
        fail "the crate rests at y=${crate:-none}, not 0.5 within 5 mm"
    expect_line "[Physics] Swift mode=0 frame=60 x="
    expect_line "[Physics] Sure mode=2 frame=60 x="
    swift=$(grep -o '\[Physics\] Swift mode=0 frame=60 x=[-0-9.]*' "$out" | head -1 | sed 's/.*x=//')
    sure=$(grep -o '\[Physics\] Sure mode=2 frame=60 x=[-0-9.]*' "$out" | head -1 | sed 's/.*x=//')
    awk -v x="${swift:-nan}" 'BEGIN { exit !(x < -100) }' ||
        fail "the discrete shot is at x=${swift:-none}: it should have passed through the wall"
    awk -v x="${sure:-nan}" 'BEGIN { exit !(x >= -29.9 && x <= -28.8) }' ||
        fail "the continuous shot is at x=${sure:-none}, not stopped at the wall's face (-29.8)"
    expect_line "[Physics] Pebble frame=60 vx=2.00 x="
    pebble=$(grep -o '\[Physics\] Pebble frame=60 vx=[-0-9.]* x=[-0-9.]*' "$out" | head -1 | sed 's/.*x=//')
    awk -v x="${pebble:-nan}" 'BEGIN { exit !(x > 80.5) }' ||
        fail "the pebble switched off and on is at x=${pebble:-none}: it should have gone on from x 80"
    expect_count "BoxColliders does not support negative scale or size." 1
    expect_line "If you absolutely need to use negative scaling you can use the convex MeshCollider. Mirror"
    expect_no_line "[Physics] OnCollisionExit"
    expect_line "[Physics] Cube frame=90 y=0.500"
    expect_line "[Physics] ray down hit=Cube distance=2.50"
    expect_order "[Physics] Sounder frame=30 " "[Physics] ray down hit=Rhombus distance=2.79"
    expect_order "[Physics] Cube frame=90 " "[Physics] OnMouseDown Cube frame=" "[Physics] pointer down Cube by Main Camera frame="
    expect_count "[Physics] OnMouseDown" 2
    expect_count "[Physics] OnMouseDown Cube" 2
    expect_count "[Physics] pointer down Cube" 2
    while read -r png x y r g b; do
        message=$(near "$WORK/$png" "$x" "$y" "$r" "$g" "$b" 1) || fail "$png: $message"
    done <<'CASES'
falling.png 80 28 255 0 0
falling.png 80 72 0 255 0
falling.png 80 97 128 128 128
rest.png 80 87 0 0 0
rest.png 80 88 255 0 0
rest.png 80 107 255 0 0
rest.png 80 108 128 128 128
rest.png 60 97 128 128 128
rest.png 66 97 0 0 255
rest.png 74 97 255 0 0
rest.png 88 97 255 0 0
rest.png 89 97 128 128 128
rest.png 80 72 0 0 0
rest.png 80 28 0 0 0
CASES
fi

# Copies of the bundle whose cube is stored heavier: every legal mass lands on the ground and
# rests on it as the 1 kg cube does, the heaviest (1e9) and a stored infinity (clamped to it)
# too. Heavy bodies once fell through the ground as if it were not there.
while read -r mass; do
    copy="$WORK/heavy-$mass.app"
    rm -rf "$copy"
    cp -r "$BUNDLE" "$copy"
    case="heavy-$mass"
    out="$WORK/heavy-$mass.damage"
    if "$DAMAGE" "$copy/Data/level0" field Cube Rigidbody m_Mass "$mass" >"$out" 2>&1; then
        if run "heavy-$mass" 0 --bundle "$copy" --home "$WORK/home-heavy-$mass" --frames 100 --screen 160x160@1; then
            expect_line "host: frames=100 errors=0 exit=0"
            expect_count "[Physics] OnCollisionEnter Cube other=Ground contacts=" 1
            expect_line "[Physics] Cube frame=90 y=0.500"
            expect_no_line "[Physics] OnCollisionExit Cube"
        fi
    else
        fail "cannot store the mass $mass"
    fi
    rm -rf "$copy"
done <<'CASES'
10000
1e+07
1e+08
1e+09
inf
CASES

# What a start maps, in the loader's own report of the files it opens (one file per process
# of the run, the player's among them): the player opens kolvi-physics3d.so, and with it
# Bullet's three libraries, at its first physics call. The smoke bundle's one frame makes
# none; the physics bundle's first frame makes its colliders.
while read -r name bundle mapped; do
    opened="$WORK/opened-$name"
    if LD_DEBUG=files LD_DEBUG_OUTPUT=$opened run "maps-$name" 0 --bundle "$BUNDLES/$bundle" \
        --home "$WORK/home-maps-$name" --frames 1 --screen 160x160@1; then
        expect_line "host: frames=1 errors=0 exit=0"
        cat "$opened".* | grep -q "needed by [^ ]*kolvi-player " || fail "the loader reported nothing of the player"
        for file in kolvi-physics3d.so libBulletDynamics.so libBulletCollision.so libLinearMath.so; do
            if [ "$mapped" = yes ]; then
                cat "$opened".* | grep -q "file=[^ ]*$file" || fail "the loader opened no $file"
            else
                ! cat "$opened".* | grep -qF "$file" || fail "the loader opened $file"
            fi
        done
    fi
done <<'CASES'
smoke Smoke.app no
physics PhysicsBundle.app yes
CASES

# A copy of the player without its module beside it, or beside a file of the module's name
# that is no library: the start is as ever, the first physics call logs the one reason, and
# the physics calls then refuse (the colliders and bodies say they were not made, the cube
# never lands), nothing more.
while read -r name module reason; do
    dir="$WORK/player-$name"
    mkdir -p "$dir"
    ln "$PLAYER" "$dir/kolvi-player" 2>/dev/null || cp "$PLAYER" "$dir/kolvi-player"
    [ "$module" = none ] || echo "$module" >"$dir/kolvi-physics3d.so"
    saved=$PLAYER
    PLAYER=$dir/kolvi-player
    if run "module-$name" 0 --bundle "$BUNDLE" --home "$WORK/home-module-$name" --frames 100 --screen 160x160@1; then
        expect_line "host: frames=100 "
        expect_count "physics3d: the 3D physics module could not be loaded: $dir/kolvi-physics3d.so: $reason" 1
        expect_count "physics3d: " 1
        expect_line "Could not create shape for collider."
        expect_no_line "[Physics] OnCollisionEnter"
    fi
    PLAYER=$saved
done <<'CASES'
missing none cannot open shared object file
broken not-a-library file too short
CASES

finish_cases "physics tests passed"
