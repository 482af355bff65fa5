#!/usr/bin/env bash
# End-to-end test of the line-drawing kit's demonstrations on the LineDemos bundle
# (content/LineDemosBundle), in one run on a 320 x 320 screen at scale 1 behind an
# orthographic camera of half-height 5 (32 pixels a unit): the corner-to-corner line, a
# four-point Bezier curve, the arc gauge (a white ring, a three-quarter arc red from its start
# to a random value, black after it), the shape library's green wire cube and a white wire cube
# drawn through their objects every frame, a third cube drawn in the scene, a triangle read from a
# points asset, a curve through three numbered waypoints drawn in the
# scene, and two finger's strokes (scripted drags) drawn as they move, the second widening along
# its last segment as its pressure grows (a second run, on a phone whose screen senses no force,
# draws the same stroke at full width throughout). The screenshot shows each
# line's colour on its centre and the black background just outside its width; then the G key
# turns on the camera's glow effect, which changes the frame only around the lines, and the N
# key opens the click polyline's scene, where scripted taps build a polyline, and N again the
# scene of a textured line across the screen (red and white stripes) at random heights, a
# gradient along a strip through random points and two followers sent along one curve through
# four numbered waypoints, as a screen line and as world points; then, a scene each, a rectangle
# dragged out with the finger (the simulated mouse) whose sides cycle from yellow to red after the
# release, one whose red and white dashes march along its sides, and random lines to point at;
# last a perspective camera above the scene sees a circle about the origin that the kit redraws in
# the scene every frame while a wire cube orbits along it, copies of a spinning cube, and a thick
# striped curve of which a window of points travels along; then an oval with random ovals (one line
# of pairs), a pixel grid with rings of fading dots, and a grid on the ground under a flying camera;
# then cap styles on two curves and a straight line, a ball that rolls down a floor of hills (a
# line with a collider) until a button builds new hills and puts it back, a fired projectile's
# trail, a box dragged out on screen (under the scene's ring, on the overlay half a unit in front
# of the camera) before a button blasts the scene's bodies away, and random
# rectangles circling and a zigzag bobbing, both world lines drawn onto a screen canvas, and a
# text in the kit's stroke letters turning about the middle of the screen.
# usage: run_linedemos_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/LineDemosBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked LineDemos bundle at $APP"; exit 1; }

cat >"$WORK/lines.ks" <<SCRIPT
wait log "[LineDemo] CornerToCornerLine drawn" max 300
down 2 280 140
move 2 280 200 over 6
wait log "[LineDemo] TouchSketch stroke 1 drawn" max 300
up 2
wait log "[LineDemo] TouchSketch stroke 1 ended" max 300
down 3 130 205 pressure 0.25
wait 1
move 3 170 205 over 1 pressure 0.25
wait 1
move 3 310 205 over 1 pressure 1
wait 1
up 3
wait log "[LineDemo] TouchSketch stroke 2 ended, 3 points" max 300
wait 3
screenshot $WORK/lines.png
wait 1
key g
wait log "[Glow] on" max 300
screenshot $WORK/glow.png
wait 1
key n
wait log "[LineDemo] ClickPolyline ready" max 300
tap 100 280
wait log "[LineDemo] ClickPolyline points=2" max 300
wait 2
tap 200 300
wait log "[LineDemo] ClickPolyline points=3" max 300
wait 2
tap 300 260
wait log "[LineDemo] ClickPolyline points=4" max 300
wait 3
screenshot $WORK/polyline.png
wait 1
key n
wait log "[CameraRigs] World Mover frame 31" max 300
screenshot $WORK/motion.png
wait 1
key n
wait log "[LineDemo] DragRectangleColourCycle ready" max 300
down 0 60 260
move 0 260 60 over 4
wait 3
screenshot $WORK/dragging.png
wait 1
up 0
wait 5
screenshot $WORK/cycling.png
wait 1
key n
wait log "[LineDemo] DragRectangleMarching ready" max 300
down 0 60 260
move 0 260 60 over 4
wait 3
up 0
wait 2
screenshot $WORK/march1.png
wait 4
screenshot $WORK/march2.png
wait 1
key n
wait log "[LineDemo] HoverHighlightLines drawn" max 300
wait 2
screenshot $WORK/hover.png
wait 1
key n
wait log "[LineDemo] TravellingWindow ready" max 300
wait 12
screenshot $WORK/anim1.png
wait 10
screenshot $WORK/anim2.png
wait 1
key n
wait log "[LineDemo] Oval drawn" max 300
wait 2
screenshot $WORK/ovals.png
wait 1
key n
wait log "[LineDemo] DottedRings drawn" max 300
wait 2
screenshot $WORK/grid.png
wait 1
key n
wait log "[LineDemo] FloorGrid drawn" max 300
wait 3
screenshot $WORK/floor.png
wait 1
key n
wait log "[LineDemo] BezierPathEditor ready" max 300
wait 3
screenshot $WORK/bezier1.png
wait 1
down 0 240 79
move 0 240 119 over 4
wait log "[LineDemo] BezierPathEditor moved 2" max 300
wait 2
up 0
wait 3
screenshot $WORK/bezier2.png
wait 1
tap 70 35
wait log "[LineDemo] BezierPathEditor curves=2" max 300
wait 3
screenshot $WORK/bezier3.png
wait 1
tap 30 115
wait 3
tap 70 160
wait 3
screenshot $WORK/bezier4.png
wait 1
key n
wait log "[LineDemo] SelectAndLaunch ready" max 300
wait 2
tap 160 160
wait log "[LineDemo] SelectAndLaunch selected=1" max 300
wait 2
tap 35 30
wait 30
screenshot $WORK/launch1.png
wait 1
tap 36 290
wait log "[LineDemo] SelectAndLaunch launched 1" max 300
wait 10
screenshot $WORK/launch2.png
wait 1
key n
wait log "[LineDemo] DotSphere drawn" max 300
wait 3
screenshot $WORK/dotsphere.png
wait 1
key n
wait log "[LineDemo] CapStyles drawn" max 300
wait 2
screenshot $WORK/caps.png
wait 1
key n
wait log "[LineDemo] HillsCollider drawn" max 300
wait 60
screenshot $WORK/hills1.png
wait 1
tap 85 30
wait log "[LineDemo] HillsCollider rebuilt" max 300
wait 1
screenshot $WORK/hills2.png
wait 1
key n
wait log "[LineDemo] ProjectileTrail launched" max 300
wait 30
screenshot $WORK/trail1.png
wait 15
screenshot $WORK/trail2.png
wait 1
tap 60 25
wait logged "[LineDemo] ProjectileTrail launched" max 300
wait 3
screenshot $WORK/trail3.png
wait 1
key n
wait log "[LineDemo] BoxDragBlast overlay 0.5 in front of its camera" max 300
wait 2
down 0 100 100
move 0 200 180 over 4
wait 2
screenshot $WORK/blast1.png
wait 1
up 0
wait 2
tap 50 77
wait log "[LineDemo] BoxDragBlast blasted" max 300
wait 15
screenshot $WORK/blast2.png
wait 1
key n
wait log "[LineDemo] CanvasZigzagBob drawn" max 300
wait 2
screenshot $WORK/canvas1.png
wait 20
screenshot $WORK/canvas2.png
wait 1
key n
wait log "[LineDemo] SpinningStrokeText drawn" max 300
screenshot $WORK/text1.png
wait 10
screenshot $WORK/text2.png
wait 1
key n
wait log "[LineDemo] PointerSketch ready on the overlay" max 300
down 0 40 100 pressure 0.25
move 0 160 100 over 12 pressure 0.25
move 0 280 100 over 12 pressure 1
wait 1
up 0
wait log "[LineDemo] PointerSketch stroke 1 ended" max 300
down 0 40 200
move 0 160 260 over 12
move 0 280 200 over 12
wait 1
up 0
wait log "[LineDemo] PointerSketch stroke 2 ended" max 300
wait 1
screenshot $WORK/sketch1.png
wait 1
tap 50 25
wait log "[LineDemo] PointerSketch overlay cleared" max 300
wait 1
screenshot $WORK/sketch2.png
wait 1
key n
wait log "[LineDemo] PointerSketch ready in the scene" max 300
down 0 40 160 pressure 0.5
move 0 280 160 over 24 pressure 0.5
wait 1
up 0
wait log "[LineDemo] PointerSketch stroke 1 ended" max 300
wait 1
screenshot $WORK/sketch3.png
wait 1
quit
SCRIPT
# mover NAME FRAME: "x y" of the follower's object as logged.
mover() {
    grep -F "[CameraRigs] $1 frame $2 " "$out" | head -1 | sed -n 's/.*position=(\([^,]*\), \([^,]*\),.*/\1 \2/p'
}

check_motion() {
    local demo
    for demo in TexturedRandomLine GradientScatter ScreenPathFollower WorldPathFollower; do
        expect_count "[LineDemo] $demo drawn" 1
    done
    # Both followers start on the first waypoint (1.5, -0.5), travel the same curve at 0.05 of it
    # a second, and so stand together, about 0.6 units on, a second later.
    local s2 w2 s31 w31
    s2=$(mover "Screen Mover" 2) w2=$(mover "World Mover" 2) s31=$(mover "Screen Mover" 31) w31=$(mover "World Mover" 31)
    awk -v a="$s2" -v b="$w2" -v c="$s31" -v d="$w31" 'BEGIN {
        split(a, p); split(b, q); split(c, r); split(d, t)
        start = sqrt((p[1] - 1.5) ^ 2 + (p[2] + 0.5) ^ 2); apart = sqrt((r[1] - t[1]) ^ 2 + (r[2] - t[2]) ^ 2)
        moved = sqrt((r[1] - p[1]) ^ 2 + (r[2] - p[2]) ^ 2); twins = sqrt((p[1] - q[1]) ^ 2 + (p[2] - q[2]) ^ 2)
        exit !(a != "" && c != "" && start < 0.1 && twins < 0.05 && apart < 0.05 && moved > 0.3 && moved < 1) }' ||
        fail "the followers: frame 2 at ($s2) and ($w2), frame 31 at ($s31) and ($w31)"
    [ -s "$WORK/motion.png" ] || { fail "no screenshot of the moving lines"; return; }
    # The textured line crosses the whole screen: its red stripes show at both edges.
    local edge x y points
    for edge in "2 14" "305 317"; do
        points=()
        for ((x = ${edge% *}; x <= ${edge#* }; x += 3)); do
            for ((y = 0; y < 320; y++)); do points+=("$x" "$y"); done
        done
        [ "$("$PNG_PROBE" "$WORK/motion.png" "${points[@]}" | grep -c '=255 0 0 255$')" -gt 0 ] ||
            fail "no red stripe of the textured line at x ${edge/ /..}"
    done
    # The gradient strip around (80, 240) of the image, 0.3 of 10 units across.
    [ "$(ink "$WORK/motion.png" 40 200 120 280 "0 0 0")" -gt 40 ] || fail "no gradient strip"
    check_rectangles
}

check_rectangles() {
    # A drag from (60, 60) to (260, 260) of the image: white sides 3 pixels wide while dragging,
    # their ends lengthened by half the width so the corners are whole.
    if [ -s "$WORK/dragging.png" ]; then
        probe dragging "$WORK/dragging.png" "60 160=255 255 255" "160 60=255 255 255" "59 59=255 255 255" \
            "261 261=0 0 0" "160 160=0 0 0"
    else
        fail "no screenshot of the dragged rectangle"
    fi
    # After the release every side is between yellow and red: full red, little blue, not white.
    if [ -s "$WORK/cycling.png" ]; then
        "$PNG_PROBE" "$WORK/cycling.png" 60 160 160 60 260 160 160 260 |
            awk -F'[=, ]' 'NR > 1 { if (!($3 == 255 && $4 < 240 && $5 < 10)) bad = bad " " $0 }
                           END { if (bad != "") { print bad; exit 1 } }' >"$WORK/cycling.txt" ||
            fail "sides not between yellow and red after the release:$(cat "$WORK/cycling.txt")"
    else
        fail "no screenshot of the cycling rectangle"
    fi
    # The dashes march: four frames later the sides differ, the inside does not.
    if [ -s "$WORK/march1.png" ] && [ -s "$WORK/march2.png" ]; then
        probe marching "$WORK/march1.png" "160 160=0 0 0"
        [ "$(differing "$WORK/march1.png" "$WORK/march2.png" 64 58 256 62)" -gt 0 ] || fail "the dashes did not move"
        [ "$(differing "$WORK/march1.png" "$WORK/march2.png" 80 80 240 240)" -eq 0 ] || fail "the inside changed"
    else
        fail "no screenshots of the marching rectangle"
    fi
    [ -s "$WORK/hover.png" ] && [ "$(ink "$WORK/hover.png" 0 40 318 318 "0 0 0")" -gt 100 ] ||
        fail "no random lines to point at"
    check_animated
}

check_animated() {
    # The animated lines' orbiter, and the ring the blast scene draws through its camera.
    expect_count "[LineDemo] OrbitPath drawn" 2
    if [ ! -s "$WORK/anim1.png" ] || [ ! -s "$WORK/anim2.png" ]; then
        fail "no screenshots of the animated lines"
        return
    fi
    # The camera at (0, 5, -9) looks 30 degrees down with a 60-degree view: the circle's nearest
    # point (0, 0, -3) lies at (160, 208) of the image, two pixels wide, drawn in the scene at its
    # depth in both pictures.
    probe orbit-path "$WORK/anim1.png" "160 208=255 255 255" "160 202=0 0 0" "160 214=0 0 0"
    probe orbit-path-later "$WORK/anim2.png" "160 208=255 255 255"
    # The window of the striped curve (left of the middle) moves on in ten frames.
    [ "$(differing "$WORK/anim1.png" "$WORK/anim2.png" 60 60 240 200)" -gt 20 ] || fail "the travelling window did not move"
    check_shapes
}

check_shapes() {
    local demo
    for demo in Oval RandomOvals ScreenGrid DottedRings FloorGrid; do
        expect_count "[LineDemo] $demo drawn" 1
    done
    expect_no_line "LineKit.Line."
    # The oval of radius 120, 3 wide, about the centre: its top, sides and bottom, and just off
    # its top on either side (random ovals draw white too, never black over it).
    [ -s "$WORK/ovals.png" ] && probe oval "$WORK/ovals.png" "160 40=255 255 255" "40 160=255 255 255" \
        "280 160=255 255 255" "160 280=255 255 255" || fail "no screenshot of the ovals"
    # Cells of 40 pixels, one-pixel lines on the pixels: the column x = 40 alone, the row 40 up
    # alone; a dot of the third ring (radius 80, 3 wide) in its faded cyan, 127 dots down the fade.
    [ -s "$WORK/grid.png" ] && probe grid "$WORK/grid.png" "40 300=255 255 255" "41 300=0 0 0" "39 300=0 0 0" \
        "5 279=255 255 255" "5 280=0 0 0" "5 278=0 0 0" "60 300=0 0 0" "213 100=0 88 88" || fail "no screenshot of the grid"
    [ -s "$WORK/floor.png" ] && [ "$(ink "$WORK/floor.png" 0 120 318 250 "0 0 0")" -gt 200 ] || fail "no floor grid"
    check_bezier
}

check_bezier() {
    expect_count "[LineDemo] BezierPathEditor ready" 1
    # The first curve runs from the anchor (80, 80) by the controls (40, 160) and (280, 160) to
    # the anchor (240, 240), from the bottom left: its middle lies at (160, 160), 5 pixels wide
    # and nearly level there. The handles sit on their points: anchors orange, controls blue (the
    # first control, at (40, 160), lies under the panel's list button on this small screen).
    [ -s "$WORK/bezier1.png" ] && probe bezier-start "$WORK/bezier1.png" "160 159=255 255 255" "160 150=0 0 0" \
        "160 168=0 0 0" "84 243=255 128 0" "236 75=255 128 0" "284 163=0 153 255" ||
        fail "no screenshot of the Bezier editor"
    # The end anchor dragged 40 down carries its control along: the middle is now at (160, 140),
    # and the handles are where the drag left them (probed off their centres, which the lines cross).
    [ -s "$WORK/bezier2.png" ] && probe bezier-dragged "$WORK/bezier2.png" "160 179=255 255 255" "160 159=0 0 0" \
        "236 115=255 128 0" "284 203=0 153 255" "240 79=0 0 0" || fail "no screenshot of the dragged curve"
    # "Add curve" appends a curve from the dragged anchor (240, 200): its new anchor a quarter of
    # the last step on at (280, 230), the mirrored control at (200, 280), the new control at
    # (320, 150); its middle at (260, 215). The first curve stays.
    [ -s "$WORK/bezier3.png" ] && probe bezier-added "$WORK/bezier3.png" "260 104=255 255 255" "160 179=255 255 255" \
        "284 85=255 128 0" "196 35=0 153 255" || fail "no screenshot of the added curve"
    expect_count "[LineDemo] BezierPathEditor curves=2" 1
    # The pattern style: red and white stripes tinted yellow, 8 wide: full red, no blue on the
    # middle of the first curve. The point list opens below its button.
    if [ -s "$WORK/bezier4.png" ]; then
        "$PNG_PROBE" "$WORK/bezier4.png" 160 179 | awk -F'[=, ]' 'NR == 2 { ok = $3 == 255 && $5 < 10 } END { exit !ok }' ||
            fail "the pattern style is not on the path: $("$PNG_PROBE" "$WORK/bezier4.png" 160 179 | tail -1)"
        [ "$(ink "$WORK/bezier4.png" 20 180 150 300 "0 0 0")" -gt 100 ] || fail "no point list"
    else
        fail "no screenshot of the pattern style"
    fi
    check_launch
}

check_launch() {
    expect_count "[LineDemo] SelectAndLaunch ready" 1
    expect_count "[LineDemo] SelectAndLaunch selected=1" 1
    # The click at the middle picks the near cube (5 units off): its box is 0.5 x 320 / 5 = 32
    # pixels each way, green, its left side and top at 128; the power slider pulled to the top
    # tints the cube near white and makes the wave along the bottom swing above and below its
    # resting row (y = 32 from the bottom).
    if [ -s "$WORK/launch1.png" ]; then
        probe launch-box "$WORK/launch1.png" "128 175=0 255 0" "175 128=0 255 0" "250 300=64 76 102"
        "$PNG_PROBE" "$WORK/launch1.png" 160 160 | awk -F'[=, ]' 'NR == 2 { ok = $3 > 200 && $3 == $4 && $4 == $5 } END { exit !ok }' ||
            fail "the selected cube is not tinted by the power: $("$PNG_PROBE" "$WORK/launch1.png" 160 160 | tail -1)"
        [ "$(ink "$WORK/launch1.png" 200 250 300 280 "64 76 102")" -gt 20 ] || fail "the wave does not swing with the power"
    else
        fail "no screenshot of the selection"
    fi
    # The launch pushes the cube away by the power (20 units a second at full power): the box is
    # gone and the cube is smaller where it was.
    local power
    power=$(grep -aF "[LineDemo] SelectAndLaunch launched 1 power=" "$out" | head -1 | sed -n 's/.*power=\([0-9.]*\).*/\1/p')
    awk -v p="${power:-0}" 'BEGIN { exit !(p > 0.8) }' || fail "launched at power '${power}', expected near 1"
    if [ -s "$WORK/launch2.png" ]; then
        "$PNG_PROBE" "$WORK/launch2.png" 128 175 | tail -1 | grep -q '=0 255 0 ' && fail "the box stays after the launch"
        [ "$(differing "$WORK/launch1.png" "$WORK/launch2.png" 132 132 188 188)" -gt 60 ] || fail "the launched cube did not move away"
    else
        fail "no screenshot after the launch"
    fi
    check_dot_sphere
}

check_dot_sphere() {
    expect_count "[LineDemo] DotSphere drawn" 1
    # 2,000 grey dots on a sphere of radius 100, 250 units in front of the camera (about 110
    # pixels across each way of the middle), lie on the overlay behind the scene: none shows
    # over the orange cube between them and the camera, many show around it.
    if [ -s "$WORK/dotsphere.png" ]; then
        [ "$(ink "$WORK/dotsphere.png" 60 60 260 260 "0 0 0")" -gt 150 ] || fail "no dots on the sphere"
        [ "$(ink "$WORK/dotsphere.png" 140 140 180 180 "242 140 26")" -eq 0 ] ||
            fail "dots drawn over the cube in front of them: $("$PNG_PROBE" "$WORK/dotsphere.png" 150 150 160 160 | tail -2)"
    else
        fail "no screenshot of the dot sphere"
    fi
    check_caps
}

check_caps() {
    expect_count "[LineDemo] CapStyles drawn" 1
    # Three lines in shares of the 320 x 320 screen. The straight white one from (32, 160) to
    # (288, 160), 20 wide, has a yellow round cap 10 pixels long at each end; the blue lower curve
    # (30 wide) from (32, 48) an orange one at its start alone; the upper curve (40 wide) from
    # (32, 272) an orange one at its start and a green point at its end. Its body texture, magenta
    # then cyan, spans the whole line: magenta through its first half (its left arm and the left of
    # its bottom), cyan through its second; once a segment it would alternate every few pixels.
    if [ -s "$WORK/caps.png" ]; then
        probe caps "$WORK/caps.png" "25 160=255 255 0" "294 160=255 255 0" "300 160=0 0 0" "18 160=0 0 0" \
            "250 160=255 255 255" "160 140=0 0 255" "60 100=255 0 255" "140 195=255 0 255" "180 195=0 255 255" "260 100=0 255 255" "27 276=255 128 0" "292 278=0 0 0" \
            "30 40=255 128 0" "288 42=0 255 0"
    else
        fail "no screenshot of the cap styles"
    fi
    check_hills
}

# lowest_ball IMAGE: "x y" of the lowest pixel of the orange ball (every second pixel looked at).
lowest_ball() {
    local points=() x y
    for ((y = 0; y < 320; y += 2)); do
        for ((x = 0; x < 320; x += 2)); do points+=("$x" "$y"); done
    done
    "$PNG_PROBE" "$1" "${points[@]}" | awk -F'[=, ]' '$3 == 255 && $4 == 128 && $5 == 0 { x = $1; y = $2 } END { if (y != "") print x, y }'
}

check_hills() {
    expect_count "[LineDemo] HillsCollider drawn" 1
    expect_count "[LineDemo] HillsCollider rebuilt" 1
    if [ ! -s "$WORK/hills1.png" ] || [ ! -s "$WORK/hills2.png" ]; then
        fail "no screenshots of the hills"
        return
    fi
    # The random generator seeded with 95 gives the same hills every run: 12 pixels thick through
    # the valley at (78, 248) and over (160, 181) and (240, 153), past both edges of the screen.
    probe hills "$WORK/hills1.png" "78 248=0 200 0" "160 181=0 200 0" "240 153=0 200 0" "160 165=0 0 0" \
        "160 197=0 0 0" "0 140=0 200 0" "319 185=0 200 0"
    # Two seconds after its start at (208, 32) the ball has rolled down onto the floor and rests on
    # it: green within 6 pixels under its lowest pixel (sampled every second row), none of it where
    # it started.
    local ball below
    ball=$(lowest_ball "$WORK/hills1.png")
    if [ -z "$ball" ]; then
        fail "no ball on the hills"
    else
        below=$("$PNG_PROBE" "$WORK/hills1.png" ${ball% *} $((${ball#* } + 2)) ${ball% *} $((${ball#* } + 4)) ${ball% *} $((${ball#* } + 6)) | grep -c '=0 200 0 ')
        [ "$below" -gt 0 ] && [ "${ball#* }" -gt 100 ] || fail "the ball (lowest at $ball) does not rest on the floor"
    fi
    probe ball-gone "$WORK/hills1.png" "208 32=0 0 0"
    # "New hills" builds other hills from the generator's next numbers and puts the ball back.
    [ "$(differing "$WORK/hills1.png" "$WORK/hills2.png" 0 60 318 318)" -gt 50 ] || fail "the hills did not change"
    probe ball-back "$WORK/hills2.png" "208 32=255 128 0"
    check_physics
}

# count_colour IMAGE "R G B": how many points of the picture (every second pixel each way) have
# that colour.
count_colour() {
    local points=() x y
    for ((y = 0; y < 320; y += 2)); do
        for ((x = 0; x < 320; x += 2)); do points+=("$x" "$y"); done
    done
    "$PNG_PROBE" "$1" "${points[@]}" | grep -c "=$2 255\$"
}

check_physics() {
    expect_count "[LineDemo] ProjectileTrail launched" 2
    if [ -s "$WORK/trail1.png" ] && [ -s "$WORK/trail2.png" ] && [ -s "$WORK/trail3.png" ]; then
        # The projectile leaves (-2.25, -4.4, -1.9) up and to the right at 16 units a second; its
        # trail, a sample every 0.05 s, 12 pixels wide, grows along its flight and starts again
        # empty when it is fired again.
        local first second again
        first=$(count_colour "$WORK/trail1.png" "0 255 0") second=$(count_colour "$WORK/trail2.png" "0 255 0")
        again=$(count_colour "$WORK/trail3.png" "0 255 0")
        [ "$first" -gt 150 ] && [ "$second" -gt $((first + 50)) ] && [ "$again" -lt $((first / 2)) ] ||
            fail "the trail: $first, then $second, then $again green points after firing again"
    else
        fail "no screenshots of the projectile's trail"
    fi
    expect_count "[LineDemo] BoxDragBlast ready" 1
    if [ -s "$WORK/blast1.png" ] && [ -s "$WORK/blast2.png" ]; then
        # The box follows the drag from (100, 100) to (200, 180) of the image: blue inside it,
        # the background outside.
        probe drag-box "$WORK/blast1.png" "110 110=0 153 255" "190 170=0 153 255" "95 140=64 76 102" \
            "205 140=64 76 102"
        # The scene's ring (radius 3 about the origin, 2 pixels wide) lies on the kit's overlay half
        # a unit in front of the camera: its far side shows over the box, which lies a unit away.
        probe ring-over-box "$WORK/blast1.png" "160 122=255 255 255" "160 123=255 255 255" "160 119=0 153 255" \
            "160 126=0 153 255" "160 97=255 255 255" "160 94=64 76 102"
        # The blast button, touched without the pointer resting on it first, pushes all five
        # bodies away from a point below them, and leaves the box where it was.
        expect_line "[LineDemo] BoxDragBlast blasted 5"
        [ "$(differing "$WORK/blast1.png" "$WORK/blast2.png" 0 200 318 318)" -gt 20 ] || fail "the bodies did not move"
        probe box-stays "$WORK/blast2.png" "110 110=0 153 255" "190 170=0 153 255"
    else
        fail "no screenshots of the box and the blast"
    fi
    check_canvas
}

check_canvas() {
    expect_count "[LineDemo] CanvasRectanglesOrbit drawn" 1
    expect_count "[LineDemo] CanvasZigzagBob drawn" 1
    # A zigzag demo without a canvas holder says so once and stays idle, without a null reference.
    expect_count "CanvasZigzagBobDemo: no canvasHolder; the demonstration stays idle" 1
    expect_no_line "NullReferenceException"
    if [ ! -s "$WORK/canvas1.png" ] || [ ! -s "$WORK/canvas2.png" ]; then
        fail "no screenshots of the canvas lines"
        return
    fi
    # The green rectangles and the yellow zigzag are elements of the scene's screen canvas, drawn
    # after its full-screen backdrop: on the kit's overlay the backdrop would cover them.
    local green yellow
    green=$(count_colour "$WORK/canvas1.png" "0 255 0") yellow=$(count_colour "$WORK/canvas1.png" "255 235 4")
    [ "$green" -gt 40 ] && [ "$yellow" -gt 100 ] || fail "canvas lines: $green green and $yellow yellow points"
    probe backdrop "$WORK/canvas1.png" "5 5=38 38 51"
    # Twenty frames later the rectangles have circled on and the zigzag has bobbed.
    [ "$(differing "$WORK/canvas1.png" "$WORK/canvas2.png" 0 0 150 318)" -gt 20 ] || fail "the rectangles did not move"
    [ "$(differing "$WORK/canvas1.png" "$WORK/canvas2.png" 180 0 318 318)" -gt 20 ] || fail "the zigzag did not move"
    check_stroke_text
}

check_stroke_text() {
    expect_count "[LineDemo] SpinningStrokeText drawn" 1
    if [ ! -s "$WORK/text1.png" ] || [ ! -s "$WORK/text2.png" ]; then
        fail "no screenshots of the stroke text"
        return
    fi
    # "Lines spin" in yellow one-pixel strokes, 28 pixels a letter, about the middle of the screen;
    # ten frames later it has turned and changed its size.
    local strokes
    strokes=$(count_colour "$WORK/text1.png" "255 255 0")
    [ "$strokes" -gt 30 ] || fail "stroke text: $strokes yellow points"
    [ "$(ink "$WORK/text1.png" 0 100 318 220 "0 0 0")" -gt 30 ] || fail "the stroke text is not about the middle"
    [ "$(differing "$WORK/text1.png" "$WORK/text2.png" 0 0 318 318)" -gt 10 ] || fail "the stroke text did not turn"
    check_pointer_sketch
}

check_pointer_sketch() {
    # The input package's pointer (the scripted finger) draws each stroke as its own line, as
    # wide as 20 times the touch's pressure at each sample.
    expect_count "[LineDemo] PointerSketch stroke 1 drawn" 2
    expect_count "[LineDemo] PointerSketch stroke 2 drawn" 1
    expect_no_line "no pointing device"
    if [ ! -s "$WORK/sketch1.png" ] || [ ! -s "$WORK/sketch2.png" ] || [ ! -s "$WORK/sketch3.png" ]; then
        fail "no screenshots of the pointer sketches"
        return
    fi
    # The first stroke along row 100: 5 pixels wide where it was pressed at 0.25 (left of x = 160),
    # 20 wide where at 1; the black background just outside each width.
    probe sketch-thin "$WORK/sketch1.png" "100 100=255 255 255" "100 99=255 255 255" "100 105=0 0 0" "100 94=0 0 0"
    probe sketch-thick "$WORK/sketch1.png" "220 100=255 255 255" "220 93=255 255 255" "220 107=255 255 255" \
        "220 113=0 0 0" "220 87=0 0 0"
    # The second, a V pressed at 1 through (40, 200), (160, 260), (280, 200), smoothed into a
    # curve through those points; the first stays on screen beside it.
    probe sketch-curve "$WORK/sketch1.png" "160 260=255 255 255" "160 275=0 0 0" "160 240=0 0 0" "100 230=255 255 255" \
        "220 230=255 255 255" "220 215=0 0 0" "220 245=0 0 0"
    # "Clear" takes every stroke off the overlay.
    probe sketch-cleared "$WORK/sketch2.png" "100 100=0 0 0" "220 100=0 0 0" "160 260=0 0 0" "220 230=0 0 0"
    # In the scene, 1 unit in front of the perspective camera: a blue stroke 10 pixels wide
    # (pressure 0.5) along row 160 from x = 40 to 280, with the demo's caps on: a round orange
    # cap half as long as the stroke is wide past each end.
    probe sketch-world "$WORK/sketch3.png" "160 160=0 0 255" "160 157=0 0 255" "160 163=0 0 255" "160 168=0 0 0" \
        "160 152=0 0 0" "20 160=0 0 0" "37 160=255 128 0" "282 160=255 128 0" "288 160=0 0 0" "33 160=0 0 0"
}

if run lines 0 --bundle "$APP" --home "$WORK/home" --screen 320x320@1 --script "$WORK/lines.ks"; then
    # The first scene's lines, each drawn once before the next scene opens.
    whole=$out
    out="$WORK/first-scene.log"
    sed '/\[LineDemo\] ClickPolyline ready/q' "$whole" >"$out"
    for demo in CornerToCornerLine FourPointBezier ArcGauge ShapeLibraryLine WireCubeOnObject SplineThroughWaypoints \
        WireCubeInScene PointsAssetOnObject; do
        expect_count "[LineDemo] $demo drawn" 1
    done
    out=$whole
    expect_no_line "LineKit.Line."
    if [ -s "$WORK/lines.png" ]; then
        # Image rows run from the top: screen pixel (x, y) from the bottom left is (x, 319 - y).
        # The diagonal from (0, 0) to (319, 319), one pixel wide: on it at x = 100, off it 3 rows down.
        probe diagonal "$WORK/lines.png" "100 219=255 255 255" "100 222=0 0 0"
        # The curve's apex: the middle of anchors (180, 200), (300, 200) with controls 100 above
        # them lies at (240, 275), 2 pixels wide.
        probe bezier "$WORK/lines.png" "240 45=255 255 255" "240 50=0 0 0" "240 40=0 0 0"
        # The gauge around (80, 80) of the image, radius 60: the ring alone above-left (the arc
        # covers the top through the right and the bottom to the left), black inside the ring and
        # outside it. The scene seeds the random generator, so the gauge starts at 0.91 on every
        # run: the arc is red from its start at the top through the bottom, two thirds of it.
        probe gauge "$WORK/lines.png" "38 38=255 255 255" "83 20=255 0 0" "80 140=255 0 0" "80 80=0 0 0" \
            "23 23=0 0 0"
        # The cubes face the camera as squares of 32 pixels around (240, 240) and (80, 240): the
        # green one's left edge 3 pixels wide at x = 224, the white one's 2 wide at x = 64.
        # (The diagonal crosses the white one at (80, 239).)
        probe cubes "$WORK/lines.png" "224 239=0 255 0" "240 239=0 0 0" "219 239=0 0 0" \
            "64 239=255 255 255" "85 230=0 0 0" "59 239=0 0 0"
        # The cube drawn in the scene (3 wide, its left edge at x = 149; once it has started every
        # attached line is redrawn in the scene), and the points asset's triangle (its bottom edge
        # at y = 185 from x 209 to 241).
        probe scene-cube "$WORK/lines.png" "149 239=255 255 255" "165 239=0 0 0" "144 239=0 0 0"
        probe triangle "$WORK/lines.png" "225 185=255 255 255" "225 180=0 0 0" "225 190=0 0 0"
        # The curve through the waypoints at (120, 300), (200, 270) and (280, 300), drawn in the
        # scene 2 pixels wide, passes through the middle one.
        probe waypoints "$WORK/lines.png" "200 270=255 255 255" "200 264=0 0 0" "200 276=0 0 0"
        # The finger's stroke from (280, 140) down to (280, 200), 20 pixels wide at pressure 1.
        probe sketch "$WORK/lines.png" "280 170=255 255 255" "272 170=255 255 255" "295 170=0 0 0" "265 170=0 0 0"
        # A second stroke along row 205: 5 pixels wide from x = 130 to 170 (pressure 0.25), then
        # widening evenly to 20 at x = 310 (pressure 1), its widths blended along the segment:
        # about 12 wide halfway, nearly 20 near its end.
        probe sketch-blend "$WORK/lines.png" "150 205=255 255 255" "150 209=0 0 0" "150 201=0 0 0" \
            "240 200=255 255 255" "240 210=255 255 255" "240 214=0 0 0" "240 196=0 0 0" \
            "300 197=255 255 255" "300 213=255 255 255" "300 217=0 0 0" "300 193=0 0 0"
    else
        fail "no screenshot of the lines"
    fi
    if [ -s "$WORK/lines.png" ] && [ -s "$WORK/glow.png" ]; then
        # The camera's glow adds a blur of the bright parts: just outside the stroke and the ring
        # the black turns grey, lines stay white, and far from every line nothing changes.
        probe glow "$WORK/glow.png" "280 170=255 255 255" "38 38=255 255 255" "160 5=0 0 0" "315 315=0 0 0"
        for point in "294 170" "296 170" "10 80"; do
            level=$("$PNG_PROBE" "$WORK/glow.png" $point | sed -n 's/^[0-9]*,[0-9]*=\([0-9]*\) .*/\1/p')
            [ "${level:-0}" -gt 0 ] || fail "glow: no glow at ($point) beside a white line"
        done
        [ "$(differing "$WORK/lines.png" "$WORK/glow.png" 260 130 300 200)" -gt 0 ] || fail "glow: the stroke's surroundings did not change"
        [ "$(differing "$WORK/lines.png" "$WORK/glow.png" 170 0 230 20)" -eq 0 ] || fail "glow: the empty top changed"
        [ "$(differing "$WORK/lines.png" "$WORK/glow.png" 300 308 318 318)" -eq 0 ] || fail "glow: the empty corner changed"
    else
        fail "no screenshots with the glow off and on"
    fi
    # The click polyline's scene: three taps below its panel make the strip (100, 40), (200, 20),
    # (300, 60) from the bottom left (its last point follows the pointer, which stays at the
    # third tap): each segment white on its middle, the scene's grey 6 pixels off it. Each tap waits for the
# one before to be released, as a mouse button is.
    if [ -s "$WORK/polyline.png" ]; then
        probe polyline "$WORK/polyline.png" "150 289=255 255 255" "250 279=255 255 255" "150 283=191 191 191" "250 273=191 191 191"
    else
        fail "no screenshot of the click polyline"
    fi
    check_motion
fi

# A phone whose screen senses no force reads every press as a full one: the stroke pressed at
# 0.25 along row 205 is as wide (20 pixels) where it starts as where it was pressed at 1.
cat >"$WORK/plain.ks" <<SCRIPT
wait log "[LineDemo] CornerToCornerLine drawn" max 300
down 3 130 205 pressure 0.25
wait 1
move 3 170 205 over 1 pressure 0.25
wait 1
move 3 310 205 over 1 pressure 1
wait 1
up 3
wait log "[LineDemo] TouchSketch stroke 1 ended, 3 points" max 300
wait 3
screenshot $WORK/plain.png
wait 1
quit
SCRIPT
if run plain-screen 0 --bundle "$APP" --home "$WORK/home-plain" --device iPhone12,1 --screen 320x320@1 \
    --script "$WORK/plain.ks"; then
    if [ -s "$WORK/plain.png" ]; then
        probe plain-full-width "$WORK/plain.png" "150 205=255 255 255" "150 213=255 255 255" "150 197=255 255 255" \
            "150 219=0 0 0" "150 191=0 0 0" "300 213=255 255 255" "300 197=255 255 255"
    else
        fail "no screenshot of the stroke on the plain screen"
    fi
fi

finish_cases "all line demonstration cases passed"
