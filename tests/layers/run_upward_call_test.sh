#!/usr/bin/env bash
# The layer check's own test: the probe, a source that calls into a higher library, links beside
# that library (so the probe itself is sound) and fails to link beside the lower library alone,
# on the symbol it calls (so the failure is the layer check's, not some other fault). Each link is
# the build's own command for the probe's program (from `ninja -t commands`, which only reads
# the build files), run with its output in a temporary folder: the build's state is left
# alone, and a build running in the folder meanwhile is not disturbed.
# Usage: run_upward_call_test.sh NINJA BUILD_DIR ABOVE_PROGRAM BELOW_PROGRAM SYMBOL
#   (the programs as paths relative to BUILD_DIR; SYMBOL the demangled function the probe calls)
set -uo pipefail
ninja="$1"
build="$2"
above="$3"
below="$4"
symbol="$5"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# link PROGRAM LOG: runs the build's link of PROGRAM, writing it into the temporary folder.
link() {
  local command
  command=$("$ninja" -C "$build" -t commands "$1" | tail -n 1)
  case "$command" in
    *" -o $1 "*) ;;
    *)
      echo "FAIL: no link command for $1 in the build files: $command"
      return 2
      ;;
  esac
  command=${command/ -o $1 / -o $work/program }
  (cd "$build" && bash -c "$command") >"$2" 2>&1
}

link "$above" "$work/above.log"
result=$?
if [ "$result" -ne 0 ]; then
  cat "$work/above.log"
  echo "FAIL: the probe does not link beside the library it calls, so its failure below proves nothing"
  status=1
fi

link "$below" "$work/below.log"
result=$?
if [ "$result" -eq 0 ]; then
  echo "FAIL: a call from $below's layer into the one above linked"
  status=1
elif [ "$result" -eq 2 ] || ! grep -qF -e "undefined symbol: $symbol" -e "undefined reference to \`$symbol'" "$work/below.log"; then
  cat "$work/below.log"
  echo "FAIL: $below's layer check failed, but not on the $symbol above it"
  status=1
else
  echo "ok: $below's layer check refuses the call upward ($symbol undefined)"
fi
exit $status
