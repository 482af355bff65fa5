#!/usr/bin/env bash
# End-to-end test of the input package's devices on a baked bundle. content/InputDevicesBundle
# turns the package's platform back end on ("enableNativePlatformBackendsForNewInputSystem")
# and runs InputDevicesLogger, which logs each device the package adds (with its layout) and,
# in frames where a value changed, the primary touch, the keys held, typed text, the mouse
# with its scroll beside the legacy Input.mouseScrollDelta, the accelerometer and the gamepad
# (each beside the legacy input's acceleration and joystick). InputLayoutsProbe registers layouts
# of its own (an override of the gamepad, a JSON layout with a device matcher, a layout built in
# code) and logs the devices they give.
# One scripted run drives every device: keys, text, a touch, the pointer, the wheel, an
# accelerometer sample and the test controller (an "iOSGameController" device with its "IGC "
# state), whose disconnection removes its device. Each
# step waits for the logger's answer.
# usage: run_inputdevices_tests.sh PLAYER BUNDLES_DIR WORKDIR
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
source "$(dirname "$0")/player_test_lib.sh"

APP=$BUNDLES/InputDevicesBundle.app
[ -f "$APP/Data/level0" ] || { echo "no baked bundle at $APP"; exit 1; }

cat >"$WORK/devices.ks" <<'SCRIPT'
wait log "[InputDevices] added Mouse" max 30
key-down a
wait log "keys=a" max 30
key-up a
wait log "keys=none" max 30
type "hi"
wait log "text=" max 30
down 0 40 30
wait log "phase=Began position=(40.00, 130.00)" max 30
move 0 60 40
wait log "phase=Moved position=(60.00, 120.00)" max 30
up 0
wait log "phase=Ended" max 30
pointer 10 20
wait log "mouse position=(10.00, 140.00)" max 30
scroll 0 2
wait log "scroll=(0.00, 2.00) legacyScroll=(0.00, 2.00)" max 30
accel 0 -1 0.5
wait log "accelerometer=(0.00, -1.00, 0.50)" max 30
pad connect
wait log "[InputDevices] added iOSGameController" max 30
pad button south down
wait log "pad buttons=buttonSouth left=(0.00, 0.00)" max 30
pad stick left 0.5 -1
wait log "left=(0.50, -1.00)" max 30
pad button dpadLeft down
wait log "pad buttons=buttonSouth dpad/left" max 30
pad stick right -1 0.25
wait log "right=(-1.00, 0.25)" max 30
pad button south up
wait log "pad buttons=dpad/left" max 30
pad disconnect
wait log "[InputDevices] removed iOSGameController" max 30
SCRIPT
if run devices 0 --bundle "$APP" --home "$WORK/home" --screen 120x160@1 --script "$WORK/devices.ks"; then
    expect_line "errors=0 exit=0"
    expect_line "[InputDevices] added Accelerometer id=1 name=Accelerometer"
    expect_line "[InputDevices] added Gyroscope id=2 name=Gyroscope"
    expect_line "[InputDevices] added GravitySensor id=3 name=Gravity"
    expect_line "[InputDevices] added AttitudeSensor id=4 name=Attitude"
    expect_line "[InputDevices] added LinearAccelerationSensor id=5 name=Linear Acceleration"
    expect_line "[InputDevices] added Keyboard id=6 name=Keyboard"
    expect_line "[InputDevices] added Touchscreen id=7 name=Touchscreen"
    expect_line "[InputDevices] added Keyboard id=8 name=On-Screen Keyboard"
    expect_line "[InputDevices] added Mouse id=9 name=Mouse"
    # Devices a script adds take the back end's next ids too (after the nine it registered at
    # start: the two throttle pads, then 12 for the DualShock pad the probe adds and removes),
    # so the controller plugged in later is 13.
    expect_line "[InputDevices] added ThrottlePad id=10 name=Throttle Pad"
    expect_line "[InputDevices] added ThrottlePadPro id=11 name=Throttle Pad Pro"
    expect_line "[InputDevices] added iOSGameController id=13 name=Kolvi Test Controller"
    expect_line "[InputDevices] removed iOSGameController id=13"
    # An enabled accelerometer reports the resting device, then the script's sample; the legacy
    # Input.acceleration follows the same readings.
    expect_order "accelerometer=(0.00, 0.00, -1.00) legacy=(0.00, 0.00, -1.00)" \
        "accelerometer=(0.00, -1.00, 0.50) legacy=(0.00, -1.00, 0.50)"
    # The legacy joystick: the left stick through the default "Horizontal" and "Vertical" axes
    # (dead zone 0.19: 0.5 reads 0.38) and the south button as joystick button 14.
    expect_order "buttons=buttonSouth left=(0.00, 0.00) right=(0.00, 0.00) legacy=(0.00, 0.00) joystick button 14" \
        "left=(0.50, -1.00) right=(0.00, 0.00) legacy=(0.38, -1.00) joystick button 14" \
        "pad buttons=dpad/left left=(0.50, -1.00) right=(-1.00, 0.25) legacy=(0.38, -1.00)"
    expect_no_line "pad buttons=dpad/left left=(0.50, -1.00) right=(-1.00, 0.25) legacy=(0.38, -1.00) joystick"
    expect_order "keys=a" "keys=none" "text=\"hi\"" "touch id=1 phase=Began position=(40.00, 130.00)" \
        "touch id=1 phase=Moved position=(60.00, 120.00)" "touch id=1 phase=Ended position=(60.00, 120.00)" \
        "mouse position=(10.00, 140.00) scroll=(0.00, 0.00)" "scroll=(0.00, 2.00) legacyScroll=(0.00, 2.00)" \
        "added iOSGameController" "pad buttons=none left=(0.00, 0.00) right=(0.00, 0.00)" \
        "pad buttons=buttonSouth left=(0.00, 0.00)" "pad buttons=buttonSouth left=(0.50, -1.00)" \
        "pad buttons=buttonSouth dpad/left left=(0.50, -1.00) right=(0.00, 0.00)" \
        "pad buttons=buttonSouth dpad/left left=(0.50, -1.00) right=(-1.00, 0.25)" \
        "pad buttons=dpad/left left=(0.50, -1.00) right=(-1.00, 0.25)" "removed iOSGameController"
    # The wheel's turn lasts one frame in both inputs.
    expect_order "scroll=(0.00, 2.00) legacyScroll=(0.00, 2.00)" \
        "mouse position=(10.00, 140.00) scroll=(0.00, 0.00) legacyScroll=(0.00, 0.00)"
    # The touch also moved the mouse.
    expect_line "mouse position=(40.00, 130.00)"
    # Layouts the bundle registers: a JSON layout found by its "device" matcher, a layout built
    # in code on top of it (its own controls first), which reads back from the JSON it writes,
    # and an override whose alias reaches the test pad's south button.
    expect_line "[InputLayouts] device product=Throttle Pad layout=ThrottlePad generated=false controls=fire,throttle"
    expect_line "[InputLayouts] device product=Throttle Pad Pro layout=ThrottlePadPro generated=true controls=boost,fire,throttle"
    expect_line "[InputLayouts] ThrottlePadPro as JSON: extend=ThrottlePad controls=boost,fire,throttle"
    # Each registration is told, and an override registered while both throttle pads exist
    # builds them again from it (the Pro through its base) with its brake.
    expect_order "[InputLayouts] layout GamepadJump Added" "[InputLayouts] layout ThrottlePad Added" \
        "[InputLayouts] layout ThrottlePadPro Added" "[InputLayouts] layout ThrottlePadBrake Added"
    expect_line "[InputLayouts] rebuilt product=Throttle Pad layout=ThrottlePad generated=false controls=brake,fire,throttle"
    expect_line "[InputLayouts] rebuilt product=Throttle Pad Pro layout=ThrottlePadPro generated=true controls=boost,brake,fire,throttle"
    expect_line "[InputDevices] added ThrottlePadPro"
    expect_line "[InputLayouts] DualShockGamepad display=PS4 Controller south=Cross options=Options L2=L2 extra=Touchpad Press jump=buttonSouth"
    # A state record written through the state facade reads back, and the facade's listeners
    # hear the package's own writes and those of events.
    expect_line "[InputLayouts] ThrottlePad fire=pressed throttle=0.75 curved=0.56"
    # The bundle's processor class, registered before the layout naming it, shapes the throttle;
    # its sync requests are answered by its command listener before the platform is asked.
    expect_line "[InputLayouts] processors=15 last=ThrottleCurve found=ThrottleCurveProcessor"
    expect_order "[InputLayouts] rebuilt product=Throttle Pad layout=ThrottlePad" \
        "[InputLayouts] command SYNC answered for ThrottlePad" \
        "[InputLayouts] rebuilt product=Throttle Pad Pro layout=ThrottlePadPro" \
        "[InputLayouts] command SYNC answered for ThrottlePadPro"
    expect_no_line "[InputLayouts] sync refused"
    expect_line "[InputLayouts] first state write device=ThrottlePad by event"
    expect_line "[InputLayouts] first state write device=iOSGameController by event"
    expect_order "jump=none" "[InputLayouts] gamepad overrides=GamepadJump" "jump=buttonSouth pressed=false" \
        "jump=buttonSouth pressed=true" "jump=buttonSouth pressed=false" "removed iOSGameController" "jump=none"
fi

# A device's hardware keyboard (--keyboard commands): each key command reaches the package's
# keyboard as its text and its key, and the key goes up half a second after its last command.
cat >"$WORK/commands.ks" <<'SCRIPT'
wait log "[InputDevices] added Mouse" max 30
key a
wait log "keys=a" max 30
wait log "keys=none"
SCRIPT
if run commands 0 --bundle "$APP" --home "$WORK/home-commands" --screen 120x160@1 --keyboard commands \
    --script "$WORK/commands.ks"; then
    expect_order "keys=none" "keys=a" "text=\"a\"" "keys=none"
    expect_line "errors=0 exit=0"
fi

# A pad line without a connected controller fails the script with its reason.
printf 'wait 2\npad button south down\n' >"$WORK/unplugged.ks"
if run unplugged 2 --bundle "$APP" --home "$WORK/home-unplugged" --screen 120x160@1 --script "$WORK/unplugged.ks"; then
    expect_line "no test controller is connected"
fi

# The same devices through the player's window under a virtual X server, driven by XTest
# (xdotool): the pointer, a key, a press and a wheel turn give the lines the script gave; the
# window's key also types its letter, as the window's typed keys do.
if command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1; then
    case=window
    out="$WORK/$case.log"
    seed_studio_home "$WORK/home-window" "$APP"
    cat >"$WORK/window.ks" <<'SCRIPT'
wait log "legacyScroll=(0.00, 1.00)" max 100000
wait 2
quit
SCRIPT
    {
        echo '#!/usr/bin/env bash'
        echo "E2E_WAIT_SECONDS=$E2E_WAIT_SECONDS"
        declare -f wait_for_line
        cat <<DRIVE
"$PLAYER" --bundle "$APP" --home "$WORK/home-window" --window --screen 120x160@1 --script "$WORK/window.ks" &
player=\$!
step() {
    wait_for_line "$out" "\$1" \$player "\${2:-1}" && return
    echo "drive: the player never logged '\$1'"
    kill \$player 2>/dev/null
    wait \$player
    exit 1
}
step "[InputDevices] added Mouse"
wid=\$(xdotool search --name '^kolvi-player\$' | head -1)
xdotool windowfocus --sync "\$wid"
xdotool mousemove --window "\$wid" 10 20
step "mouse position=(10.00, 140.00)"
xdotool keydown a
step "keys=a"
xdotool keyup a
# The first frame logged no keys already: the release is the second such line.
step "keys=none" 2
xdotool mousemove --window "\$wid" 40 30 mousedown 1
step "phase=Began position=(40.00, 130.00)"
xdotool mouseup 1
step "phase=Ended"
xdotool click 4
wait \$player
DRIVE
    } >"$WORK/drive.sh"
    chmod +x "$WORK/drive.sh"
    timeout "$E2E_RUN_SECONDS" xvfb-run -a -s "-screen 0 640x480x24" "$WORK/drive.sh" >"$out" 2>&1
    code=$?
    if [ "$code" -ne 0 ]; then
        fail "exit $code, expected 0"
    else
        expect_line "text=\"a\""
        expect_order "mouse position=(10.00, 140.00)" "keys=a" "keys=none" \
            "touch id=1 phase=Began position=(40.00, 130.00)" "touch id=1 phase=Ended" \
            "scroll=(0.00, 1.00) legacyScroll=(0.00, 1.00)"
    fi
else
    echo "skipped: the window case (no xvfb-run or xdotool)"
fi

finish_cases "inputdevices tests passed"
