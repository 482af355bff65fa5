#!/usr/bin/env bash
# End-to-end tests of the UI widget library on the UI bundle (content/UIBundle): an overlay
# canvas scaled by a canvas scaler (reference 800 x 600, match 0.5) with a graphic
# raycaster, an event system with the standalone input module, and a button, a toggle, a
# slider, a sliced image, a raw image, two texts (one with the library's default font), a
# scroll view whose content is a vertical layout group of 20 items in a rectangular mask,
# a horizontal layout group row and a stencil mask with a child outside it. A listener
# behaviour logs the widgets' events ("[UI] ..."); a probe logs the texts' glyph quads.
# Scripted touches drive the widgets headless (taps at the button and the toggle by their
# hierarchy paths); the X11 mouse drives them in a window.
# usage: run_ui_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE GLYPH_PROBE
set -u
PLAYER=$1
APP=$2/UIBundle.app
WORK=$3
PNG_PROBE=$4
GLYPH_PROBE=$5
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked UI bundle at $APP"; exit 1; }

# The screen is 400 x 300 points at scale 2: 800 x 600 pixels, the canvas's reference
# size, so one canvas unit is one pixel and script points are half pixels. Widget centres
# in pixels from the top left: button (120,80), toggle (300,80), slider (550,80) with its
# handle sliding over 410..690, scroll view (650,420), texts (400,535) and (400,575).
cat >"$WORK/touch.ks" <<SCRIPT
wait log "[UI] texts ready"
screenshot $WORK/normal.png
wait 1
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
wait log "[UI] toggle Toggle isOn=True"
down 2 240 40
wait log "[UI] slider Slider value=0.250"
move 2 310 40 over 5
wait log "[UI] slider Slider value=0.750"
up 2
down 3 325 250
wait 1
move 3 325 100 over 10
wait 1
up 3
wait log "[UI] scroll settled" max 900
screenshot $WORK/after.png
wait 1
quit
SCRIPT
if run touches 0 --bundle "$APP" --home "$WORK/home" --screen 400x300@2 --script "$WORK/touch.ks"; then
    # A tap clicks once; the press dragged off the button clicks nothing.
    expect_count "[UI] click Button" 1
    expect_order "[UI] click Button" "[UI] pressed tint shown Button" "[UI] pointer left Button" \
        "[UI] released Button" "[UI] toggle Toggle isOn=True"
    expect_count "[UI] toggle Toggle" 1
    # The slider follows the finger over its handle's track: (480 - 410) / 280 at the
    # press, (620 - 410) / 280 at the end of the drag.
    expect_order "[UI] slider Slider value=0.250" "[UI] slider Slider value=0.750"
    expect_no_line "[UI] slider Slider value=0.7[6-9]"
    # Dragged up 300 pixels over a range of 200, the content overshoots, springs back and
    # rests at the bottom.
    expect_order "[UI] scroll y=" "[UI] scroll overshoot" "[UI] scroll back in bounds" \
        "[UI] scroll settled normalized=0.000"
    expect_line "[UI] scroll y=200.0 normalized=0.000"
    expect_line "errors=0"
    if [ -s "$WORK/normal.png" ]; then
        probe normal "$WORK/normal.png" \
            "120 80=255 255 255" \
            "40 200=255 0 0" "41 200=255 0 0" "43 200=255 255 255" "120 200=255 255 255" \
            "120 160=255 0 0" "120 163=255 255 255" "199 239=255 0 0" \
            "275 225=255 0 0" "325 225=0 255 0" "275 175=0 0 255" "325 175=255 255 255" \
            "150 350=255 0 0" "250 350=0 255 0" "350 350=0 0 255" "99 350=0 0 0" "401 350=0 0 0" \
            "100 500=255 255 0" "160 500=255 0 255" "190 500=0 0 0" \
            "650 330=255 0 0" "650 510=0 255 0" "650 530=0 0 0" \
            "300 80=255 255 255" "415 80=255 255 255" "500 80=63 63 63"
        glyphs=$(grep -F "[Glyph] " "$out" | sed -E 's/^\[Glyph\] .*(U\+[0-9A-F]+ size=[0-9]+ quad=[-0-9,]+).*$/\1/')
        [ "$(grep -cF "[Glyph] Caption U+" "$out")" -eq 5 ] || fail "the caption's glyphs: not 5"
        [ "$(grep -cF "[Glyph] Default Caption U+" "$out")" -eq 10 ] || fail "the default font's glyphs: not 10"
        glyph=$("$GLYPH_PROBE" "$WORK/normal.png" "DejaVu Sans" 0 0 0 250 510 300 90 <<<"$glyphs" 2>&1) ||
            fail "glyph check: $glyph"
    else
        fail "no screenshot before the touches"
    fi
    # Held, the button shows its pressed tint (0.784 of white).
    [ -s "$WORK/pressed.png" ] && probe pressed "$WORK/pressed.png" "120 80=200 200 200"
    # Afterwards (the press on the scroll view took the selection away: every selectable
    # shows its normal colour): the toggle shows its checkmark, the slider fills three
    # quarters with its handle at 620, the scroll view shows its last items.
    if [ -s "$WORK/after.png" ]; then
        probe after "$WORK/after.png" \
            "120 80=255 255 255" "300 80=0 255 0" "275 80=255 255 255" \
            "500 80=0 0 255" "620 80=255 255 255" "660 80=63 63 63" \
            "650 330=0 0 255" "650 510=255 255 255" "650 530=0 0 0"
    else
        fail "no screenshot after the touches"
    fi
fi

# A tap at an object that is not there fails the script, naming the line and the path.
cat >"$WORK/missing.ks" <<SCRIPT
wait log "[UI] texts ready"
tap-object "Canvas/No Such Button"
wait 1
quit
SCRIPT
if run missing 2 --bundle "$APP" --home "$WORK/home-missing" --screen 400x300@2 --script "$WORK/missing.ks"; then
    expect_line "line 2: tap-object 'Canvas/No Such Button': no active object at that path"
    expect_no_line "[UI] click"
fi

# A held key stays down across frames until its key-up line; a wheel turn is the scroll delta
# and the "Mouse ScrollWheel" axis of one frame.
cat >"$WORK/wheel.ks" <<SCRIPT
wait log "[UI] texts ready"
key-down shift
scroll 0 3
wait log "[Keys] frame="
wait 2
key-up shift
wait 2
quit
SCRIPT
if run wheel 0 --bundle "$APP" --home "$WORK/home-wheel" --screen 400x300@2 --script "$WORK/wheel.ks"; then
    expect_line "down=304 ctrl=False shift=True"
    expect_line "scroll=0.0,3.0 wheel=0.30"
    expect_order "down=304" "scroll=0.0,3.0" "up=304"
    if [ "$(grep -c 'scroll=' "$WORK/wheel.log")" != 1 ]; then
        fail "wheel: the scroll lasts one frame"
    fi
fi

# Keys of a script reach the legacy input: a combo goes down in one frame, modifiers held,
# and up in the next; the next key line's key goes down in that same frame.
cat >"$WORK/keys.ks" <<SCRIPT
wait log "[UI] texts ready"
key ctrl+z
key return
wait log "[Keys] frame="
wait 2
quit
SCRIPT
if run keys 0 --bundle "$APP" --home "$WORK/home-keys" --screen 400x300@2 --script "$WORK/keys.ks"; then
    expect_line "down=306 ctrl=True shift=False"
    expect_line "down=122 ctrl=True shift=False"
    expect_line "down=13 ctrl=False shift=False"
    expect_order "down=122 ctrl=True" "down=13 ctrl=False" "up=13"
    expect_line "up=122"
    expect_count "down=122" 1
    expect_count "down=13" 1
    expect_line "errors=0"
fi

# Keys as a device's hardware keyboard gives them (--keyboard commands): a key command for
# each press, none for releases. Three presses of "a" 10 frames apart (under 0.5 s at 1/30 s
# a frame) are one held key, up at the first frame more than 0.5 s after the last;
# shift+q holds the shift key and gives no q; ctrl+z has no command (only the ctrl key goes
# down); keypad 5 is the key "[5]". No on-screen keyboard was ever shown.
cat >"$WORK/commands.ks" <<SCRIPT
wait log "[UI] texts ready"
key a
wait 10
key a
wait 10
key a
wait log "up=97"
key shift+q
wait log "up=304"
key ctrl+z
wait log "up=306"
key kp5
wait log "up=261"
quit
SCRIPT
if run commands 0 --bundle "$APP" --home "$WORK/home-commands" --screen 400x300@2 --keyboard commands \
    --script "$WORK/commands.ks"; then
    expect_count "down=97 " 1
    expect_count "up=97" 1
    downAt=$(grep -oE 'frame=[0-9]+ down=97 ' "$out" | grep -oE '[0-9]+' | head -1)
    upAt=$(grep -oE 'frame=[0-9]+ up=97( |$)' "$out" | grep -oE '[0-9]+' | head -1)
    # The last press is 20 frames after the first; 0.5 s is exactly 15 frames, which the
    # clock's nanosecond ticks may put just before or just past it.
    [ -n "$downAt" ] && [ -n "$upAt" ] && [ $((upAt - downAt)) -ge 35 ] && [ $((upAt - downAt)) -le 36 ] ||
        fail "a held from frame ${downAt:-?} to ${upAt:-?}, not 20 + 15 or 16 frames"
    expect_line "down=304 ctrl=False shift=True"
    expect_no_line "down=113 "
    expect_no_line "down=81 "
    expect_line "down=306 ctrl=True shift=False"
    expect_no_line "down=122 "
    expect_line "down=261 "
    expect_line "errors=0"
fi

# A wider screen (1200 x 600 pixels): the scaler's factor is the geometric mean of the
# width and height ratios, sqrt(1.5 * 1) = 1.2247, so the row (300 canvas units wide at
# (-150, -50) from the centre) spans pixels 232.6..600.0 and its thirds are 122.5 wide.
cat >"$WORK/wide.ks" <<SCRIPT
wait log "[UI] texts ready"
screenshot $WORK/wide.png
wait 1
quit
SCRIPT
if run wide 0 --bundle "$APP" --home "$WORK/home-wide" --screen 600x300@2 --script "$WORK/wide.ks"; then
    [ -s "$WORK/wide.png" ] && probe wide "$WORK/wide.png" \
        "231 361=0 0 0" "234 361=255 0 0" "353 361=255 0 0" "357 361=0 255 0" "476 361=0 255 0" \
        "479 361=0 0 255" "598 361=0 0 255" "601 361=0 0 0" \
        "447 208=255 0 0" "508 147=255 255 255" "257 30=255 255 255"
    expect_line "errors=0"
fi

# The same click, press off and slider drag with the mouse in a window (XTest through
# xdotool): the window sits at the root's origin of the virtual screen, so root
# coordinates are window pixels. Each step waits for the player's own line.
if command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1; then
    case=window
    out="$WORK/window.log"
    cat >"$WORK/window.ks" <<SCRIPT
wait log "[UI] slider Slider value=0.750" max 100000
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
# Control is held until the player has seen z go down and up: sent as one combo, a loaded
# machine can deliver z's press and control's release in the same frame.
xdotool mousemove 120 80 keydown ctrl
step "down=306"
xdotool key z
step "up=122"
xdotool keyup ctrl
xdotool mousedown 1
step "[UI] pressed Button"
xdotool mouseup 1
step "[UI] click Button"
# The first press was too short for the tint to finish fading in, or not: count from here.
tints=\$(grep -cF "[UI] pressed tint shown Button" "$out")
xdotool mousedown 1
step "[UI] pressed Button" 2
step "[UI] pressed tint shown Button" \$((tints + 1))
xdotool mousemove 120 200
step "[UI] pointer left Button"
xdotool mouseup 1
step "[UI] released Button"
xdotool mousemove 300 80 click 1
step "[UI] toggle Toggle isOn=True"
xdotool mousemove 480 80 mousedown 1
step "[UI] slider Slider value=0.250"
xdotool mousemove 620 80
step "[UI] slider Slider value=0.750"
xdotool mouseup 1
wait \$player
MOUSE
    } >"$WORK/mouse.sh"
    chmod +x "$WORK/mouse.sh"
    timeout "$E2E_RUN_SECONDS" xvfb-run -a -s "-screen 0 1024x768x24" "$WORK/mouse.sh" >"$out" 2>&1
    code=$?
    if [ "$code" -ne 0 ]; then
        fail "exit $code, expected 0"
    else
        expect_count "[UI] click Button" 1
        expect_order "[UI] click Button" "[UI] pressed Button" "[UI] pressed tint shown Button" \
            "[UI] pointer left Button" "[UI] released Button" "[UI] toggle Toggle isOn=True" \
            "[UI] slider Slider value=0.250" "[UI] slider Slider value=0.750"
        expect_count "[UI] toggle Toggle" 1
        expect_line "down=122 ctrl=True shift=False"
        expect_count "down=122" 1
        expect_line "errors=0"
    fi
else
    echo "skipped: window (no xvfb-run or xdotool)"
fi

finish_cases "all UI cases passed"
