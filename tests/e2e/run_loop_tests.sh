#!/usr/bin/env bash
# End-to-end tests of looping playback over hours: a 25-drawing and a 200-drawing project (the
# tests' writer, kolvi_project_probe --make, at the canvas's 320 x 180 on a 480 x 270 screen)
# play in a loop with a sound for 20,000 engine frames each, the resident memory read
# (--rss-at) every 100 frames. After the first pass every drawing has been shown and the
# picture cache has cycled: from the end of that pass on the resident memory stays within 10%
# of what it was then (a texture made for each drawing shown grew it by about a picture each
# time, without end). A drawing shown in a late pass, in a texture the cache filled again, is
# the picture it was in the first pass. Every step waits for the studio's own line or the
# frame counter; the two projects play side by side, in a player each. Under a sanitizer
# (E2E_SHORT_SOAKS) each loops 3,000 frames, still past the first passes, and the bound is not
# checked: the sanitizer's shadow memory and freed-block quarantine count as resident. (At
# 160 x 90 a picture is small enough for the allocator to reuse what the textures made for
# each drawing left, and the fault did not show.)
# usage: run_loop_tests.sh PLAYER BUNDLES_DIR WORKDIR PROJECT_PROBE PNG_COMPARE
set -u
PLAYER=$1
APP=$2/Studio.app
WORK=$3
PROJECT_PROBE=$4
PNG_COMPARE=$5
source "$(dirname "$0")/player_test_lib.sh"
require_tools "$PROJECT_PROBE" "$PNG_COMPARE"
[ -f "$APP/Data/level0" ] || { echo "no baked studio bundle at $APP"; exit 1; }

loop_frames=20000
[ "${E2E_SHORT_SOAKS:-0}" = 1 ] && loop_frames=3000
cp "$(dirname "$0")/click.wav" "$WORK/click.wav"
# The start of playback comes a few hundred frames into the run: the memory is read every 100
# frames to past its end.
rss_args=()
for ((f = 100; f <= loop_frames + 2000; f += 100)); do
    rss_args+=(--rss-at "$f")
done

# The two projects' runs are the longest player runs of the suite (about 100 s of a core each
# in the plain build, nearly all of it the rasteriser drawing 20,000 frames): they run side by
# side, each in a player of its own, and each may take twice a single run's limit before it
# counts as hung (on a busy machine one got a fifth of a core).
E2E_RUN_SECONDS=$((E2E_RUN_SECONDS * 2))
ready=()
declare -A pids
for drawings in 25 200; do
    case=make-$drawings
    out="$WORK/make-$drawings.log"
    project="$WORK/loop$drawings.kolvi"
    "$PROJECT_PROBE" --make "$drawings" 320x180 "$project" >"$out" 2>&1 || {
        fail "the tests' writer made no project"
        continue
    }
    # Drawing 3 in the first pass (its texture new) and again once the loop has run (in a
    # texture of the cache filled again): the pointer line between marks where the wait for
    # the late one starts.
    cat >"$WORK/loop$drawings.ks" <<SCRIPT
$STUDIO_FROM_HOME
wait log "[Studio] ready canvas=80,45 320x180"
answer $project
tap-object PickProjectFile
wait log "[Project] opened $project frames=$drawings"
answer $WORK/click.wav
tap-object PickSound
wait log "[Sound] imported click.wav"
key space
wait log "[Studio] playing frame 1 at"
wait log "[Studio] playing frame 3 at"
screenshot $WORK/loop$drawings-first.png
wait $loop_frames
pointer 0 0
wait log "[Studio] playing frame 3 at"
screenshot $WORK/loop$drawings-late.png
wait 1
quit
SCRIPT
    ready+=("$drawings")
done

# Each run in a subshell of its own: its failure lines and its cost line come back in files
# (the cost counts the subshell's own children, so the CPU seconds are its player's; the
# subshell's process is named before the cost is read in a command substitution of its own).
for drawings in "${ready[@]}"; do
    (
        subshell=$BASHPID
        children_cpu() { awk -v tick="$CLOCK_TICKS" '{ sub(/^.*\) /, ""); printf "%.2f", ($14 + $15) / tick }' "/proc/$subshell/stat"; }
        run "loop$drawings" 0 --bundle "$APP" --home "$WORK/home-$drawings" --screen 480x270@1 \
            --script "$WORK/loop$drawings.ks" "${rss_args[@]}"
        status=$?
        printf '%s\n' "${run_costs[-1]}" >"$WORK/loop$drawings.cost"
        exit $status
    ) >"$WORK/loop$drawings.run" 2>&1 &
    pids[$drawings]=$!
done

for drawings in "${ready[@]}"; do
    case=loop$drawings
    out="$WORK/loop$drawings.log"
    wait "${pids[$drawings]}"
    ran=$?
    cat "$WORK/loop$drawings.run"
    [ -s "$WORK/loop$drawings.cost" ] && run_costs+=("$(cat "$WORK/loop$drawings.cost")")
    if [ "$ran" -ne 0 ]; then
        failures=$((failures + 1))
        continue
    fi
    expect_line "errors=0"
    # Passes start at "[Studio] playing frame 1 at F"; the first ends where the second starts.
    starts=$(grep -oE '\[Studio\] playing frame 1 at [0-9]+' "$out" | awk '{print $NF}')
    first=$(sed -n 1p <<<"$starts")
    second=$(sed -n 2p <<<"$starts")
    passes=$(wc -l <<<"$starts")
    if [ -z "$second" ]; then
        fail "playback never began a second pass"
        continue
    fi
    sed -n 's/^host: rss at frame \([0-9]*\): \([0-9]*\) KiB$/\1 \2/p' "$out" >"$WORK/rss$drawings.txt"
    # "figure:" lines for the log, "grew:" or "bad:" lines for a failure.
    verdict=$(awk -v drawings="$drawings" -v second="$second" -v end=$((first + loop_frames)) \
        -v unbounded="${E2E_SANITIZER:-}" '
        $1 >= second && base == "" { base = $2; baseFrame = $1 }
        base != "" && $1 <= end { last = $1; if ($2 > most) { most = $2; mostFrame = $1 }
            if ($1 % 2000 == 0) figures = figures " " $1 ":" $2 }
        END {
            if (base == "") { print "bad: no resident memory read after the first pass"; exit }
            if (last < end - 100) { print "bad: the run ended at frame " last ", before " end; exit }
            printf "figure: %s drawings, first pass ended at frame %d: %d KiB at frame %d, most after it %d KiB at frame %d (%+.1f%%); every 2,000 frames (frame:KiB):%s\n",
                drawings, second, base, baseFrame, most, mostFrame, (most - base) * 100.0 / base, figures
            if (unbounded == "" && most > base * 1.10)
                print "grew: resident memory grew from " base " KiB at frame " baseFrame " to " most " KiB at frame " mostFrame
        }' "$WORK/rss$drawings.txt")
    grep '^figure: ' <<<"$verdict"
    ! grep -q '^grew: \|^bad: ' <<<"$verdict" || fail "$(grep '^grew: \|^bad: ' <<<"$verdict")"
    echo "$drawings drawings: $passes passes"
    [ -n "${E2E_SANITIZER:-}" ] && echo "the 10% bound is not checked under the $E2E_SANITIZER sanitizer"
    if [ -s "$WORK/loop$drawings-first.png" ] && [ -s "$WORK/loop$drawings-late.png" ]; then
        # The canvas (pixels 80..400 x 45..225) point for point; the rest of the screen only
        # away from every edge (the demonstration button above the canvas's right end is
        # drawn a little differently as its animation goes on).
        points=()
        for ((x = 82; x < 400; x += 8)); do
            for ((y = 47; y < 225; y += 6)); do
                points+=("$x" "$y")
            done
        done
        got=$("$PNG_COMPARE" "$WORK/loop$drawings-first.png" "$WORK/loop$drawings-late.png" "${points[@]}" 2>&1)
        if [ "$(grep -c '=same$' <<<"$got")" -ne $((${#points[@]} / 2)) ] || ! grep -q ' off-edge 0$' <<<"$got"; then
            fail "drawing 3 late in the loop is not as it was first: $(grep -v '=same$' <<<"$got" | head -5)"
        fi
    else
        fail "no screenshots of drawing 3"
    fi
done

finish_cases "loop tests passed"
