#!/usr/bin/env bash
# What kolvi-player leaves unwired after start-up (--list-unwired) must be exactly what
# unwired.txt lists, and everything listed there must wait for a subsystem that the
# file names as not built yet. A subsystem that lands leaves the "subsystem" list, so
# any of its seams or internal calls still unwired then fails here.
# usage: run_wiring_tests.sh PLAYER BUNDLES_DIR WORKDIR LIST
set -u
PLAYER=$1
APP=$2/TestBundle.app
WORK=$3
LIST=$4
rm -rf "$WORK"
mkdir -p "$WORK"
export LP_NUM_THREADS=${LP_NUM_THREADS:-1}
source "$(dirname "$0")/player_test_lib.sh"
[ -f "$APP/Data/level0" ] || { echo "no baked test bundle at $APP"; exit 1; }

if run unwired 0 --bundle "$APP" --home "$WORK/home" --frames 2 --list-unwired; then
    expect_line "host: frames=2 errors=0 exit=0"
    # "<kind> <name>" of what the program reports and of what the list expects.
    sed -n 's/^unwired \([a-z-]*\) \(.*\)$/\1 \2/p' "$out" | sort >"$WORK/reported.txt"
    awk '$1 == "internal-call" { print $1, $2 } $1 == "seam" { print $1, $2, $3 }' "$LIST" | sort >"$WORK/expected.txt"
    if ! diff -u "$WORK/expected.txt" "$WORK/reported.txt" >"$WORK/diff.txt"; then
        fail "unwired list differs from $LIST (- listed only, + reported only):
$(cat "$WORK/diff.txt")"
    fi
    # Every listed entry names a subsystem that is listed as not built yet.
    awk '$1 == "subsystem" { pending[$2] = 1 }
         $1 == "internal-call" { if (!($3 in pending)) print "internal call " $2 " waits for \"" $3 "\"" }
         $1 == "seam" { if (!($3 in pending)) print "seam " $2 " waits for \"" $3 "\"" }' "$LIST" >"$WORK/stale.txt"
    [ -s "$WORK/stale.txt" ] && fail "listed for a subsystem that is not in the subsystem list:
$(cat "$WORK/stale.txt")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all end-to-end cases passed"
