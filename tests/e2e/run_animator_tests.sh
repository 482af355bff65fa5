#!/usr/bin/env bash
# End-to-end test of animators (content/AnimatorBundle). A UI image "Panel" (40 x 40, red,
# on an overlay canvas: one canvas unit a pixel, the origin at the screen centre) has an
# animator whose controller plays "Idle" (its anchored x from -100 to 100 each second, looping),
# goes to "Shown" (x 0, y from 0 to 60 each second) on the trigger "Go" at the first exit time
# of 0.5 after it, and cross-fades to "Away" (x 80, y -60) over 0.25 s once the bool "Fast" is
# set; a state-machine behaviour on "Shown" logs its enter and exit. The probe fires "Go" in
# frame 20, sets "Fast" in frame 70 and fires a misspelt trigger "Goo" in frames 30 and 31, and
# logs the panel's position and state after every frame's animation. "Wand" animates its line's
# width multiplier (0.25 to 1.25 each second) and its icon's sprite (red for the first half
# second, green for the second) with an object-reference curve. "Doomed" runs a state whose
# behaviour deactivates and destroys its own game object in OnStateEnter: its bindings go in
# the middle of the pass, and the other animators go on.
#
# Every logged value is compared with a table computed from the curves (within 1e-3): frame 1
# is time 0, frames 2 and 3 take the start-up steps the player logs, every later frame 1/30 s.
# "Walker", "Stayer", "Mover" and "Strider" play a clip moving their root (see the root-motion check);
# "Figure" is a humanoid whose avatar turns its bones from a muscle clip and IK (see its check).
# "Braker" walks by root motion into a cross-fade that another transition interrupts, and
# "Turner" turns itself by its animator's delta rotation (see their checks).
# "Jumper" plays a looping clip with an event at its half second; the probe plays its state at
# normalized time 0.8 in frame 5, which crosses no event. "Backer" plays such a clip backwards
# by a speed parameter of -1.
# Two screenshots show the panel, the icon's colour and the line's width where the table puts
# them (a screenshot after display-link frame N shows scripted frame N + 2: the first two frames
# present before the first scripted one).
# The bindings bundle's case is described at its end.
# usage: run_animator_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/AnimatorBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked animator bundle at $APP"; exit 1; }

# The expected values of every "[Anim] frame=" line of $out, one "frame x y state width sprite"
# line each, after the checks of the frame clock.
expected_table() {
    awk '
    function frac(v) { return v - int(v) }
    /^\[Anim\] frame=/ {
        for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
        k = f["frame"] + 0
        if (k > frames) exit
        if (k == 1) T = 0
        else if (k <= 3) T += f["dt"]
        else {
            if (f["dt"] - 1 / 30 > 1e-6 || 1 / 30 - f["dt"] > 1e-6) { print "clock " k " " f["dt"]; exit 1 }
            T += 1 / 30
        }
        if (phase == "") { phase = "Idle"; prev = T }
        if (phase == "Idle" && k >= 20 && int(prev - 0.5 + 1000) < int(T - 0.5 + 1000)) {
            phase = "Shown"; tS = T - (int(T - 0.5) + 0.5); enteredAt = k
        } else if (phase != "Idle" && k > enteredAt) tS += (k <= 3 ? f["dt"] : 1 / 30)
        if (phase == "Shown" && k == 70) { phase = "Fading"; T70 = T }
        w = phase == "Fading" ? (T - T70) / 0.25 : 0
        if (phase == "Fading" && w >= 1) phase = "Away"
        prev = T
        if (phase == "Idle") { x = -100 + 200 * frac(T); y = 0; s = "Idle" }
        else if (phase == "Shown") { x = 0; y = 60 * frac(tS); s = "Shown" }
        else if (phase == "Fading") { x = 80 * w; y = (1 - w) * 60 * frac(tS) - 60 * w; s = "Shown" }
        else { x = 80; y = -60; s = "Away" }
        printf "%d %.6f %.6f %s %.6f %s %.6f %.6f\n", k, x, y, s, 0.25 + frac(T), frac(T) < 0.5 ? "RedSprite" : "GreenSprite", 1 + 2 * frac(T), 30 + 60 * frac(T)
    }' frames="$FRAMES" "$out"
}

# "frame x y state width sprite" of the logged line of frame $1.
logged() {
    awk -v k="$1" '/^\[Anim\] frame=/ {
        for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
        if (f["frame"] == k) { print f["frame"], f["x"], f["y"], f["state"], f["width"], f["sprite"]; exit }
    }' "$out"
}

# The frames compared: the player runs more scripted frames than display-link frames (start-up
# and shut-down), the last one of the shut-down with a step of its own.
FRAMES=96
if run animator 0 --bundle "$APP" --home "$WORK/home" --screen 320x240@1 --frames 96 \
    --screenshot "15:$WORK/idle.png" --screenshot "90:$WORK/away.png"; then
    expect_line "errors=0"
    expect_line "[Anim] frame=96 "
    # Behaviour messages in order.
    expect_order "[AnimState] enter Shown layer=0 frame=48" "[AnimState] exit Shown layer=0 frame=78"
    expect_count "[AnimState] enter" 1
    expect_count "[AnimState] exit" 1
    # Each animator's copy of a state-machine behaviour wakes and is enabled at its load,
    # before any message reaches it.
    expect_order "[AnimState] awake" "[AnimState] enable" "[AnimState] enter Shown layer=0 frame=48"
    [ "$(grep -cF "[AnimState] awake" "$out")" -eq "$(grep -cF "[AnimState] enable" "$out")" ] ||
        fail "not every woken state-machine behaviour was enabled"
    # The misspelt trigger's calls return without an exception and log nothing.
    expect_count "[Anim] missing trigger set frame=" 2
    expect_no_line "does not exist"
    expect_no_line "Exception"
    # The animator whose behaviour took its bindings away is skipped, the others go on.
    expect_order "[AnimState] destroying frame=2" "[Anim] doomed gone frame=3" "[Anim] frame=4 "
    expect_count "[AnimState] destroying" 1
    # A sub-state machine tells its behaviours when the layer enters it (after the first
    # state's second) and leaves it through its exit (a second later), with its path's hash.
    expect_order "[AnimMachine] enter hash=" "[AnimMachine] exit hash="
    expect_count "[AnimMachine] enter hash=" 1
    expect_count "[AnimMachine] exit hash=" 1
    expect_count " named=1 " 2
    # A behaviour taking the controller playable gets a valid one, which wraps only as itself;
    # the wand's clip event reaches its receiver as an AnimationEvent, once per loop.
    expect_line "[AnimPlayable] enter valid=1 null=0 same=1 cast=1 frame=70 "
    expect_count "[AnimPlayable] enter" 1
    expect_line "[AnimEvent] Waved time=0.250 string=hello float=1.500 int=7 animator=1 frame=10 "
    expect_count "[AnimEvent] Waved time=0.250 string=hello" 3
    # The probe plays the jumper's state "Leap" (its clip's event at 0.5 of each looping second)
    # at normalized time 0.8 in frame 5: the jump does not cross the event, which fires only as
    # the state passes 1.5, 2.5 and 3.5 (frames 27, 57 and 87).
    expect_count "[AnimEvent] Waved time=0.500 string=leap" 3
    expect_line "[AnimEvent] Waved time=0.500 string=leap float=0.000 int=0 animator=1 frame=27 "
    # "Backer" plays its looping state "Back" backwards by its speed parameter "Pace" (-1): the
    # clip's event at its half second fires once per second as the time runs back through it
    # (frames 18, 48, 78), and never as the time wraps from the clip's start to its end.
    expect_count "[AnimEvent] Waved time=0.500 string=back" 3
    expect_line "[AnimEvent] Waved time=0.500 string=back float=0.000 int=0 animator=1 frame=18 "
    expect_line "[AnimEvent] Waved time=0.500 string=back float=0.000 int=0 animator=1 frame=78 "
    # Each receiver's AnimationEvent carries the state and the clip (with its weight) that fired it.
    expect_count " string=hello float=1.500 int=7 animator=1 frame=" 3
    expect_count " state=Wave clip=Wave weight=1.000" 3
    expect_count " state=Leap clip=Leap weight=1.000" 3
    # A behaviour whose OnStateEnter takes the message's parameters in another order is never
    # called (the StateLogger beside it is).
    expect_count "[AnimState] swapped" 0

    # The dialer has no renderer and culls its pose (culling mode 1), but its state machine
    # still runs on the curve that drives its "Dial" parameter (the clip time): it goes from
    # Early to Late in the frame after the one whose time passed 0.55 (within 0.02 of it either
    # state will do: clip sampling rounds the time).
    dials=$(awk -v frames="$FRAMES" '
        function d(a, b) { return a > b ? a - b : b - a }
        /^\[Anim\] frame=/ {
            delete f; for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
            k = f["frame"] + 0
            if (k > frames) exit
            prev = T
            if (k == 1) T = 0; else if (k <= 3) T += f["dt"]; else T += 1 / 30
            if (k > 1 && prev > 0.55) late = 1
            want = late ? "Late" : "Early"
            if (f["dial"] != want && !(k > 1 && d(prev, 0.55) < 0.02))
                print "frame " k ": dialer " f["dial"] ", expected " want
            ++compared
        }
        END { if (compared != frames || !late) print "compared " compared " frames, late " late }' "$out")
    [ -z "$dials" ] || fail "culled dialer: $dials"

    # The shedder's clip moves its children Keep and Drop along x by 1 each looping second; the
    # probe destroys Drop in frame 30 while the animator stays bound: Keep goes on following
    # the clip, and nothing writes the freed object.
    sheds=$(awk -v frames="$FRAMES" '
        function frac(v) { return v - int(v) }
        function d(a, b) { return a > b ? a - b : b - a }
        /^\[Anim\] frame=/ {
            delete f; for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
            k = f["frame"] + 0
            if (k > frames) exit
            if (k == 1) T = 0; else if (k <= 3) T += f["dt"]; else T += 1 / 30
            e = d(f["keep"], frac(T)); if (e > 0.5) e = 1 - e
            if (f["keep"] == "" || e > 1e-3) print "frame " k ": keep " f["keep"] ", expected " frac(T)
            ++compared
        }
        END { if (compared != frames) print "compared " compared " frames" }' "$out")
    [ -z "$sheds" ] || fail "shedder: $sheds"

    table=$(expected_table) || fail "frame clock: $table"
    mismatches=$(paste -d' ' <(echo "$table") \
        <(awk -v frames="$FRAMES" '/^\[Anim\] frame=/ {
            for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
            if (f["frame"] + 0 <= frames) print f["frame"], f["x"], f["y"], f["state"], f["width"], f["sprite"], f["intensity"], f["fov"] }' "$out") |
        awk 'function d(a, b) { return a > b ? a - b : b - a }
             { if ($1 != $9 || d($2, $10) > 1e-3 || d($3, $11) > 1e-3 || $4 != $12 || d($5, $13) > 1e-3 || $6 != $14 ||
                   $15 == "" || d($7, $15) > 1e-3 || $16 == "" || d($8, $16) > 1e-2)
                   print "expected " $1 " " $2 " " $3 " " $4 " " $5 " " $6 " " $7 " " $8 ", logged " $9 " " $10 " " $11 " " $12 " " $13 " " $14 " " $15 " " $16 }
             END { if (NR != frames) print "compared " NR " frames" }' frames="$FRAMES")
    [ -z "$mismatches" ] || fail "values: $mismatches"

    # Root motion of a clip moving its root by 2 along x each looping second: the walker (root
    # motion on) advances by it, so each loop adds 2; the stayer (off) follows the clip and is
    # back at 0 at every loop; the mover's OnAnimatorMove takes the move over, so it stays at 0
    # while the script sees each frame's delta (2 x the frame's step). The strider's state
    # behaviour takes it over in OnStateMove from the frame after the state's entry on.
    roots=$(awk -v frames="$FRAMES" '
        function frac(v) { return v - int(v) }
        function d(a, b) { return a > b ? a - b : b - a }
        function fields() { delete f; for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] } }
        /^\[AnimMove\] frame=/ { fields(); dx[f["frame"] + 0] = f["dx"]; apply[f["frame"] + 0] = f["apply"] }
        /^\[AnimStateMove\] frame=/ { fields(); sdx[f["frame"] + 0] = f["dx"] }
        /^\[Anim\] frame=/ {
            fields(); k = f["frame"] + 0
            if (k > frames) exit
            prev = T
            if (k == 1) T = 0; else if (k <= 3) T += f["dt"]; else T += 1 / 30
            stay = d(f["stay"], 2 * frac(T)); if (stay > 1) stay = 2 - stay
            if (d(f["walk"], 2 * T) > 1e-3 || stay > 1e-3 || d(f["move"], 0) > 1e-4 || f["stride"] == "" || d(f["stride"], 0) > 1e-4)
                print "frame " k ": walk " f["walk"] " stay " f["stay"] " move " f["move"] " stride " f["stride"] ", expected " 2 * T " " 2 * frac(T) " 0 0"
            # The hopper runs the walker controller through an override controller that plays
            # "Hop" (its root up by 1 each second) instead of "Walk".
            split(f["hop"], hop, ","); up = d(hop[2] + 0, frac(T)); if (up > 0.5) up = 1 - up
            if (f["hop"] == "" || d(hop[1] + 0, 0) > 1e-4 || up > 1e-3)
                print "frame " k ": hop " f["hop"] ", expected 0," frac(T)
            if (k > 1 && (!(k in sdx) || d(sdx[k], 2 * (T - prev)) > 1e-4))
                print "frame " k ": OnStateMove saw dx=" sdx[k] ", expected " 2 * (T - prev)
            if (!(k in dx) || d(dx[k], 2 * (T - prev)) > 1e-4 || apply[k] != 1)
                print "frame " k ": OnAnimatorMove saw dx=" dx[k] " apply=" apply[k] ", expected " 2 * (T - prev)
            ++compared
        }
        END { if (compared != frames) print "compared " compared " frames" }' "$out")
    [ -z "$roots" ] || fail "root motion: $roots"

    # The braker walks (2 along x each second, root motion on) until its state's exit time of
    # 0.5 starts a second's cross-fade to a standing state; 0.2 s into it that state's own
    # exit-time transition interrupts it for another standing state. The interrupted blend is
    # frozen, and it goes on moving the root by the step it had when it froze, less and less as
    # the new cross-fade takes over: the braker slows to a stop over that second instead of
    # stopping at once.
    brakes=$(awk -v frames="$FRAMES" '
        function d(a, b) { return a > b ? a - b : b - a }
        /^\[Anim\] frame=/ {
            delete f; for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
            k = f["frame"] + 0
            if (k > frames) exit
            if (k == 1) T = 0; else if (k <= 3) T += f["dt"]; else T += 1 / 30
            x = f["brake"] + 0
            if (f["brake"] == "") { print "frame " k ": no braker"; exit }
            if (T <= 0.5 && d(x, 2 * T) > 1e-3) print "frame " k ": brake " x ", expected " 2 * T " (walking)"
            if (T >= 0.85 && T <= 1.55 && x - last <= 1e-4) print "frame " k " (" T " s): brake " x " after " last ": stopped while the frozen blend still moves it"
            if (T >= 1.95 && d(x, last) > 1e-4) print "frame " k " (" T " s): brake " x " after " last ": still moving"
            last = x
        }' "$out")
    [ -z "$brakes" ] || fail "interrupted root motion: $brakes"

    # The turner faces a quarter turn about y and its clip tilts it about its own x; its script
    # turns it itself, rotation *= deltaRotation. The delta it reads is the clip's turn about x
    # (no y or z part: not the world axis its x now points along), and the object keeps facing
    # the quarter turn, tilted about its own x (its rotation less the quarter turn has no y or
    # z part either).
    turns=$(awk -v frames="$FRAMES" '
        function a(v) { return v < 0 ? -v : v }
        /^\[AnimTurn\] frame=/ {
            delete f; for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
            k = f["frame"] + 0
            if (k > frames) exit
            split(f["dq"], q, ","); split(f["rot"], r, ",")
            if (a(q[2]) > 1e-4 || a(q[3]) > 1e-4)
                print "frame " k ": deltaRotation " f["dq"] " turns about another axis than x"
            if (a(q[1]) > 1e-3) ++tilted
            s = 0.7071068; c = 0.7071068
            y = c * r[2] - s * r[4]; z = c * r[3] + s * r[1]
            if (a(y) > 1e-3 || a(z) > 1e-3)
                print "frame " k ": rotation " f["rot"] " is no tilt about the turned x"
            ++logged
        }
        END { if (logged < frames - 2 || tilted < frames / 2) print "logged " logged " turns, " tilted " of them tilting" }' "$out")
    [ -z "$turns" ] || fail "delta rotation: $turns"

    # The humanoid "Figure": its avatar maps a stick figure's bones to the human model, and its
    # clip bends the left forearm from muscle 0 to 1 each looping second, so the elbow turns
    # 80 degrees (the forearm's limit) times the clip's time; from frame 40 on its script's
    # OnAnimatorIK (once a frame: one layer) pulls the right hand onto "Reach", out of the
    # hand's reach before. The "Runner" (same avatar, root motion on) plays a clip whose body
    # moves one human scale along z each looping second: the runner advances by the scale times
    # the time, loop after loop, and its hips stay where they are within it. The "Looper" plays
    # a clip that stretches the left forearm from 0 to 1 by half a second and back to 0.5 at its
    # end, with the loop-pose correction: the start-to-end difference (-0.5) is spread over the
    # cycle, so its muscle is v(u) - 0.5 u and the elbow meets its start at every loop. The
    # "Mirrored" figure plays the forearm clip in a mirrored state: the right elbow turns, half a
    # cycle on (80 x frac(T + 0.5), from 40 at frame 1), and the left one stays. The "Adder" holds
    # its right forearm at 0.2 and adds a layer whose clip goes 0.2 -> 0.8 each second less its
    # reference clip's 0.5; the "Summed" figure plays 0.6 u - 0.1 outright: their elbows agree.
    # The same layers move the adder's "Hat" (not a bone): held at 2, plus 0.5 + u less the
    # reference's 1. A third layer at full weight only scales the hat: the body keeps its pose.
    # The "Slider" (generic) plays a looping clip moving its root 0 -> 2 with the loop-pose
    # correction: the start-to-end difference spread over each cycle keeps it at 0. The
    # "Stander"'s state holds its feet with IK ("iKOnFeet") while its clip swings the left thigh
    # forward and creeps the foot's goal on slower than a still body lets a foot move: the left
    # foot stays where it stood at frame 1 while the knee moves. "Lifted" hangs its hips half a
    # unit up under an armature half a unit up, "Level" has them a unit up on its own transform;
    # both play the figure's clip: their hips stand as high above their roots, with one human scale.
    # "Holder" plays it too on a stick figure placed below its object (under "Model"): the
    # avatar's skeleton is found there, and the model's elbow turns as the figure's does.
    human=$(awk -v frames="$FRAMES" '
        function frac(v) { return v - int(v) }
        function d(a, b) { return a > b ? a - b : b - a }
        function fields() { delete f; for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] } }
        /^\[Human\] frame=/ { fields(); k = f["frame"] + 0; elbow[k] = f["elbow"]; reach[k] = f["reach"]; ik[k] = f["ik"]; hu[k] = f["human"]; run[k] = f["run"]; hipz[k] = f["hipz"]; scale[k] = f["scale"]; loop[k] = f["loop"]; mirr[k] = f["mirr"]; mirl[k] = f["mirl"]; add[k] = f["add"]; hat[k] = f["hat"]; slide[k] = f["slide"]; foot[k] = f["foot"]; knee[k] = f["knee"]; held[k] = f["held"] }
        /^\[HumanRest\] frame=/ { fields(); k = f["frame"] + 0; rest[k] = f["rest"]; restscale[k] = f["scale"] }
        /^\[Anim\] frame=/ { fields(); dt[f["frame"] + 0] = f["dt"] }
        END {
            for (k = 1; k <= frames; ++k) {
                if (k == 1) T = 0; else if (k <= 3) T += dt[k]; else T += 1 / 30
                turn = 80 * frac(T)
                if (!(k in elbow) || hu[k] != 1 || d(elbow[k], turn) > 0.05 || ik[k] != k)
                    print "frame " k ": human=" hu[k] " elbow " elbow[k] " ik " ik[k] ", expected 1 " turn " " k
                if (held[k] == "" || d(held[k], turn) > 0.05)
                    print "frame " k ": the held model'"'"'s elbow " held[k] ", expected " turn
                if (k < 40 && !(reach[k] > 0.05)) print "frame " k ": the hand reached the target before IK: " reach[k]
                if (k >= 40 && !(reach[k] < 1e-3)) print "frame " k ": IK left the hand " reach[k] " from the target"
                u = frac(T); sway = (u < 0.5 ? 2 * u : 1.5 - u) - 0.5 * u
                if (loop[k] == "" || d(loop[k], 80 * (sway < 0 ? -sway : sway)) > 0.05)
                    print "frame " k ": looper elbow " loop[k] ", expected " 80 * sway
                m = d(frac(T + 0.5), 0.5)
                if (mirr[k] == "" || d(mirr[k], 80 * m) > 0.05 || mirl[k] == "" || d(mirl[k], 0) > 0.05)
                    print "frame " k ": mirrored elbows right " mirr[k] " left " mirl[k] ", expected " 80 * m " 0"
                if (slide[k] == "" || d(slide[k], 0) > 1e-3)
                    print "frame " k ": the slider is at " slide[k] ", expected 0"
                split(foot[k], p, ","); split(foot[1], p1, ",")
                if (foot[k] == "" || d(p[1], p1[1]) > 2e-3 || d(p[2], p1[2]) > 2e-3 || d(p[3], p1[3]) > 2e-3)
                    print "frame " k ": the stander'"'"'s foot is at " foot[k] ", expected " foot[1]
                if (d(knee[k], knee[1]) > kneeMoved) kneeMoved = d(knee[k], knee[1])
                if (hat[k] == "" || d(hat[k], 1.5 + u) > 1e-3)
                    print "frame " k ": the hat of the adder is at " hat[k] ", expected " 1.5 + u
                if (add[k] == "" || add[k] < 0 || add[k] > 0.05)
                    print "frame " k ": the right elbow of the adder is " add[k] " degrees from that of the summed figure"
                if (!(scale[k] > 0.5) || run[k] == "" || d(run[k], scale[k] * T) > 1e-3 || d(hipz[k], hipz[1]) > 1e-4)
                    print "frame " k ": runner at " run[k] " hips " hipz[k] ", expected " scale[k] * T " " hipz[1]
                split(rest[k], r, ","); split(restscale[k], rs, ",")
                if (rest[k] == "" || !(r[1] > 0.9) || d(r[1], r[2]) > 1e-3 || d(rs[1], rs[2]) > 1e-4)
                    print "frame " k ": hips above their roots " rest[k] " human scales " restscale[k] ", expected the lifted figure'"'"'s as the level one'"'"'s"
            }
            if (!(kneeMoved > 0.01)) print "the stander'"'"'s knee moved only " kneeMoved
        }' "$out") || human="the check did not run: $human"
    [ -z "$human" ] || fail "humanoid: $human"

    # The pictures: the panel's edges 3 pixels in and out, the icon's colour at its centre, the
    # line (yellow: its material colour's blue is animated to 0) at its edge 3 pixels in and out below
    # its centre row (256).
    for shot in "idle.png 17" "away.png 92"; do
        read -r image frame <<<"$shot"
        read -r _ x y _ width sprite <<<"$(logged "$frame")"
        read -r cx cy edge <<<"$(awk -v x="$x" -v y="$y" -v w="$width" \
            'BEGIN { printf "%d %d %d\n", 120 + x + (x < 0 ? -0.5 : 0.5), 160 - y + (y > 0 ? -0.5 : 0.5), 256 + w * 16 }')"
        [ "$sprite" = "RedSprite" ] && icon="255 0 0" || icon="0 255 0"
        probe "$image" "$WORK/$image" \
            "$((cx - 17)) $cy=255 0 0" "$((cx + 17)) $cy=255 0 0" "$cx $((cy - 17))=255 0 0" \
            "$((cx - 23)) $cy=0 0 0" "$((cx + 23)) $cy=0 0 0" \
            "184 64=$icon" "60 256=255 255 0" "60 $((edge - 3))=255 255 0" "60 $((edge + 3))=0 0 0"
    done
fi

# The bindings bundle (content/AnimatorBindingsBundle, 240 x 320, 20 pixels a unit, the origin at
# the screen centre). "Flat" has no transform hierarchy: its avatar's node Arm, which no transform
# plays, turns by its clip (0 to 90 degrees each second) and the exposed red "Hand" (the root's
# child named like the node Hand, 2 units out along the arm) follows it on a circle. "Steady" and
# "Unsteady" hold a green block at its place with a constant curve, the first with the
# constant-clip optimisation (the curve is cut: it never writes), the second without it; the
# probe lifts both by 2 in frame 20: the first stays lifted, the second goes back. The humanoid's
# head bone (red) has a scale curve the human pose overrides: it stays at 1, while the green hat
# below it, no bone, grows with its own curve.
BINDINGS=$2/AnimatorBindingsBundle.app
if run bindings 0 --bundle "$BINDINGS" --home "$WORK/bindings-home" --screen 320x240@1 --frames 40 --frame-stats \
    --screenshot "28:$WORK/bindings.png"; then
    expect_line "errors=0"
    expect_line "[Bindings] frame=40 "
    expect_line "frame 30: draw calls 2,"
    bound=$(awk '
        function d(a, b) { return a > b ? a - b : b - a }
        /^\[Bindings\] frame=/ {
            delete f; for (i = 2; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
            k = f["frame"] + 0; split(f["hand"], h, ",")
            if (k > 40) exit
            if (d(sqrt(h[1] * h[1] + h[2] * h[2]), 2) > 1e-3) print "frame " k ": the hand is at " f["hand"] ", off the circle"
            # The start-up steps of frames 2 and 3 may not advance the clock; every later one does.
            if (k > 1 && k < 30 && (h[2] < y || (k > 3 && !(h[2] > y)))) print "frame " k ": the hand did not turn on: " f["hand"]
            y = h[2]
            if (d(f["steady"], k >= 20 ? 2 : 0) > 1e-4) print "frame " k ": steady block at " f["steady"]
            if (d(f["unsteady"], 0) > 1e-4) print "frame " k ": unsteady block at " f["unsteady"]
            if (d(f["skull"], 1) > 1e-4) print "frame " k ": the head bone is scaled " f["skull"]
            if (k > 3 && k < 30 && !(f["hat"] > hat)) print "frame " k ": the hat did not grow: " f["hat"]
            hat = f["hat"]; ++seen
        }
        END { if (seen != 40) print "saw " seen " frames" }' "$out")
    [ -z "$bound" ] || fail "bindings: $bound"
    # The picture of frame 30: the hand where the log puts it, the lifted steady block and the
    # unsteady one back at its place (black where the other would be), the head bone unscaled
    # (black 5 pixels beside its centre, where a head scaled 2.8 times would reach) under the hat.
    read -r hx hy <<<"$(awk '/^\[Bindings\] frame=30 / { for (i = 2; i <= NF; ++i) if ($i ~ /^hand=/) {
            split(substr($i, 6), h, ","); printf "%d %d\n", 120 + 20 * (h[1] - 1.5) + 0.5, 160 - 20 * (h[2] + 2.5) + 0.5 } }' "$out")"
    probe bindings.png "$WORK/bindings.png" "$hx $hy=255 0 0" "70 230=0 255 0" "70 270=0 0 0" "110 270=0 255 0" \
        "110 230=0 0 0" "170 188=255 0 0" "175 188=0 0 0" "170 193=0 0 0" "170 178=0 255 0"
fi

# The reset bundle (content/AnimatorResetBundle): "Breakable"'s controller has a state-machine
# behaviour whose copy, waking while the animator is still setting up its controller, destroys
# every animator at once. The animator being set up may not go then: the destruction is refused
# with an error, and the animator goes on playing its state. A second behaviour's copy tries to
# destroy itself at once in its Awake, "Template" its own game object in its Awake at the scene's
# load, and so does Template's copy that "Spawner" instantiates: each would be freed while its
# wake-up still ran on it, so each is refused with an error, lives on, and the copy is handed
# back to the script that made it.
RESET=$2/AnimatorResetBundle.app
if run reset 0 --bundle "$RESET" --home "$WORK/reset-home" --screen 64x64@1 --frames 10; then
    expect_line "[AnimReset] awake animators=1"
    expect_line 'Destroying object "Breakable" is not allowed at this time.'
    expect_line "[AnimReset] after animators=1"
    expect_line "[AnimReset] copy alive=1"
    expect_line "[AnimReset] frame=10 animator=1 state=Leap"
    expect_line 'Destroying object "Template" is not allowed at this time.'
    expect_line "[CloneBreak] awake Template alive=1"
    expect_line 'Destroying object "Template(Clone)" is not allowed at this time.'
    expect_line "[CloneBreak] awake Template(Clone) alive=1"
    expect_line "[CloneBreak] copy=Template(Clone)"
    expect_line "errors=4"
fi

# The awake-reset bundle (content/AnimatorAwakeResetBundle): "Resettable"'s controller has two
# state-machine behaviours, both AwakeResetter, whose copy deactivates the object of every
# animator it finds while the animator is still setting up its controller. The first copy's
# wake-up resets the animator: the cloning stops there with an error naming the behaviour's
# class (the second copy is never made and wakes nobody), and the player goes on.
AWAKE_RESET=$2/AnimatorAwakeResetBundle.app
if run awake-reset 0 --bundle "$AWAKE_RESET" --home "$WORK/awake-reset-home" --screen 64x64@1 --frames 5; then
    expect_count "[AwakeReset] awake animators=" 1
    expect_line "[AwakeReset] awake animators=1"
    expect_line "An animator Reset was caused during AwakeResetter::Awake. This will lead to undefined behaviour"
    expect_line "[AnimReset] frame=5 animator=1"
    expect_line "host: frames=5 errors=1 exit=0"
fi

finish_cases "all animator cases passed"
