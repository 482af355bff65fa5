#!/usr/bin/env bash
# End-to-end tests of text entry on the text-entry bundle (content/TextEntryBundle): input
# fields of the UI library on an overlay canvas (a plain one holding "hi there", an integer
# one and one limited to 5 characters), the text package's input field below them, a GUI.TextField
# drawn by an OnGUI at the bottom (pixels 200..600 x 530..580), an event system with the standalone input module,
# and loggers of the fields' value-changed and end-edit events and of the on-screen
# keyboard's status ("[Entry] ..."). A tap opens the on-screen keyboard (the host's edit
# model); `type`, `key` and `pasteboard` lines edit it headless, X11 key presses and the
# CLIPBOARD selection in a window.
# usage: run_textentry_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE
set -u
PLAYER=$1
APP=$2/TextEntryBundle.app
WORK=$3
PNG_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked text-entry bundle at $APP"; exit 1; }

# The screen is 400 x 300 points at scale 2, the canvas's reference size in pixels: the
# fields are 400 x 50 pixels centred at x 400, y 120 (Name), 240 (Number), 360 (Short) and
# 480 (Package);
# their text starts 10 pixels in. Script points are half pixels.
cat >"$WORK/edit.ks" <<SCRIPT
wait log "[Entry] ready"
tap-object "Canvas/Name"
wait log "[Entry] keyboard status=0"
type "X"
wait log "[Entry] Name value=hi thereX"
key return
wait log "[Entry] Name end=hi thereX"
tap-object "Canvas/Name"
wait log "[Entry] keyboard status=0"
type "yz"
wait log "[Entry] Name value=hi thereXyz"
key escape
wait log "[Entry] Name end=hi thereX"
tap-object "Canvas/Number"
wait log "[Entry] keyboard status=0"
type "12ab3"
wait log "[Entry] Number value=123"
key backspace
wait log "[Entry] Number value=12"
key home
type "9"
wait log "[Entry] Number value=912"
key return
wait log "[Entry] Number end=912"
tap-object "Canvas/Short"
wait log "[Entry] keyboard status=0"
type "abcdefg"
wait log "[Entry] Short value=abcde"
key ctrl+a
key ctrl+c
tap-object "Canvas/Name"
wait log "[Entry] Short end=abcde"
wait log "[Entry] keyboard status=0"
key ctrl+v
wait log "[Entry] Name value=hi thereXabcde"
key left
key shift+home
key ctrl+x
wait log "[Entry] Name value=e"
pasteboard "hi there"
key ctrl+a
key ctrl+v
wait log "[Entry] Name value=hi there"
key return
wait log "[Entry] Name end=hi there"
tap-object "Canvas/Package"
wait log "[Entry] keyboard status=0"
type "héllo"
wait log "[Entry] Package value=héllo"
key backspace
wait log "[Entry] Package value=héll"
key return
wait log "[Entry] Package end=héll"
tap 250 277
wait log "[Entry] GUIField keyboard=0"
wait 1
type "gui"
wait log "[Entry] GUIField value=gui"
key backspace
wait log "[Entry] GUIField value=gu"
key return
wait log "[Entry] GUIField end=gu"
# The keyboard's hiding takes 0.05 s; keys after it are no longer the keyboard's.
wait 5
key ctrl+k
wait log "[Entry] keyboard status=0"
key ctrl+l
wait log "[Entry] keyboard status=3"
wait log "[Entry] ready"
quit
SCRIPT
if run edit 0 --bundle "$APP" --home "$WORK/home" --screen 400x300@2 --script "$WORK/edit.ks"; then
    # Return ends an edit once, with the typed text; escape brings the keyboard's text of
    # the open back and ends with it.
    expect_count "[Entry] Name end=hi thereX " 2
    expect_order "[Entry] keyboard status=0" "[Entry] Name value=hi thereX " "[Entry] keyboard status=1" \
        "[Entry] Name end=hi thereX " "[Entry] keyboard status=0" "[Entry] Name value=hi thereXyz " \
        "[Entry] keyboard status=2" "[Entry] Name value=hi thereX " "[Entry] Name end=hi thereX "
    # The integer field never takes the letters; the limited field stops at 5.
    expect_no_line "[Entry] Number value=12ab"
    expect_no_line "[Entry] Number value=12a"
    expect_count "[Entry] Number end=" 1
    expect_no_line "[Entry] Short value=abcdef"
    expect_count "[Entry] Short end=abcde " 1
    # Copied from one field, pasted into the other; the cut took "hi thereXabcd" and left "e".
    expect_order "[Entry] Short end=abcde " "[Entry] Name value=hi thereXabcde " "[Entry] Name value=e " \
        "[Entry] Name value=hi there " "[Entry] Name end=hi there "
    # The text package's field takes UTF-8 typing and edit keys the same way, one end edit.
    expect_order "[Entry] Name end=hi there " "[Entry] Package value=héllo " "[Entry] Package value=héll " \
        "[Entry] keyboard status=1" "[Entry] Package end=héll "
    expect_count "[Entry] Package end=" 1
    # A GUI.TextField opens the keyboard on its press, mirrors its text in every repaint and
    # reports the change once the keyboard closes.
    expect_order "[Entry] Package end=héll " "[Entry] GUIField keyboard=0" "[Entry] GUIField value=gui " \
        "[Entry] GUIField value=gu " "[Entry] GUIField keyboard=1" "[Entry] GUIField end=gu "
    expect_count "[Entry] GUIField end=" 1
    # The scene load hides the open keyboard: lost focus.
    expect_order "[Entry] GUIField end=gu " "[Entry] keyboard status=0" "[Entry] keyboard status=3"
    # Keys pressed with no keyboard open are GUI key events too, with the held modifiers; those
    # the open keyboard took (backspace, return, escape) never were.
    expect_order "[Entry] GUIField end=gu " "[Entry] GUI key code=306 char=0 modifiers=2 " \
        "[Entry] GUI key code=107 char=107 modifiers=2 "
    expect_no_line "[Entry] GUI key code=8 "
    expect_no_line "[Entry] GUI key code=13 "
    expect_no_line "[Entry] GUI key code=27 "
    expect_line "errors=0"
fi

# The selection highlight: a drag over the focused field's text selects it, drawn in the
# field's selection colour (168, 206, 255, 192) over the selected tint of its image (245):
# exactly (187, 216, 253) between the glyphs, the tint alone past the selection.
cat >"$WORK/select.ks" <<SCRIPT
wait log "[Entry] ready"
tap-object "Canvas/Name"
wait log "[Entry] keyboard status=0"
wait 1
down 1 106 60
wait 1
move 1 150 60 over 3
wait 1
up 1
wait 1
screenshot $WORK/select.png
wait 1
quit
SCRIPT
if run select 0 --bundle "$APP" --home "$WORK/home-select" --screen 400x300@2 --script "$WORK/select.ks"; then
    expect_line "errors=0"
    probe select "$WORK/select.png" \
        "212 108=187 216 253" "233 110=187 216 253" "300 110=187 216 253" "235 125=187 216 253" \
        "305 110=245 245 245" "580 120=245 245 245" "400 240=255 255 255"
fi

# The text package's field selects its text ("abc") when it takes focus, drawn in the same
# selection colour over the same tint, and shows a caret after what is typed in its place.
cat >"$WORK/package.ks" <<SCRIPT
wait log "[Entry] ready"
tap-object "Canvas/Package"
wait log "[Entry] keyboard status=0"
wait 2
screenshot $WORK/package-selected.png
wait 1
type "x"
wait log "[Entry] Package value=x"
wait 1
screenshot $WORK/package-caret.png
wait 1
quit
SCRIPT
if run package 0 --bundle "$APP" --home "$WORK/home-package" --screen 400x300@2 --script "$WORK/package.ks"; then
    expect_line "errors=0"
    probe package-selected "$WORK/package-selected.png" \
        "211 462=187 216 253" "252 462=187 216 253" "226 475=187 216 253" "260 475=245 245 245"
    probe package-caret "$WORK/package-caret.png" "224 475=0 0 0" "225 475=0 0 0" "226 475=245 245 245" "260 475=245 245 245"
fi

# A text longer than the field's viewport moves inside it so that the caret stays in view:
# at the viewport's right edge after typing at the end. The 2-pixel caret starts at pixel 589;
# its second pixel lies past the viewport (210..589) and its mask cuts it.
cat >"$WORK/long.ks" <<SCRIPT
wait log "[Entry] ready"
tap-object "Canvas/Package"
wait log "[Entry] keyboard status=0"
wait 2
type "0123456789abcdefghijklmnopqrstuvwxyz"
wait log "[Entry] Package value=0123456789abcdefghijklmnopqrstuvwxyz"
wait 2
screenshot $WORK/package-long.png
wait 1
quit
SCRIPT
if run long 0 --bundle "$APP" --home "$WORK/home-long" --screen 400x300@2 --script "$WORK/long.ks"; then
    expect_line "errors=0"
    probe package-long "$WORK/package-long.png" "588 462=245 245 245" "589 462=0 0 0" "590 462=245 245 245" \
        "591 462=245 245 245"
fi

# A later press on the focused field (not within the double-press time of the first) puts the
# caret before the pressed character's left half: at the text's start, the selection gone.
cat >"$WORK/press.ks" <<SCRIPT
wait log "[Entry] ready"
tap-object "Canvas/Package"
wait log "[Entry] keyboard status=0"
wait 40
tap 107 240
wait 2
screenshot $WORK/package-press.png
wait 1
quit
SCRIPT
if run press 0 --bundle "$APP" --home "$WORK/home-press" --screen 400x300@2 --script "$WORK/press.ks"; then
    expect_line "errors=0"
    probe package-press "$WORK/package-press.png" "209 462=245 245 245" "210 462=0 0 0" "211 462=0 0 0" \
        "212 462=245 245 245" "252 462=245 245 245"
fi

# A multi-line package field with a vertical scrollbar (Notes, 160 x 70 pixels at the top
# right, its scrollbar beside it): wrapped text taller than the viewport scrolls so that the caret
# stays in view and the scrollbar follows (value 1, its handle at the bottom); dragging the
# scrollbar's handle up scrolls the text back to its top; a press in the focused field dragged
# below the viewport and held there extends the selection line by line, scrolling down to the
# end. The viewport clips the text and the highlight, and never culls the scrolled text.
cat >"$WORK/notes.ks" <<SCRIPT
wait log "[Entry] ready"
tap-object "Canvas/Notes"
wait log "[Entry] keyboard status=0"
type "one two three four five six seven"
wait log "[Entry] Notes scrollbar=1.00"
key return
wait log "[Entry] Notes end=one two three four five six seven"
wait 5
down 1 395 88
wait 1
move 1 395 50 over 3
wait 1
up 1
wait log "[Entry] Notes text y=0"
wait 2
screenshot $WORK/notes-top.png
wait 1
tap-object "Canvas/Notes"
wait log "[Entry] keyboard status=0"
wait 40
down 2 340 65
wait 1
move 2 340 100 over 3
wait log "[Entry] Notes text y=191"
up 2
wait 2
screenshot $WORK/notes-dragged.png
wait 1
quit
SCRIPT
if run notes 0 --bundle "$APP" --home "$WORK/home-notes" --screen 400x300@2 --script "$WORK/notes.ks"; then
    expect_line "errors=0"
    # Typing scrolled the text up by its overflow (191 units); the scrollbar went down in steps
    # with the drag and the text with it, back to 0; the held drag took it down again.
    expect_order "[Entry] Notes text y=0 " "[Entry] Notes value=one two three four five six seven " \
        "[Entry] Notes text y=191 " "[Entry] Notes scrollbar=1.00 " "[Entry] Notes end=" \
        "[Entry] Notes scrollbar=0.00 " "[Entry] Notes text y=0 " "[Entry] keyboard status=0" \
        "[Entry] Notes text y=191 "
    probe notes-top "$WORK/notes-top.png" "790 180=204 204 204" "700 176=255 255 255"
    # The selection runs to the last line ("sev"), in the selection colour over the tint; nothing
    # of it shows above the viewport.
    probe notes-dragged "$WORK/notes-dragged.png" "765 130=187 216 253" "660 178=187 216 253" \
        "700 176=245 245 245" "700 100=51 51 51" "650 20=51 51 51" "790 120=204 204 204"
fi

# A press held on the Notes scrollbar's track above its handle (at the bottom after typing) pages
# the text up by one handle length at once and then once a frame, until the handle covers the
# press point; it pages no further while the press is held, nor after it is lifted.
cat >"$WORK/page.ks" <<SCRIPT
wait log "[Entry] ready"
tap-object "Canvas/Notes"
wait log "[Entry] keyboard status=0"
type "one two three four five six seven"
wait log "[Entry] Notes scrollbar=1.00"
key return
wait log "[Entry] Notes end=one two three four five six seven"
wait 5
down 1 395 62
wait log "[Entry] Notes scrollbar=0.05"
wait 5
up 1
wait 2
screenshot $WORK/notes-paged.png
wait 1
quit
SCRIPT
if run page 0 --bundle "$APP" --home "$WORK/home-page" --screen 400x300@2 --script "$WORK/page.ks"; then
    expect_line "errors=0"
    expect_order "[Entry] Notes scrollbar=1.00 " "[Entry] Notes scrollbar=0.76 " "[Entry] Notes scrollbar=0.52 " \
        "[Entry] Notes scrollbar=0.28 " "[Entry] Notes scrollbar=0.05 " "[Entry] Notes text y=9 "
    expect_no_line "[Entry] Notes scrollbar=-"
    expect_count "[Entry] Notes scrollbar=0.05 " 1
    # The handle (dark) now covers the press point near the bar's top; the track below it is light.
    probe notes-paged "$WORK/notes-paged.png" "790 125=73 73 73" "790 160=204 204 204"
fi

# A malformed text line is a parse error: the script fails before the run starts.
cat >"$WORK/bad.ks" <<'SCRIPT'
type
SCRIPT
run bad-type 2 --bundle "$APP" --home "$WORK/home-bad" --script "$WORK/bad.ks" && expect_line "expected 'type \"TEXT\"'"

# The same edit in a window: the X11 mouse taps, xdotool types through the window's input
# context and presses Return. Each step waits for the player's own line.
if command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1; then
    case=window
    out="$WORK/window.log"
    cat >"$WORK/window.ks" <<SCRIPT
wait log "[Entry] GUIField end=" max 100000
wait log "[Entry] GUI key code=120 " max 100000
wait 1
quit
SCRIPT
    {
        echo '#!/usr/bin/env bash'
        echo "E2E_WAIT_SECONDS=$E2E_WAIT_SECONDS"
        cat <<KEYS
"$PLAYER" --bundle "$APP" --home "$WORK/home-window" --window --screen 400x300@2 --script "$WORK/window.ks" &
player=\$!
$(driver_step "$out" keys)
step "[Entry] ready"
# Typing waits for the keyboard to be up (keys before it are the game's), and the next field's
# tap for the last keyboard to be down, so each keyboard's up and down lines count one field.
xdotool mousemove 400 120 click 1
step "[Entry] keyboard status=0"
step "hostkit: the on-screen keyboard is up"
xdotool type "X"
step "[Entry] Name value=hi thereX"
xdotool key Return
step "[Entry] Name end=hi thereX"
step "hostkit: the on-screen keyboard is down"
xdotool mousemove 400 240 click 1
step "[Entry] keyboard status=0" 2
step "hostkit: the on-screen keyboard is up" 2
xdotool type "4b2"
step "[Entry] Number value=42"
xdotool key Return
step "[Entry] Number end=42"
step "hostkit: the on-screen keyboard is down" 2
xdotool mousemove 400 480 click 1
step "[Entry] keyboard status=0" 3
step "hostkit: the on-screen keyboard is up" 3
xdotool type "w2"
step "[Entry] Package value=w2"
xdotool key Return
step "[Entry] Package end=w2"
step "hostkit: the on-screen keyboard is down" 3
# The GUI field's press and its release in different frames: the keyboard the press opened
# stays open through the release and takes the typing.
xdotool mousemove 400 555 mousedown 1
step "[Entry] GUIField keyboard=0"
xdotool mouseup 1
step "hostkit: the on-screen keyboard is up" 4
xdotool type "ok"
step "[Entry] GUIField value=ok"
xdotool key Return
step "[Entry] GUIField end=ok"
# Once the closed keyboard has gone, a press reaches the GUI.
step "hostkit: the on-screen keyboard is down" 4
xdotool key x
wait \$player
KEYS
    } >"$WORK/keys.sh"
    chmod +x "$WORK/keys.sh"
    timeout "$E2E_RUN_SECONDS" xvfb-run -a -s "-screen 0 1024x768x24" "$WORK/keys.sh" >"$out" 2>&1
    code=$?
    if [ "$code" -ne 0 ]; then
        fail "exit $code, expected 0"
    else
        expect_order "[Entry] keyboard status=0" "[Entry] Name value=hi thereX " "[Entry] keyboard status=1" \
            "[Entry] Name end=hi thereX " "[Entry] Number value=42 " "[Entry] Number end=42 "
        expect_order "[Entry] Number end=42 " "[Entry] Package value=w2 " "[Entry] Package end=w2 " \
            "[Entry] GUIField value=ok " "[Entry] GUIField end=ok "
        expect_count "[Entry] GUIField end=" 1
        expect_count "[Entry] Name end=" 1
        expect_no_line "[Entry] Number value=4b"
        # A window key press with no keyboard open reaches the GUI.
        expect_order "[Entry] GUIField end=ok " "[Entry] GUI key code=120 char=120 modifiers=0 "
        expect_no_line "[Entry] GUI key code=13 "
        expect_line "errors=0"
    fi
else
    echo "skipped: window (no xvfb-run or xdotool)"
fi

# Keys as a device's hardware keyboard gives them (--keyboard commands): the engine gets
# them before any on-screen keyboard was opened; while one edits, its editor takes them
# (no key goes down in the engine, Return is its Done); after it closed they reach the
# engine again.
cat >"$WORK/commands.ks" <<SCRIPT
wait log "[Entry] ready"
key a
wait log "up=97"
tap-object "Canvas/Name"
wait log "[Entry] keyboard status=0"
key b
type "X"
wait log "[Entry] Name value=hi thereX"
key return
wait log "[Entry] Name end=hi thereX"
key c
wait log "up=99"
quit
SCRIPT
if run commands 0 --bundle "$APP" --home "$WORK/home-commands" --screen 400x300@2 --keyboard commands \
    --script "$WORK/commands.ks"; then
    expect_order "down=97 " "up=97" "[Entry] keyboard status=0" "[Entry] Name end=hi thereX" "down=99 "
    expect_no_line "down=98 "
    expect_no_line "down=13 "
    expect_line "errors=0"
fi

finish_cases "all text entry cases passed"
