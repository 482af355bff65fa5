#!/usr/bin/env bash
# End-to-end test of video playback. The movies are generated at build time
# (tools/mediagen): red.webm, 30 frames of solid red (VP8) over a quiet tone (Vorbis), and
# colours.mp4 (H.264 and AAC), red, green, blue and white for 15 frames each at 30 frames per
# second with a 440 Hz tone. content/VideoBundle plays red.webm looping on its camera's far
# plane; content/VideoColoursBundle plays colours.mp4 once; both play their sound through the
# player's own voice. Headless frames are 1/30 s of
# the virtual clock and the first picture shows at frame 1, so colour k is on screen from
# frame 15k + 1 to 15k + 15 (a frame either side is allowed at each change), and the last
# picture stays once the movie ended. The sound starts with the first picture (within one
# 1,024-frame block of the WAV output). A probe script on the player logs its events and the
# frame it shows; at engine frame 70, after the end (the last picture stays, the player
# paused), it seeks to 0.6 s: the player shows green again and tells the seek completed.
# usage: run_video_tests.sh PLAYER BUNDLES_DIR WORKDIR PNG_PROBE WAV_PROBE
set -u
PLAYER=$1
BUNDLES=$2
WORK=$3
PNG_PROBE=$4
WAV_PROBE=$5
source "$(dirname "$0")/player_test_lib.sh"
for b in VideoBundle VideoColoursBundle VideoStepBundle VideoCubeBundle VideoClocksBundle VideoSourceBundle HelpVideoBundle WebCamBundle MovieBundle MovieControlsBundle VideoSplitAlphaBundle VideoTracksBundle VideoNoSourceBundle VideoSeekSoundBundle; do
    [ -f "$BUNDLES/$b.app/Data/level0" ] || { echo "no baked bundle at $BUNDLES/$b.app"; exit 1; }
done

# colour_at IMAGE [X Y]: the name of the colour at the point (the portrait screen's centre by
# default): red, green, blue, white or other, with some room for the 4:2:0 conversion's rounding.
colour_at() {
    local rgb
    rgb=$("$PNG_PROBE" "$1" "${2:-375}" "${3:-667}" | tail -1 | cut -d= -f2) || { echo none; return; }
    awk -v c="$rgb" 'BEGIN {
        split(c, v, " "); r = v[1]; g = v[2]; b = v[3]
        hi = 200; lo = 40
        if (r >= hi && g <= lo && b <= lo) print "red"
        else if (r <= lo && g >= hi && b <= lo) print "green"
        else if (r <= lo && g <= lo && b >= hi) print "blue"
        else if (r >= hi && g >= hi && b >= hi) print "white"
        else print "other(" c ")"
    }'
}

# The movies on the camera's far plane play on a small portrait screen: the software
# rasteriser's time grows with the pixels (a quarter of the side took a fifteenth of the
# processor time), and these cases read only the screen's centre.
FAR_PLANE_SCREEN=188x334@1
FAR_PLANE_CENTRE="94 167"

# The looping red WebM movie on the far plane, over two loops, with its sound.
if run red-far-plane 0 --bundle "$BUNDLES/VideoBundle.app" --home "$WORK/red-home" --frames 60 \
    --screen "$FAR_PLANE_SCREEN" --audio "wav:$WORK/red.wav" --screenshot 10:"$WORK/red10.png" \
    --screenshot 59:"$WORK/red59.png"; then
    expect_line "errors=0"
    for f in 10 59; do
        # shellcheck disable=SC2086
        got=$(colour_at "$WORK/red$f.png" $FAR_PLANE_CENTRE)
        [ "$got" = red ] || fail "frame $f: the screen centre is $got, expected red"
    done
    if probe=$("$WAV_PROBE" "$WORK/red.wav" peak:0.2:1.8 2>&1); then
        peak=$(sed -n 's/^peak=//p' <<<"$probe")
        awk -v p="$peak" 'BEGIN { exit !(p >= 0.05 && p <= 0.2) }' || fail "the Vorbis tone's peak is $peak: $probe"
    else
        fail "wav probe: $probe"
    fi
fi

# Without the WebM reader's libraries (a stub folder first on the loader's path holds files of
# their names that do not load): the reader's module does not open, so the red movie does not
# either, which its one error line says; the frames run on without it (the far plane shows the
# camera's background).
STUB="$WORK/no-webm-libraries"
mkdir -p "$STUB"
libraries=$(/sbin/ldconfig -p | grep -oE 'lib(vpx|webm|vorbis)\.so\.[0-9]+' | sort -u)
[ "$(cut -d. -f1 <<<"$libraries" | sort -u | wc -l)" -eq 3 ] || fail "the loader's cache lacks one of the WebM libraries"
for library in $libraries; do
    echo "not a library" >"$STUB/$library"
done
if LD_LIBRARY_PATH="$STUB" run red-without-webm-libraries 0 --bundle "$BUNDLES/VideoBundle.app" \
    --home "$WORK/red-nowebm-home" --frames 12 --screen "$FAR_PLANE_SCREEN" --screenshot 10:"$WORK/red-nowebm10.png"; then
    expect_line "host: frames=12 errors=1"
    expect_count "Error decoding red.webm: the WebM reader could not be loaded: $STUB/" 1
    # shellcheck disable=SC2086
    got=$(colour_at "$WORK/red-nowebm10.png" $FAR_PLANE_CENTRE)
    [ "$got" != red ] || fail "the red movie played without its libraries"
fi

# The colour sequence at the frames its time stamps give, and its sound.
frames=(1 8 14 18 23 29 33 38 44 48 53 59 66 80)
want=(red red red green green green blue blue blue white white white white green)
args=()
for f in "${frames[@]}"; do
    args+=(--screenshot "$f:$WORK/colours$f.png")
done
if run colour-sequence 0 --bundle "$BUNDLES/VideoColoursBundle.app" --home "$WORK/colours-home" --frames 92 \
    --screen "$FAR_PLANE_SCREEN" --audio "wav:$WORK/colours.wav" "${args[@]}"; then
    expect_line "errors=0"
    expect_order "[Video] started at=1" "[Video] prepared frameCount=60 texture=True" "[Video] frame 0 at=" \
        "[Video] frame 59 at=" "[Video] loop point at=" "[Video] seek to=0.60 at=70" "[Video] seek completed at=" \
        "[Video] frame 18 at="
    expect_line "playing=False"
    for i in "${!frames[@]}"; do
        # shellcheck disable=SC2086
        got=$(colour_at "$WORK/colours${frames[$i]}.png" $FAR_PLANE_CENTRE)
        [ "$got" = "${want[$i]}" ] || fail "frame ${frames[$i]}: the screen centre is $got, expected ${want[$i]}"
    done
    if probe=$("$WAV_PROBE" "$WORK/colours.wav" onset:0:0.05 freq:0.2:1.8 2>&1); then
        onset=$(sed -n 's/^onset=//p' <<<"$probe")
        freq=$(sed -n 's/^freq=//p' <<<"$probe")
        [ "$onset" -ge 0 ] && [ "$onset" -le 1024 ] || fail "the sound starts at frame $onset: $probe"
        awk -v f="$freq" 'BEGIN { exit !(f >= 435 && f <= 445) }' || fail "tone frequency $freq: $probe"
    else
        fail "wav probe: $probe"
    fi
fi

# A seek while the sound plays (content/VideoSeekSoundBundle: colours.mp4 as above, the probe
# seeking to 1.2 s at engine frame 20) drops the sound queued for the old place: the cut fades
# out, so no two neighbouring samples jump further than the 440 Hz tone itself moves in one
# sample (about 0.02 at its level of 0.3; a sound cut off in one sample jumps by its level),
# and the sound goes on from the new place.
if run seek-sound 0 --bundle "$BUNDLES/VideoSeekSoundBundle.app" --home "$WORK/seek-sound-home" --frames 60 \
    --screen "$FAR_PLANE_SCREEN" --audio "wav:$WORK/seek-sound.wav"; then
    expect_line "errors=0"
    expect_order "[Video] seek to=1.20 at=20" "[Video] seek completed at=" "[Video] frame 36 at="
    if probe=$("$WAV_PROBE" "$WORK/seek-sound.wav" step:0.1:1.3 peak:0.1:0.5 peak:0.9:1.3 2>&1); then
        step=$(sed -n 's/^step=\([0-9.]*\).*/\1/p' <<<"$probe")
        awk -v s="$step" 'BEGIN { exit !(s < 0.06) }' || fail "the seek clicks: $probe"
        for peak in $(sed -n 's/^peak=//p' <<<"$probe"); do
            awk -v p="$peak" 'BEGIN { exit !(p > 0.2) }' || fail "the tone is missing around the seek: $probe"
        done
    else
        fail "wav probe: $probe"
    fi
fi

# Frame by frame (content/VideoStepBundle, colours.mp4 without sound): the probe pauses the
# player at engine frame 20 and steps it on one frame, steps again three frames later, then
# sets its frame to 40. Each step shows the next frame at the next engine frame, nothing
# moves in between (paused), and the set frame shows once its seek ran.
if run step-and-set-frame 0 --bundle "$BUNDLES/VideoStepBundle.app" --home "$WORK/step-home" --frames 40 \
    --screen "$FAR_PLANE_SCREEN" --screenshot 35:"$WORK/step35.png"; then
    expect_line "errors=0"
    expect_order "[Video] frame 17 at=20" "[Video] step from=17 at=20" "[Video] frame 18 at=21" \
        "[Video] step from=18 at=23" "[Video] frame 19 at=24" "[Video] set frame=40 at=26" "[Video] frame 40 at=28"
    expect_no_line "[Video] frame 20 "
    expect_no_line "[Video] frame 41 "
    # shellcheck disable=SC2086
    got=$(colour_at "$WORK/step35.png" $FAR_PLANE_CENTRE)
    [ "$got" = blue ] || fail "frame 40 (blue) should stay on screen: the screen centre is $got"
fi

# A split-alpha clip (content/VideoSplitAlphaBundle): split.mp4 is 640 pixels wide, green in
# its left half and that picture's alpha in its right half, opaque over the left half of the
# picture and clear over the rest. The clip is marked split, so the player stretches a
# 320 x 180 picture with alpha over the screen: green on the left, the camera's grey showing
# through on the right (a few steps of room for the 4:2:0 coding at each point). At the edge
# of the alpha the two columns the magnified picture blends over are green and grey mixed,
# as on the first frame: the camera's one-frame plane of every earlier frame drawing again
# over them piled the mix up to full green.
if run split-alpha 0 --bundle "$BUNDLES/VideoSplitAlphaBundle.app" --home "$WORK/split-home" --frames 12 \
    --screenshot 10:"$WORK/split10.png"; then
    expect_line "errors=0"
    for point in "187 667 0 255 0" "100 200 0 255 0" "562 667 128 128 128" "650 1200 128 128 128" \
        "374 667 37 218 37" "375 667 91 164 91"; do
        # shellcheck disable=SC2086
        got=$(near "$WORK/split10.png" $point 12) || fail "split alpha: $got"
    done
fi

# A movie with two audio tracks (content/VideoTracksBundle: tracks.mov, a 440 Hz tone in the
# first track's left channel, a 660 Hz one in the second's right channel), both enabled for
# direct output: each track is heard, the second on the right. Only the first used to play.
if run audio-tracks 0 --bundle "$BUNDLES/VideoTracksBundle.app" --home "$WORK/tracks-home" --frames 60 \
    --screen "$FAR_PLANE_SCREEN" --audio "wav:$WORK/tracks.wav"; then
    expect_line "errors=0"
    if probe=$("$WAV_PROBE" "$WORK/tracks.wav" freq:0.2:0.9 peak:0.2:0.9 peak2:0.2:0.9 2>&1); then
        freq=$(sed -n 's/^freq=//p' <<<"$probe")
        left=$(sed -n 's/^peak=//p' <<<"$probe")
        right=$(sed -n 's/^peak2=//p' <<<"$probe")
        awk -v f="$freq" 'BEGIN { exit !(f >= 435 && f <= 445) }' || fail "first track's tone at $freq Hz: $probe"
        awk -v p="$left" 'BEGIN { exit !(p > 0.1) }' || fail "the first track is not heard: $probe"
        awk -v p="$right" 'BEGIN { exit !(p > 0.1) }' || fail "the second track is not heard: $probe"
    else
        fail "tracks.wav: $probe"
    fi
fi

# A WebM movie whose first audio track is Opus, which the reader does not decode, and whose
# second is the Vorbis tone (content/VideoOpusFirstBundle: opus-first.webm, only the second
# track enabled): the Opus track is named once and still counted, so the Vorbis one keeps
# index 1 and is heard. Counting only the decoded tracks made it track 0, and track 1 silent.
if run opus-first 0 --bundle "$BUNDLES/VideoOpusFirstBundle.app" --home "$WORK/opus-first-home" --frames 60 \
    --screen "$FAR_PLANE_SCREEN" --audio "wav:$WORK/opus-first.wav"; then
    expect_line "errors=1"
    expect_count "Error: Unsupported codec 'OPUS' found in audio track 0 of " 1
    if probe=$("$WAV_PROBE" "$WORK/opus-first.wav" freq:0.2:0.9 peak:0.2:0.9 2>&1); then
        freq=$(sed -n 's/^freq=//p' <<<"$probe")
        peak=$(sed -n 's/^peak=//p' <<<"$probe")
        awk -v f="$freq" 'BEGIN { exit !(f >= 435 && f <= 445) }' || fail "the second track's tone at $freq Hz: $probe"
        awk -v p="$peak" 'BEGIN { exit !(p >= 0.05 && p <= 0.2) }' || fail "the second track is not heard: $probe"
    else
        fail "opus-first.wav: $probe"
    fi
fi

# The same movie through audio sources the player does not name (content/VideoNoSourceBundle):
# a track meant for a source that is not there stays silent; it used to play directly.
if run audio-no-source 0 --bundle "$BUNDLES/VideoNoSourceBundle.app" --home "$WORK/nosource-home" --frames 60 \
    --screen "$FAR_PLANE_SCREEN" --audio "wav:$WORK/nosource.wav"; then
    expect_line "errors=0"
    if probe=$("$WAV_PROBE" "$WORK/nosource.wav" peak:0.2:0.9 peak2:0.2:0.9 2>&1); then
        [ "$probe" = $'peak=0.000\npeak2=0.000' ] || fail "a track without its source was heard: $probe"
    else
        fail "nosource.wav: $probe"
    fi
fi

# A cube-map target (content/VideoCubeBundle): the player unfolds colours.mp4 onto a 64x64
# cube render texture; a script makes the cube the active target and reads its first face
# back: red at engine frame 10, green at frame 25.
if run cube-target 0 --bundle "$BUNDLES/VideoCubeBundle.app" --home "$WORK/cube-home" --frames 30; then
    expect_line "errors=0"
    for read in 10:red 25:green; do
        line=$(grep -F "[Cube] face 0 at=${read%%:*} size=64x64" "$out" | head -1)
        rgb=$(sed -n 's/.*centre=\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' <<<"$line")
        got=$(awk -v c="$rgb" 'BEGIN { split(c, v, " ")
            if (v[1] >= 200 && v[2] <= 40 && v[3] <= 40) print "red"
            else if (v[1] <= 40 && v[2] >= 200 && v[3] <= 40) print "green"
            else print "other(" c ")" }')
        [ "$got" = "${read#*:}" ] || fail "cube face 0 at frame ${read%%:*}: $got, expected ${read#*:} ($line)"
    done
fi

# Through an audio source (content/VideoSourceBundle): colours.mp4 with its sound played by
# the scene's "Speaker" source at volume 0.5, not on the player's own voice: the same tone,
# starting as soon, at half the direct output's peak.
if run through-source 0 --bundle "$BUNDLES/VideoSourceBundle.app" --home "$WORK/source-home" --frames 40 \
    --audio "wav:$WORK/source.wav"; then
    expect_line "errors=0"
    expect_no_line "not yet supported"
    if probe=$("$WAV_PROBE" "$WORK/source.wav" onset:0:0.05 peak:0.2:1.2 2>&1) &&
        direct=$("$WAV_PROBE" "$WORK/colours.wav" peak:0.2:1.2 2>&1); then
        onset=$(sed -n 's/^onset=//p' <<<"$probe")
        peak=$(sed -n 's/^peak=//p' <<<"$probe")
        full=$(sed -n 's/^peak=//p' <<<"$direct")
        [ "$onset" -ge 0 ] && [ "$onset" -le 1024 ] || fail "through the source the sound starts at frame $onset"
        awk -v p="$peak" -v f="$full" 'BEGIN { exit !(f > 0 && p / f > 0.45 && p / f < 0.55) }' ||
            fail "through the source the peak is $peak against $full directly"
    else
        fail "wav probe: $probe $direct"
    fi
fi

# Time references (content/VideoClocksBundle): two players of colours.mp4, looping, one on
# the engine clock, one on its own reference clock, which nothing advances. The engine-clock
# player keeps the engine's pace and never corrects; the external one is pulled back each time
# it drifts more than five frames ahead of its master (time 0): at engine frame 9 it asks for
# a seek to half the drift, 0.1 s (frame 3); the seek runs with the frame's decode jobs, so
# at frame 10 it shows frame 3 and tells of the resync, and so again and again.
if run clocks 0 --bundle "$BUNDLES/VideoClocksBundle.app" --home "$WORK/clocks-home" --frames 40; then
    expect_line "errors=0"
    expect_line "[Video engine] frame 35 at=38"
    expect_no_line "[Video engine] clock resync"
    expect_order "[Video external] frame 5 at=8" "[Video external] clock resync 0.100 at=10" \
        "[Video external] frame 3 at=10" "[Video external] frame 4 at=11" "[Video external] clock resync"
    highest=$(sed -n 's/^\[Video external\] frame \([0-9]*\) at=.*/\1/p' "$out" | sort -n | tail -1)
    [ "${highest:-99}" -le 5 ] || fail "the external-clock player ran ahead to frame $highest"
fi

# The studio's tutorial panel: the options panel's tutorial button opens it on its second tab
# and plays its first clip (colours.mp4) on the panel's screen, red at once and green 45
# frames (three quarters of a second) later; its play/pause button pauses it. A tap in the
# middle of its time slider scrubs the paused video to half its length (1 s, blue), and it
# stays paused.
if [ -f "$BUNDLES/Studio.app/Data/level0" ]; then
    cat >"$WORK/tutorial.txt" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready" max 60s
tap-object "UI Canvas/Studio Actions/ToggleOptionsPanel"
wait log "[Studio] options panel open" max 100
tap-object "UI Canvas/Options Panel/ShowTutorialVideo"
wait log "[Studio] tutorial playing DRAWING COLOURS" max 30s
screenshot $WORK/tutorial-start.png
wait 45
screenshot $WORK/tutorial-later.png
wait 5
tap-object "UI Canvas/Video Panel/PlayPause"
wait log "[Studio] tutorial paused" max 50
tap-object "UI Canvas/Video Panel/Time Slider"
wait log "[Studio] tutorial scrub ends" max 20
wait 10
screenshot $WORK/tutorial-scrubbed.png
wait 40
screenshot $WORK/tutorial-still.png
wait 2
quit
SCRIPT
    if run tutorial 0 --bundle "$BUNDLES/Studio.app" --home "$WORK/studio-home" --screen 960x540@1 \
        --script "$WORK/tutorial.txt"; then
        expect_line "errors=0"
        expect_order "[Studio] video panel shown" "[Studio] tutorial clip DRAWING COLOURS" \
            "[Studio] tutorial playing DRAWING COLOURS" "[Studio] tutorial paused" "[Studio] tutorial scrub begins" \
            "[Studio] tutorial scrub ends at 0.50"
        for shot in start:red later:green scrubbed:blue still:blue; do
            got=$(colour_at "$WORK/tutorial-${shot%%:*}.png" 480 190)
            [ "$got" = "${shot#*:}" ] || fail "tutorial ${shot%%:*}: the video screen shows $got, expected ${shot#*:}"
        done
    fi
fi

# The help video screen (content/HelpVideoBundle): its first video button prepares the
# colour movie, grows the panel out of the button to the pop-up's origin at the screen's
# centre and plays it there (green once the panel has grown, 0.6 s in; white, the last
# picture, when it ended); the close button shrinks the panel and then hides the surface.
cat >"$WORK/help.txt" <<SCRIPT
wait 5
tap-object "Canvas/Video 1"
wait log "[Home] popup opened Panel" max 200
screenshot $WORK/help-open.png
wait log "[Home] help video ended Help Colours" max 60s
wait 2
screenshot $WORK/help-ended.png
wait 2
tap-object "Canvas/Panel/Close"
wait log "[Home] help video closed" max 100
wait 2
screenshot $WORK/help-closed.png
wait 2
quit
SCRIPT
if run help-video 0 --bundle "$BUNDLES/HelpVideoBundle.app" --home "$WORK/help-home" --script "$WORK/help.txt"; then
    expect_line "errors=0"
    expect_order "[Home] help video opening Help Colours" "[Home] help video playing Help Colours" \
        "[Home] popup opened Panel" "[Home] help video ended Help Colours" "[Home] popup closed Panel" \
        "[Home] help video closed"
    for shot in open:green ended:white; do
        got=$(colour_at "$WORK/help-${shot%%:*}.png")
        [ "$got" = "${shot#*:}" ] || fail "help video ${shot%%:*}: the screen centre is $got, expected ${shot#*:}"
    done
    probe help-closed "$WORK/help-closed.png" "375 667=0 0 0"
fi

# A camera texture of the default camera (the substitute "Test Pattern": eight colour bars
# over a black band with a moving white square), asked for no size or rate so it opens at
# 640 x 480, shown by a full-screen raw image; the back camera's picture of a portrait screen
# is turned by 90 degrees. The probe
# reads the picture back (its middle row's white and red bars), after two refused reads: one
# before the camera plays, one into an array of the wrong size; and before it plays it asks
# the picture's turn and mirroring, which are not known yet (the run's four errors).
if run webcam 0 --bundle "$BUNDLES/WebCamBundle.app" --home "$WORK/webcam-home" --frames 20 \
    --screenshot 10:"$WORK/webcam.png"; then
    expect_line "errors=4"
    expect_line "Cannot get pixels when webcam is not running"
    expect_line "Accesing WebCamTexture.videoRotationAngle before it is fully inited. Returning 0"
    expect_line "Accesing WebCamTexture.videoVerticallyMirrored before it is fully inited. Returning false"
    expect_line "[WebCam] before play rotation=0 mirrored=False"
    expect_line "[WebCam] playing device=Test Pattern width=640 height=480 rotation=90 mirrored=False"
    expect_line "[WebCam] pixels count=307200 255,255,255 255,0,0"
    expect_line "Input color array length needs to match width * height, but 3 != 640 * 480"
    expect_line "[WebCam] wrong size refused=True"
    probe webcam-bars "$WORK/webcam.png" "47 300=255 255 255" "140 300=255 255 0" "234 300=0 255 255" \
        "328 300=0 255 0" "422 300=255 0 255" "515 300=255 0 0" "609 300=0 0 255" "703 300=0 0 0"
fi

# With camera access denied the camera is not opened: the texture stays black (no bars).
if KOLVI_CAMERA_AUTH=denied run webcam-denied 0 --bundle "$BUNDLES/WebCamBundle.app" --home "$WORK/webcam-denied-home" \
    --frames 20 --screenshot 10:"$WORK/webcam-denied.png"; then
    expect_line "Cannot start the camera: camera access is denied"
    expect_no_line "[WebCam] playing"
    probe webcam-denied "$WORK/webcam-denied.png" "47 300=0 0 0" "515 300=0 0 0"
fi

# The full-screen movie (content/MovieBundle, colours.mp4 among its streaming assets): the
# engine pauses while the movie plays over a black background, fitted inside the portrait
# screen, and resumes when it ended (the camera's grey background again). The movie's sound
# plays with it: the recording holds the tone at the peak the player's direct output gives
# the same movie (within 1 dB).
mframes=(10 25 40 55 90)
mwant=(red green blue white grey)
margs=()
for f in "${mframes[@]}"; do
    margs+=(--screenshot "$f:$WORK/movie$f.png")
done
if run full-screen-movie 0 --bundle "$BUNDLES/MovieBundle.app" --home "$WORK/movie-home" --frames 95 \
    --audio "wav:$WORK/movie.wav" "${margs[@]}"; then
    expect_line "errors=0"
    if probe=$("$WAV_PROBE" "$WORK/movie.wav" peak:0.2:1.2 2>&1) &&
        direct=$("$WAV_PROBE" "$WORK/colours.wav" peak:0.2:1.2 2>&1); then
        peak=$(sed -n 's/^peak=//p' <<<"$probe")
        full=$(sed -n 's/^peak=//p' <<<"$direct")
        awk -v p="$peak" -v f="$full" 'BEGIN { exit !(f > 0 && p / f > 0.891 && p / f < 1.122) }' ||
            fail "the full-screen movie's sound peaks at $peak against the track's $full"
    else
        fail "wav probe: $probe $direct"
    fi
    # The player is made on the run loop's turn after the script asked: it plays after the ask.
    expect_order "[Movie] asked playing=True at=1" "[Movie] full-screen movie playing colours.mp4" \
        "[Movie] full-screen movie ended" "[Movie] engine resumed at=3"
    for i in "${!mframes[@]}"; do
        if [ "${mwant[$i]}" = grey ]; then
            probe "movie${mframes[$i]}" "$WORK/movie${mframes[$i]}.png" "375 667=128 128 128"
            continue
        fi
        got=$(colour_at "$WORK/movie${mframes[$i]}.png")
        [ "$got" = "${mwant[$i]}" ] || fail "full-screen movie frame ${mframes[$i]}: $got, expected ${mwant[$i]}"
    done
    probe movie-letterbox "$WORK/movie25.png" "375 100=0 0 0"
fi

# The application leaves the foreground while the full-screen movie plays: the movie pauses
# with it (still red 25 frames later, where it would have run on into blue) and plays on
# when the application is active again (green 20 frames after that), then ends as before.
cat >"$WORK/movie-resign.txt" <<SCRIPT
wait log "[Movie] full-screen movie playing" max 30s
wait 5
resign
wait 25
screenshot $WORK/movie-resigned.png
activate
wait 20
screenshot $WORK/movie-resumed.png
wait log "[Movie] full-screen movie ended" max 60s
wait 5
quit
SCRIPT
if run full-screen-movie-resign 0 --bundle "$BUNDLES/MovieBundle.app" --home "$WORK/movie-resign-home" \
    --script "$WORK/movie-resign.txt"; then
    expect_line "errors=0"
    expect_order "[Movie] full-screen movie playing colours.mp4" "[Movie] full-screen movie resumed" \
        "[Movie] full-screen movie ended" "[Movie] engine resumed"
    for shot in resigned:red resumed:green; do
        got=$(colour_at "$WORK/movie-${shot%%:*}.png")
        [ "$got" = "${shot#*:}" ] || fail "full-screen movie ${shot%%:*}: the screen centre is $got, expected ${shot#*:}"
    done
fi

# The full-screen movie's playback controls (content/MovieControlsBundle, control mode 0): a
# bar along the bottom with play/pause at its left and done at its right. A tap on play/pause
# pauses the movie (still red 25 frames later, the glyph a solid block), another plays it on
# (green 15 frames after), a tap on the picture does nothing, a tap on done ends the showing
# and the engine resumes (grey).
cat >"$WORK/movie-controls.txt" <<SCRIPT
wait log "[Movie] full-screen movie controls shown" max 100
wait 8
screenshot $WORK/controls-playing.png
wait 1
tap 37 610
wait log "[Movie] full-screen movie paused" max 20
wait 25
screenshot $WORK/controls-paused.png
wait 1
tap 37 610
wait log "[Movie] full-screen movie resumed" max 20
wait 15
screenshot $WORK/controls-resumed.png
wait 1
tap 187 300
wait 2
tap 337 610
wait log "[Movie] full-screen movie ended" max 20
wait 5
screenshot $WORK/controls-ended.png
wait 2
quit
SCRIPT
if run full-screen-movie-controls 0 --bundle "$BUNDLES/MovieControlsBundle.app" --home "$WORK/movie-controls-home" \
    --script "$WORK/movie-controls.txt"; then
    expect_line "errors=0"
    expect_order "[Movie] full-screen movie playing colours.mp4" "[Movie] full-screen movie controls shown" \
        "[Movie] full-screen movie paused" "[Movie] full-screen movie resumed" "[Movie] full-screen movie done" \
        "[Movie] full-screen movie ended" "[Movie] engine resumed"
    expect_count "[Movie] full-screen movie paused" 1
    for shot in playing:red paused:red resumed:green; do
        got=$(colour_at "$WORK/controls-${shot%%:*}.png")
        [ "$got" = "${shot#*:}" ] || fail "full-screen movie controls ${shot%%:*}: $got, expected ${shot#*:}"
    done
    # The play/pause glyph: two bars with a dark gap while playing, a solid block while paused.
    probe controls-playing-glyph "$WORK/controls-playing.png" "52 1221=230 230 230" "73 1221=40 40 40"
    probe controls-paused-glyph "$WORK/controls-paused.png" "52 1221=230 230 230" "73 1221=230 230 230"
    probe controls-ended "$WORK/controls-ended.png" "375 667=128 128 128"
fi

# A damaged movie is refused with the reader's reason and the player's line in the log,
# whether or not a script listens for the player's error (VideoBundle's player has no
# listener): the movie's bytes all zero (no EBML header), or cut to half (the segment does
# not load). Before, only the managed error event told of it.
while read -r form stage; do
    copy="$WORK/damaged-$form.app"
    rm -rf "$copy"
    cp -r "$BUNDLES/VideoBundle.app" "$copy"
    movie="$copy/Data/sharedassets0.resource"
    size=$(stat -c %s "$movie")
    case $form in
    zero) head -c "$size" /dev/zero >"$movie.new" && mv "$movie.new" "$movie" ;;
    half) truncate -s $((size / 2)) "$movie" ;;
    esac
    if run "damaged-$form" 0 --bundle "$copy" --home "$WORK/damaged-home-$form" --frames 20 \
        --screen "$FAR_PLANE_SCREEN"; then
        expect_line "host: frames=20 errors=2 "
        expect_count "Error: Unable to read movie header for red.webm" 1
        expect_count "mkvparser::$stage() failed" 1
        expect_count "red.webm" 2
    fi
    rm -rf "$copy"
done <<'CASES'
zero EBMLHeader::Parse
half Segment::Load
CASES

finish_cases "video: all cases passed"
