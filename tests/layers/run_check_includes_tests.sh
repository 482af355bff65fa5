#!/usr/bin/env bash
# scripts/check-includes on small trees of its own: each case writes a few files (each
# "PATH:INCLUDED" line a file that includes another, "PATH:" a file that includes nothing, and
# "AREA/CMakeLists.txt:LIBRARY" an area's build file that adds its sources to LIBRARY),
# runs a copy of the script at the tree's root and compares its exit status and, when it
# fails, the rule it names.
# Usage: run_check_includes_tests.sh SCRIPT
set -uo pipefail
script="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME STATUS MESSAGE FILES...   (MESSAGE: text the output must hold, "" for none)
check() {
  local name="$1" want="$2" message="$3"
  shift 3
  local tree="$work/$name" entry path included got
  mkdir -p "$tree/scripts" "$tree/Runtime" "$tree/Modules" "$tree/platform" "$tree/PlatformDependent" "$tree/managed" \
    "$tree/app"
  # The tree's own ceiling: none of its areas in cycles but where a case makes one.
  sed 's/^ceiling=.*/ceiling=0/' "$script" >"$tree/scripts/check-includes"
  chmod +x "$tree/scripts/check-includes"
  : >"$tree/scripts/include-exceptions.txt"
  for entry in "$@"; do
    path="${entry%%:*}"
    included="${entry#*:}"
    mkdir -p "$tree/$(dirname "$path")"
    : >>"$tree/$path"
    if [ "${path##*/}" = CMakeLists.txt ]; then
      echo "kolvi_add_area($included runtime)" >>"$tree/$path"
    elif [ -n "$included" ]; then
      echo "#include \"$included\"" >>"$tree/$path"
    fi
  done
  got=0
  output=$("$tree/scripts/check-includes" 2>&1) || got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL $name: exit $got, wanted $want"
    echo "$output"
    failures=$((failures + 1))
  elif [ -n "$message" ] && ! grep -qF -- "$message" <<<"$output"; then
    echo "FAIL $name: the output does not say \"$message\""
    echo "$output"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

# Each case: a module, the runtime and Core (with a header each) and what includes what.
base=(Modules/Audio/AudioSource.h: Runtime/Graphics/Texture.h: Runtime/Core/Types.h:)

check downward_includes_pass 0 "" "${base[@]}" \
  Modules/Audio/AudioSource.cpp:Runtime/Graphics/Texture.h \
  Runtime/Graphics/Texture.cpp:Runtime/Core/Types.h \
  Runtime/Graphics/Mesh.cpp:Texture.h
check runtime_includes_a_module 1 "Runtime/Graphics/Texture.cpp:1: the runtime includes a module, above it: Modules/Audio/AudioSource.h" \
  "${base[@]}" Runtime/Graphics/Texture.cpp:Modules/Audio/AudioSource.h
check runtime_includes_a_module_by_relative_path 1 "the runtime includes a module, above it" \
  "${base[@]}" Runtime/Graphics/Texture.cpp:../../Modules/Audio/AudioSource.h
check runtime_test_may_include_a_module 0 "" \
  "${base[@]}" Runtime/Graphics/TextureTests.cpp:Modules/Audio/AudioSource.h \
  Runtime/Graphics/Tests/Fixture.h:Modules/Audio/AudioSource.h
check core_includes_the_runtime 1 "Core includes Graphics, above it" \
  "${base[@]}" Runtime/Core/Types.cpp:Runtime/Graphics/Texture.h
check core_includes_a_module 1 "Core includes Modules/Audio, above it" \
  "${base[@]}" Runtime/Core/Types.cpp:Modules/Audio/AudioSource.h
check platform_includes_the_engine 1 "platform/ includes the engine" \
  "${base[@]}" platform/hostkit/Window.cpp:Runtime/Graphics/Texture.h
check device_includes_graphics 1 "the device includes Graphics, above it" \
  "${base[@]}" Runtime/GfxDevice/GfxDevice.cpp:Runtime/Graphics/Texture.h
# Graphics in the runtime's base, the preload manager above it.
check base_includes_below_it_pass 0 "" "${base[@]}" Runtime/Graphics/CMakeLists.txt:kolvi_runtime_base \
  Runtime/PreloadManager/PreloadData.h: Runtime/PreloadManager/PreloadData.cpp:Runtime/Graphics/Texture.h \
  Runtime/Graphics/Texture.cpp:Runtime/Core/Types.h
check base_includes_the_runtime_above 1 "Runtime/Graphics/Texture.cpp:1: the runtime base includes PreloadManager, above it: Runtime/PreloadManager/PreloadData.h" \
  "${base[@]}" Runtime/Graphics/CMakeLists.txt:kolvi_runtime_base Runtime/PreloadManager/PreloadData.h: \
  Runtime/Graphics/Texture.cpp:Runtime/PreloadManager/PreloadData.h
check cycle_over_the_ceiling 1 "more than the ceiling" \
  "${base[@]}" Runtime/Graphics/Texture.cpp:Runtime/Camera/Camera.h Runtime/Camera/Camera.h:Runtime/Graphics/Texture.h
# One include up the render areas (graphics into the cameras, which include graphics twice):
# the failure names that include, not only the two areas.
check upward_include_is_named 1 "Runtime/Graphics/Texture.cpp:1 -> Runtime/Camera/Camera.h" \
  "${base[@]}" Runtime/Camera/Camera.h:Runtime/Graphics/Texture.h Runtime/Camera/Camera.cpp:Runtime/Camera/Camera.h \
  Runtime/Camera/Camera.cpp:Runtime/Graphics/Texture.h Runtime/Graphics/Texture.cpp:Runtime/Camera/Camera.h

if [ "$failures" -gt 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
