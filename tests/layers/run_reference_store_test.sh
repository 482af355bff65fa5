#!/usr/bin/env bash
# Every store of a managed reference into managed memory (an array element, a field of a
# managed object) goes through the runtime's reference store (ScriptingArraySetRef,
# ScriptingStoreRef), the one place a collector's write barrier sits: a plain store the
# collector would not see. Lists the plain stores in the engine's sources (tests left out).
# Usage: run_reference_store_test.sh SOURCE_ROOT
set -uo pipefail
cd "$1" || exit 2
plain_stores=$(grep -rnE --include='*.cpp' --include='*.h' --include='*.inc' \
  -e '\*ScriptingArrayElementPtrRef\(.*\)[[:space:]]*=([^=]|$)' \
  -e 'Field<Scripting(Object|Array|String|Exception)Ptr>\([^)]*\)[[:space:]]*=([^=]|$)' \
  Runtime Modules PlatformDependent app | grep -vE '(Tests?[A-Za-z]*\.(cpp|h)|/Tests/)' || true)
if [ -n "$plain_stores" ]; then
  echo "managed references stored without the runtime's reference store:"
  echo "$plain_stores"
  exit 1
fi
echo "every managed reference store goes through the runtime's reference store"
