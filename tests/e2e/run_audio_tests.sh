#!/usr/bin/env bash
# End-to-end test of sound: the audio bundle (content/AudioBundle) has a listener on the
# camera and two sources. On Start one behaviour makes a one-second, 48 kHz mono clip of a
# 440 Hz sine at amplitude 0.5 (create, set the samples, read them back) and plays it, and
# makes a 20,000-sample clip its reader fills (asked for whole, the reader sees parts of at
# most 4,096 samples); the other plays the baked WAV clip (a quarter second of 1 kHz at
# amplitude 0.8) scheduled at DSP time 1.5 s. Sixty headless frames are two seconds of the
# virtual clock: the WAV output holds 96,000 frames at 48 kHz (within one 1,024-frame
# block), the tone in the first second, silence from 1.15 s to 1.45 s and the scheduled
# clip from 1.5 s on (within one block: the start is sample-exact on the DSP clock). A
# script filter on the listener is handed the mixed blocks (two channels, at most 1,024
# frames) on the mixer thread and passes them on unchanged.
#
# The mixer bundle (content/MixerBundle) plays a looping 440 Hz tone at amplitude 0.5 into
# the "Music" group of its mixer; its script moves the mixer to the "Quiet" snapshot (Music
# at -20 dB) at 1 s over half a second and back to "Loud" at once at 2 s; from 2.5 s to
# 3.5 s a 1 kHz voice plays into the "Voice" group (at -80 dB, so heard only through its
# send) and ducks the music through the duck on "Music" (threshold -40 dB, ratio 10); at 4 s
# the "Boosted" snapshot sets the gain of the test plug-in's effect on the master group
# (tests/plugins, loaded from the bundle's Data/Plugins) to 1.5; at 4.5 s Loud and Quiet are
# blended in equal parts (Music at -10 dB, the boost back to 1).
#
# The DSP graph bundle (content/DSPGraphBundle): a script's graph on the device output, one
# sine node (440 Hz at 0.25) into the root; 880 Hz from 1 s (a parameter set at once), its
# connection faded out over 0.1 s from 1.5 s; the node's events reach the script's handler.
# From 2 s a second node plays the script's sample provider (660 Hz at 0.5); an update job
# halves its gain at 2.4 s, its attenuation falls to 0.5 at 2.7 s; it is disconnected and its
# provider removed at 2.8 s.
#
# The reverb-zone bundle (content/ReverbZoneBundle): a tone heard in a zone's room, which rings
# on after it, and heard dry once the listener has left the zone. The spatializer bundle
# (content/SpatializerBundle): a source panned by the project's spatializer plug-in.
# usage: run_audio_tests.sh PLAYER BUNDLES_DIR WORKDIR WAV_PROBE
set -u
PLAYER=$1
APP=$2/AudioBundle.app
MIXER=$2/MixerBundle.app
GRAPH=$2/DSPGraphBundle.app
WORK=$3
WAV_PROBE=$4
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked audio bundle at $APP"; exit 1; }

# in_range VALUE LOW HIGH: LOW <= VALUE <= HIGH (decimals allowed).
in_range() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }

# answer NAME: the value of NAME=... in the probe's answers.
answer() { sed -n "s/^$1=\([^ ]*\).*/\1/p" <<<"$probe" | head -1; }
# answer_at N: the value of the probe's Nth answer.
answer_at() { sed -n "$1p" <<<"$probe" | cut -d= -f2; }

if run wav-output 0 --bundle "$APP" --home "$WORK/home" --frames 60 --audio "wav:$WORK/out.wav"; then
    expect_line "[Audio] tone samples=48000 channels=1 frequency=48000 set=True get=True same=True"
    expect_line "[Audio] create channels=9 ArgumentException"
    expect_line "[Audio] create refused=6 of 6"
    expect_line "[Audio] reader calls=5 longest=4096 samples=20000 same=True"
    # A destroyed source is a null object: NullReferenceException, with no message of its own.
    expect_line '[Audio] destroyed source NullReferenceException message=""'
    expect_line "[Audio] tone playing=True"
    expect_line "[Audio] scheduled clip=Beep at=1.50 dspTime=0.000 playing=True"
    expect_count "[Audio] filter ran channels=2 longest=2048" 1
    expect_line "errors=0"
    if probe=$("$WAV_PROBE" "$WORK/out.wav" info freq:0.1:0.9 peak:0.1:0.9 peak:1.15:1.45 onset:1.15:0.05 \
        freq:1.52:1.74 peak:1.52:1.74 peak:1.8:2.0 2>&1); then
        frames=$(answer frames)
        in_range "$frames" 94976 97024 || fail "frames $frames: $probe"
        grep -qx "frames=[0-9]* rate=48000 channels=2" <<<"$probe" || fail "format: $probe"
        tone=$(answer_at 2)
        in_range "$tone" 435 445 || fail "tone frequency $tone: $probe"
        peak=$(answer_at 3)
        in_range "$peak" 0.2 0.5 || fail "tone peak $peak: $probe"
        quiet=$(answer_at 4)
        [ "$quiet" = "0.000" ] || fail "not silent from 1.15 s to 1.45 s: $probe"
        onset=$(answer onset)
        in_range "$onset" 72000 73023 || fail "scheduled clip starts at frame $onset: $probe"
        beep=$(answer_at 6)
        in_range "$beep" 990 1010 || fail "scheduled clip frequency $beep: $probe"
        after=$(answer_at 8)
        [ "$after" = "0.000" ] || fail "not silent after the scheduled clip: $probe"
    else
        fail "wav probe: $probe"
    fi
fi

# Smoke plays nothing, so its mixer reads no unit; the WAV output still holds every frame
# of the two seconds, all silent.
if run smoke-silence 0 --bundle "$2/Smoke.app" --home "$WORK/smoke-home" --frames 60 --audio "wav:$WORK/smoke.wav"; then
    expect_line "errors=0"
    if probe=$("$WAV_PROBE" "$WORK/smoke.wav" info peak:0:1.95 2>&1); then
        frames=$(answer frames)
        in_range "$frames" 94976 97024 || fail "Smoke's frames $frames: $probe"
        [ "$(answer_at 2)" = "0.000" ] || fail "Smoke's output is not silent: $probe"
    else
        fail "wav probe of Smoke's output: $probe"
    fi
fi

# Two runs write the same samples: the null pacing follows the virtual clock.
if run wav-repeat 0 --bundle "$APP" --home "$WORK/home" --frames 60 --audio "wav:$WORK/again.wav"; then
    cmp -s "$WORK/out.wav" "$WORK/again.wav" || fail "a second run wrote other samples"
fi

# ALSA's "null" device opens and takes the mix; the run ends cleanly.
if run alsa-null 0 --bundle "$APP" --home "$WORK/home" --frames 60 --audio alsa:null; then
    expect_line "[Audio] tone playing=True"
    expect_line "errors=0"
    expect_no_line "mixing without output"
fi

# A device that does not open falls back to mixing without output, with one line.
if run alsa-missing 0 --bundle "$APP" --home "$WORK/home" --frames 30 --audio alsa:no-such-device; then
    expect_count "audio: the ALSA device 'no-such-device' did not open" 1
    expect_line "[Audio] tone playing=True"
    expect_line "errors=0"
fi

# The null output: no file, the same behaviour.
if run null-output 0 --bundle "$APP" --home "$WORK/home" --frames 30 --audio null; then
    expect_line "[Audio] scheduled clip=Beep at=1.50 dspTime=0.000 playing=True"
    expect_line "errors=0"
fi

# Bad option values are refused before anything starts.
for value in "" bogus wav: alsa: "wav" "null:x"; do
    if run "bad-audio-option-${value:-empty}" 3 --bundle "$APP" --home "$WORK/home" --frames 1 --audio "$value"; then
        expect_line "--audio"
    fi
done

# An unwritable WAV path: the player says so and mixes without output.
if run wav-unwritable 0 --bundle "$APP" --home "$WORK/home" --frames 10 --audio "wav:$WORK/no/such/folder/out.wav"; then
    expect_count "no/such/folder/out.wav' did not open" 1
    expect_line "[Audio] tone playing=True"
fi

# A damaged sound bank: the clip stored in it loads empty with one error naming the bank and
# the scheduled play makes no voice; the clip made by script still plays.
rm -rf "$WORK/damaged.app"
cp -r "$APP" "$WORK/damaged.app"
dd if=/dev/zero of="$WORK/damaged.app/Data/sharedassets0.resource" bs=64 count=1 conv=notrunc status=none
if run damaged-bank 0 --bundle "$WORK/damaged.app" --home "$WORK/home" --frames 60 --audio "wav:$WORK/damaged.wav"; then
    expect_count "Error: Cannot create FMOD::Sound instance for resource " 1
    expect_no_line "plays nothing"
    expect_line "[Audio] scheduled clip=Beep at=1.50 dspTime=0.000 playing=False"
    expect_line "[Audio] tone playing=True"
    if probe=$("$WAV_PROBE" "$WORK/damaged.wav" info freq:0.1:0.9 peak:1.52:1.74 2>&1); then
        tone=$(answer_at 2)
        in_range "$tone" 435 445 || fail "tone frequency $tone: $probe"
        quiet=$(answer_at 3)
        [ "$quiet" = "0.000" ] || fail "the damaged clip was heard: $probe"
    else
        fail "wav probe: $probe"
    fi
fi
rm -rf "$WORK/damaged.app"

# Mixer snapshots and ducking, heard in the WAV output.
if run mixer 0 --bundle "$MIXER" --home "$WORK/home" --frames 165 --audio "wav:$WORK/mixer.wav"; then
    expect_line "[Mixer] music group=Music mixer=Mix playing=True"
    expect_line "[Mixer] set unknown=False"
    expect_line "[Mixer] transition to=Quiet at=1.00"
    expect_line "[Mixer] MusicVolume=-20.0"
    expect_line "[Mixer] transition to=Loud at=2.00"
    expect_line "[Mixer] MusicVolume=0.0"
    expect_line "[Mixer] transition to=Boosted at=4.00"
    expect_line "[Mixer] blend of=2 at=4.50"
    expect_line "errors=0"
    if probe=$("$WAV_PROBE" "$WORK/mixer.wav" info peak:0.2:0.95 peak:1.24:1.26 peak:1.6:1.95 peak:2.1:2.45 \
        peak:2.7:3.4 freq:2.7:3.4 peak:3.7:3.95 peak:4.1:4.45 peak:4.6:5.4 2>&1); then
        loud=$(answer_at 2)
        in_range "$loud" 0.49 0.51 || fail "music before the transition $loud: $probe"
        # Half way through the transition: -10 dB.
        half=$(answer_at 3)
        in_range "$half" 0.14 0.18 || fail "music half way to Quiet $half: $probe"
        quiet=$(answer_at 4)
        in_range "$quiet" 0.045 0.055 || fail "music in Quiet $quiet: $probe"
        back=$(answer_at 5)
        in_range "$back" 0.49 0.51 || fail "music back in Loud $back: $probe"
        ducked=$(answer_at 6)
        in_range "$ducked" 0.0 0.1 || fail "music not ducked by the voice's send $ducked: $probe"
        tone=$(answer_at 7)
        in_range "$tone" 430 450 || fail "the ducked sound is not the music ($tone Hz): $probe"
        after=$(answer_at 8)
        in_range "$after" 0.49 0.51 || fail "music after the voice $after: $probe"
        boosted=$(answer_at 9)
        in_range "$boosted" 0.74 0.76 || fail "music through the plug-in at gain 1.5 $boosted: $probe"
        blended=$(answer_at 10)
        in_range "$blended" 0.15 0.17 || fail "music in the even blend of Loud and Quiet $blended: $probe"
    else
        fail "wav probe: $probe"
    fi
fi

# Without its plug-in the mixer names the missing effect once and mixes the rest.
rm -rf "$WORK/noplugin.app"
cp -r "$MIXER" "$WORK/noplugin.app"
rm -rf "$WORK/noplugin.app/Data/Plugins"
if run mixer-without-plugin 0 --bundle "$WORK/noplugin.app" --home "$WORK/home" --frames 150 \
    --audio "wav:$WORK/noplugin.wav"; then
    expect_count "Audio effect Kolvi Test Gain could not be found." 1
    expect_line "[Mixer] transition to=Boosted at=4.00"
    if probe=$("$WAV_PROBE" "$WORK/noplugin.wav" peak:1.6:1.95 peak:4.1:4.45 2>&1); then
        quiet=$(answer_at 1)
        in_range "$quiet" 0.045 0.055 || fail "music in Quiet without the plug-in $quiet: $probe"
        unboosted=$(answer_at 2)
        in_range "$unboosted" 0.49 0.51 || fail "music without the plug-in $unboosted: $probe"
    else
        fail "wav probe: $probe"
    fi
fi
rm -rf "$WORK/noplugin.app"

# A script's DSP graph heard in the WAV output.
if run dsp-graph 0 --bundle "$GRAPH" --home "$WORK/home" --frames 90 --audio "wav:$WORK/graph.wav"; then
    expect_line "[DSPGraph] attached=True root=True block=True"
    expect_line "[DSPGraph] step at=1.00 clock=48000"
    expect_line "[DSPGraph] fade at=1.50"
    expect_line "[DSPGraph] events=1 last clock below=True"
    # The script's provider plays through its node; the update job halves its gain and reads
    # what it consumed, the one naming the wrong kernel fails with its message; the node's
    # attenuation holds (a sustain key) and then falls to 0.5 (a key); disconnecting the
    # sine's ports a second time fails; the removed provider is destroyed by the graph that
    # owned it.
    expect_order "[DSPGraph] provider at=2.00 id=True" "[DSPGraph] update at=2.40" \
        "[DSPGraph] update finished failed=0 gain=0.50 consumed=True" \
        "[DSPGraph] update finished failed=1 gain=2.00 consumed=False" "[DSPGraph] remove at=2.80" \
        "[DSPGraph] provider gone=True"
    expect_count "DSPNode passed to UpdateAudioJob does not match generic signature of method" 1
    expect_count "DisconnectNodes failed to do disconnection" 1
    # The graph is disposed at the end with its sine and provider nodes still in it: the sweep
    # says so.
    expect_count "Destroyed 2 DSPNodes that were not cleaned up. Memory leak may result." 1
    expect_line "errors=2"
    if probe=$("$WAV_PROBE" "$WORK/graph.wav" freq:0.2:0.95 peak:0.2:0.95 freq:1.1:1.45 peak:1.1:1.45 \
        peak:1.65:1.95 freq:2.1:2.38 peak:2.1:2.38 peak:2.5:2.62 peak:2.75:2.79 peak:2.9:2.98 2>&1); then
        low=$(answer_at 1)
        in_range "$low" 435 445 || fail "graph tone before the step $low Hz: $probe"
        level=$(answer_at 2)
        in_range "$level" 0.245 0.255 || fail "graph tone level $level: $probe"
        high=$(answer_at 3)
        in_range "$high" 870 890 || fail "graph tone after the step $high Hz: $probe"
        faded=$(answer_at 5)
        [ "$faded" = "0.000" ] || fail "the faded connection is still heard: $probe"
        in_range "$(answer_at 6)" 655 665 || fail "the provider's tone: $probe"
        in_range "$(answer_at 7)" 0.49 0.51 || fail "the provider's level: $probe"
        in_range "$(answer_at 8)" 0.24 0.26 || fail "the level after the update job: $probe"
        in_range "$(answer_at 9)" 0.12 0.13 || fail "the level after the attenuation key: $probe"
        [ "$(answer_at 10)" = "0.000" ] || fail "the disconnected node is still heard: $probe"
    else
        fail "wav probe: $probe"
    fi
fi

# A graph the script leaves alive is destroyed when the engine shuts down, after the scenes'
# scripts had their OnDestroy: one error says so (the case above, which disposes its graph in
# OnDestroy, has none).
if KOLVI_DSPGRAPH_PROBE_LEAVE=1 run dsp-graph-left 0 --bundle "$GRAPH" --home "$WORK/home" --frames 10; then
    expect_count "One or more DSPGraph's still exists on shutdown, destroy all graphs before program shutdown" 1
    expect_line "errors=1"
fi

# The microphone (content/MicrophoneBundle): the substitute "Test Microphone" plays a 440 Hz
# tone at half scale. The probe records one second at 16 kHz into a clip (a recording of no
# length refused first), sees the write position halfway, counts the recording's 439 rising
# zero crossings once it is full and plays it back through its source: the tone is in the
# WAV output from the second second on.
MIC=$2/MicrophoneBundle.app
if run microphone 0 --bundle "$MIC" --home "$WORK/mic-home" --frames 70 --audio "wav:$WORK/mic.wav"; then
    expect_line "errors=0"
    expect_order "[Mic] refused ArgumentException" "[Mic] recording clip=Microphone samples=16000 frequency=16000" \
        "[Mic] position=8000 at=" "[Mic] recorded position=16000 crossings=439 peak=0.50" "[Mic] playing=True"
    if probe=$("$WAV_PROBE" "$WORK/mic.wav" onset:0:0.05 freq:1.4:2.2 peak:1.4:2.2 2>&1); then
        onset=$(answer onset)
        [ "$onset" -ge 47000 ] && [ "$onset" -le 52000 ] || fail "the recording plays from frame $onset: $probe"
        in_range "$(answer freq)" 435 445 || fail "the recording's pitch: $probe"
        in_range "$(answer peak)" 0.48 0.52 || fail "the recording's level: $probe"
    else
        fail "wav probe: $probe"
    fi
fi

# A reverb zone (content/ReverbZoneBundle): the listener stands inside a "concert hall" zone
# (preset 8; full within 5 units, nothing beyond 15) and hears a quarter second of 1 kHz at
# 0.5 from 0.5 s; the hall rings on after it stops and fades over the next seconds. At 2.2 s
# the probe moves the listener 100 units away: the hall is silent at once, and the same tone
# from 2.5 s is heard dry with nothing after it.
ZONE=$2/ReverbZoneBundle.app
if run reverb-zone 0 --bundle "$ZONE" --home "$WORK/zone-home" --frames 120 --audio "wav:$WORK/zone.wav"; then
    expect_line "errors=0"
    expect_order "[Reverb] first at=0.50 playing=True" "[Reverb] listener moved x=100 at=" \
        "[Reverb] second at=2.50 playing=True"
    if probe=$("$WAV_PROBE" "$WORK/zone.wav" peak:0.45:0.49 freq:0.5:0.74 peak:0.8:1.2 peak:1.5:2.1 \
        peak:2.25:2.45 peak:2.55:2.74 peak:2.8:3.6 2>&1); then
        [ "$(answer_at 1)" = "0.000" ] || fail "sound before the tone: $probe"
        in_range "$(answer_at 2)" 995 1005 || fail "the tone's pitch: $probe"
        tail=$(answer_at 3)
        in_range "$tail" 0.01 0.3 || fail "the hall's tail after the tone $tail: $probe"
        later=$(answer_at 4)
        in_range "$later" 0.001 "$tail" || fail "the tail fading $later (after $tail): $probe"
        [ "$(answer_at 5)" = "0.000" ] || fail "the hall heard beyond its distance: $probe"
        in_range "$(answer_at 6)" 0.49 0.51 || fail "the dry tone outside the hall: $probe"
        [ "$(answer_at 7)" = "0.000" ] || fail "a tail outside the hall: $probe"
    else
        fail "wav probe: $probe"
    fi
fi

# The project's spatializer plug-in (content/SpatializerBundle: "m_SpatializerPlugin" names
# "Kolvi Test Spatializer" of the bundle's test plug-in, which pans by where the source lies
# from the listener, in the listener's own space): the listener is turned half round, so a
# spatialized source 5 units along -x lies on its right and is heard in the right channel
# only; once the listener has moved to x=-10, the source is on its left, heard in the left only. The
# bundle's "Field" clip is marked ambisonic: it plays at once through the project's ambisonic
# decoder ("Kolvi Test Decoder", which renders into the right channel only). Without the
# plug-in each play warns that the spatializer was not found, the ambisonic clip that no
# decoder could be made, and everything plays centred.
SPAT=$2/SpatializerBundle.app
if run spatializer 0 --bundle "$SPAT" --home "$WORK/spat-home" --frames 120 --audio "wav:$WORK/spat.wav"; then
    expect_line "errors=0"
    expect_order "[Spatializer] first at=0.50 playing=True" "[Spatializer] listener moved x=-10 at=" \
        "[Spatializer] second at=2.50 playing=True"
    expect_no_line "failed to initialize audio spatializer"
    expect_no_line "an ambisonic decoder could not be created"
    if probe=$("$WAV_PROBE" "$WORK/spat.wav" peak:0.5:0.74 peak2:0.5:0.74 peak:2.5:2.74 peak2:2.5:2.74 \
        peak:0.0:0.2 peak2:0.0:0.2 2>&1); then
        [ "$(answer_at 1)" = "0.000" ] || fail "the source on the right is heard on the left: $probe"
        in_range "$(answer_at 2)" 0.49 0.51 || fail "the source on the right is not heard on the right: $probe"
        in_range "$(answer_at 3)" 0.49 0.51 || fail "the source on the left is not heard on the left: $probe"
        [ "$(answer_at 4)" = "0.000" ] || fail "the source on the left is heard on the right: $probe"
        [ "$(answer_at 5)" = "0.000" ] || fail "the decoded ambisonic clip is heard on the left: $probe"
        in_range "$(answer_at 6)" 0.79 0.81 || fail "the decoded ambisonic clip on the right: $probe"
    else
        fail "wav probe: $probe"
    fi
fi
rm -rf "$WORK/nospat.app"
cp -r "$SPAT" "$WORK/nospat.app"
rm -rf "$WORK/nospat.app/Data/Plugins"
if run spatializer-missing 0 --bundle "$WORK/nospat.app" --home "$WORK/spat-home" --frames 120 \
    --audio "wav:$WORK/nospat.wav"; then
    expect_count "An audio spatializer is specified in the audio project settings, but the associated plugin was not found" 2
    expect_count "Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created" 1
    if probe=$("$WAV_PROBE" "$WORK/nospat.wav" peak:0.5:0.74 peak2:0.5:0.74 peak:0.0:0.2 peak2:0.0:0.2 2>&1); then
        in_range "$(answer_at 1)" 0.49 0.51 || fail "the unspatialized tone on the left: $probe"
        in_range "$(answer_at 2)" 0.49 0.51 || fail "the unspatialized tone on the right: $probe"
        in_range "$(answer_at 3)" 0.79 0.81 || fail "the undecoded ambisonic clip on the left: $probe"
        in_range "$(answer_at 4)" 0.79 0.81 || fail "the undecoded ambisonic clip on the right: $probe"
    else
        fail "wav probe: $probe"
    fi
fi
rm -rf "$WORK/nospat.app"

# Without the sound-file library or the ALSA library (a stub folder first on the loader's path
# holds files of their names that do not load): nothing opens them at start, so a bundle that
# decodes no sound file runs without an error; the audio bundle, which plays a baked clip into a
# WAV output, is told once which library is missing, its clip and the WAV output each fail with
# that reason, and the frames run on.
STUB="$WORK/no-sound-library"
mkdir -p "$STUB"
echo "not a library" >"$STUB/libsndfile.so.1"
echo "not a library" >"$STUB/libasound.so.2"
if LD_LIBRARY_PATH="$STUB" run no-sound-library-smoke 0 --bundle "$2/Smoke.app" --home "$WORK/nosnd-smoke" \
    --frames 30; then
    expect_line "errors=0"
fi
if LD_LIBRARY_PATH="$STUB" run no-sound-library 0 --bundle "$APP" --home "$WORK/nosnd-home" --frames 60 \
    --audio "wav:$WORK/nosnd.wav"; then
    expect_count "audio: the sound-file library could not be loaded: $STUB/libsndfile.so.1" 1
    expect_line "audio: the WAV output '$WORK/nosnd.wav' did not open (the sound-file library could not be loaded: $STUB/libsndfile.so.1"
    expect_line "Error: Cannot create FMOD::Sound instance for resource sharedassets0.resource, ("
    expect_line "frames=60 errors=2"
    [ ! -e "$WORK/nosnd.wav" ] || fail "a WAV output was written without the library"
fi
# An ALSA output asked for without its library mixes without output, saying once which
# library is missing; the tone plays on.
if LD_LIBRARY_PATH="$STUB" run no-alsa-library 0 --bundle "$APP" --home "$WORK/noalsa-home" --frames 30 \
    --audio alsa:null; then
    expect_count "audio: the ALSA library could not be loaded: $STUB/libasound.so.2" 1
    expect_line "audio: the ALSA device 'null' did not open (the ALSA library could not be loaded: $STUB/libasound.so.2"
    expect_line "[Audio] tone playing=True"
fi

# No audio seam is left unwired.
if run list-unwired 0 --bundle "$APP" --home "$WORK/home" --frames 2 --list-unwired; then
    # No unwired internal call or seam of the audio module is left.
    ! grep -E '^unwired .*audio' "$out" || fail "an unwired audio entry is left"
fi

finish_cases "all audio cases passed"
