#!/usr/bin/env bash
# End-to-end test of the input package's UI input module on a baked bundle
# (content/InputUIBundle): the UI bundle's widgets, canvas and listener, with the event
# system driven by InputSystemUIInputModule and the actions of the bundle's baked
# DefaultInputActions asset instead of the standalone module. The event system selects the
# button first; the listener also logs selection changes; the scroll view scrolls 40 pixels
# a unit. The input package's mouse follows the first touch of a script or the window's
# mouse, so the module sees one pointer. A world-space canvas beside the widgets carries a
# tracked-device ray caster and a target that a tracked controller, added by the target's probe
# on T, points at.
# usage: run_inputui_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE [BAKE CONTENT_DIR]
set -u
PLAYER=$1
APP=$2/InputUIBundle.app
WORK=$3
PNG_PROBE=$4
BAKE=${5:-}
CONTENT=${6:-}
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked bundle at $APP"; exit 1; }

# The lines both runs must give: tab moves the selection right from the button to the toggle
# and enter submits it once; a tap clicks once and a press dragged off clicks nothing; the
# slider follows its handle over 410..690 pixels ((480 - 410) / 280 at the press, (620 - 410)
# / 280 at the end); three wheel notches towards the user scroll the content down by
# 3 x 0.05 x 40 = 6 pixels of its 200.
check_common() {
    expect_order "[UI] selected Button" "[UI] selected Toggle" "[UI] toggle Toggle isOn=True" "[UI] click Button" \
        "[UI] pressed Button" "[UI] pointer left Button" "[UI] released Button" "[UI] toggle Toggle isOn=False" \
        "[UI] slider Slider value=0.250" "[UI] slider Slider value=0.750" "[UI] scroll y=6.0 normalized=0.970"
    expect_count "[UI] click Button" 1
    expect_count "[UI] toggle Toggle" 2
    expect_no_line "[UI] slider Slider value=0.7[6-9]"
    expect_line "errors=0"
}

# Script points are half pixels (400 x 300 points at scale 2): button (60,40), toggle (150,40),
# slider track 205..345 at y 40, scroll view (325,210).
cat >"$WORK/touch.ks" <<SCRIPT
wait log "[UI] texts ready"
screenshot $WORK/normal.png
wait 1
key-down tab
wait log "[UI] selected Toggle" max 30
key-up tab
key-down enter
wait log "[UI] toggle Toggle isOn=True" max 30
key-up enter
tap-object "Canvas/Button"
wait log "[UI] click Button"
down 1 60 40
wait log "[UI] pressed tint shown Button"
screenshot $WORK/pressed.png
wait 1
move 1 60 100
wait log "[UI] pointer left Button"
up 1
wait log "[UI] released Button"
tap-object "Canvas/Toggle"
wait log "[UI] toggle Toggle isOn=False"
down 2 240 40
wait log "[UI] slider Slider value=0.250"
move 2 310 40 over 5
wait log "[UI] slider Slider value=0.750"
up 2
wait 1
pointer 325 210
wait 1
scroll 0 -3
wait log "[UI] scroll y=6.0" max 30
down 3 325 250
wait 1
move 3 325 100 over 10
wait 1
up 3
wait log "[UI] scroll settled" max 900
screenshot $WORK/after.png
wait 1
key-down t
wait log "[Tracked] enter Target" max 30
screenshot $WORK/tracked.png
wait 1
key-up t
wait 1
key-down t
wait log "[Tracked] exit Target" max 30
key-up t
screenshot $WORK/untracked.png
wait 1
quit
SCRIPT
if run touches 0 --bundle "$APP" --home "$WORK/home" --screen 400x300@2 --script "$WORK/touch.ks"; then
    check_common
    # Dragged up 300 pixels over the rest of its range, the content overshoots, springs back
    # and rests at the bottom.
    expect_order "[UI] scroll y=6.0" "[UI] scroll overshoot" "[UI] scroll back in bounds" \
        "[UI] scroll settled normalized=0.000"
    expect_line "[UI] scroll y=200.0 normalized=0.000"
    [ -s "$WORK/normal.png" ] && probe normal "$WORK/normal.png" "300 80=255 255 255" "650 330=255 0 0" ||
        fail "no screenshot before the input"
    # Held, the button shows its pressed tint (0.784 of white); the toggle is on.
    [ -s "$WORK/pressed.png" ] && probe pressed "$WORK/pressed.png" "120 80=200 200 200" "300 80=0 255 0" ||
        fail "no screenshot while pressed"
    # Afterwards the toggle is off again, the slider fills three quarters with its handle at
    # 620, the scroll view shows its last items.
    # T adds a tracked controller at the camera aimed at the world-space canvas's target: the
    # tracked-device ray caster gives the UI module the point where its ray meets the target
    # (the hover, in pixels from the bottom left), and a turn past the canvas leaves it. The
    # target shows green while hovered, grey again after.
    expect_order "[Tracked] controller added" "[Tracked] aimed at Target" \
        "[Tracked] enter Target kind=Tracked screen=(613, 383)" "[Tracked] aimed away" "[Tracked] exit Target"
    expect_count "[Tracked] enter Target" 1
    [ -s "$WORK/tracked.png" ] && probe tracked "$WORK/tracked.png" "613 217=0 255 0" "450 217=0 0 0" ||
        fail "no screenshot while the controller points at the target"
    [ -s "$WORK/untracked.png" ] && probe untracked "$WORK/untracked.png" "613 217=127 127 127" ||
        fail "no screenshot after the controller turned away"
    [ -s "$WORK/after.png" ] && probe after "$WORK/after.png" "120 80=255 255 255" "300 80=255 255 255" \
        "500 80=0 0 255" "620 80=255 255 255" "660 80=63 63 63" "650 330=0 0 255" "650 510=255 255 255" ||
        fail "no screenshot after the input"
fi

# The same keys, click, press off, toggle, slider drag and wheel through a window (XTest
# through xdotool): the window sits at the root's origin of the virtual screen, so root
# coordinates are window pixels. Each step waits for the player's own line.
if command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1; then
    case=window
    out="$WORK/window.log"
    cat >"$WORK/window.ks" <<SCRIPT
wait log "[UI] scroll y=6.0" max 100000
wait 1
quit
SCRIPT
    {
        echo '#!/usr/bin/env bash'
        echo "E2E_WAIT_SECONDS=$E2E_WAIT_SECONDS"
        cat <<MOUSE
"$PLAYER" --bundle "$APP" --home "$WORK/home-window" --window --screen 400x300@2 --script "$WORK/window.ks" &
player=\$!
$(driver_step "$out" mouse)
step "[UI] texts ready"
xdotool keydown Tab
step "[UI] selected Toggle"
xdotool keyup Tab keydown Return
step "[UI] toggle Toggle isOn=True"
xdotool keyup Return mousemove 120 80 mousedown 1
step "[UI] pressed Button"
xdotool mouseup 1
step "[UI] click Button"
step "up=323"
xdotool mousedown 1
step "[UI] pressed Button" 2
xdotool mousemove 120 200
step "[UI] pointer left Button"
xdotool mouseup 1
step "[UI] released Button"
# The legacy input's mouse button 0 (code 323) may go up a frame after the module's release:
# each next press waits for it, or the two could fall into one frame and the legacy input
# would see neither. Each press is held until the engine saw it.
step "up=323" 2
xdotool mousemove 300 80 mousedown 1
step "down=323" 3
xdotool mouseup 1
step "[UI] toggle Toggle isOn=False"
step "up=323" 3
xdotool mousemove 480 80 mousedown 1
step "[UI] slider Slider value=0.250"
xdotool mousemove 620 80
step "[UI] slider Slider value=0.750"
xdotool mouseup 1
# The slider's release is in before the pointer moves on (a release and a move of one frame
# leave the mouse where the press ended); the motion reaches the engine before the wheel, so
# the module hovers the scroll view first.
step "up=323" 4
xdotool mousemove 650 420 click --repeat 3 --delay 50 5
wait \$player
MOUSE
    } >"$WORK/mouse.sh"
    chmod +x "$WORK/mouse.sh"
    timeout "$E2E_RUN_SECONDS" xvfb-run -a -s "-screen 0 1024x768x24" "$WORK/mouse.sh" >"$out" 2>&1
    code=$?
    if [ "$code" -ne 0 ]; then
        fail "exit $code, expected 0"
    else
        check_common
    fi
else
    echo "skipped: window (no xvfb-run or xdotool)"
fi

# The bundle re-baked with point and click bound to the touchscreen's primary touch: each finger
# gets a pointer state of its own, removed when it lifts. A second finger coming down where the
# first lifted moves no position, yet its press lands on the button and clicks it.
if [ -n "$BAKE" ]; then
    case=touch-bound
    rm -rf "${WORK:?}/InputUITouch" "$WORK/InputUITouch.app" "$WORK/home-touch"
    cp -r "$CONTENT/InputUIBundle" "$WORK/InputUITouch"
    sed -i 's|"<Mouse>/position"|"<Touchscreen>/primaryTouch/position"|; s|"<Mouse>/leftButton"|"<Touchscreen>/primaryTouch/press"|' \
        "$WORK/InputUITouch/DefaultInputActions.inputactions"
    if ! "$BAKE" "$WORK/InputUITouch" "$WORK/InputUITouch.app" --shaders "$CONTENT"/shaders/* >"$WORK/bake-touch.log" 2>&1; then
        out="$WORK/bake-touch.log"
        fail "re-baking InputUIBundle failed"
    else
        cp "$APP/Data/kolvi default resources" "$WORK/InputUITouch.app/Data/"
        cat >"$WORK/touch-bound.ks" <<SCRIPT
wait log "[UI] texts ready"
wait 1
tap-object "Canvas/Button"
wait log "[UI] released Button" max 30
down 2 60 40
wait log "[UI] pressed tint shown Button" max 30
screenshot $WORK/touch-pressed.png
wait 1
up 2
wait log "[UI] click Button" max 30
wait 1
quit
SCRIPT
        if run touch-bound 0 --bundle "$WORK/InputUITouch.app" --home "$WORK/home-touch" --screen 400x300@2 \
            --script "$WORK/touch-bound.ks"; then
            expect_order "[UI] pressed Button" "[UI] click Button" "[UI] released Button" "[UI] pressed Button" \
                "[UI] click Button" "[UI] released Button"
            expect_count "[UI] click Button" 2
            expect_no_line "[UI] selected none"
            expect_line "errors=0"
            [ -s "$WORK/touch-pressed.png" ] && probe touch-pressed "$WORK/touch-pressed.png" "120 80=200 200 200" ||
                fail "no screenshot while the second finger holds the button"
        fi
    fi
else
    echo "skipped: touch-bound (no bake tool given)"
fi

finish_cases "e2e.inputui: the UI input module drives the widgets"
